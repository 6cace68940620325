#pragma once
// What collision callbacks and queries report. Pointers in these values are valid during the
// callback or until the world changes; keep a Handle to hold on to a collider longer.

#include <vector>

#include "engine/core/math.h"

namespace Engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ContactPoint {
  Vector3 point;         // between the two surfaces
  Vector3 normal;        // unit, pointing from the other collider toward this one
  float separation = 0;  // negative while the surfaces overlap
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// Handed to OnCollisionEnter / OnCollisionExit of the components on one side of a contact.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other collider's rigid body, or null for a static one
  // Velocity of this side minus the other side's, just before the contact began (for exits: at
  // the end of the step in which it ended).
  Vector3 relativeVelocity;
  // Deepest first. Empty for exits.
  std::vector<ContactPoint> contacts;

  // The other side's rigid body object, or its collider's object when it has no rigid body.
  GameObject* gameObject() const;
  Transform* transform() const;
  int contactCount() const { return static_cast<int>(contacts.size()); }
  // Refused (a zero contact and an error line) outside 0 .. contactCount() - 1.
  ContactPoint GetContact(int index) const;
};

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider = nullptr;

  Rigidbody* rigidbody() const;
  Transform* transform() const;  // of the rigid body when there is one, else of the collider
};

}  // namespace Engine
