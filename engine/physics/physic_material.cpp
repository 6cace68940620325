/*
 * Merges the friction or bounciness of two materials into one value. A null material is replaced
 * by the shared default, each number is brought into range, and the combine mode with the higher
 * priority picks the formula. Swapping the materials does not change the result.
 */
#include "engine/physics/physic_material.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {
// Average < Minimum < Multiply < Maximum.
int Priority(PhysicMaterialCombine mode) {
  switch (mode) {
    case PhysicMaterialCombine::Average: return 0;
    case PhysicMaterialCombine::Minimum: return 1;
    case PhysicMaterialCombine::Multiply: return 2;
    case PhysicMaterialCombine::Maximum: return 3;
  }
  return 0;
}

// Negative friction becomes 0, but there is no upper limit, unlike bounciness, which stays within
// 0 to 1.
float Friction(float v) { return std::isfinite(v) ? std::max(0.0f, v) : PhysicMaterial::Default().dynamicFriction; }
float Bounce(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
}  // namespace

float PhysicMaterial::Combine(float a, PhysicMaterialCombine modeA, float b, PhysicMaterialCombine modeB) {
  // For 0.4 with Average and 0.8 with Maximum, priority 3 beats 0 and the result is 0.8, not 0.6.
  PhysicMaterialCombine mode = Priority(modeA) >= Priority(modeB) ? modeA : modeB;
  switch (mode) {
    case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
    case PhysicMaterialCombine::Minimum: return std::min(a, b);
    case PhysicMaterialCombine::Multiply: return a * b;
    case PhysicMaterialCombine::Maximum: return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

float PhysicMaterial::CombinedFriction(const PhysicMaterial* a, const PhysicMaterial* b) {
  const PhysicMaterial& ma = a ? *a : Default();
  const PhysicMaterial& mb = b ? *b : Default();
  return Combine(Friction(ma.dynamicFriction), ma.frictionCombine, Friction(mb.dynamicFriction), mb.frictionCombine);
}

float PhysicMaterial::CombinedBounciness(const PhysicMaterial* a, const PhysicMaterial* b) {
  const PhysicMaterial& ma = a ? *a : Default();
  const PhysicMaterial& mb = b ? *b : Default();
  return Combine(Bounce(ma.bounciness), ma.bounceCombine, Bounce(mb.bounciness), mb.bounceCombine);
}

const PhysicMaterial& PhysicMaterial::Default() {
  // Built on the first call and kept until the program ends, so returned references stay valid.
  static const PhysicMaterial material("Default");
  return material;
}

}  // namespace Engine
