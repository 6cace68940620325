#pragma once
// Surface properties of a collider: friction and bounciness, and how two surfaces combine them.

#include <memory>
#include <string>

namespace Engine {

// When two surfaces meet, the mode with the higher priority wins:
// Average < Minimum < Multiply < Maximum.
enum class PhysicMaterialCombine { Average = 0, Multiply = 1, Minimum = 2, Maximum = 3 };

class PhysicMaterial {
 public:
  PhysicMaterial() = default;
  explicit PhysicMaterial(std::string materialName) : name(std::move(materialName)) {}

  std::string name;
  // Friction while sliding; the solver has one friction coefficient and uses this one.
  float dynamicFriction = 0.6f;
  // Kept for authored data; the solver does not separate static from sliding friction.
  float staticFriction = 0.6f;
  // 0: no bounce, 1: no energy lost. Applies to contacts faster than the world's bounce threshold.
  float bounciness = 0.0f;
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

  // The value two surfaces use together (values outside their range are clamped first).
  static float Combine(float a, PhysicMaterialCombine modeA, float b, PhysicMaterialCombine modeB);
  static float CombinedFriction(const PhysicMaterial* a, const PhysicMaterial* b);
  static float CombinedBounciness(const PhysicMaterial* a, const PhysicMaterial* b);

  // The material of a collider without one.
  static const PhysicMaterial& Default();
};

}  // namespace Engine
