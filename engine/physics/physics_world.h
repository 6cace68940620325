#pragma once
// The physics world of a runtime (runtime.Service<PhysicsWorld>()), on Bullet.
//
// Each fixed step (FramePhase::PhysicsStep) the world first brings Bullet up to date with the
// scene: bodies and colliders added or removed, transforms moved by tweens or code (the tracked
// transforms that changed, see Transform::SetTracked), shape parameters, velocities and forces. It then simulates the
// step, in sub-steps when a fast body could otherwise cross a thin wall, writes the poses of moving bodies back to
// their transforms and diffs the touching pairs into enter and exit events. The events are delivered in
// FramePhase::PhysicsCallbacks; changes the callbacks make to the world reach Bullet only after the last one has run.

#include <memory>

#include "engine/core/math.h"
#include "engine/physics/collision.h"

namespace Engine {

class Runtime;
class Collider;
class Rigidbody;
class ConstantForce;

class PhysicsWorld {
 public:
  // Every layer but "Ignore Raycast" (2).
  static constexpr int kDefaultRaycastLayers = ~(1 << 2);
  static constexpr int kAllLayers = ~0;
  // Contacts closer than this count as touching.
  static constexpr float kContactOffset = 0.01f;
  static constexpr int kMaxSubsteps = 8;

  explicit PhysicsWorld(Runtime& runtime);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // (0, -9.81, 0) unless changed. A non-finite value is refused with an error line.
  Vector3 gravity() const;
  void SetGravity(Vector3 value);

  // Contacts approaching more slowly than this (m/s) do not bounce. Default 2.
  float bounceThreshold() const;
  void SetBounceThreshold(float value);

  // The layer collision matrix; all pairs collide by default. Layers outside 0-31 are refused.
  void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  bool GetIgnoreLayerCollision(int layer1, int layer2) const;

  // The nearest non-trigger collider on a layer of layerMask along the ray or segment. Queries see
  // the scene as it is now (pending transform changes are synced first), except inside collision
  // callbacks, which see the world of the step just simulated.
  bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
               int layerMask = kDefaultRaycastLayers);
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
               int layerMask = kDefaultRaycastLayers);
  bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask = kDefaultRaycastLayers);
  bool Linecast(Vector3 start, Vector3 end, int layerMask = kDefaultRaycastLayers);

  // Brings Bullet up to date with the scene now (done before every step and query anyway).
  void SyncTransforms();

  // Queries made while one is alive see the world as synced when it began: a run of queries
  // against a scene that does not change in between (an aim search) syncs once. A batch begun
  // inside another one syncs nothing.
  class QueryBatch {
   public:
    explicit QueryBatch(PhysicsWorld& world);
    ~QueryBatch();
    QueryBatch(const QueryBatch&) = delete;
    QueryBatch& operator=(const QueryBatch&) = delete;

   private:
    PhysicsWorld& _world;
  };

  // One step and its callbacks, as the frame runs them. For tools and benchmarks; the runtime
  // calls Step and DispatchEvents from its frame phases.
  void Simulate(float step);
  void Step(float step);
  void DispatchEvents();
  bool isDispatching() const;

  struct Stats {
    int collisionObjects = 0;  // in Bullet
    int touchingPairs = 0;
    int substepsLastStep = 0;
    int pendingEvents = 0;
    // Since the world was made: steps, their sub-steps, and with SetTimed(true) the real seconds
    // spent in the steps and, inside them, in Bullet's own steps (for benchmarks).
    long steps = 0;
    long substeps = 0;
    double stepSeconds = 0;
    double bulletSeconds = 0;
  };
  Stats stats() const;
  // Times every step and the Bullet steps inside it (two clock reads per sub-step); off by default.
  void SetTimed(bool timed);

  struct Impl;

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class ConstantForce;

  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void Changed(Collider& collider);  // a parameter of its shape or role
  void Register(Rigidbody& body);
  void Unregister(Rigidbody& body);
  void Register(ConstantForce& force);
  void Unregister(ConstantForce& force);

  std::unique_ptr<Impl> _impl;
};

// Static access to the current runtime's world, as game code expects it.
class Physics {
 public:
  Physics() = delete;
  static constexpr int DefaultRaycastLayers = PhysicsWorld::kDefaultRaycastLayers;
  static constexpr int AllLayers = PhysicsWorld::kAllLayers;
  static constexpr int IgnoreRaycastLayer = 1 << 2;

  static PhysicsWorld& World();
  static Vector3 gravity();
  static void SetGravity(Vector3 value);
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers);
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers);
  static bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask = DefaultRaycastLayers);
  static bool Linecast(Vector3 start, Vector3 end, int layerMask = DefaultRaycastLayers);
  static void SyncTransforms();
  // The current world's QueryBatch.
  struct QueryBatch : PhysicsWorld::QueryBatch {
    QueryBatch();
  };
};

}  // namespace Engine
