/*
 * Snaps values to an evenly spaced grid and turns a pair of points into a horizontal heading. Step
 * relies on TruncateToInt32 for its grid index, while Angle stands alone; each is a pure function
 * of its arguments.
 */
#include "framework/math/varek_mathf.h"

#include <cmath>
#include <limits>

namespace Vennik::Utilities {

std::int32_t VarekMathf::TruncateToInt32(float value) {
  // 2^31 is exact in float; the range test is false for NaN as well.
  constexpr float kLimit = 2147483648.0f;
  // Tested before the cast because converting an out-of-range float to an integer is undefined in
  // C++.
  if (!(value >= -kLimit && value < kLimit)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// For 7 on 0...10 with 4 steps, the size is 2.5, the index 2.8 truncates to 2 and the result is 5.
// stepCount must not be 0.
float VarekMathf::Step(float value, float min, float max, int stepCount) {
  // Without this, 9.9999 in that example would drop to 7.5.
  if (std::fabs(value - max) < MaxSnapTolerance) return value;
  const float size = (max - min) / static_cast<float>(stepCount);
  const std::int32_t k = TruncateToInt32((value - min) / size);
  return size * static_cast<float>(k) + min;
}

float VarekMathf::Angle(Engine::Vector3 startPoint, Engine::Vector3 endPoint) {
  // atan2 counts from +x toward +z, so the branches below convert it to an angle from +z.
  // Directions (1, 1) and (-1, 1) in (x, z) both give 45, and (1, -1) and (-1, -1) both give 135.
  const float a = std::atan2(endPoint.z - startPoint.z, endPoint.x - startPoint.x) * Rad2Deg;
  if (startPoint.x < endPoint.x && startPoint.z > endPoint.z) return 90.0f - a;
  if (startPoint.x > endPoint.x && startPoint.z > endPoint.z) return a + 270.0f;
  if (startPoint.x > endPoint.x && startPoint.z < endPoint.z) return a - 90.0f;
  return 90.0f - a;
}

}  // namespace Vennik::Utilities
