/*
 * Holds the state that scripts set on a rigid body and on a constant force, for the physics world
 * to use. Setters check their input first, then store the value and mark what changed: velocities
 * raise dirty flags, while settings such as mass or constraints bump a revision through Touch.
 * Forces and torques are summed in separate accumulators by mode. Enabling a component registers
 * it with the PhysicsWorld service, and disabling or destroying it unregisters it.
 */
#include "engine/physics/rigidbody.h"

#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics_world.h"

namespace Engine {

namespace {
// Bad values never reach the simulation: refuse them where they are set.
bool CheckVector(const Component& c, const char* what, Vector3 v) {
  if (v.IsFinite()) return true;
  std::ostringstream s;
  s << what << " assign attempt for '" << c.name() << "' is not valid. Input " << what << " is " << v << ".";
  Debug::LogError(s.str());
  return false;
}

// Zero passes when positive is false, as for drag, but not when it is true, as for mass, which
// AddForce divides by. NaN and infinity fail either way.
bool CheckScalar(const Component& c, const char* what, float v, bool positive) {
  if (std::isfinite(v) && (positive ? v > 0.0f : v >= 0.0f)) return true;
  std::ostringstream s;
  s << what << " assign attempt for '" << c.name() << "' is not valid. Input " << what << " is " << v
    << (positive ? "; it must be positive." : "; it must not be negative.");
  Debug::LogError(s.str());
  return false;
}

// Gives a per-axis multiplier: 0 for a frozen axis, 1 for a free one. Constraints of 10 (X and Z
// position, 2 + 8) give (0, 1, 0) when linear, so a velocity of (3, 4, 5) becomes (0, 4, 0).
Vector3 FreezeMask(RigidbodyConstraints c, bool linear) {
  using RC = RigidbodyConstraints;
  if (linear)
    return {HasFlag(c, RC::FreezePositionX) ? 0.0f : 1.0f, HasFlag(c, RC::FreezePositionY) ? 0.0f : 1.0f,
            HasFlag(c, RC::FreezePositionZ) ? 0.0f : 1.0f};
  return {HasFlag(c, RC::FreezeRotationX) ? 0.0f : 1.0f, HasFlag(c, RC::FreezeRotationY) ? 0.0f : 1.0f,
          HasFlag(c, RC::FreezeRotationZ) ? 0.0f : 1.0f};
}
}  // namespace

// _world stays set after OnDisable, so _record is tested as well to tell whether there is still a
// registration to undo.
Rigidbody::~Rigidbody() {
  if (_world && _record) _world->Unregister(*this);
}

void Rigidbody::OnEnable() {
  _world = &Runtime::Current().Service<PhysicsWorld>();
  _world->Register(*this);
}

void Rigidbody::OnDisable() {
  // A body that leaves the world comes back at rest.
  _velocity = _angularVelocity = Vector3::zero();
  // Pending writes, forces and moves are dropped too, so none of them carries over to the next
  // enable. Mass, drag, constraints and the other settings are kept.
  _velocityDirty = _angularVelocityDirty = false;
  _force = _torque = _velocityChange = _angularImpulse = _angularVelocityChange = Vector3::zero();
  _acceleration = _angularAcceleration = Vector3::zero();
  _hasMoveTarget = _teleport = false;
  if (_world) _world->Unregister(*this);
}

void Rigidbody::SetVelocity(Vector3 value) {
  if (!CheckVector(*this, "velocity", value)) return;
  _velocity = Vector3::Scale(value, FreezeMask(_constraints, true));
  _velocityDirty = true;
}

void Rigidbody::SetAngularVelocity(Vector3 value) {
  if (!CheckVector(*this, "angularVelocity", value)) return;
  _angularVelocity = Vector3::Scale(value, FreezeMask(_constraints, false));
  _angularVelocityDirty = true;
}

void Rigidbody::SetUseGravity(bool value) {
  // Setting the same value again leaves the revision alone. SetMass and the drag setters have no
  // such test and bump it on every accepted call.
  if (_useGravity == value) return;
  _useGravity = value;
  Touch();
}

void Rigidbody::SetIsKinematic(bool value) {
  if (_isKinematic == value) return;
  _isKinematic = value;
  Touch();
}

void Rigidbody::SetConstraints(RigidbodyConstraints value) {
  if (_constraints == value) return;
  _constraints = value;
  // Frozen axes stop at once, as if the body had been pinned there.
  _velocity = Vector3::Scale(_velocity, FreezeMask(value, true));
  _angularVelocity = Vector3::Scale(_angularVelocity, FreezeMask(value, false));
  // Both flags go up even if the mask altered nothing.
  _velocityDirty = _angularVelocityDirty = true;
  Touch();
}

void Rigidbody::SetMass(float value) {
  if (!CheckScalar(*this, "mass", value, true)) return;
  _mass = value;
  Touch();
}

void Rigidbody::SetDrag(float value) {
  if (!CheckScalar(*this, "drag", value, false)) return;
  _drag = value;
  Touch();
}

void Rigidbody::SetAngularDrag(float value) {
  if (!CheckScalar(*this, "angularDrag", value, false)) return;
  _angularDrag = value;
  Touch();
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (!CheckVector(*this, "force", force)) return;
  // The check comes first, so a kinematic body still logs a bad force before ignoring a good one.
  if (_isKinematic) return;
  switch (mode) {
    case ForceMode::Force: _force += force; break;
    case ForceMode::Acceleration: _acceleration += force; break;
    // The division uses the mass at the time of the call: an impulse of 10 on a mass of 2 adds 5
    // m/s, and a later SetMass does not change that.
    case ForceMode::Impulse: _velocityChange += force / _mass; break;
    case ForceMode::VelocityChange: _velocityChange += force; break;
  }
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (!CheckVector(*this, "torque", torque)) return;
  if (_isKinematic) return;
  switch (mode) {
    case ForceMode::Force: _torque += torque; break;
    case ForceMode::Acceleration: _angularAcceleration += torque; break;
    // Unlike a linear impulse, this is stored unconverted, apart from the direct angular velocity
    // changes.
    case ForceMode::Impulse: _angularImpulse += torque; break;
    case ForceMode::VelocityChange: _angularVelocityChange += torque; break;
  }
}

Vector3 Rigidbody::position() const { return transform() ? transform()->position() : Vector3::zero(); }
Quaternion Rigidbody::rotation() const { return transform() ? transform()->rotation() : Quaternion::identity(); }

void Rigidbody::SetPosition(Vector3 value) {
  if (!CheckVector(*this, "position", value) || !transform()) return;
  // A teleport overrides a move still waiting from MovePosition.
  _hasMoveTarget = false;
  _teleport = true;
  transform()->SetPosition(value);
}

void Rigidbody::SetRotation(Quaternion value) {
  if (!value.IsFinite()) {
    std::ostringstream s;
    s << "rotation assign attempt for '" << name() << "' is not valid. Input rotation is " << value << ".";
    Debug::LogError(s.str());
    return;
  }
  if (!transform()) return;
  _teleport = true;
  transform()->SetRotation(value);
}

void Rigidbody::MovePosition(Vector3 value) {
  if (!CheckVector(*this, "position", value) || !transform()) return;
  // Travelling needs a kinematic body that has a record; without both, the position is set at
  // once.
  if (!_isKinematic || !_record) {
    SetPosition(value);
    return;
  }
  // The latest call wins: the target replaces an earlier one and cancels a pending teleport. The
  // transform is not touched here.
  _teleport = false;
  _hasMoveTarget = true;
  _moveTarget = value;
}

// ---- ConstantForce ---------------------------------------------------------------------------

ConstantForce::~ConstantForce() {
  if (_world) _world->Unregister(*this);
}

void ConstantForce::OnEnable() {
  _world = &Runtime::Current().Service<PhysicsWorld>();
  _world->Register(*this);
}

void ConstantForce::OnDisable() {
  if (_world) _world->Unregister(*this);
  // Clearing the pointer keeps the destructor from unregistering a second time.
  _world = nullptr;
}

void ConstantForce::SetForce(Vector3 value) {
  // A refused value leaves the previous force in effect, and the same holds for the three setters
  // below.
  if (CheckVector(*this, "force", value)) _force = value;
}
void ConstantForce::SetRelativeForce(Vector3 value) {
  if (CheckVector(*this, "relativeForce", value)) _relativeForce = value;
}
void ConstantForce::SetTorque(Vector3 value) {
  if (CheckVector(*this, "torque", value)) _torque = value;
}
void ConstantForce::SetRelativeTorque(Vector3 value) {
  if (CheckVector(*this, "relativeTorque", value)) _relativeTorque = value;
}

}  // namespace Engine
