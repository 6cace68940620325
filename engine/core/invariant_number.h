#pragma once
// Numbers from text in the invariant form, whatever the process locale says: the whole text, no
// white space, an optional sign, decimal digits; for floating point an optional "." part and an
// optional exponent ("2.5", "-.5", "1e-3"). Infinities, NaN, hexadecimal forms and values out of
// the type's range give std::nullopt. Never throws.

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace Engine {

namespace InvariantDetail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <class Int>
std::optional<Int> ParseWhole(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  if (negative && std::is_unsigned_v<Int>) {
    // "-0" is the only negative text an unsigned type can hold.
    for (char c : text)
      if (c != '0') return std::nullopt;
    return Int(0);
  }
  using Wide = std::make_unsigned_t<Int>;
  Wide magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const Wide limit = negative ? Wide(std::numeric_limits<Int>::max()) + 1 : Wide(std::numeric_limits<Int>::max());
  if (magnitude > limit) return std::nullopt;
  if (!negative) return static_cast<Int>(magnitude);
  if (magnitude == limit) return std::numeric_limits<Int>::min();
  return static_cast<Int>(-static_cast<Int>(magnitude));
}

template <class Float>
std::optional<Float> ParseFloating(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits, one "." and an exponent: from_chars alone would also take "inf", "nan" and more.
  size_t i = 0;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  Float value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace InvariantDetail

template <class T>
requires((std::integral<T> && !std::same_as<T, bool>) || std::same_as<T, float> ||
         std::same_as<T, double>) std::optional<T> ParseInvariant(std::string_view text)
noexcept {
  if constexpr (std::integral<T>)
    return InvariantDetail::ParseWhole<T>(text);
  else
    return InvariantDetail::ParseFloating<T>(text);
}

// White space a number may carry around it where a caller allows it (tab to carriage return,
// space); texts meant for people use the Unicode trim of platform/text_shaping.
constexpr bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr std::string_view TrimNumberSpace(std::string_view text) {
  while (!text.empty() && IsNumberSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsNumberSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace Engine
