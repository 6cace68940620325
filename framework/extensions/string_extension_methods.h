#pragma once
// Text conveniences: membership, left and right parts, composite formatting, replacing a prefix,
// enumeration parsing, and RSA encryption of texts under a named key.
//
// Character counts are Unicode code points of the UTF-8 text, so a cut never splits a character.

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/extensions/enum_info.h"

namespace Vennik::Extensions {

class RsaKeyStore;

struct StringExtensionMethods {
  // Whether the text equals any of the texts (exact, case-sensitive comparison).
  static bool In(std::string_view text, std::initializer_list<std::string_view> texts);
  static bool In(std::string_view text, const std::vector<std::string>& texts);

  // The first / last n characters when n is below the length, else the whole text; a missing
  // text stays missing. A negative n is an error (std::out_of_range).
  static std::string Left(std::string_view text, int n);
  static std::string Left(const std::string& text, int n) { return Left(std::string_view(text), n); }
  static std::string Left(const char* text, int n) { return Left(std::string_view(text), n); }
  static std::optional<std::string> Left(const std::optional<std::string>& text, int n);
  static std::string Right(std::string_view text, int n);
  static std::string Right(const std::string& text, int n) { return Right(std::string_view(text), n); }
  static std::string Right(const char* text, int n) { return Right(std::string_view(text), n); }
  static std::optional<std::string> Right(const std::optional<std::string>& text, int n);

  // Composite formatting: "{0}", "{1,-8}" (index, optional alignment), "{{" and "}}" for braces.
  // A bad pattern (index out of range, unbalanced brace, a format specifier) is a
  // std::invalid_argument.
  static std::string Format(std::string_view pattern, const std::vector<std::string>& values);
  template <class... Values>
  static std::string Format(std::string_view pattern, const Values&... values) {
    return Format(pattern, std::vector<std::string>{ToText(values)...});
  }

  // Unchanged when the text is empty or blank, when stop is missing or found at position 0;
  // otherwise replacement + the text after the first character of stop.
  static std::string ReplaceUntilChar(std::string_view text, std::string_view stop, std::string_view replacement);

  // The enumeration value of that name, ignoring case; an undeclared name is a std::invalid_argument.
  template <class E>
  static E ToEnum(std::string_view text) {
    for (const auto& entry : EnumInfo<E>::entries) {
      if (EqualsIgnoreCase(entry.second, text)) return entry.first;
    }
    throw std::invalid_argument("Requested value '" + std::string(text) + "' was not found.");
  }

  // RSA (OAEP) under the key pair kept under `keyName` in the key store (the default store lives
  // in the application's data folder). Encrypt returns the ciphertext as upper-case hex bytes
  // joined by "-"; Decrypt takes that form back. Empty input: std::invalid_argument; a failing
  // cipher or key file: CryptographicError.
  static std::string Encrypt(std::string_view text, std::string_view keyName);
  static std::string Decrypt(std::string_view text, std::string_view keyName);
  static std::string Encrypt(std::string_view text, std::string_view keyName, RsaKeyStore& store);
  static std::string Decrypt(std::string_view text, std::string_view keyName, RsaKeyStore& store);

 private:
  static bool EqualsIgnoreCase(std::string_view a, std::string_view b);
  template <class T>
  static std::string ToText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(value));
    } else {
      std::ostringstream os;
      os << value;
      return os.str();
    }
  }
};

}  // namespace Vennik::Extensions
