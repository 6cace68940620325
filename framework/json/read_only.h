#pragma once
// Value holders for authored data: the value comes from the data (JSON) and has no setter.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace Vennik::DataStructures::ReadOnlyData {

template <class T>
class ReadOnly {
 public:
  ReadOnly() = default;
  explicit ReadOnly(T value) : _value(std::move(value)) {}

  const T& Value() const { return _value; }
  operator const T&() const { return _value; }  // NOLINT: implicit like the value it holds

  // Filled from authored data: the JSON value itself.
  friend void from_json(const nlohmann::json& j, ReadOnly& r) { r._value = j.template get<T>(); }
  friend void to_json(nlohmann::json& j, const ReadOnly& r) { j = r._value; }

 private:
  T _value{};
};

class ReadOnlyString : public ReadOnly<std::string> {
 public:
  using ReadOnly::ReadOnly;
};
class ReadOnlyInt : public ReadOnly<int> {
 public:
  using ReadOnly::ReadOnly;
};
class ReadOnlyFloat : public ReadOnly<float> {
 public:
  using ReadOnly::ReadOnly;
};

}  // namespace Vennik::DataStructures::ReadOnlyData
