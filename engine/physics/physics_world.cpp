/*
 * Wires one Bullet world to a Runtime and gives game code its public face. The constructor
 * installs the layer filter, solver settings, wrapped collision algorithms and contact callbacks,
 * then hooks stepping and event delivery into two frame phases. PhysicsWorld's methods forward to
 * Impl or edit its settings; changes to gravity, layers or colliders are flagged or queued there
 * for a later sync, while the bounce threshold applies at once. The static Physics functions pass
 * each call to the current runtime's world.
 */
#include "engine/physics/physics_world_impl.h"

namespace Engine {

// ---- the world ------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(Runtime& rt, PhysicsWorld& world_) : runtime(rt), owner(world_) {
  // Bit b of row a is set while layers a and b collide, so all ones means every pair does.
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
  // Bullet splits the impulse only for contacts whose distance is not above this threshold, so the
  // largest value covers them all.
  info.m_splitImpulsePenetrationThreshold = BT_LARGE_FLOAT;
  solver.bounceThreshold = bounceThreshold;
  world.getDispatchInfo().m_useContinuous = true;
  // Shape types below CONCAVE_SHAPES_START_HERE are convex. Compounds keep their own algorithm but
  // ask the dispatcher for one per child pair, so their convex children are wrapped too.
  for (int a = 0; a < CONCAVE_SHAPES_START_HERE; ++a)
    for (int b = 0; b < CONCAVE_SHAPES_START_HERE; ++b) {
      btCollisionAlgorithmCreateFunc* inner = configuration.getCollisionAlgorithmCreateFunc(a, b);
      if (!inner) continue;
      oncePerStep.push_back(std::make_unique<OncePerStep::CreateFunc>(inner));
      dispatcher.registerCollisionCreateFunc(a, b, oncePerStep.back().get());
    }

  // These callbacks are globals of the whole process, so the earlier ones are kept for the
  // destructor to put back.
  previousContactAdded = gContactAddedCallback;
  previousChildPair = gCompoundChildShapePairCallback;
  previousCompoundChildPair = gCompoundCompoundChildShapePairCallback;
  gContactAddedCallback = &ContactAdded;
  gCompoundChildShapePairCallback = &ChildPairAllowed;
  gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;

  stepHook =
      runtime.AddHook(FramePhase::PhysicsStep, [this] { Step(static_cast<float>(runtime.TimeData().fixedDelta)); });
  callbackHook = runtime.AddHook(FramePhase::PhysicsCallbacks, [this] { Dispatch(); });
}

PhysicsWorld::Impl::~Impl() {
  // The hooks capture this, so they go before anything they use is torn down.
  runtime.RemoveHook(stepHook);
  runtime.RemoveHook(callbackHook);
  // Events and touching pairs refer to collider records, so they are emptied before the records
  // go.
  events.clear();
  touching.Clear();
  scratch.Clear();
  for (auto& rec : colliders) {
    if (rec->collider) {
      // The component can outlive the world; cleared pointers keep it from reaching a dead record.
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
    // Bullet holds plain pointers to its bodies, so each leaves the world before bodies.clear()
    // frees it.
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
  for (ConstantForce* f : constantForces) f->_world = nullptr;
  // Bodies and compounds use shapes owned by the collider records, so the users are freed first.
  bodies.clear();
  colliders.clear();
  retiredCompounds.clear();
  retiredShapes.clear();
  // A callback that other code has installed since then is left in place.
  if (gContactAddedCallback == &ContactAdded) gContactAddedCallback = previousContactAdded;
  if (gCompoundChildShapePairCallback == &ChildPairAllowed) gCompoundChildShapePairCallback = previousChildPair;
  if (gCompoundCompoundChildShapePairCallback == &ChildPairAllowed)
    gCompoundCompoundChildShapePairCallback = previousCompoundChildPair;
}

// ---- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Runtime& runtime) : _impl(std::make_unique<Impl>(runtime, *this)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the public header only
// declares it.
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
  // NaN compares false with everything, so the test for negative values alone would let it
  // through.
  if (!std::isfinite(value) || value < 0.0f) {
    Debug::LogError("Physics.bounceThreshold must be a finite value of 0 or more.");
    return;
  }
  // Three copies must agree: this one for the getter, the solver's for contacts about to close,
  // and Bullet's for restitution.
  _impl->bounceThreshold = value;
  _impl->solver.bounceThreshold = value;
  _impl->world.getSolverInfo().m_restitutionVelocityThreshold = value;
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // A layer is both a row index and a shift count, so a value outside 0-31 would leave the array
  // or make the shift undefined.
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
    Debug::LogError("IgnoreLayerCollision: layer numbers must be between 0 and 31.");
    return;
  }
  auto& m = _impl->matrix;
  // Both rows change because lookups read only one of them. Ignoring layers 3 and 5 clears bit 5
  // of row 3 and bit 3 of row 5.
  uint32_t bit2 = 1u << layer2, bit1 = 1u << layer1;
  uint32_t before1 = m[static_cast<size_t>(layer1)], before2 = m[static_cast<size_t>(layer2)];
  if (ignore) {
    m[static_cast<size_t>(layer1)] &= ~bit2;
    m[static_cast<size_t>(layer2)] &= ~bit1;
  } else {
    m[static_cast<size_t>(layer1)] |= bit2;
    m[static_cast<size_t>(layer2)] |= bit1;
  }
  // Collider records copy their row and Bullet keeps pairs it has already accepted, so a real
  // change must be flagged; a repeated call leaves the flag alone.
  if (before1 != m[static_cast<size_t>(layer1)] || before2 != m[static_cast<size_t>(layer2)]) _impl->filterDirty = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
  if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
    Debug::LogError("GetIgnoreLayerCollision: layer numbers must be between 0 and 31.");
    return false;
  }
  // One row is enough as the matrix is symmetric. A set bit means the layers collide, hence the
  // test for 0.
  return ((_impl->matrix[static_cast<size_t>(layer1)] >> layer2) & 1u) == 0;
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
  return _impl->Raycast(origin, direction, &hit, maxDistance, layerMask);
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
  return _impl->Raycast(origin, direction, nullptr, maxDistance, layerMask);
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask) {
  // With a non-finite end point no length is computed; the answer is left to Impl::Raycast.
  if (!start.IsFinite() || !end.IsFinite()) return _impl->Raycast(start, end - start, &hit, 0.0f, layerMask);
  Vector3 d = end - start;
  // The direction is not normalised and the length goes separately: (0,0,0) to (0,3,4) passes
  // (0,3,4) and 5.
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
  s.touchingPairs = static_cast<int>(_impl->touching.size());
  s.substepsLastStep = _impl->lastSubsteps;
  s.pendingEvents = static_cast<int>(_impl->events.size());
  s.steps = _impl->totalSteps;
  s.substeps = _impl->totalSubsteps;
  s.stepSeconds = _impl->stepSeconds;
  s.bulletSeconds = _impl->bulletSeconds;
  return s;
}

// Only the flag changes; the seconds gathered so far are kept.
void PhysicsWorld::SetTimed(bool timed) { _impl->timed = timed; }

void PhysicsWorld::Register(Collider& collider) { _impl->RegisterCollider(collider); }
void PhysicsWorld::Unregister(Collider& collider) { _impl->UnregisterCollider(collider); }
void PhysicsWorld::Changed(Collider& collider) {
  // An unregistered collider has no record and is skipped. The same record may be queued several
  // times.
  if (collider._record) _impl->changedColliders.push_back(collider._record);
}

PhysicsWorld::QueryBatch::QueryBatch(PhysicsWorld& world) : _world(world) {
  // Syncing before counting means that a throwing Sync leaves the count untouched, as the
  // destructor would not run. A nested batch finds the count above 0 and skips the sync.
  if (_world._impl->queryBatches == 0) _world._impl->Sync();
  ++_world._impl->queryBatches;
}
PhysicsWorld::QueryBatch::~QueryBatch() { --_world._impl->queryBatches; }
// The world is chosen once, so the destructor lowers the same world's count even if the current
// runtime changes.
Physics::QueryBatch::QueryBatch() : PhysicsWorld::QueryBatch(World()) {}
void PhysicsWorld::Register(Rigidbody& body) { _impl->RegisterBody(body); }
void PhysicsWorld::Unregister(Rigidbody& body) { _impl->UnregisterBody(body); }

void PhysicsWorld::Register(ConstantForce& force) {
  auto& list = _impl->constantForces;
  // Registering twice keeps a single entry.
  if (std::find(list.begin(), list.end(), &force) == list.end()) list.push_back(&force);
}

void PhysicsWorld::Unregister(ConstantForce& force) {
  auto& list = _impl->constantForces;
  list.erase(std::remove(list.begin(), list.end(), &force), list.end());
}

// ---- Physics ---------------------------------------------------------------------------------

PhysicsWorld& Physics::World() { return Runtime::Current().Service<PhysicsWorld>(); }
// The world is looked up on every call and never cached, so these functions follow
// Runtime::Current().
Vector3 Physics::gravity() { return World().gravity(); }
void Physics::SetGravity(Vector3 value) { World().SetGravity(value); }
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  World().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  return World().GetIgnoreLayerCollision(layer1, layer2);
}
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
