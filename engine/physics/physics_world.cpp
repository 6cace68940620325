#include "engine/physics/physics_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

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

  // Locals of the transforms from the collider up to its body's transform (exclusive), so a body
  // moving as a whole does not make its parts recompute their place in it.
  std::vector<ChainLink> chain;
  Vector3 bodyScale;
};

struct BodyRecord {
  uint64_t id = 0;
  Rigidbody* rb = nullptr;  // null once unregistered
  GameObject* object = nullptr;
  std::vector<ColliderRecord*> parts;     // solid colliders
  std::vector<ColliderRecord*> triggers;  // trigger colliders moving with it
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
  uint64_t badPoseVersion = 0;
  ObjectTag tag;
};

}  // namespace PhysicsInternal


namespace {

using namespace PhysicsInternal;

// Below this a shape has no volume and stays out of the world.
constexpr float kMinDimension = 1e-6f;
// Sub-steps keep a fast body's travel per sub-step within this share of its smallest extent, so
// a small ball meets a thin wall in at least one sub-step.
constexpr float kSubstepTravel = 0.5f;
// A kinematic body that jumps further than this in one step is teleported, not swept.
constexpr float kTeleportDistance = 1.0f;
constexpr float kMaxRayLength = 1e5f;

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromBt(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion FromBt(const btQuaternion& q) {
  return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}
btTransform Pose(Vector3 p, Quaternion q) { return btTransform(ToBt(q.normalized()), ToBt(p)); }

ObjectTag* TagOf(const btCollisionObject* o) { return o ? static_cast<ObjectTag*>(o->getUserPointer()) : nullptr; }
ColliderRecord* RecordOf(const btCollisionShape* s) {
  return s ? static_cast<ColliderRecord*>(s->getUserPointer()) : nullptr;
}

bool NearlySame(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > 1e-12f) return false;
  return std::fabs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-7f;
}
bool IsIdentity(const btTransform& t) { return NearlySame(t, btTransform::getIdentity()); }

// A collider that is registered and on a live, active object.
bool Live(const ColliderRecord& r) {
  const Collider* c = r.collider;
  if (!c || c->IsDestroyPending()) return false;
  const GameObject* go = c->gameObject();
  return go && !go->IsDestroyPending() && go->activeInHierarchy();
}

// The collider a contact or ray hit on this Bullet object belongs to.
ColliderRecord* Resolve(const ObjectTag& tag, int childIndex) {
  if (tag.single) return tag.single;
  const BodyRecord* b = tag.body;
  if (!b || b->shapeParts.empty()) return nullptr;
  if (!b->compoundShape) return b->shapeParts.front();
  if (childIndex < 0 || childIndex >= static_cast<int>(b->shapeParts.size())) return nullptr;
  return b->shapeParts[static_cast<size_t>(childIndex)];
}

bool LayersCollide(const std::array<uint32_t, 32>& matrix, uint32_t a, uint32_t b) {
  while (a) {
    int layer = __builtin_ctz(a);
    if (matrix[static_cast<size_t>(layer)] & b) return true;
    a &= a - 1;
  }
  return false;
}

// Contacts need a body that moves by itself; trigger overlaps need any rigid body.
bool ShouldPair(const ObjectTag& a, const ObjectTag& b, const std::array<uint32_t, 32>& matrix) {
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
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  const ColliderRecord* a = RecordOf(s0);
  const ColliderRecord* b = RecordOf(s1);
  if (!a || !b) return true;
  if (!a->collider || !b->collider) return false;
  return ((a->collidesWith >> b->layer) & 1u) != 0;
}

// Friction and bounciness of a new contact from the two colliders' materials.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                  int, int) {
  const ColliderRecord* a = RecordOf(w0->getCollisionShape());
  const ColliderRecord* b = RecordOf(w1->getCollisionShape());
  if (!a && !b) return false;
  const PhysicMaterial* ma = a && a->collider ? a->collider->sharedMaterial().get() : nullptr;
  const PhysicMaterial* mb = b && b->collider ? b->collider->sharedMaterial().get() : nullptr;
  cp.m_combinedFriction = PhysicMaterial::CombinedFriction(ma, mb);
  cp.m_combinedRestitution = PhysicMaterial::CombinedBounciness(ma, mb);
  return true;
}

btVector3 PointVelocity(const btRigidBody* body, const btVector3& point, btScalar dt) {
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

// Touching pairs in the order they were found, with a lookup.
struct TouchSet {
  std::vector<TouchEntry> entries;
  std::unordered_map<PairKey, size_t, PairKeyHash> index;

  const TouchEntry* Find(const PairKey& k) const {
    auto it = index.find(k);
    return it == index.end() ? nullptr : &entries[it->second];
  }
  TouchEntry& FindOrAdd(const PairKey& k, ColliderRecord* a, ColliderRecord* b, bool trigger) {
    auto [it, added] = index.emplace(k, entries.size());
    if (added) entries.push_back({k, a, b, trigger, {}});
    return entries[it->second];
  }
  void Clear() {
    entries.clear();
    index.clear();
  }
  void EraseInvolving(uint64_t id) {
    std::vector<TouchEntry> kept;
    for (auto& e : entries)
      if (e.key.lo != id && e.key.hi != id) kept.push_back(std::move(e));
    entries.swap(kept);
    index.clear();
    for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].key, i);
  }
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

float ConvertDrag(float perSecond) {
  // Drag d takes d * 0.02 of the speed per 0.02 s step; Bullet's damping is per second.
  constexpr float step = 0.02f;
  float keep = 1.0f - perSecond * step;
  if (keep <= 0.0f) return 1.0f;
  return 1.0f - std::pow(keep, 1.0f / step);
}

Vector3 FreezeFactor(RigidbodyConstraints c, bool linear) {
  using RC = RigidbodyConstraints;
  if (linear)
    return {HasFlag(c, RC::FreezePositionX) ? 0.0f : 1.0f, HasFlag(c, RC::FreezePositionY) ? 0.0f : 1.0f,
            HasFlag(c, RC::FreezePositionZ) ? 0.0f : 1.0f};
  return {HasFlag(c, RC::FreezeRotationX) ? 0.0f : 1.0f, HasFlag(c, RC::FreezeRotationY) ? 0.0f : 1.0f,
          HasFlag(c, RC::FreezeRotationZ) ? 0.0f : 1.0f};
}

int ClampAxis(int axis) { return axis < 0 || axis > 2 ? 1 : axis; }
float AxisOf(Vector3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Shape parameters of a collider under a lossy scale.
ShapeDims ComputeDims(const Collider& c, Vector3 lossy, float& minExtent, bool& valid) {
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

std::unique_ptr<btCollisionShape> MakeShape(const ShapeDims& d) {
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

std::string Describe(Vector3 p, Quaternion q) {
  std::ostringstream s;
  s << "position " << p << ", rotation " << q;
  return s.str();
}

}  // namespace

// ---- the world -------------------------------------------------------------------------------

struct PhysicsWorld::Impl {
  Impl(Runtime& rt, PhysicsWorld& world);
  ~Impl();

  Runtime& runtime;
  PhysicsWorld& owner;
  std::array<uint32_t, 32> matrix;
  PairFilter filter;
  btDefaultCollisionConfiguration configuration;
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
  bool structureDirty = false;
  bool filterDirty = false;
  bool garbage = false;

  TouchSet touching, scratch;
  std::vector<PendingEvent> events;
  bool dispatching = false;
  bool stepping = false;
  int lastSubsteps = 0;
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
  int ComputeSubsteps(float dt) const;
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

PhysicsWorld::Impl::Impl(Runtime& rt, PhysicsWorld& world_) : runtime(rt), owner(world_) {
  matrix.fill(~0u);
  filter.matrix = &matrix;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(ToBt(gravity));
  world.setForceUpdateAllAabbs(false);  // moving objects are active; static ones are updated when moved
  btContactSolverInfo& info = world.getSolverInfo();
  info.m_restitutionVelocityThreshold = bounceThreshold;
  // Push overlapping bodies apart without adding to their speed, however deep they overlap, so a
  // bounce leaves with no more than its bounciness allows.
  info.m_splitImpulse = 1;
  info.m_splitImpulsePenetrationThreshold = BT_LARGE_FLOAT;
  solver.bounceThreshold = bounceThreshold;
  world.getDispatchInfo().m_useContinuous = true;

  previousContactAdded = gContactAddedCallback;
  previousChildPair = gCompoundChildShapePairCallback;
  previousCompoundChildPair = gCompoundCompoundChildShapePairCallback;
  gContactAddedCallback = &ContactAdded;
  gCompoundChildShapePairCallback = &ChildPairAllowed;
  gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;

  stepHook = runtime.AddHook(FramePhase::PhysicsStep,
                             [this] { Step(static_cast<float>(runtime.TimeData().fixedDelta)); });
  callbackHook = runtime.AddHook(FramePhase::PhysicsCallbacks, [this] { Dispatch(); });
}

PhysicsWorld::Impl::~Impl() {
  runtime.RemoveHook(stepHook);
  runtime.RemoveHook(callbackHook);
  events.clear();
  touching.Clear();
  scratch.Clear();
  for (auto& rec : colliders) {
    if (rec->collider) {
      rec->collider->_record = nullptr;
      rec->collider->_world = nullptr;
    }
    RemoveObject(*rec);
  }
  for (auto& b : bodies) {
    if (b->rb) {
      b->rb->_record = nullptr;
      b->rb->_world = nullptr;
    }
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
  for (ConstantForce* f : constantForces) f->_world = nullptr;
  bodies.clear();
  colliders.clear();
  retiredCompounds.clear();
  retiredShapes.clear();
  if (gContactAddedCallback == &ContactAdded) gContactAddedCallback = previousContactAdded;
  if (gCompoundChildShapePairCallback == &ChildPairAllowed) gCompoundChildShapePairCallback = previousChildPair;
  if (gCompoundCompoundChildShapePairCallback == &ChildPairAllowed)
    gCompoundCompoundChildShapePairCallback = previousCompoundChildPair;
}

// ---- registration ----------------------------------------------------------------------------

void PhysicsWorld::Impl::RegisterCollider(Collider& c) {
  if (c._record) return;
  auto rec = std::make_shared<ColliderRecord>();
  rec->id = nextId++;
  rec->collider = &c;
  rec->trigger = c.isTrigger();
  rec->layer = c.gameObject()->layer();
  rec->collidesWith = matrix[static_cast<size_t>(rec->layer)];
  rec->tag.single = rec.get();
  c._record = rec.get();
  colliders.push_back(std::move(rec));
  structureDirty = true;
}

void PhysicsWorld::Impl::UnregisterCollider(Collider& c) {
  ColliderRecord* rec = c._record;
  if (!rec) return;
  c._record = nullptr;
  rec->collider = nullptr;
  // Leaving the world ends its touches silently; Bullet lets go of it at the next sync.
  touching.EraseInvolving(rec->id);
  Detach(*rec);
  garbage = true;
}

void PhysicsWorld::Impl::RegisterBody(Rigidbody& r) {
  if (r._record) return;
  auto it = bodyByObject.find(r.gameObject());
  if (it != bodyByObject.end() && it->second->rb) {
    Debug::LogError("'" + r.name() + "' already has a Rigidbody; the second one is ignored.");
    return;
  }
  auto b = std::make_unique<BodyRecord>();
  b->id = nextId++;
  b->rb = &r;
  b->object = r.gameObject();
  b->motion = r._isKinematic ? Motion::Kinematic : Motion::Dynamic;
  b->tag.body = b.get();
  b->tag.ownerId = b->id;
  r._record = b.get();
  bodyByObject[b->object] = b.get();
  bodies.push_back(std::move(b));
  structureDirty = true;
}

void PhysicsWorld::Impl::UnregisterBody(Rigidbody& r) {
  BodyRecord* b = r._record;
  if (!b) return;
  r._record = nullptr;
  b->rb = nullptr;
  auto it = bodyByObject.find(b->object);
  if (it != bodyByObject.end() && it->second == b) bodyByObject.erase(it);
  // Its colliders find their new owner (another body above, or none) at the next sync.
  for (ColliderRecord* p : b->parts) {
    p->body = nullptr;
    p->geometryKnown = false;
    p->objectStale = true;
  }
  for (ColliderRecord* t : b->triggers) {
    t->body = nullptr;
    t->geometryKnown = false;
    t->objectStale = true;
  }
  b->parts.clear();
  b->triggers.clear();
  structureDirty = true;
  garbage = true;
}

void PhysicsWorld::Impl::Detach(ColliderRecord& rec) {
  BodyRecord* b = rec.body;
  if (!b) return;
  auto drop = [&rec](std::vector<ColliderRecord*>& list) {
    auto it = std::find(list.begin(), list.end(), &rec);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
  if (drop(b->parts)) b->shapeDirty = true;
  drop(b->triggers);
  rec.body = nullptr;
  rec.geometryKnown = false;
  rec.objectStale = true;
}

void PhysicsWorld::Impl::Reassign(ColliderRecord& rec, BodyRecord* newOwner, bool trigger) {
  Detach(rec);
  rec.trigger = trigger;
  rec.body = newOwner;
  if (newOwner) {
    if (trigger) {
      newOwner->triggers.push_back(&rec);
    } else {
      newOwner->parts.push_back(&rec);
      newOwner->shapeDirty = true;
    }
  }
  rec.geometryKnown = false;
  rec.objectStale = true;
}

BodyRecord* PhysicsWorld::Impl::FindOwner(const Collider& c) const {
  for (const GameObject* go = c.gameObject(); go; go = go->parent()) {
    auto it = bodyByObject.find(go);
    if (it != bodyByObject.end() && it->second->rb) return it->second;
  }
  return nullptr;
}

// ---- sync ------------------------------------------------------------------------------------

void PhysicsWorld::Impl::Sync() {
  if (stepping || dispatching) return;
  if (gravityDirty) {
    world.setGravity(ToBt(gravity));
    gravityDirty = false;
  }
  if (filterDirty) {
    for (auto& rec : colliders) {
      rec->collidesWith = matrix[static_cast<size_t>(rec->layer)];
      rec->needsReadd = rec->objectInWorld;
    }
    for (auto& b : bodies) {
      b->needsReadd = b->inWorld;
      // Cached child pairs of compounds were decided under the old matrix.
      if (b->inWorld) b->shapeDirty = true;
    }
    filterDirty = false;
  }
  SyncBodies();
  SyncColliders();
  structureDirty = false;
  for (auto& b : bodies) {
    if (!b->rb) continue;
    if (b->shapeDirty) RebuildBody(*b);
    if (!b->inWorld || b->needsReadd) AddBody(*b);
  }
  for (auto& rec : colliders) {
    if (!rec->collider || !rec->object) continue;
    if (rec->needsReadd && rec->objectInWorld) {
      SetObjectInWorld(*rec, false);
      SetObjectInWorld(*rec, rec->valid);
    }
    rec->needsReadd = false;
  }
  CollectGarbage();
}

void PhysicsWorld::Impl::SyncBodies() {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.rb) continue;
    Rigidbody& r = *b.rb;
    if (!b.body) CreateBody(b);
    Motion motion = r._isKinematic ? Motion::Kinematic : Motion::Dynamic;
    if (motion != b.motion) {
      b.motion = motion;
      b.needsReadd = true;
      b.shapeDirty = true;
      b.revision = 0;
      for (ColliderRecord* t : b.triggers) t->objectStale = true;
      b.body->setLinearVelocity({0, 0, 0});
      b.body->setAngularVelocity({0, 0, 0});
      r._velocity = r._angularVelocity = Vector3::zero();
      b.kinFrom = b.kinTo = b.body->getWorldTransform();
    }
    if (r._revision != b.revision) {
      ApplyBodyParams(b);
      b.revision = r._revision;
    }

    Transform* t = r.transform();
    uint64_t v = t->version();
    if (!b.poseKnown || v != b.version) {
      Vector3 p = t->position();
      Quaternion q = t->rotation();
      if (!p.IsFinite() || !q.IsFinite()) {
        ReportBadPose(r, b.badPoseVersion, v, p, q);
      } else {
        b.scale = t->lossyScale();
        if (!b.poseKnown || p != b.position || q != b.rotation) MoveBody(b, p, q, !b.poseKnown || r._teleport);
        b.position = p;
        b.rotation = q;
        b.poseKnown = true;
      }
      b.version = v;
    }
    r._teleport = false;
    if (r._hasMoveTarget) {
      r._hasMoveTarget = false;
      if (b.motion == Motion::Kinematic) {
        b.kinTo.setOrigin(ToBt(r._moveTarget));
        b.body->setWorldTransform(b.kinTo);
        MarkMoved(b);
        if (b.inWorld) world.updateSingleAabb(b.body.get());
        b.moveTargetPending = true;
      }
    }
    if (b.motion == Motion::Dynamic) {
      if (r._velocityDirty) b.body->setLinearVelocity(ToBt(r._velocity));
      if (r._angularVelocityDirty) b.body->setAngularVelocity(ToBt(r._angularVelocity));
    }
    r._velocityDirty = r._angularVelocityDirty = false;
  }
}

void PhysicsWorld::Impl::CreateBody(BodyRecord& b) {
  b.empty = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.empty.get(), btVector3(0.1f, 0.1f, 0.1f));
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserPointer(&b.tag);
  b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  // Bodies the game moves by velocity must never fall asleep.
  b.body->forceActivationState(DISABLE_DEACTIVATION);
  b.body->setSleepingThresholds(0, 0);
  b.shapeDirty = true;
  b.needsReadd = true;
  b.revision = 0;
}

void PhysicsWorld::Impl::ApplyBodyParams(BodyRecord& b) {
  Rigidbody& r = *b.rb;
  btRigidBody& body = *b.body;
  btVector3 linear = ToBt(FreezeFactor(r._constraints, true));
  btVector3 angular = ToBt(FreezeFactor(r._constraints, false));
  body.setLinearFactor(linear);
  body.setAngularFactor(angular);
  body.setLinearVelocity(body.getLinearVelocity() * linear);
  body.setAngularVelocity(body.getAngularVelocity() * angular);
  body.setDamping(ConvertDrag(r._drag), ConvertDrag(r._angularDrag));
  if (r._useGravity) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(ToBt(gravity));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity({0, 0, 0});
  }
  SetMassProps(b);
}

void PhysicsWorld::Impl::SetMassProps(BodyRecord& b) {
  btRigidBody& body = *b.body;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.motion == Motion::Kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    float mass = b.rb ? b.rb->_mass : 1.0f;
    btVector3 inertia(0, 0, 0);
    const btCollisionShape* shape = body.getCollisionShape();
    if (shape && shape != b.empty.get()) shape->calculateLocalInertia(mass, inertia);
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(inertia[i]) || inertia[i] <= 0) inertia[i] = 0.1f * mass;
    body.setMassProps(mass, inertia);
    body.setCollisionFlags(flags);
  }
  body.updateInertiaTensor();
}

void PhysicsWorld::Impl::MoveBody(BodyRecord& b, Vector3 p, Quaternion q, bool teleport) {
  btTransform target = Pose(p, q);
  if (b.motion == Motion::Kinematic) {
    b.kinTo = target;
    if (teleport || (target.getOrigin() - b.kinFrom.getOrigin()).length() > kTeleportDistance) b.kinFrom = target;
    b.body->setWorldTransform(target);  // queries see it where it is now
  } else {
    b.body->setWorldTransform(target);
    b.body->setInterpolationWorldTransform(target);
  }
  MarkMoved(b);
  if (b.inWorld) world.updateSingleAabb(b.body.get());
}

void PhysicsWorld::Impl::SyncColliders() {
  for (auto& rp : colliders) {
    ColliderRecord& rec = *rp;
    if (!rec.collider) continue;
    Collider& c = *rec.collider;
    Transform* t = c.transform();
    int layer = c.gameObject()->layer();
    if (layer != rec.layer) {
      rec.layer = layer;
      rec.collidesWith = matrix[static_cast<size_t>(layer)];
      rec.tag.layerBits = 1u << layer;
      rec.needsReadd = true;
      if (rec.body && !rec.trigger) rec.body->shapeDirty = true;
    }
    uint64_t v = t->version();
    bool trigger = c.isTrigger();
    if (structureDirty || v != rec.version || trigger != rec.trigger) {
      BodyRecord* ownerBody = FindOwner(c);
      if (ownerBody != rec.body || trigger != rec.trigger) Reassign(rec, ownerBody, trigger);
    }
    if (rec.geometryKnown && !rec.objectStale && v == rec.version && c._revision == rec.revision) continue;
    UpdateGeometry(rec);
  }
}

bool PhysicsWorld::Impl::ChainUnchanged(const ColliderRecord& rec, const BodyRecord& b) const {
  // Checked from the collider upward, so every transform looked at is still alive.
  for (const ChainLink& link : rec.chain) {
    if (link.transform->parent() != link.parent) return false;
    if (link.transform->localPosition() != link.position || link.transform->localRotation() != link.rotation ||
        link.transform->localScale() != link.scale)
      return false;
  }
  return rec.bodyScale == b.scale;
}

void PhysicsWorld::Impl::BuildChain(ColliderRecord& rec, const BodyRecord& b) {
  rec.chain.clear();
  const Transform* bodyTransform = b.rb->transform();
  for (const Transform* x = rec.collider->transform(); x && x != bodyTransform; x = x->parent())
    rec.chain.push_back({x, x->parent(), x->localPosition(), x->localRotation(), x->localScale()});
  rec.bodyScale = b.scale;
}

void PhysicsWorld::Impl::ReportBadPose(const Component& c, uint64_t& reportedVersion, uint64_t version, Vector3 p,
                                       Quaternion q) {
  if (reportedVersion == version) return;
  reportedVersion = version;
  Debug::LogError("Physics: the transform of '" + c.name() + "' is not finite (" + Describe(p, q) +
                  "); it keeps its last place in the physics world.");
}

void PhysicsWorld::Impl::UpdateGeometry(ColliderRecord& rec) {
  Collider& c = *rec.collider;
  Transform* t = c.transform();
  uint64_t v = t->version();
  BodyRecord* b = rec.body;

  if (b && rec.geometryKnown && !rec.objectStale && c._revision == rec.revision && ChainUnchanged(rec, *b)) {
    rec.version = v;
    return;
  }

  Vector3 lossy = t->lossyScale();
  Vector3 wp = t->TransformPoint(c.center());
  Quaternion wq = t->rotation();
  if (!wp.IsFinite() || !wq.IsFinite() || !lossy.IsFinite()) {
    ReportBadPose(c, rec.badPoseVersion, v, wp, wq);
    rec.version = v;
    return;
  }
  float minExtent = 0;
  bool valid = false;
  ShapeDims dims = ComputeDims(c, lossy, minExtent, valid);
  bool shapeChanged = !rec.shape || !(dims == rec.dims);
  if (shapeChanged) {
    if (rec.shape) retiredShapes.push_back(std::move(rec.shape));
    rec.shape = MakeShape(dims);
    rec.shape->setUserPointer(&rec);
  }
  btTransform pose;
  if (b) {
    Quaternion inv = b->rotation.inverse();
    pose = Pose(inv * (wp - b->position), inv * wq);
  } else {
    pose = Pose(wp, wq);
  }
  bool poseChanged = !rec.geometryKnown || !NearlySame(pose, rec.pose);
  bool validChanged = valid != rec.valid || !rec.geometryKnown;
  rec.dims = dims;
  rec.minExtent = minExtent;
  rec.valid = valid;
  if (poseChanged) rec.pose = pose;
  if (b) BuildChain(rec, *b);

  if (b && !rec.trigger) {
    // A solid part of a body: the body's shape is rebuilt from its parts.
    if (shapeChanged || poseChanged || validChanged) b->shapeDirty = true;
    RemoveObject(rec);
  } else {
    bool stale = rec.objectStale || !rec.object;
    if (stale) {
      RemoveObject(rec);
      EnsureObject(rec);
    } else if (shapeChanged) {
      rec.object->setCollisionShape(rec.shape.get());
      if (rec.objectInWorld) {
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(rec.object->getBroadphaseHandle(), &dispatcher);
      }
    }
    rec.object->setWorldTransform(b ? b->body->getWorldTransform() * rec.pose : rec.pose);
    rec.object->setInterpolationWorldTransform(rec.object->getWorldTransform());
    MarkMoved(rec.tag);
    if (rec.objectInWorld != valid) SetObjectInWorld(rec, valid);
    else if (rec.objectInWorld) world.updateSingleAabb(rec.object.get());
  }
  rec.version = v;
  rec.revision = c._revision;
  rec.geometryKnown = true;
  rec.objectStale = false;
}

void PhysicsWorld::Impl::EnsureObject(ColliderRecord& rec) {
  rec.object = std::make_unique<btCollisionObject>();
  rec.object->setCollisionShape(rec.shape.get());
  rec.object->setUserPointer(&rec.tag);
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  BodyRecord* b = rec.body;
  if (b) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;  // moves with its body
    rec.object->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
    // Static objects are refreshed when they move, never each step.
    rec.object->forceActivationState(ISLAND_SLEEPING);
  }
  if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  rec.object->setCollisionFlags(flags);
  rec.tag.single = &rec;
  rec.tag.body = nullptr;
  rec.tag.ownerId = b ? b->id : 0;
  rec.tag.motion = b ? b->motion : Motion::Static;
  rec.tag.trigger = rec.trigger;
  rec.tag.layerBits = 1u << rec.layer;
}

void PhysicsWorld::Impl::SetObjectInWorld(ColliderRecord& rec, bool inWorld) {
  if (!rec.object || rec.objectInWorld == inWorld) return;
  if (inWorld) {
    bool moving = rec.body != nullptr;
    world.addCollisionObject(rec.object.get(),
                             moving ? int(btBroadphaseProxy::DefaultFilter) : int(btBroadphaseProxy::StaticFilter),
                             int(btBroadphaseProxy::AllFilter));
  } else {
    world.removeCollisionObject(rec.object.get());
  }
  rec.objectInWorld = inWorld;
}

void PhysicsWorld::Impl::RemoveObject(ColliderRecord& rec) {
  SetObjectInWorld(rec, false);
  rec.object.reset();
}

void PhysicsWorld::Impl::RebuildBody(BodyRecord& b) {
  b.shapeParts.clear();
  uint32_t layerBits = 0;
  float minExtent = Mathf::Infinity;
  for (ColliderRecord* p : b.parts) {
    if (!p->collider || !p->valid || !p->shape) continue;
    b.shapeParts.push_back(p);
    layerBits |= 1u << p->layer;
    minExtent = std::min(minExtent, p->minExtent);
  }
  btCollisionShape* shape = nullptr;
  if (b.compound) retiredCompounds.push_back(std::move(b.compound));
  if (b.shapeParts.size() == 1 && IsIdentity(b.shapeParts[0]->pose)) {
    shape = b.shapeParts[0]->shape.get();
    b.compoundShape = false;
  } else if (!b.shapeParts.empty()) {
    b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.shapeParts.size()));
    for (ColliderRecord* p : b.shapeParts) b.compound->addChildShape(p->pose, p->shape.get());
    shape = b.compound.get();
    b.compoundShape = true;
  } else {
    shape = b.empty.get();
    b.compoundShape = false;
  }
  b.body->setCollisionShape(shape);
  MarkMoved(b);
  b.minExtent = std::isfinite(minExtent) ? minExtent : 0.0f;
  SetMassProps(b);
  // Bullet's own sweep only works on single convex shapes; sub-steps cover the rest.
  if (b.motion == Motion::Dynamic && shape->isConvex() && b.minExtent > 0) {
    b.body->setCcdMotionThreshold(b.minExtent);
    b.body->setCcdSweptSphereRadius(b.minExtent * 0.9f);
  } else {
    b.body->setCcdMotionThreshold(0);
  }
  if (b.inWorld) {
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(b.body->getBroadphaseHandle(), &dispatcher);
    world.updateSingleAabb(b.body.get());
  }
  if (layerBits != b.tag.layerBits || b.tag.motion != b.motion) {
    b.tag.layerBits = layerBits;
    b.tag.motion = b.motion;
    b.needsReadd = true;
  }
  b.shapeDirty = false;
}

void PhysicsWorld::Impl::AddBody(BodyRecord& b) {
  if (b.inWorld) world.removeRigidBody(b.body.get());
  if (b.motion == Motion::Dynamic)
    world.addRigidBody(b.body.get(), int(btBroadphaseProxy::DefaultFilter), int(btBroadphaseProxy::AllFilter));
  else
    world.addRigidBody(b.body.get(), int(btBroadphaseProxy::StaticFilter),
                       int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter));
  // Adding resets world gravity on the body; a body without gravity keeps none.
  if (b.rb && !b.rb->_useGravity) b.body->setGravity({0, 0, 0});
  b.inWorld = true;
  b.needsReadd = false;
}

void PhysicsWorld::Impl::CollectGarbage() {
  if (garbage) {
    for (auto it = bodies.begin(); it != bodies.end();) {
      BodyRecord& b = **it;
      if (b.rb) {
        ++it;
        continue;
      }
      if (b.inWorld) world.removeRigidBody(b.body.get());
      it = bodies.erase(it);
    }
    for (auto it = colliders.begin(); it != colliders.end();) {
      if ((*it)->collider) {
        ++it;
        continue;
      }
      RemoveObject(**it);
      it = colliders.erase(it);  // events still holding it keep it alive, outside Bullet
    }
    garbage = false;
  }
  retiredCompounds.clear();
  retiredShapes.clear();
}

// ---- step ------------------------------------------------------------------------------------

int PhysicsWorld::Impl::ComputeSubsteps(float dt) const {
  float worst = 0;
  float smallestDynamic = Mathf::Infinity;
  float g = FromBt(world.getGravity()).magnitude();
  for (auto& b : bodies) {
    if (!b->rb || !b->inWorld || b->motion != Motion::Dynamic || b->minExtent <= 0) continue;
    float speed = static_cast<float>(b->body->getLinearVelocity().length()) + g * dt;
    worst = std::max(worst, speed * dt / (kSubstepTravel * b->minExtent));
    smallestDynamic = std::min(smallestDynamic, b->minExtent);
  }
  if (std::isfinite(smallestDynamic)) {
    for (auto& b : bodies) {
      if (!b->rb || !b->inWorld || b->motion != Motion::Kinematic) continue;
      float travel = static_cast<float>((b->kinTo.getOrigin() - b->kinFrom.getOrigin()).length());
      float extent = b->minExtent > 0 ? std::min(b->minExtent, smallestDynamic) : smallestDynamic;
      worst = std::max(worst, travel / (kSubstepTravel * extent));
    }
  }
  if (!std::isfinite(worst)) return kMaxSubsteps;
  return std::clamp(static_cast<int>(std::ceil(worst)), 1, kMaxSubsteps);
}

void PhysicsWorld::Impl::GatherPushes() {
  pushes.clear();
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.rb || !b.inWorld || b.motion != Motion::Dynamic) continue;
    Rigidbody& r = *b.rb;
    btRigidBody& body = *b.body;
    if (r._velocityChange != Vector3::zero())
      body.setLinearVelocity(body.getLinearVelocity() + ToBt(r._velocityChange) * body.getLinearFactor());
    if (r._angularVelocityChange != Vector3::zero())
      body.setAngularVelocity(body.getAngularVelocity() + ToBt(r._angularVelocityChange) * body.getAngularFactor());
    if (r._angularImpulse != Vector3::zero()) body.applyTorqueImpulse(ToBt(r._angularImpulse));
    Push push{&b, ToBt(r._force + r._acceleration * r._mass), ToBt(r._torque), ToBt(r._angularAcceleration)};
    if (!push.force.isZero() || !push.torque.isZero() || !push.angularAcceleration.isZero()) pushes.push_back(push);
    r._force = r._torque = r._velocityChange = r._angularImpulse = r._angularVelocityChange = Vector3::zero();
    r._acceleration = r._angularAcceleration = Vector3::zero();
  }
  for (ConstantForce* f : constantForces) {
    if (!f->isActiveAndEnabled()) continue;
    Rigidbody* r = f->GetComponent<Rigidbody>();
    BodyRecord* b = r ? r->_record : nullptr;
    if (!b || !b->inWorld || b->motion != Motion::Dynamic) continue;
    const btMatrix3x3& basis = b->body->getWorldTransform().getBasis();
    Push push{b, ToBt(f->_force) + basis * ToBt(f->_relativeForce), ToBt(f->_torque) + basis * ToBt(f->_relativeTorque),
              btVector3(0, 0, 0)};
    pushes.push_back(push);
  }
}

void PhysicsWorld::Impl::PlaceBodyTriggers(const BodyRecord& b) {
  for (ColliderRecord* t : b.triggers) {
    if (!t->objectInWorld) continue;
    t->object->setWorldTransform(b.body->getWorldTransform() * t->pose);
  }
}

void PhysicsWorld::Impl::Step(float dt) {
  if (dispatching) {
    Debug::LogError("PhysicsWorld: a step was asked for during collision callbacks; it is refused.");
    return;
  }
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  Sync();
  stepping = true;
  ++dispatcher.currentStep;
  GatherPushes();
  int n = ComputeSubsteps(dt);
  lastSubsteps = n;
  float h = dt / static_cast<float>(n);
  // What neither moves by itself nor was moved this step sleeps through it: Bullet then neither
  // refreshes its bounds nor tests it against other resting things.
  const uint64_t now = dispatcher.currentStep;
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.rb || !b.inWorld || b.motion != Motion::Kinematic) continue;
    bool moving = b.tag.movedAt == now;
    b.body->forceActivationState(moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (!moving) {
      b.body->setLinearVelocity({0, 0, 0});
      b.body->setAngularVelocity({0, 0, 0});
    }
  }
  for (auto& rp : colliders) {
    ColliderRecord& rec = *rp;
    if (!rec.objectInWorld) continue;
    bool awake = rec.tag.motion == Motion::Dynamic || rec.tag.movedAt == now;
    rec.object->forceActivationState(awake ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  }
  for (int i = 0; i < n; ++i) {
    float along = static_cast<float>(i + 1) / static_cast<float>(n);
    for (auto& bp : bodies) {
      BodyRecord& b = *bp;
      if (!b.rb || !b.inWorld) continue;
      if (b.motion == Motion::Kinematic) {
        if (b.tag.movedAt != now) continue;  // at rest: nothing to carry along
        // Travel to the target in even parts so the body pushes what it meets with its real speed.
        if (i == 0) {
          b.body->setInterpolationWorldTransform(b.kinFrom);
          b.kinVelocity = FromBt((b.kinTo.getOrigin() - b.kinFrom.getOrigin()) / dt);
        }
        btTransform x;
        x.setOrigin(b.kinFrom.getOrigin().lerp(b.kinTo.getOrigin(), along));
        x.setRotation(b.kinFrom.getRotation().slerp(b.kinTo.getRotation(), along));
        b.body->setWorldTransform(x);
      } else {
        b.preVelocity = FromBt(b.body->getLinearVelocity());
      }
      PlaceBodyTriggers(b);
    }
    for (const Push& p : pushes) {
      btRigidBody& body = *p.body->body;
      if (!p.force.isZero()) body.applyCentralForce(p.force);
      if (!p.torque.isZero()) body.applyTorque(p.torque);
      if (!p.angularAcceleration.isZero())
        body.setAngularVelocity(body.getAngularVelocity() + p.angularAcceleration * h * body.getAngularFactor());
    }
    world.stepSimulation(h, 0, h);
    DiffPairs();
  }
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.rb || !b.inWorld) continue;
    if (b.motion == Motion::Dynamic) {
      WriteBack(b);
    } else {
      b.body->setWorldTransform(b.kinTo);
      b.kinFrom = b.kinTo;
      b.kinVelocity = Vector3::zero();
      if (b.moveTargetPending) {
        Transform* t = b.rb->transform();
        t->SetPosition(FromBt(b.kinTo.getOrigin()));
        b.position = t->position();
        b.version = t->version();
        b.moveTargetPending = false;
      }
    }
    PlaceBodyTriggers(b);
  }
  stepping = false;
}

void PhysicsWorld::Impl::WriteBack(BodyRecord& b) {
  Rigidbody& r = *b.rb;
  const btTransform& w = b.body->getWorldTransform();
  Vector3 p = FromBt(w.getOrigin());
  Quaternion q = FromBt(w.getRotation());
  Vector3 v = FromBt(b.body->getLinearVelocity());
  Vector3 av = FromBt(b.body->getAngularVelocity());
  if (!p.IsFinite() || !q.IsFinite() || !v.IsFinite() || !av.IsFinite()) {
    // Never hand a broken pose to the scene: put the body back where it was, at rest.
    Debug::LogError("Physics: the simulation of '" + r.name() + "' broke down; it is put back at rest.");
    btTransform last = Pose(b.position, b.rotation);
    b.body->setWorldTransform(last);
    b.body->setInterpolationWorldTransform(last);
    b.body->setLinearVelocity({0, 0, 0});
    b.body->setAngularVelocity({0, 0, 0});
    r._velocity = r._angularVelocity = Vector3::zero();
    return;
  }
  Transform* t = r.transform();
  if (p != b.position) t->SetPosition(p);
  if (q != b.rotation) t->SetRotation(q);
  b.position = t->position();
  b.rotation = t->rotation();
  b.version = t->version();
  r._velocity = v;
  r._angularVelocity = av;
}

Vector3 PhysicsWorld::Impl::VelocityOf(const ColliderRecord& rec, bool beforeSubstep) const {
  const BodyRecord* b = rec.body;
  if (!b || !b->rb || !b->inWorld) return Vector3::zero();
  if (b->motion == Motion::Kinematic) return b->kinVelocity;
  return beforeSubstep ? b->preVelocity : FromBt(b->body->getLinearVelocity());
}

void PhysicsWorld::Impl::PushEvent(EventKind kind, const TouchEntry& e, bool beforeSubstep) {
  PendingEvent ev;
  ev.kind = kind;
  ev.a = e.a->shared_from_this();
  ev.b = e.b->shared_from_this();
  if (e.a->body && e.a->body->rb) ev.rbA = Handle<Rigidbody>(e.a->body->rb);
  if (e.b->body && e.b->body->rb) ev.rbB = Handle<Rigidbody>(e.b->body->rb);
  ev.relativeVelocity = VelocityOf(*e.a, beforeSubstep) - VelocityOf(*e.b, beforeSubstep);
  if (kind == EventKind::CollisionEnter) {
    ev.contacts = e.contacts;
    std::stable_sort(ev.contacts.begin(), ev.contacts.end(),
                     [](const ContactData& x, const ContactData& y) { return x.separation < y.separation; });
  }
  events.push_back(std::move(ev));
}

void PhysicsWorld::Impl::DiffPairs() {
  scratch.Clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0 || world.IsPredictive(m)) continue;
    const ObjectTag* t0 = TagOf(m->getBody0());
    const ObjectTag* t1 = TagOf(m->getBody1());
    if (!t0 || !t1) continue;
    for (int j = 0; j < points; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // The child index is only set on the compound side of a contact.
      ColliderRecord* c0 = Resolve(*t0, t0->body && t0->body->compoundShape ? pt.m_index0 : -1);
      ColliderRecord* c1 = Resolve(*t1, t1->body && t1->body->compoundShape ? pt.m_index1 : -1);
      if (!c0 || !c1 || c0 == c1 || !c0->collider || !c1->collider) continue;
      bool trigger = c0->trigger || c1->trigger;
      float d = static_cast<float>(pt.getDistance());
      if (trigger ? d > 0.0f : d > PhysicsWorld::kContactOffset) continue;
      bool firstIs0 = c0->id < c1->id;
      ColliderRecord* a = firstIs0 ? c0 : c1;
      ColliderRecord* b = firstIs0 ? c1 : c0;
      TouchEntry& e = scratch.FindOrAdd({a->id, b->id}, a, b, trigger);
      Vector3 normalTo0 = FromBt(pt.m_normalWorldOnB);  // Bullet's normal points from body 1 to body 0
      e.contacts.push_back({FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                            firstIs0 ? normalTo0 : -normalTo0, d});
    }
  }
  for (const TouchEntry& old : touching.entries) {
    if (scratch.Find(old.key)) continue;
    if (old.a->collider && old.b->collider)
      PushEvent(old.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, old, false);
  }
  for (const TouchEntry& now : scratch.entries) {
    if (touching.Find(now.key)) continue;
    PushEvent(now.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, now, true);
  }
  std::swap(touching, scratch);
}

// ---- callbacks -------------------------------------------------------------------------------

void PhysicsWorld::Impl::Dispatch() {
  if (events.empty() || dispatching) return;
  dispatching = true;
  std::vector<PendingEvent> batch;
  batch.swap(events);
  for (const PendingEvent& ev : batch) Deliver(ev);
  dispatching = false;
}

void PhysicsWorld::Impl::Deliver(const PendingEvent& ev) {
  if (!Live(*ev.a) || !Live(*ev.b)) return;
  if (!DeliverSide(ev, *ev.a, *ev.b, ev.rbA, ev.rbB, 1.0f)) return;
  if (!Live(*ev.a) || !Live(*ev.b)) return;
  DeliverSide(ev, *ev.b, *ev.a, ev.rbB, ev.rbA, -1.0f);
}

bool PhysicsWorld::Impl::DeliverSide(const PendingEvent& ev, ColliderRecord& self, ColliderRecord& other,
                                     const Handle<Rigidbody>& selfRb, const Handle<Rigidbody>& otherRb, float sign) {
  Collider* mine = self.collider;
  Collider* theirs = other.collider;
  GameObject* targets[2] = {mine->gameObject(), nullptr};
  if (Rigidbody* rb = selfRb.Get(); rb && rb->isActiveAndEnabled() && rb->gameObject() != targets[0])
    targets[1] = rb->gameObject();

  Collision collision;
  bool isCollision = ev.kind == EventKind::CollisionEnter || ev.kind == EventKind::CollisionExit;
  if (isCollision) {
    collision.collider = theirs;
    Rigidbody* orb = otherRb.Get();
    collision.rigidbody = orb && orb->isActiveAndEnabled() ? orb : nullptr;
    collision.relativeVelocity = ev.relativeVelocity * sign;
    collision.contacts.reserve(ev.contacts.size());
    for (const ContactData& c : ev.contacts)
      collision.contacts.push_back({c.point, c.normal * sign, c.separation, mine, theirs});
  }
  for (GameObject* target : targets) {
    if (!target) continue;
    // A handler may destroy the object outright; keep it and its components until we are done.
    std::shared_ptr<Object> keep = target->shared_from_this();
    std::vector<std::shared_ptr<Component>> components = target->components();
    for (auto& comp : components) {
      if (!Live(self) || !Live(other)) return false;
      if (comp->IsDestroyPending() || target->IsDestroyPending() || !target->activeInHierarchy()) continue;
      Component* c = comp.get();
      switch (ev.kind) {
        case EventKind::CollisionEnter:
          Runtime::Guard(c, "OnCollisionEnter", [&] { c->OnCollisionEnter(collision); });
          break;
        case EventKind::CollisionExit:
          Runtime::Guard(c, "OnCollisionExit", [&] { c->OnCollisionExit(collision); });
          break;
        case EventKind::TriggerEnter:
          Runtime::Guard(c, "OnTriggerEnter", [&] { c->OnTriggerEnter(*theirs); });
          break;
        case EventKind::TriggerExit:
          Runtime::Guard(c, "OnTriggerExit", [&] { c->OnTriggerExit(*theirs); });
          break;
      }
    }
  }
  return true;
}

// ---- queries ---------------------------------------------------------------------------------

bool PhysicsWorld::Impl::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float maxDistance,
                                 int layerMask) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    std::ostringstream s;
    s << "Physics: a ray cast from " << origin << " along " << direction << " over " << maxDistance
      << " is not valid and is refused.";
    Debug::LogError(s.str());
    return false;
  }
  float length = direction.magnitude();
  if (length < 1e-12f || !(maxDistance > 0.0f)) return false;
  Sync();
  float distance = std::min(maxDistance, kMaxRayLength);
  Vector3 to = origin + direction / length * distance;
  RayCallback cb(layerMask);
  world.rayTest(ToBt(origin), ToBt(to), cb);
  if (!cb.hit) return false;
  if (hit) {
    float f = static_cast<float>(cb.m_closestHitFraction);
    hit->point = Vector3::LerpUnclamped(origin, to, f);
    hit->normal = FromBt(cb.normal).normalized();
    hit->distance = f * distance;
    hit->collider = cb.hit->collider;
  }
  return true;
}

// ---- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Runtime& runtime) : _impl(std::make_unique<Impl>(runtime, *this)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vector3 PhysicsWorld::gravity() const { return _impl->gravity; }

void PhysicsWorld::SetGravity(Vector3 value) {
  if (!value.IsFinite()) {
    std::ostringstream s;
    s << "Physics.gravity assign attempt is not valid. Input gravity is " << value << ".";
    Debug::LogError(s.str());
    return;
  }
  _impl->gravity = value;
  _impl->gravityDirty = true;
  // Bodies without gravity keep none; the others take the new value at the next sync.
  for (auto& b : _impl->bodies)
    if (b->rb && b->body && b->rb->_useGravity) b->revision = 0;
}

float PhysicsWorld::bounceThreshold() const { return _impl->bounceThreshold; }

void PhysicsWorld::SetBounceThreshold(float value) {
  if (!std::isfinite(value) || value < 0.0f) {
    Debug::LogError("Physics.bounceThreshold must be a finite value of 0 or more.");
    return;
  }
  _impl->bounceThreshold = value;
  _impl->solver.bounceThreshold = value;
  _impl->world.getSolverInfo().m_restitutionVelocityThreshold = value;
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
    Debug::LogError("IgnoreLayerCollision: layer numbers must be between 0 and 31.");
    return;
  }
  auto& m = _impl->matrix;
  uint32_t bit2 = 1u << layer2, bit1 = 1u << layer1;
  uint32_t before1 = m[static_cast<size_t>(layer1)], before2 = m[static_cast<size_t>(layer2)];
  if (ignore) {
    m[static_cast<size_t>(layer1)] &= ~bit2;
    m[static_cast<size_t>(layer2)] &= ~bit1;
  } else {
    m[static_cast<size_t>(layer1)] |= bit2;
    m[static_cast<size_t>(layer2)] |= bit1;
  }
  if (before1 != m[static_cast<size_t>(layer1)] || before2 != m[static_cast<size_t>(layer2)])
    _impl->filterDirty = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
    Debug::LogError("GetIgnoreLayerCollision: layer numbers must be between 0 and 31.");
    return false;
  }
  return ((_impl->matrix[static_cast<size_t>(layer1)] >> layer2) & 1u) == 0;
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
  return _impl->Raycast(origin, direction, &hit, maxDistance, layerMask);
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
  return _impl->Raycast(origin, direction, nullptr, maxDistance, layerMask);
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask) {
  if (!start.IsFinite() || !end.IsFinite()) return _impl->Raycast(start, end - start, &hit, 0.0f, layerMask);
  Vector3 d = end - start;
  return _impl->Raycast(start, d, &hit, d.magnitude(), layerMask);
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, int layerMask) {
  RaycastHit ignored;
  return Linecast(start, end, ignored, layerMask);
}

void PhysicsWorld::SyncTransforms() { _impl->Sync(); }

void PhysicsWorld::Simulate(float step) {
  Step(step);
  DispatchEvents();
}

void PhysicsWorld::Step(float step) { _impl->Step(step); }
void PhysicsWorld::DispatchEvents() { _impl->Dispatch(); }
bool PhysicsWorld::isDispatching() const { return _impl->dispatching; }

PhysicsWorld::Stats PhysicsWorld::stats() const {
  Stats s;
  s.collisionObjects = _impl->world.getNumCollisionObjects();
  s.touchingPairs = static_cast<int>(_impl->touching.entries.size());
  s.substepsLastStep = _impl->lastSubsteps;
  s.pendingEvents = static_cast<int>(_impl->events.size());
  return s;
}

void PhysicsWorld::Register(Collider& collider) { _impl->RegisterCollider(collider); }
void PhysicsWorld::Unregister(Collider& collider) { _impl->UnregisterCollider(collider); }
void PhysicsWorld::Register(Rigidbody& body) { _impl->RegisterBody(body); }
void PhysicsWorld::Unregister(Rigidbody& body) { _impl->UnregisterBody(body); }

void PhysicsWorld::Register(ConstantForce& force) {
  auto& list = _impl->constantForces;
  if (std::find(list.begin(), list.end(), &force) == list.end()) list.push_back(&force);
}

void PhysicsWorld::Unregister(ConstantForce& force) {
  auto& list = _impl->constantForces;
  list.erase(std::remove(list.begin(), list.end(), &force), list.end());
}

// ---- Physics ---------------------------------------------------------------------------------

PhysicsWorld& Physics::World() { return Runtime::Current().Service<PhysicsWorld>(); }
Vector3 Physics::gravity() { return World().gravity(); }
void Physics::SetGravity(Vector3 value) { World().SetGravity(value); }
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  World().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) { return World().GetIgnoreLayerCollision(layer1, layer2); }
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
  return World().Raycast(origin, direction, hit, maxDistance, layerMask);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
  return World().Raycast(origin, direction, maxDistance, layerMask);
}
bool Physics::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask) {
  return World().Linecast(start, end, hit, layerMask);
}
bool Physics::Linecast(Vector3 start, Vector3 end, int layerMask) { return World().Linecast(start, end, layerMask); }
void Physics::SyncTransforms() { World().SyncTransforms(); }

}  // namespace Engine
