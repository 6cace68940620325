/*
 * Turns numbers into text and back without consulting the process locale. Parsing trims white
 * space and leaves the rest to the engine's invariant parser. Formatting a floating-point value
 * takes the shortest scientific text from std::to_chars, splits it into digits and a decimal
 * exponent, and lays these out again in plain or scientific form.
 */
#include "sdk/core/invariant_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "engine/core/invariant_number.h"

namespace Orv::Internal::Utils {

namespace {

// `scientificFrom` is the first decimal exponent written in scientific form. Zero and the
// non-finite values are answered first, as they have no useful digits and exponent; negative zero
// keeps its sign.
template <class Float>
std::string FormatFloating(Float value, int scientificFrom) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) return "0";
  std::string_view sci(buffer, static_cast<size_t>(end - buffer));  // e.g. "-1.2345e+17"
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  std::string_view exponentText = sci.substr(ePos + 1);
  // std::from_chars does not accept a leading plus sign.
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= scientificFrom || exponent < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    // The exponent has at least two digits: 1e-5 becomes "1E-05".
    if (magnitude < 10) out += "0";
    out += InvariantText::Format(static_cast<int64_t>(magnitude));
  } else if (exponent < 0) {
    // 0.00012 has the digits "12" and exponent -4, so three zeros go in between.
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    // 10800 has the digits "108" and exponent 4, so two zeros fill it up to five places.
    out += digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0');
  } else {
    // 1234.5 has the digits "12345" and exponent 3, so the point goes after the fourth digit.
    out += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  return out;
}

}  // namespace

std::optional<int32_t> InvariantText::ParseInt(std::string_view text) {
  return Engine::ParseInvariant<int32_t>(Trim(text));
}
std::optional<int64_t> InvariantText::ParseLong(std::string_view text) {
  return Engine::ParseInvariant<int64_t>(Trim(text));
}
std::optional<double> InvariantText::ParseDouble(std::string_view text) {
  return Engine::ParseInvariant<double>(Trim(text));
}
std::optional<float> InvariantText::ParseFloat(std::string_view text) {
  return Engine::ParseInvariant<float>(Trim(text));
}

std::string InvariantText::Format(double value) { return FormatFloating(value, 15); }
std::string InvariantText::Format(float value) { return FormatFloating(value, 7); }

std::string InvariantText::Format(int64_t value) {
  // The longest value, the int64_t minimum, needs 20 characters.
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace Orv::Internal::Utils
