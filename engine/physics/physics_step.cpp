#include "engine/physics/physics_world_impl.h"

#include <chrono>

namespace Engine {

// ---- step ------------------------------------------------------------------------------------

int PhysicsWorld::Impl::ComputeSubsteps(float dt) {
  float worst = 0;
  float smallestDynamic = Mathf::Infinity;
  float g = FromBt(world.getGravity()).magnitude();
  for (auto& b : bodies) {
    b->freeFlight = false;
    if (!b->rb || !b->inWorld || b->motion != Motion::Dynamic || b->minExtent <= 0) continue;
    smallestDynamic = std::min(smallestDynamic, b->minExtent);
    float speed = static_cast<float>(b->body->getLinearVelocity().length()) + g * dt;
    float need = speed * dt / (kSubstepTravel * b->minExtent);
    // A fast body with nothing within reach of this step's travel (a ball in free flight) needs
    // no sub-steps: there is nothing it could pass through.
    if (need > 1.0f && !AnythingWithinReach(*b, dt)) {
      b->freeFlight = true;
      continue;
    }
    worst = std::max(worst, need);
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

namespace {
// Whether the bounds of anything the body pairs with overlap a box.
struct ReachQuery : btBroadphaseAabbCallback {
  const btCollisionObject* self = nullptr;
  const ObjectTag* selfTag = nullptr;
  const std::array<uint32_t, 32>* matrix = nullptr;
  bool found = false;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (other == self) return true;
    const ObjectTag* tag = TagOf(other);
    if (tag && !ShouldPair(*selfTag, *tag, *matrix)) return true;
    found = true;
    return false;
  }
};
}  // namespace

bool PhysicsWorld::Impl::AnythingWithinReach(const BodyRecord& b, float dt) {
  btVector3 lo, hi;
  b.body->getAabb(lo, hi);
  // Where the body can get to this step, with room for Bullet to keep a contact before the
  // surfaces meet (so the sub-steps begin when the contact does).
  btVector3 travel = b.body->getLinearVelocity() * dt + world.getGravity() * (dt * dt);
  btScalar spareBy = kContactOffset + gContactBreakingThreshold;
  btVector3 spare(spareBy, spareBy, spareBy);
  btVector3 sweptLo = lo, sweptHi = hi;
  sweptLo.setMin(lo + travel);
  sweptHi.setMax(hi + travel);
  ReachQuery query;
  query.self = b.body.get();
  query.selfTag = &b.tag;
  query.matrix = &matrix;
  world.getBroadphase()->aabbTest(sweptLo - spare, sweptHi + spare, query);
  return query.found;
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

namespace {
// Adds the real seconds of its scope to a total, when given one.
class StepClock {
 public:
  explicit StepClock(double* total) : _total(total) {
    if (_total) _start = std::chrono::steady_clock::now();
  }
  ~StepClock() {
    if (_total) *_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
  }
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

 private:
  double* _total;
  std::chrono::steady_clock::time_point _start;
};
}  // namespace

void PhysicsWorld::Impl::Step(float dt) {
  if (dispatching) {
    Debug::LogError("PhysicsWorld: a step was asked for during collision callbacks; it is refused.");
    return;
  }
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  StepClock clock(timed ? &stepSeconds : nullptr);
  Sync();
  FlagScope inStep(stepping);
  ++dispatcher.currentStep;
  GatherPushes();
  int n = ComputeSubsteps(dt);
  lastSubsteps = n;
  ++totalSteps;
  totalSubsteps += n;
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
  // Colliders of their own (triggers, standalone colliders) are the world's objects that are not
  // bodies: far fewer than the records.
  btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const ObjectTag* tag = TagOf(objects[i]);
    if (!tag || !tag->single) continue;
    bool awake = tag->motion == Motion::Dynamic || tag->movedAt == now;
    objects[i]->forceActivationState(awake ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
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
    {
      StepClock bullet(timed ? &bulletSeconds : nullptr);
      dispatcher.lastSubstep = i == n - 1;
      world.stepSimulation(h, 0, h);
      dispatcher.lastSubstep = true;
    }
    if (n == 1) CorrectFreeFlights(h);
    DiffPairs();
  }
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.rb || !b.inWorld) continue;
    if (b.motion == Motion::Dynamic) {
      WriteBack(b);
    } else {
      // At rest it already stands at its target with its triggers placed.
      if (b.tag.movedAt != now) continue;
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
}

void PhysicsWorld::Impl::CorrectFreeFlights(float h) {
  // Bullet moves a body by its velocity after the step; under a constant acceleration the true
  // travel uses the mean of before and after, which is what fine sub-steps approach.
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.freeFlight || !b.rb || !b.inWorld || b.motion != Motion::Dynamic) continue;
    btVector3 change = b.body->getLinearVelocity() - ToBt(b.preVelocity);
    btTransform pose = b.body->getWorldTransform();
    pose.setOrigin(pose.getOrigin() - change * (h * 0.5f));
    b.body->setWorldTransform(pose);
    PlaceBodyTriggers(b);
  }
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

}  // namespace Engine
