#pragma once
// The declared values and names of an enumeration, which C++ cannot list by itself. An enum that
// uses Next, Previous or ToEnum declares them once:
//
//   template <>
//   struct Vennik::Extensions::EnumInfo<Color> {
//     static constexpr std::array entries{std::pair{Color::Red, std::string_view{"Red"}}, ...};
//   };

#include <string>
#include <typeindex>
#include <typeinfo>

namespace Vennik::Extensions {

template <class E>
struct EnumInfo;

// Qualified (demangled) name of a type, e.g. "Vennik::PriorityLevel".
std::string FullTypeName(const std::type_info& type);
std::string FullTypeName(std::type_index type);
template <class T>
std::string FullTypeName() {
  return FullTypeName(typeid(T));
}

}  // namespace Vennik::Extensions
