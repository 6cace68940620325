#pragma once
// Component-wise vector product used when collapsing and restoring scales.

#include "engine/core/math.h"

namespace Vennik::Tween::Scripts {

class VectorExtensionMethods {
 public:
  VectorExtensionMethods() = delete;

  // (a.x * b.x, a.y * b.y, a.z * b.z)
  static Engine::Vector3 Multiply(Engine::Vector3 a, Engine::Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

}  // namespace Vennik::Tween::Scripts
