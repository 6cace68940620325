#pragma once
// Random picks from lists, stepping through enumerations, Roman numerals.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/random.h"
#include "framework/extensions/enum_info.h"

namespace Vennik::Extensions {

struct GenericExtensionMethods {
  // The element at an index drawn uniformly from [0, count) by the engine's random source.
  // An empty list is an error (std::out_of_range).
  template <class List>
  static auto GetRandom(const List& list) -> decltype(list[0]) {
    int count = static_cast<int>(list.size());
    if (count == 0) throw std::out_of_range("GetRandom needs a list with at least one element.");
    return list[Engine::Random::Range(0, count)];
  }

  // The next declared value in ascending order of the underlying numbers; the last returns itself;
  // an undeclared value returns the first declared one. Not an enumeration: std::invalid_argument.
  template <class T>
  static T Next(T value) {
    if constexpr (!std::is_enum_v<T>) {
      throw std::invalid_argument("Argument " + FullTypeName<T>() + " is not an Enum");
    } else {
      auto values = SortedValues<T>();
      auto it = std::find(values.begin(), values.end(), value);
      if (it == values.end()) return values.front();
      return it + 1 == values.end() ? *it : *(it + 1);
    }
  }

  // The preceding declared value; the first, and an undeclared value, return themselves.
  template <class T>
  static T Previous(T value) {
    if constexpr (!std::is_enum_v<T>) {
      throw std::invalid_argument("Argument " + FullTypeName<T>() + " is not an Enum");
    } else {
      auto values = SortedValues<T>();
      auto it = std::find(values.begin(), values.end(), value);
      if (it == values.end() || it == values.begin()) return value;
      return *(it - 1);
    }
  }

  // Roman numeral of 1..3999; 0 gives ""; other numbers: std::out_of_range
  // ("insert value betwheen 1 and 3999").
  static std::string ToRoman(int number);

 private:
  template <class E>
  static std::vector<E> SortedValues() {
    std::vector<E> values;
    for (const auto& entry : EnumInfo<E>::entries) values.push_back(entry.first);
    std::sort(values.begin(), values.end(), [](E a, E b) {
      return static_cast<std::underlying_type_t<E>>(a) < static_cast<std::underlying_type_t<E>>(b);
    });
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
  }
};

}  // namespace Vennik::Extensions
