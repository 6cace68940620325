#pragma once
// Reads a JSON text whose top level is an array, e.g. remote-config values "[3, 7, 12]" or a
// list of nicknames. The text is parsed as an array directly. Malformed JSON, a top level that
// is not an array, or an element of the wrong type is a JsonArrayError the caller catches.
//
// Element types: int (whole numbers within the int range), float and double (any number),
// bool, std::string; other types through their nlohmann-json from_json.

#include <climits>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vennik::Utilities {

class JsonArrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonHelper {
 public:
  template <class T>
  static std::vector<T> GetJsonArray(std::string_view json) {
    nlohmann::json parsed = ParseArray(json);
    std::vector<T> out;
    out.reserve(parsed.size());
    for (size_t i = 0; i < parsed.size(); ++i) out.push_back(Element<T>(parsed[i], i));
    return out;
  }

 private:
  static nlohmann::json ParseArray(std::string_view json);
  [[noreturn]] static void WrongElement(const nlohmann::json& element, size_t index, const char* expected);

  template <class T>
  static T Element(const nlohmann::json& e, size_t index) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!e.is_boolean()) WrongElement(e, index, "a boolean");
      return e.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
      if (!e.is_number_integer()) WrongElement(e, index, "a whole number");
      if (e.is_number_unsigned()) {
        auto v = e.get<unsigned long long>();
        if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
          WrongElement(e, index, "a number in range");
        return static_cast<T>(v);
      }
      auto v = e.get<long long>();
      if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
          (v > 0 &&
           static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<T>::max()))) {
        WrongElement(e, index, "a number in range");
      }
      return static_cast<T>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!e.is_number()) WrongElement(e, index, "a number");
      return e.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!e.is_string()) WrongElement(e, index, "a string");
      return e.get<std::string>();
    } else {
      try {
        return e.get<T>();
      } catch (const nlohmann::json::exception& ex) {
        throw JsonArrayError("Element " + std::to_string(index) + " of the JSON array cannot be read: " + ex.what());
      }
    }
  }
};

}  // namespace Vennik::Utilities
