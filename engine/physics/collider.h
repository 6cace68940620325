#pragma once
// Collider shapes. A collider without a rigid body above it is static; colliders on a rigid body's
// object and its descendants form that body's compound shape. Triggers report overlaps and never
// push anything.

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"

namespace Engine {

class Rigidbody;
namespace PhysicsInternal {
struct ColliderRecord;
}

enum class ColliderShape { Sphere, Box, Capsule, Cylinder };

class Collider : public Component {
 public:
  ~Collider() override;

  bool isTrigger() const { return _isTrigger; }
  void SetIsTrigger(bool value);

  // Centre of the shape in the object's own space (scaled with the object).
  Vector3 center() const { return _center; }
  // Refused with an error line when not finite.
  void SetCenter(Vector3 value);

  // Shared between colliders; edits to the material reach contacts that begin afterwards.
  const std::shared_ptr<PhysicMaterial>& sharedMaterial() const { return _material; }
  void SetSharedMaterial(std::shared_ptr<PhysicMaterial> material);

  // The rigid body this collider moves with: the first enabled one on its object or above.
  Rigidbody* attachedRigidbody() const;

  virtual ColliderShape shapeType() const = 0;

 protected:
  Collider() = default;
  // Every parameter change goes through here so the world rebuilds the shape lazily.
  void Touch();

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  void OnEnable() final;
  void OnDisable() final;

  bool _isTrigger = false;
  Vector3 _center;
  std::shared_ptr<PhysicMaterial> _material;
  uint32_t _revision = 1;
  PhysicsWorld* _world = nullptr;
  PhysicsInternal::ColliderRecord* _record = nullptr;
};

class SphereCollider final : public Collider {
 public:
  float radius() const { return _radius; }
  // Refused with an error line when negative or not finite.
  void SetRadius(float value);
  ColliderShape shapeType() const override { return ColliderShape::Sphere; }

 private:
  float _radius = 0.5f;
};

class BoxCollider final : public Collider {
 public:
  // Full edge lengths in the object's own space.
  Vector3 size() const { return _size; }
  // Refused with an error line when a component is negative or not finite.
  void SetSize(Vector3 value);
  ColliderShape shapeType() const override { return ColliderShape::Box; }

 private:
  Vector3 _size = Vector3::one();
};

// Axis of a capsule or cylinder in the object's own space: 0 = x, 1 = y, 2 = z.
class CapsuleCollider final : public Collider {
 public:
  float radius() const { return _radius; }
  void SetRadius(float value);
  // Total height, caps included; a height below twice the radius gives a sphere.
  float height() const { return _height; }
  void SetHeight(float value);
  int direction() const { return _direction; }
  void SetDirection(int axis);
  ColliderShape shapeType() const override { return ColliderShape::Capsule; }

 private:
  float _radius = 0.5f;
  float _height = 2.0f;
  int _direction = 1;
};

class CylinderCollider final : public Collider {
 public:
  float radius() const { return _radius; }
  void SetRadius(float value);
  float height() const { return _height; }
  void SetHeight(float value);
  int direction() const { return _direction; }
  void SetDirection(int axis);
  ColliderShape shapeType() const override { return ColliderShape::Cylinder; }

 private:
  float _radius = 0.5f;
  float _height = 2.0f;
  int _direction = 1;
};

}  // namespace Engine
