#pragma once
// Ids that tell apart several bindings of one type: a text or a value of any enum.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Engine {

class BindingId {
 public:
  BindingId() = default;
  BindingId(std::string name) : _kind(Kind::Name), _name(std::move(name)) {}
  BindingId(const char* name) : BindingId(std::string(name ? name : "")) {}
  template <class E>
  requires std::is_enum_v<E> BindingId(E value)
      : _kind(Kind::Enum), _enumType(&typeid(E)), _value(static_cast<int64_t>(value)) {}

  bool empty() const { return _kind == Kind::None; }
  bool operator==(const BindingId& other) const;
  // "GameCamera" for texts, "BindingIds(3)" for enum values.
  std::string ToString() const;

 private:
  enum class Kind { None, Name, Enum };
  Kind _kind = Kind::None;
  std::string _name;
  const std::type_info* _enumType = nullptr;
  int64_t _value = 0;
};

// A string literal usable as a template argument: Named<Transform, "Walls">.
template <size_t N>
struct FixedString {
  char value[N]{};
  constexpr FixedString(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) value[i] = text[i];
  }
};

}  // namespace Engine
