/*
 * Builds a number's text digit by digit, with a separator before each full group of three counted
 * from the right. The one-argument form finds the culture and leaves the rest to the other.
 */
#include "framework/tweens/dotted_string.h"

#include <cstdlib>

#include "engine/core/application.h"
#include "engine/core/runtime.h"

namespace Vennik::Extensions {

std::string ToDottedString(int number, const std::string& cultureName) {
  const char separator = cultureName == "en-US" ? ',' : '.';
  // Widened so that the smallest int has a magnitude too.
  long long value = number;
  std::string digits = std::to_string(std::llabs(value));
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (value < 0) out.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 six digits remain at i = 1 and three at i = 4, giving 1.234.567; i > 0 keeps 999
    // from starting with a separator.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(separator);
    out.push_back(digits[i]);
  }
  return out;
}

std::string ToDottedString(int number) {
  if (Engine::Runtime::TryCurrent()) return ToDottedString(number, Engine::Application::cultureName());
  return ToDottedString(number, Engine::CultureFromEnvironment());
}

}  // namespace Vennik::Extensions
