#pragma once
// Vector rotations, pitch and yaw, and points on a line in the x-y plane.

#include "engine/core/math.h"

namespace Vennik::Extensions {

struct VectorExtensionMethods {
  // About the z axis, positive degrees turning x toward y.
  static Engine::Vector3 RotateZ(Engine::Vector3 v, float degrees);
  // Kept for callers of the rotation family; they return the vector unchanged.
  static Engine::Vector3 RotateX(Engine::Vector3 v, float degrees);
  static Engine::Vector3 RotateY(Engine::Vector3 v, float degrees);
  // Radians: -atan2(y, sqrt(x*x + z*z)).
  static float GetPitch(Engine::Vector3 v);
  // Radians: atan2(x, z).
  static float GetYaw(Engine::Vector3 v);
  // On the line through start and end (z ignored). A vertical line divides by zero and gives an
  // infinite or not-a-number result.
  static float GetYPositionOnLine(Engine::Vector3 start, Engine::Vector3 end, float x);
  static float GetXPositionOnLine(Engine::Vector3 start, Engine::Vector3 end, float y);
};

}  // namespace Vennik::Extensions
