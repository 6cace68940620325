/*
 * Computes eased progress from closed-form curves and converts Ease values to and from their
 * names. Evaluate clamps its input, then picks one formula per ease; the power and bounce eases
 * share small helpers, the others are written inline. TryParseEase searches by calling EaseName,
 * so both directions rely on the same name table.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace Engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// Four upward parabolas of equal steepness. As n1 equals d1 squared, neighbouring arcs meet at 1:
// at t = 2/d1 the second gives 0.25 + 0.75. At t = 0.5 the result is 0.765625.
float OutBounce(float t) {
  constexpr float n1 = 7.5625f;
  constexpr float d1 = 2.75f;
  if (t < 1.0f / d1) return n1 * t * t;
  if (t < 2.0f / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

// In, Out and InOut of the power eases t^n.
float InPow(float t, int n) { return std::pow(t, static_cast<float>(n)); }
float OutPow(float t, int n) { return 1.0f - std::pow(1.0f - t, static_cast<float>(n)); }
// The factor 2^(n-1) brings the first half to exactly 0.5 at the middle (n = 3: 4 * 0.125), where
// the second half takes over.
float InOutPow(float t, int n) {
  return t < 0.5f ? std::pow(2.0f, static_cast<float>(n - 1)) * std::pow(t, static_cast<float>(n))
                  : 1.0f - std::pow(-2.0f * t + 2.0f, static_cast<float>(n)) / 2.0f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // Comparisons with NaN are false, so the negated test catches it where `t <= 0` would not. The
  // clamp also keeps the square roots of the Circ eases off negative numbers.
  if (!(t > 0.0f)) t = 0.0f;  // NaN too
  if (t > 1.0f) t = 1.0f;
  constexpr float c1 = kBackOvershoot;
  constexpr float c2 = c1 * 1.525f;
  // One more than c1, so that InBack ends at c3 - c1 = 1.
  constexpr float c3 = c1 + 1.0f;
  constexpr float c4 = 2.0f * kPi / 3.0f;
  constexpr float c5 = 2.0f * kPi / 4.5f;
  switch (ease) {
    case Ease::Linear:
    case Ease::Custom: return t;
    case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine: return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
    case Ease::InQuad: return InPow(t, 2);
    case Ease::OutQuad: return OutPow(t, 2);
    case Ease::InOutQuad: return InOutPow(t, 2);
    case Ease::InCubic: return InPow(t, 3);
    case Ease::OutCubic: return OutPow(t, 3);
    case Ease::InOutCubic: return InOutPow(t, 3);
    case Ease::InQuart: return InPow(t, 4);
    case Ease::OutQuart: return OutPow(t, 4);
    case Ease::InOutQuart: return InOutPow(t, 4);
    case Ease::InQuint: return InPow(t, 5);
    case Ease::OutQuint: return OutPow(t, 5);
    case Ease::InOutQuint: return InOutPow(t, 5);
    // The power alone would give 2^-10, about 0.001, at t = 0; the explicit case makes the start
    // exact.
    case Ease::InExpo: return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
    case Ease::OutExpo: return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::InOutExpo:
      if (t == 0.0f || t == 1.0f) return t;
      return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
      return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                      : (std::sqrt(1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f)) + 1.0f) / 2.0f;
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: {
      // Runs from -1 to 0, which makes this InBack mirrored in time and value.
      float u = t - 1.0f;
      return 1.0f + c3 * u * u * u + c1 * u * u;
    }
    case Ease::InOutBack: {
      if (t < 0.5f) {
        float u = 2.0f * t;
        return u * u * ((c2 + 1.0f) * u - c2) / 2.0f;
      }
      float u = 2.0f * t - 2.0f;
      return (u * u * ((c2 + 1.0f) * u + c2) + 2.0f) / 2.0f;
    }
    case Ease::InElastic:
      // Without this the decaying sine would leave a small offset at the start, about -0.0005.
      if (t == 0.0f || t == 1.0f) return t;
      return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * c4);
    case Ease::OutElastic:
      if (t == 0.0f || t == 1.0f) return t;
      return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * c4) + 1.0f;
    case Ease::InOutElastic:
      if (t == 0.0f || t == 1.0f) return t;
      return t < 0.5f ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) / 2.0f
                      : std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * c5) / 2.0f + 1.0f;
    case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
  }
  // Reached only by values outside the enumeration, which behave as Linear.
  return t;
}

const char* EaseName(Ease ease) {
  // Indexed by the enumerator's value, so the order must match Ease exactly.
  static const char* const names[] = {
      "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",     "OutQuad",   "InOutQuad",   "InCubic",
      "OutCubic",  "InOutCubic", "InQuart",    "OutQuart",     "InOutQuart", "InQuint",   "OutQuint",    "InOutQuint",
      "InExpo",    "OutExpo",    "InOutExpo",  "InCirc",       "OutCirc",    "InOutCirc", "InBack",      "OutBack",
      "InOutBack", "InElastic",  "OutElastic", "InOutElastic", "InBounce",   "OutBounce", "InOutBounce", "Custom"};
  int i = static_cast<int>(ease);
  if (i < 0 || i >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "Unknown";
  return names[i];
}

bool TryParseEase(std::string_view name, Ease& ease) {
  // Relies on Custom being the last enumerator. Matching is case-sensitive, and `ease` stays
  // untouched when no name fits.
  for (int i = 0; i <= static_cast<int>(Ease::Custom); ++i) {
    if (name == EaseName(static_cast<Ease>(i))) {
      ease = static_cast<Ease>(i);
      return true;
    }
  }
  return false;
}

}  // namespace Engine
