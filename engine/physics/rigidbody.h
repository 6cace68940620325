#pragma once
// Rigid bodies: the colliders on the body's object and below move with it as one compound body.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/physics_world.h"

namespace Engine {

namespace PhysicsInternal {
struct BodyRecord;
}

enum class ForceMode {
  Force,           // newtons, applied over the next step
  Acceleration,    // m/s^2 over the next step, whatever the mass
  Impulse,         // N*s, at once
  VelocityChange,  // m/s, at once, whatever the mass
};

// Bit flags, as authored data stores them.
enum class RigidbodyConstraints : int {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
inline constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
inline constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<int>(set) & static_cast<int>(flag)) == static_cast<int>(flag);
}

// Kept for authored data; the headless simulation has nothing to interpolate between.
enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };

class Rigidbody final : public Component {
 public:
  ~Rigidbody() override;

  // Linear velocity in m/s. Setting it on frozen axes keeps those axes at 0. A non-finite value is
  // refused with an error line and changes nothing. Changes reach the simulation at the next step.
  Vector3 velocity() const { return _velocity; }
  void SetVelocity(Vector3 value);
  // Radians per second about each world axis.
  Vector3 angularVelocity() const { return _angularVelocity; }
  void SetAngularVelocity(Vector3 value);

  bool useGravity() const { return _useGravity; }
  void SetUseGravity(bool value);
  // Moved only by its transform (tweens, code); pushes dynamic bodies, is never pushed.
  bool isKinematic() const { return _isKinematic; }
  void SetIsKinematic(bool value);
  RigidbodyConstraints constraints() const { return _constraints; }
  void SetConstraints(RigidbodyConstraints value);
  RigidbodyInterpolation interpolation() const { return _interpolation; }
  void SetInterpolation(RigidbodyInterpolation value) { _interpolation = value; }

  float mass() const { return _mass; }
  // Refused with an error line unless positive and finite.
  void SetMass(float value);
  // Linear and angular drag per second (0: none); refused when negative or not finite.
  float drag() const { return _drag; }
  void SetDrag(float value);
  float angularDrag() const { return _angularDrag; }
  void SetAngularDrag(float value);

  // Forces add up until the next step and are cleared after it. Ignored by kinematic bodies.
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

  // The body's pose is its transform's pose. Moving the transform of a kinematic body makes it
  // travel there over the next step, pushing what is in the way; these two teleport it instead.
  // Refused with an error line when not finite.
  Vector3 position() const;
  void SetPosition(Vector3 value);
  Quaternion rotation() const;
  void SetRotation(Quaternion value);
  // Kinematic bodies travel to the position over the next step, pushing what is in the way;
  // other bodies are teleported. Refused when not finite.
  void MovePosition(Vector3 value);

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  void OnEnable() final;
  void OnDisable() final;
  void Touch() { ++_revision; }

  Vector3 _velocity;
  Vector3 _angularVelocity;
  bool _velocityDirty = false;
  bool _angularVelocityDirty = false;
  // Accumulated until the next step.
  Vector3 _force;
  Vector3 _torque;
  Vector3 _velocityChange;
  Vector3 _angularImpulse;
  Vector3 _angularVelocityChange;
  Vector3 _acceleration;
  Vector3 _angularAcceleration;
  bool _hasMoveTarget = false;
  Vector3 _moveTarget;
  bool _teleport = false;

  float _mass = 1.0f;
  float _drag = 0.0f;
  float _angularDrag = 0.05f;
  bool _useGravity = true;
  bool _isKinematic = false;
  RigidbodyConstraints _constraints = RigidbodyConstraints::None;
  RigidbodyInterpolation _interpolation = RigidbodyInterpolation::None;
  uint32_t _revision = 1;
  PhysicsWorld* _world = nullptr;
  PhysicsInternal::BodyRecord* _record = nullptr;
};

// Pushes the rigid body on the same object every step.
class ConstantForce final : public Component {
 public:
  ~ConstantForce() override;

  Vector3 force() const { return _force; }  // world space, newtons
  void SetForce(Vector3 value);
  Vector3 relativeForce() const { return _relativeForce; }  // the body's own space
  void SetRelativeForce(Vector3 value);
  Vector3 torque() const { return _torque; }
  void SetTorque(Vector3 value);
  Vector3 relativeTorque() const { return _relativeTorque; }
  void SetRelativeTorque(Vector3 value);

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  void OnEnable() final;
  void OnDisable() final;

  Vector3 _force;
  Vector3 _relativeForce;
  Vector3 _torque;
  Vector3 _relativeTorque;
  PhysicsWorld* _world = nullptr;
};

}  // namespace Engine
