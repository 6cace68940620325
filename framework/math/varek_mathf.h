#pragma once
// Value stepping and horizontal headings used by the throw force strategies.

#include <cstdint>

#include "engine/core/math.h"

namespace Vennik::Utilities {

class VarekMathf {
 public:
  VarekMathf() = delete;

  // 180/pi as the heading arithmetic has always used it.
  static constexpr float Rad2Deg = 57.29578f;
  // Values this close to the maximum are returned as they are.
  static constexpr float MaxSnapTolerance = 0.001f;

  // Quantises value down onto the grid min + k * (max - min) / stepCount. A value within
  // MaxSnapTolerance of max is returned unchanged. Callers clamp value to max beforehand.
  static float Step(float value, float min, float max, int stepCount);

  // Heading of (endPoint - startPoint) seen from above, in degrees from +z toward +x (0...180,
  // unsigned). Only x and z are read. Direction exactly along -x gives -90; equal points give 90.
  static float Angle(Engine::Vector3 startPoint, Engine::Vector3 endPoint);

  // Float to int32, truncating toward zero. Every value without an int32 counterpart (NaN, +-inf,
  // anything outside [-2^31, 2^31)) gives INT32_MIN, the "integer indefinite" the throw code was
  // tuned against, so Step stays deterministic for any input.
  static std::int32_t TruncateToInt32(float value);
};

}  // namespace Vennik::Utilities
