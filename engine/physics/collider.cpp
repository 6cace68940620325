/*
 * Checks and stores collider settings, keeps the physics world informed of them, and finds the
 * body or object behind a contact or ray hit. Enabling registers a collider with the current
 * runtime's world, and disabling removes it. Changes to the trigger flag, centre or shape are
 * stored first and then pass through Touch, which raises the revision and notifies the world if
 * the collider has a record there.
 */
#include "engine/physics/collider.h"

#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace Engine {

namespace {
// Zero is accepted; negative values, NaN and infinities are logged, and the calling setter then
// returns with its old value intact.
bool CheckLength(const Component& c, const char* what, float value) {
  if (std::isfinite(value) && value >= 0.0f) return true;
  std::ostringstream s;
  s << what << " assign attempt for '" << c.name() << "' is not valid. Input is " << value << ".";
  Debug::LogError(s.str());
  return false;
}

bool CheckAxis(const Component& c, int axis) {
  if (axis >= 0 && axis <= 2) return true;
  Debug::LogError("direction assign attempt for '" + c.name() + "' is not valid. Input is " + std::to_string(axis) +
                  "; the axis is 0 (x), 1 (y) or 2 (z).");
  return false;
}
}  // namespace

// ---- Collider --------------------------------------------------------------------------------

Collider::~Collider() {
  // The derived shape is already gone when this runs, so Unregister must not call shapeType here.
  if (_world && _record) _world->Unregister(*this);
}

void Collider::OnEnable() {
  // Remembered so that disabling goes back to the same world even if another runtime has become
  // current.
  _world = &Runtime::Current().Service<PhysicsWorld>();
  _world->Register(*this);
}

void Collider::OnDisable() {
  if (_world) _world->Unregister(*this);
}

void Collider::Touch() {
  // Counts up even without a record, so changes made while disabled still alter the revision.
  ++_revision;
  if (_world && _record) _world->Changed(*this);
}

void Collider::SetIsTrigger(bool value) {
  if (_isTrigger == value) return;
  _isTrigger = value;
  Touch();
}

void Collider::SetCenter(Vector3 value) {
  if (!value.IsFinite()) {
    std::ostringstream s;
    s << "center assign attempt for '" << name() << "' is not valid. Input center is " << value << ".";
    Debug::LogError(s.str());
    return;
  }
  _center = value;
  Touch();
}

// Does not call Touch, so the revision stays as it is. Null is allowed.
void Collider::SetSharedMaterial(std::shared_ptr<PhysicMaterial> material) { _material = std::move(material); }

Rigidbody* Collider::attachedRigidbody() const {
  // Starts at the collider's own object, and a disabled body does not end the search: an enabled
  // one further up is still found. Nothing is cached, so the answer follows the current hierarchy.
  for (GameObject* go = gameObject(); go; go = go->parent()) {
    if (auto* rb = go->GetComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
  }
  return nullptr;
}

// ---- shapes ----------------------------------------------------------------------------------

void SphereCollider::SetRadius(float value) {
  if (!CheckLength(*this, "radius", value)) return;
  _radius = value;
  Touch();
}

void BoxCollider::SetSize(Vector3 value) {
  // All three are checked before anything is stored, and the first failure stops the checks: (1,
  // -2, -3) logs size.y only and keeps the old size.
  if (!CheckLength(*this, "size.x", value.x) || !CheckLength(*this, "size.y", value.y) ||
      !CheckLength(*this, "size.z", value.z))
    return;
  _size = value;
  Touch();
}

void CapsuleCollider::SetRadius(float value) {
  if (!CheckLength(*this, "radius", value)) return;
  _radius = value;
  Touch();
}
// Not compared with the radius, so the two can be set in either order.
void CapsuleCollider::SetHeight(float value) {
  if (!CheckLength(*this, "height", value)) return;
  _height = value;
  Touch();
}
void CapsuleCollider::SetDirection(int axis) {
  if (!CheckAxis(*this, axis)) return;
  _direction = axis;
  Touch();
}

void CylinderCollider::SetRadius(float value) {
  if (!CheckLength(*this, "radius", value)) return;
  _radius = value;
  Touch();
}
void CylinderCollider::SetHeight(float value) {
  if (!CheckLength(*this, "height", value)) return;
  _height = value;
  Touch();
}
void CylinderCollider::SetDirection(int axis) {
  if (!CheckAxis(*this, axis)) return;
  _direction = axis;
  Touch();
}

// ---- reports ---------------------------------------------------------------------------------

GameObject* Collision::gameObject() const {
  if (rigidbody) return rigidbody->gameObject();
  return collider ? collider->gameObject() : nullptr;
}
Transform* Collision::transform() const {
  GameObject* go = gameObject();
  return go ? go->transform() : nullptr;
}

ContactPoint Collision::GetContact(int index) const {
  // Exits carry no contacts, so every index is refused for them.
  if (index < 0 || index >= contactCount()) {
    Debug::LogError("Collision.GetContact: index " + std::to_string(index) + " is out of range 0.." +
                    std::to_string(contactCount() - 1) + ".");
    return {};
  }
  return contacts[static_cast<size_t>(index)];
}

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
Transform* RaycastHit::transform() const {
  // The body may sit on a parent, in which case this is the parent's transform and not the
  // collider's.
  if (Rigidbody* rb = rigidbody()) return rb->transform();
  return collider ? collider->transform() : nullptr;
}

}  // namespace Engine
