/*
 * Words the limits of IntBounds for error messages and does int arithmetic that stops at the int
 * limits instead of wrapping.
 */
#include "game/data/value_bounds.h"

namespace Core::Data {

std::string IntBounds::Rule() const {
  // A max of INT_MAX stands for no upper limit: {1, INT_MAX} reads "must be at least 1".
  if (max == INT_MAX) return "must be at least " + std::to_string(min);
  return "must be between " + std::to_string(min) + " and " + std::to_string(max);
}

std::optional<std::string> IntBounds::Violation(long long value) const {
  if (Contains(value)) return std::nullopt;
  return Rule();
}

int SaturatingInt(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// One operand is widened first, so INT_MAX + 1 is computed as 2147483648 and then held at INT_MAX.
int SaturatingAdd(int a, int b) { return SaturatingInt(static_cast<long long>(a) + b); }

int SaturatingMultiply(int a, int b) { return SaturatingInt(static_cast<long long>(a) * b); }

}  // namespace Core::Data
