#include "sdk/core/invariant_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace Orv::Internal::Utils {

namespace {

template <class Int>
std::optional<Int> ParseWhole(std::string_view text) {
  text = InvariantText::Trim(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // Read the magnitude unsigned so the most negative value parses too.
  using Wide = std::make_unsigned_t<Int>;
  Wide magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const Wide limit = negative ? Wide(std::numeric_limits<Int>::max()) + 1 : Wide(std::numeric_limits<Int>::max());
  if (magnitude > limit) return std::nullopt;
  if (negative) return magnitude == limit ? std::numeric_limits<Int>::min() : -static_cast<Int>(magnitude);
  return static_cast<Int>(magnitude);
}

template <class Float>
std::optional<Float> ParseFloating(std::string_view text) {
  text = InvariantText::Trim(text);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits, one ".", and an exponent: from_chars would also take "inf", "nan" and hex forms.
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars does not take a leading "+" or a leading "." without digits before it on every
  // library, so give it "0" in front of a bare fraction.
  std::string body(text);
  if (body.front() == '.') body.insert(body.begin(), '0');
  Float value{};
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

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
    if (magnitude < 10) out += "0";
    out += InvariantText::Format(static_cast<int64_t>(magnitude));
  } else if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    out += digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  return out;
}

}  // namespace

std::string_view InvariantText::Trim(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int32_t> InvariantText::ParseInt(std::string_view text) { return ParseWhole<int32_t>(text); }
std::optional<int64_t> InvariantText::ParseLong(std::string_view text) { return ParseWhole<int64_t>(text); }
std::optional<double> InvariantText::ParseDouble(std::string_view text) { return ParseFloating<double>(text); }
std::optional<float> InvariantText::ParseFloat(std::string_view text) { return ParseFloating<float>(text); }

std::string InvariantText::Format(double value) { return FormatFloating(value, 15); }
std::string InvariantText::Format(float value) { return FormatFloating(value, 7); }

std::string InvariantText::Format(int64_t value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace Orv::Internal::Utils
