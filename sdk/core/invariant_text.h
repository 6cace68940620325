#pragma once
// Numbers to and from text in the invariant form ("." as decimal point, no grouping), whatever
// the process locale says. Everything the SDK sends, stores or parses goes through these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/invariant_number.h"

namespace Orv::Internal::Utils {

class InvariantText {
 public:
  // Whole numbers: optional white space around, an optional sign, decimal digits. Out of range
  // or anything else gives std::nullopt.
  static std::optional<int32_t> ParseInt(std::string_view text);
  static std::optional<int64_t> ParseLong(std::string_view text);
  // Floating point: optional white space around, an optional sign, digits with an optional "."
  // part and an optional exponent ("2.5", "-.5", "1e-3"). Infinities, NaN, hexadecimal and
  // values outside the type's range give std::nullopt.
  static std::optional<double> ParseDouble(std::string_view text);
  static std::optional<float> ParseFloat(std::string_view text);

  // The general form: the shortest text that reads back as the same value; scientific
  // ("1E+15", "1E-05") when the decimal exponent is at least 15 (7 for floats) or below -4.
  // Non-finite values give "NaN", "Infinity", "-Infinity".
  static std::string Format(double value);
  static std::string Format(float value);
  static std::string Format(int64_t value);
  static std::string Format(int32_t value) { return Format(static_cast<int64_t>(value)); }

  static bool IsWhiteSpace(char c) { return Engine::IsNumberSpace(c); }
  static std::string_view Trim(std::string_view text) { return Engine::TrimNumberSpace(text); }
};

}  // namespace Orv::Internal::Utils
