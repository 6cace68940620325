#pragma once
// The inside of PhysicsWorld, shared by its parts: the records of bodies and colliders
// (physics_records.cpp), bringing Bullet up to date with the scene (physics_sync.cpp), the step
// (physics_step.cpp), touching pairs and their events (physics_events.cpp), ray and line queries
// (physics_queries.cpp), and the world's own set-up and public face (physics_world.cpp).

#include "engine/physics/physics_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace Engine {

namespace PhysicsInternal {

enum class Motion { Static, Kinematic, Dynamic };

struct BodyRecord;
struct ColliderRecord;

// What a Bullet collision object's user pointer leads to.
struct ObjectTag {
  BodyRecord* body = nullptr;        // a rigid body: its solid colliders
  ColliderRecord* single = nullptr;  // a standalone collider, or a trigger
  uint64_t ownerId = 0;              // the rigid body it moves with (0: none)
  Motion motion = Motion::Static;
  bool trigger = false;
  uint32_t layerBits = 0;  // layers of the colliders it carries
  uint64_t movedAt = 0;    // the last step in which it was moved or reshaped
};

// Shape parameters after scaling: what decides whether the Bullet shape must be rebuilt.
struct ShapeDims {
  ColliderShape type = ColliderShape::Sphere;
  Vector3 extents;  // sphere (r, 0, 0); box half extents; capsule and cylinder (r, height, 0)
  int axis = 1;
  bool operator==(const ShapeDims&) const = default;
};

struct ChainLink {
  const Transform* transform;
  const Transform* parent;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
};

struct ColliderRecord : std::enable_shared_from_this<ColliderRecord> {
  uint64_t id = 0;
  Collider* collider = nullptr;  // null once unregistered
  BodyRecord* body = nullptr;    // the rigid body it belongs to; null when standalone
  bool trigger = false;
  int layer = 0;
  uint32_t collidesWith = ~0u;  // the layer matrix row of `layer`

  bool geometryKnown = false;  // computed at least once for the current owner
  bool valid = false;          // a shape with volume (scale 0 takes it out of the world)
  uint64_t version = 0;
  uint32_t revision = 0;
  ShapeDims dims;
  btTransform pose = btTransform::getIdentity();  // world pose, or pose in its body's space
  float minExtent = 0;
  std::unique_ptr<btCollisionShape> shape;

  // Standalone colliders and triggers are Bullet objects of their own.
  std::unique_ptr<btCollisionObject> object;
  bool objectInWorld = false;
  bool objectStale = true;  // owner or role changed: the object is made again
  bool needsReadd = false;  // pair filtering changed
  uint64_t badPoseVersion = 0;
  ObjectTag tag;
  uint64_t visited = 0;  // the sync round that last looked at it

  // Locals of the transforms from the collider up to its body's transform (exclusive), so a body
  // moving as a whole does not make its parts recompute their place in it.
  std::vector<ChainLink> chain;
  Vector3 bodyScale;
};

struct BodyRecord {
  uint64_t id = 0;
  Rigidbody* rb = nullptr;  // null once unregistered
  GameObject* object = nullptr;
  std::vector<ColliderRecord*> parts;       // solid colliders
  std::vector<ColliderRecord*> triggers;    // trigger colliders moving with it
  std::vector<ColliderRecord*> shapeParts;  // in compound child order
  bool compoundShape = false;

  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;
  bool inWorld = false;
  bool shapeDirty = true;
  bool needsReadd = false;
  Motion motion = Motion::Dynamic;
  uint32_t revision = 0;
  uint64_t version = 0;
  bool poseKnown = false;
  Vector3 position;  // the transform's pose as last synced or written back
  Quaternion rotation;
  Vector3 scale = Vector3::one();
  float minExtent = 0.5f;

  // Kinematic travel over the coming step.
  btTransform kinFrom = btTransform::getIdentity();
  btTransform kinTo = btTransform::getIdentity();
  Vector3 kinVelocity;
  bool moveTargetPending = false;

  Vector3 preVelocity;  // before the current sub-step
  // Fast, but with nothing within reach of this step: stepped whole, its travel taken from the
  // mean of its velocities before and after, as sub-steps would have come close to.
  bool freeFlight = false;
  uint64_t badPoseVersion = 0;
  ObjectTag tag;
};

}  // namespace PhysicsInternal

// Helpers shared by the parts of the world.
namespace PhysicsInternal {

// Sets a flag for a scope and puts it back however the scope is left, so a throw inside the step
// or the callbacks cannot leave the world thinking it is still in them.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : _flag(flag), _previous(flag) { _flag = true; }
  ~FlagScope() { _flag = _previous; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& _flag;
  bool _previous;
};

// Below this a shape has no volume and stays out of the world.
constexpr float kMinDimension = 1e-6f;
// Sub-steps keep a fast body's travel per sub-step within this share of its smallest extent, so
// a small ball meets a thin wall in at least one sub-step.
constexpr float kSubstepTravel = 0.5f;
// A kinematic body that jumps further than this in one step is teleported, not swept.
constexpr float kTeleportDistance = 1.0f;
constexpr float kMaxRayLength = 1e5f;

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) {
  return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}
inline btTransform Pose(Vector3 p, Quaternion q) { return btTransform(ToBt(q.normalized()), ToBt(p)); }

inline ObjectTag* TagOf(const btCollisionObject* o) {
  return o ? static_cast<ObjectTag*>(o->getUserPointer()) : nullptr;
}
inline ColliderRecord* RecordOf(const btCollisionShape* s) {
  return s ? static_cast<ColliderRecord*>(s->getUserPointer()) : nullptr;
}

inline bool NearlySame(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > 1e-12f) return false;
  return std::fabs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-7f;
}
inline bool IsIdentity(const btTransform& t) { return NearlySame(t, btTransform::getIdentity()); }

// A collider that is registered and on a live, active object.
inline bool Live(const ColliderRecord& r) {
  const Collider* c = r.collider;
  if (!c || c->IsDestroyPending()) return false;
  const GameObject* go = c->gameObject();
  return go && !go->IsDestroyPending() && go->activeInHierarchy();
}

// The collider a contact or ray hit on this Bullet object belongs to.
inline ColliderRecord* Resolve(const ObjectTag& tag, int childIndex) {
  if (tag.single) return tag.single;
  const BodyRecord* b = tag.body;
  if (!b || b->shapeParts.empty()) return nullptr;
  if (!b->compoundShape) return b->shapeParts.front();
  if (childIndex < 0 || childIndex >= static_cast<int>(b->shapeParts.size())) return nullptr;
  return b->shapeParts[static_cast<size_t>(childIndex)];
}

inline bool LayersCollide(const std::array<uint32_t, 32>& matrix, uint32_t a, uint32_t b) {
  while (a) {
    int layer = __builtin_ctz(a);
    if (matrix[static_cast<size_t>(layer)] & b) return true;
    a &= a - 1;
  }
  return false;
}

// Contacts need a body that moves by itself; trigger overlaps need any rigid body.
inline bool ShouldPair(const ObjectTag& a, const ObjectTag& b, const std::array<uint32_t, 32>& matrix) {
  if (a.ownerId != 0 && a.ownerId == b.ownerId) return false;
  if (a.trigger || b.trigger) {
    if (a.motion == Motion::Static && b.motion == Motion::Static) return false;
  } else if (a.motion != Motion::Dynamic && b.motion != Motion::Dynamic) {
    return false;
  }
  return LayersCollide(matrix, a.layerBits, b.layerBits);
}

struct PairFilter final : btOverlapFilterCallback {
  const std::array<uint32_t, 32>* matrix = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const ObjectTag* a = TagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const ObjectTag* b = TagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a || !b)
      return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) &&
             (p1->m_collisionFilterGroup & p0->m_collisionFilterMask);
    return ShouldPair(*a, *b, *matrix);
  }
};

// Children of compound bodies follow the layer matrix one collider at a time.
inline bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  const ColliderRecord* a = RecordOf(s0);
  const ColliderRecord* b = RecordOf(s1);
  if (!a || !b) return true;
  if (!a->collider || !b->collider) return false;
  return ((a->collidesWith >> b->layer) & 1u) != 0;
}

// Friction and bounciness of a new contact from the two colliders' materials.
inline bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                         const btCollisionObjectWrapper* w1, int, int) {
  const ColliderRecord* a = RecordOf(w0->getCollisionShape());
  const ColliderRecord* b = RecordOf(w1->getCollisionShape());
  if (!a && !b) return false;
  const PhysicMaterial* ma = a && a->collider ? a->collider->sharedMaterial().get() : nullptr;
  const PhysicMaterial* mb = b && b->collider ? b->collider->sharedMaterial().get() : nullptr;
  cp.m_combinedFriction = PhysicMaterial::CombinedFriction(ma, mb);
  cp.m_combinedRestitution = PhysicMaterial::CombinedBounciness(ma, mb);
  return true;
}

inline btVector3 PointVelocity(const btRigidBody* body, const btVector3& point, btScalar dt) {
  if (!body) return {0, 0, 0};
  btVector3 v = body->getLinearVelocity() + body->getAngularVelocity().cross(point - body->getCenterOfMassPosition());
  if (!body->isStaticOrKinematicObject()) v += body->getTotalForce() * body->getInvMass() * dt;
  return v;
}

// Bullet keeps contacts a little before the surfaces meet and lets a closing body use up that gap
// before it bounces, which eats into the rebound (more so in short sub-steps). A contact that will
// close within this step and is fast enough to bounce is treated as touching now, so the body
// leaves with its full bounciness.
class Solver final : public btSequentialImpulseConstraintSolver {
 public:
  btScalar bounceThreshold = 2.0f;

 protected:
  void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override {
    for (int i = 0; i < count; ++i) {
      btPersistentManifold* m = manifolds[i];
      const btRigidBody* a = btRigidBody::upcast(m->getBody0());
      const btRigidBody* b = btRigidBody::upcast(m->getBody1());
      for (int j = 0; j < m->getNumContacts(); ++j) {
        btManifoldPoint& cp = m->getContactPoint(j);
        if (cp.m_distance1 <= 0 || cp.m_combinedRestitution <= 0) continue;
        btVector3 rel = PointVelocity(a, cp.getPositionWorldOnA(), info.m_timeStep) -
                        PointVelocity(b, cp.getPositionWorldOnB(), info.m_timeStep);
        btScalar closing = -cp.m_normalWorldOnB.dot(rel);
        if (closing > bounceThreshold && closing * info.m_timeStep >= cp.m_distance1) cp.m_distance1 = 0;
      }
    }
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
  }
};

class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // Contacts Bullet predicts for its own swept bodies; they are not touches yet.
  bool IsPredictive(const btPersistentManifold* m) const {
    for (int i = 0; i < m_predictiveManifolds.size(); ++i)
      if (m_predictiveManifolds[i] == m) return true;
    return false;
  }
};

// Pairs in which neither side moves by itself (a trigger riding on a kinematic body against a static
// collider, say) cannot change while neither has been moved: their last contacts stand, and the
// narrow phase is skipped for them.
class Dispatcher final : public btCollisionDispatcher {
 public:
  explicit Dispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {
    setNearCallback(&NearCallback);
  }
  uint64_t currentStep = 0;
  bool lastSubstep = true;  // false during a step's earlier sub-steps

 private:
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto& self = static_cast<Dispatcher&>(dispatcher);
    if (pair.m_algorithm) {
      const ObjectTag* a = TagOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
      const ObjectTag* b = TagOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
      if (a && b && a->motion != Motion::Dynamic && b->motion != Motion::Dynamic && a->movedAt != self.currentStep &&
          b->movedAt != self.currentStep)
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  }
};

// Sub-steps are there for the bodies that move by themselves. A pair of two shapes neither of
// which does (a trigger riding a kinematic cup against the table or a neighbouring cup, say) is
// looked at once a step, at its last sub-step, where everything stands at the step's end: its
// overlaps are those of the fixed step, as if there were no sub-steps. Nor is a pair that was apart
// looked at again while the two stand as they stood to each other then (cups riding one rack). The
// skipped runs make and drop no contact manifolds (an algorithm of two convex shapes keeps its
// manifold from its first run on), so the solver meets the same manifolds in the same order.
class OncePerStep final : public btCollisionAlgorithm {
 public:
  OncePerStep(const btCollisionAlgorithmConstructionInfo& ci, btCollisionAlgorithm* inner)
      : btCollisionAlgorithm(ci), _inner(inner) {}
  ~OncePerStep() override {
    _inner->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(_inner);
  }
  OncePerStep(const OncePerStep&) = delete;
  OncePerStep& operator=(const OncePerStep&) = delete;

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    const bool still = !MovesByItself(w0->getCollisionObject()) && !MovesByItself(w1->getCollisionObject());
    btTransform relative = btTransform::getIdentity();
    if (still) {
      relative = w0->getWorldTransform().inverseTimes(w1->getWorldTransform());
      if (_ran) {
        if (!static_cast<const Dispatcher*>(m_dispatcher)->lastSubstep) return;
        // Contacts are refreshed by Bullet between runs (a compound does it for its children,
        // along the contact's old world normal), so only a pair that was apart is taken to stay so.
        if (_stillApart && SamePose(relative, _relative)) return;
      }
    }
    _ran = true;
    _relative = relative;
    _inner->processCollision(w0, w1, info, out);
    _stillApart = still && !Touching();
  }
  btScalar calculateTimeOfImpact(btCollisionObject* a, btCollisionObject* b, const btDispatcherInfo& info,
                                 btManifoldResult* out) override {
    return _inner->calculateTimeOfImpact(a, b, info, out);
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override { _inner->getAllContactManifolds(manifolds); }

  struct CreateFunc final : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(btCollisionAlgorithmCreateFunc* inner_) : inner(inner_) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
      btCollisionAlgorithm* made = inner->CreateCollisionAlgorithm(ci, w0, w1);
      if (!made) return nullptr;
      void* at = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(OncePerStep));
      return new (at) OncePerStep(ci, made);
    }
    btCollisionAlgorithmCreateFunc* inner;
  };

 private:
  static bool MovesByItself(const btCollisionObject* o) {
    const ObjectTag* tag = TagOf(o);
    return !tag || tag->motion == Motion::Dynamic;
  }
  // Within rounding of the two poses' own arithmetic, nowhere near a change of overlap.
  static bool SamePose(const btTransform& a, const btTransform& b) {
    constexpr btScalar kTolerance = 1e-5f;
    if ((a.getOrigin() - b.getOrigin()).length2() > kTolerance * kTolerance) return false;
    for (int r = 0; r < 3; ++r)
      if ((a.getBasis()[r] - b.getBasis()[r]).length2() > kTolerance * kTolerance) return false;
    return true;
  }
  bool Touching() {
    _manifolds.resize(0);
    _inner->getAllContactManifolds(_manifolds);
    for (int i = 0; i < _manifolds.size(); ++i)
      if (_manifolds[i]->getNumContacts() > 0) return true;
    return false;
  }
  btCollisionAlgorithm* _inner;
  btManifoldArray _manifolds;  // scratch
  bool _ran = false;
  bool _stillApart = false;                            // the last run was of a still pair and left no contact
  btTransform _relative = btTransform::getIdentity();  // of the second to the first, at that run
};

// ---- touching pairs and events -------------------------------------------------------------

struct PairKey {
  uint64_t lo = 0, hi = 0;
  bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
  size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.lo * 0x9E3779B97F4A7C15ull ^ k.hi); }
};

struct ContactData {
  Vector3 point;
  Vector3 normal;  // toward the pair's first collider
  float separation = 0;
};

struct TouchEntry {
  PairKey key;
  ColliderRecord* a = nullptr;  // the lower id
  ColliderRecord* b = nullptr;
  bool trigger = false;
  std::vector<ContactData> contacts;
};

// Touching pairs in the order they were found, with a lookup. Rebuilt every sub-step, so it keeps
// its storage (entries, their contact lists and the lookup's slots) from one to the next.
class TouchSet {
 public:
  const TouchEntry* begin() const { return _entries.data(); }
  const TouchEntry* end() const { return _entries.data() + _count; }
  size_t size() const { return _count; }

  const TouchEntry* Find(const PairKey& k) const {
    if (_slots.empty()) return nullptr;
    for (size_t i = Home(k);; i = (i + 1) & (_slots.size() - 1)) {
      const Slot& slot = _slots[i];
      if (slot.stamp != _stamp) return nullptr;
      if (_entries[slot.index].key == k) return &_entries[slot.index];
    }
  }
  TouchEntry& FindOrAdd(const PairKey& k, ColliderRecord* a, ColliderRecord* b, bool trigger) {
    if ((_count + 1) * 2 > _slots.size()) Reindex(std::max<size_t>(16, _slots.size() * 2));
    size_t i = Home(k);
    for (; _slots[i].stamp == _stamp; i = (i + 1) & (_slots.size() - 1))
      if (_entries[_slots[i].index].key == k) return _entries[_slots[i].index];
    if (_count == _entries.size()) _entries.emplace_back();
    TouchEntry& e = _entries[_count];
    e.key = k;
    e.a = a;
    e.b = b;
    e.trigger = trigger;
    e.contacts.clear();
    _slots[i] = {_stamp, static_cast<uint32_t>(_count)};
    ++_count;
    return e;
  }
  void Clear() {
    _count = 0;
    NextStamp();
  }
  void EraseInvolving(uint64_t id) {
    size_t kept = 0;
    for (size_t i = 0; i < _count; ++i) {
      if (_entries[i].key.lo == id || _entries[i].key.hi == id) continue;
      if (i != kept) std::swap(_entries[i], _entries[kept]);
      ++kept;
    }
    _count = kept;
    Reindex(_slots.size());
  }

 private:
  struct Slot {
    uint32_t stamp = 0;  // a slot counts only while its stamp is the set's
    uint32_t index = 0;
  };
  size_t Home(const PairKey& k) const { return PairKeyHash()(k) & (_slots.size() - 1); }
  void NextStamp() {
    if (++_stamp == 0) {
      for (Slot& slot : _slots) slot.stamp = 0;
      _stamp = 1;
    }
  }
  // Places the live entries again in `capacity` slots (a power of two).
  void Reindex(size_t capacity) {
    if (capacity == 0) return;
    if (capacity != _slots.size()) {
      _slots.assign(capacity, Slot{});
      _stamp = 1;
    } else {
      NextStamp();
    }
    for (size_t e = 0; e < _count; ++e) {
      size_t i = Home(_entries[e].key);
      while (_slots[i].stamp == _stamp) i = (i + 1) & (_slots.size() - 1);
      _slots[i] = {_stamp, static_cast<uint32_t>(e)};
    }
  }

  std::vector<TouchEntry> _entries;  // the first _count are live; the rest keep their storage
  size_t _count = 0;
  std::vector<Slot> _slots;
  uint32_t _stamp = 1;
};

enum class EventKind { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit };

struct PendingEvent {
  EventKind kind;
  std::shared_ptr<ColliderRecord> a, b;
  Handle<Rigidbody> rbA, rbB;
  Vector3 relativeVelocity;  // a minus b
  std::vector<ContactData> contacts;
};

// Ray hits on non-trigger colliders of the mask, nearest first.
struct RayCallback final : btCollisionWorld::RayResultCallback {
  explicit RayCallback(int layerMask) : mask(static_cast<uint32_t>(layerMask)) {}
  uint32_t mask;
  ColliderRecord* hit = nullptr;
  btVector3 normal{0, 0, 0};

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectTag* t = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return t && !t->trigger && (t->layerBits & mask) != 0;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const ObjectTag* t = TagOf(r.m_collisionObject);
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRecord* c = t ? Resolve(*t, child) : nullptr;
    if (!c || c->trigger || !Live(*c) || ((mask >> c->layer) & 1u) == 0) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hit = c;
    return r.m_hitFraction;
  }
};

inline float ConvertDrag(float perSecond) {
  // Drag d takes d * 0.02 of the speed per 0.02 s step; Bullet's damping is per second.
  constexpr float step = 0.02f;
  float keep = 1.0f - perSecond * step;
  if (keep <= 0.0f) return 1.0f;
  return 1.0f - std::pow(keep, 1.0f / step);
}

inline Vector3 FreezeFactor(RigidbodyConstraints c, bool linear) {
  using RC = RigidbodyConstraints;
  if (linear)
    return {HasFlag(c, RC::FreezePositionX) ? 0.0f : 1.0f, HasFlag(c, RC::FreezePositionY) ? 0.0f : 1.0f,
            HasFlag(c, RC::FreezePositionZ) ? 0.0f : 1.0f};
  return {HasFlag(c, RC::FreezeRotationX) ? 0.0f : 1.0f, HasFlag(c, RC::FreezeRotationY) ? 0.0f : 1.0f,
          HasFlag(c, RC::FreezeRotationZ) ? 0.0f : 1.0f};
}

inline int ClampAxis(int axis) { return axis < 0 || axis > 2 ? 1 : axis; }
inline float AxisOf(Vector3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Shape parameters of a collider under a lossy scale.
inline ShapeDims ComputeDims(const Collider& c, Vector3 lossy, float& minExtent, bool& valid) {
  Vector3 s{std::fabs(lossy.x), std::fabs(lossy.y), std::fabs(lossy.z)};
  ShapeDims d;
  d.type = c.shapeType();
  auto capsuleLike = [&](float radius, float height, int axis) {
    axis = ClampAxis(axis);
    float across = 0;
    for (int i = 0; i < 3; ++i)
      if (i != axis) across = std::max(across, AxisOf(s, i));
    d.axis = axis;
    d.extents = {radius * across, height * AxisOf(s, axis), 0};
  };
  switch (d.type) {
    case ColliderShape::Sphere: {
      float r = static_cast<const SphereCollider&>(c).radius() * std::max({s.x, s.y, s.z});
      d.extents = {r, 0, 0};
      minExtent = r;
      valid = r > kMinDimension;
      break;
    }
    case ColliderShape::Box: {
      d.extents = Vector3::Scale(static_cast<const BoxCollider&>(c).size(), s) * 0.5f;
      minExtent = std::min({d.extents.x, d.extents.y, d.extents.z});
      valid = minExtent > kMinDimension;
      break;
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      capsuleLike(cap.radius(), cap.height(), cap.direction());
      minExtent = d.extents.x;
      valid = d.extents.x > kMinDimension;
      break;
    }
    case ColliderShape::Cylinder: {
      const auto& cyl = static_cast<const CylinderCollider&>(c);
      capsuleLike(cyl.radius(), cyl.height(), cyl.direction());
      minExtent = std::min(d.extents.x, d.extents.y * 0.5f);
      valid = d.extents.x > kMinDimension && d.extents.y > kMinDimension;
      break;
    }
  }
  return d;
}

inline std::unique_ptr<btCollisionShape> MakeShape(const ShapeDims& d) {
  switch (d.type) {
    case ColliderShape::Sphere: return std::make_unique<btSphereShape>(d.extents.x);
    case ColliderShape::Box: return std::make_unique<btBoxShape>(ToBt(d.extents));
    case ColliderShape::Capsule: {
      float r = d.extents.x;
      float straight = std::max(0.0f, d.extents.y - 2.0f * r);
      if (d.axis == 0) return std::make_unique<btCapsuleShapeX>(r, straight);
      if (d.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, straight);
      return std::make_unique<btCapsuleShape>(r, straight);
    }
    case ColliderShape::Cylinder: {
      float r = d.extents.x, h = d.extents.y * 0.5f;
      if (d.axis == 0) return std::make_unique<btCylinderShapeX>(btVector3(h, r, r));
      if (d.axis == 2) return std::make_unique<btCylinderShapeZ>(btVector3(r, r, h));
      return std::make_unique<btCylinderShape>(btVector3(r, h, r));
    }
  }
  return std::make_unique<btSphereShape>(d.extents.x);
}

inline std::string Describe(Vector3 p, Quaternion q) {
  std::ostringstream s;
  s << "position " << p << ", rotation " << q;
  return s.str();
}

}  // namespace PhysicsInternal

using namespace PhysicsInternal;

// Bullet's default pools hold 4,096 manifolds and 4,096 algorithms, written through when made
// (some 4 MB, and as long to give back at exit); a match needs a few hundred. Past a pool's end
// Bullet takes from the heap.
inline btDefaultCollisionConstructionInfo SmallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
  return info;
}

// ---- the world -------------------------------------------------------------------------------

struct PhysicsWorld::Impl {
  Impl(Runtime& rt, PhysicsWorld& world);
  ~Impl();

  Runtime& runtime;
  PhysicsWorld& owner;
  std::array<uint32_t, 32> matrix;
  PairFilter filter;
  btDefaultCollisionConfiguration configuration{SmallPools()};
  // For each pair of convex shapes; they outlive the dispatcher that holds them.
  std::vector<std::unique_ptr<OncePerStep::CreateFunc>> oncePerStep;
  Dispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  Solver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

  Vector3 gravity{0.0f, -9.81f, 0.0f};
  bool gravityDirty = false;
  float bounceThreshold = 2.0f;

  std::vector<std::shared_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::unordered_map<const GameObject*, BodyRecord*> bodyByObject;
  std::vector<ConstantForce*> constantForces;
  std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;
  std::vector<std::unique_ptr<btCompoundShape>> retiredCompounds;
  bool structureDirty = false;  // registrations: every collider is looked at
  bool filterDirty = false;
  // What the next sync looks at besides: colliders on (or below) the tracked transforms that
  // changed, and colliders whose parameters changed.
  std::unordered_map<const Transform*, std::vector<ColliderRecord*>> collidersAt;
  std::vector<ColliderRecord*> changedColliders;
  std::vector<Transform*> changedTransforms;  // scratch
  std::vector<ColliderRecord*> toVisit;       // scratch
  uint64_t visitRound = 0;
  bool readdPending = false;
  int queryBatches = 0;
  bool garbage = false;

  TouchSet touching, scratch;
  std::vector<PendingEvent> events;
  bool dispatching = false;
  bool stepping = false;
  int lastSubsteps = 0;
  long totalSteps = 0;
  long totalSubsteps = 0;
  bool timed = false;
  double stepSeconds = 0;
  double bulletSeconds = 0;
  uint64_t nextId = 1;
  int stepHook = 0;
  int callbackHook = 0;

  struct Push {
    BodyRecord* body;
    btVector3 force, torque, angularAcceleration;
  };
  std::vector<Push> pushes;

  ContactAddedCallback previousContactAdded = nullptr;
  btShapePairCallback previousChildPair = nullptr;
  btShapePairCallback previousCompoundChildPair = nullptr;

  // Registration.
  void RegisterCollider(Collider& c);
  void UnregisterCollider(Collider& c);
  void RegisterBody(Rigidbody& r);
  void UnregisterBody(Rigidbody& r);
  void Detach(ColliderRecord& rec);
  void Reassign(ColliderRecord& rec, BodyRecord* newOwner, bool trigger);
  BodyRecord* FindOwner(const Collider& c) const;

  // Bringing Bullet up to date.
  void Sync();
  void SyncBodies();
  void SyncColliders();
  void SyncCollider(ColliderRecord& rec);
  void CollectChanged(const Transform& t);
  void CreateBody(BodyRecord& b);
  void ApplyBodyParams(BodyRecord& b);
  void SetMassProps(BodyRecord& b);
  void MoveBody(BodyRecord& b, Vector3 p, Quaternion q, bool teleport);
  void UpdateGeometry(ColliderRecord& rec);
  bool ChainUnchanged(const ColliderRecord& rec, const BodyRecord& b) const;
  void BuildChain(ColliderRecord& rec, const BodyRecord& b);
  void EnsureObject(ColliderRecord& rec);
  void RemoveObject(ColliderRecord& rec);
  void SetObjectInWorld(ColliderRecord& rec, bool inWorld);
  void RebuildBody(BodyRecord& b);
  void AddBody(BodyRecord& b);
  void CollectGarbage();
  void ReportBadPose(const Component& c, uint64_t& reportedVersion, uint64_t version, Vector3 p, Quaternion q);

  // Simulation.
  void Step(float dt);
  int ComputeSubsteps(float dt);
  bool AnythingWithinReach(const BodyRecord& b, float dt);
  void CorrectFreeFlights(float h);
  void GatherPushes();
  void PlaceBodyTriggers(const BodyRecord& b);
  void DiffPairs();
  Vector3 VelocityOf(const ColliderRecord& rec, bool beforeSubstep) const;
  void PushEvent(EventKind kind, const TouchEntry& e, bool beforeSubstep);
  void WriteBack(BodyRecord& b);

  // Callbacks.
  void Dispatch();
  void Deliver(const PendingEvent& ev);
  bool DeliverSide(const PendingEvent& ev, ColliderRecord& self, ColliderRecord& other, const Handle<Rigidbody>& selfRb,
                   const Handle<Rigidbody>& otherRb, float sign);

  bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance, int layerMask);

  // Moves made now count for the step being simulated, or else for the next one.
  void MarkMoved(ObjectTag& tag) const { tag.movedAt = dispatcher.currentStep + (stepping ? 0 : 1); }
  void MarkMoved(BodyRecord& b) const {
    MarkMoved(b.tag);
    for (ColliderRecord* t : b.triggers) MarkMoved(t->tag);
  }
};

}  // namespace Engine
