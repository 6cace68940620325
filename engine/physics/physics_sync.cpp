/*
 * Brings the Bullet world in line with the scene before a step or a query, using versions,
 * revisions and dirty flags to find what changed. Sync works in a fixed order: gravity and
 * filters, bodies, colliders placed in the space of their body, body shapes rebuilt from those
 * colliders, and last the release of retired objects. Solid colliders under a body become parts of
 * its shape, while triggers and standalone colliders get a collision object of their own.
 */
#include "engine/physics/physics_world_impl.h"

namespace Engine {

// ---- sync ------------------------------------------------------------------------------------

void PhysicsWorld::Impl::Sync() {
  // During a step or its callbacks the world must stay as the simulation left it, so changes wait
  // for the next sync.
  if (stepping || dispatching) return;
  if (gravityDirty) {
    world.setGravity(ToBt(gravity));
    gravityDirty = false;
  }
  if (filterDirty) {
    for (auto& rec : colliders) {
      rec->collidesWith = matrix[static_cast<size_t>(rec->layer)];
      // Only objects already in the world need to be added again; the others meet the new matrix
      // when they are first added.
      rec->needsReadd = rec->objectInWorld;
    }
    readdPending = true;
    for (auto& b : bodies) {
      b->needsReadd = b->inWorld;
      // Cached child pairs of compounds were decided under the old matrix.
      if (b->inWorld) b->shapeDirty = true;
    }
    filterDirty = false;
  }
  // Bodies go first because UpdateGeometry places colliders relative to the position and rotation
  // stored here.
  SyncBodies();
  SyncColliders();
  structureDirty = false;
  for (auto& b : bodies) {
    if (!b->rb) continue;
    // The rebuild may itself set needsReadd, so it has to come before the test on the next line.
    if (b->shapeDirty) RebuildBody(*b);
    if (!b->inWorld || b->needsReadd) AddBody(*b);
  }
  if (readdPending) {
    for (auto& rec : colliders) {
      if (!rec->collider || !rec->object) continue;
      if (rec->needsReadd && rec->objectInWorld) {
        // Taking the object out and putting it back makes Bullet find its pairs anew under the
        // current filter.
        SetObjectInWorld(*rec, false);
        SetObjectInWorld(*rec, rec->valid);
      }
      rec->needsReadd = false;
    }
    readdPending = false;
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
      // The flags and the tag of a trigger's object are set from its body's motion, so the object
      // has to be made again.
      for (ColliderRecord* t : b.triggers) {
        t->objectStale = true;
        changedColliders.push_back(t);
      }
      b.body->setLinearVelocity({0, 0, 0});
      b.body->setAngularVelocity({0, 0, 0});
      r._velocity = r._angularVelocity = Vector3::zero();
      // Starting and ending at the current place keeps the switch from being read as kinematic
      // travel.
      b.kinFrom = b.kinTo = b.body->getWorldTransform();
    }
    if (r._revision != b.revision) {
      ApplyBodyParams(b);
      b.revision = r._revision;
    }

    Transform* t = r.transform();
    uint64_t v = t->version();
    // WriteBack stores the version its own writes produced, so a pose that came from the
    // simulation does not return here as a move by the game.
    if (!b.poseKnown || v != b.version) {
      const Transform::WorldPose at = t->worldPose();
      Vector3 p = at.position;
      Quaternion q = at.rotation;
      if (!p.IsFinite() || !q.IsFinite()) {
        ReportBadPose(r, b.badPoseVersion, v, p, q);
      } else {
        Vector3 scale = at.scale;
        // The collider sync passes over a body's colliders when only the body moved; a new scale
        // reshapes them.
        if (b.poseKnown && scale != b.scale) {
          for (ColliderRecord* part : b.parts) changedColliders.push_back(part);
          for (ColliderRecord* part : b.triggers) changedColliders.push_back(part);
        }
        b.scale = scale;
        // A change of scale alone also raises the version, but does not move the body. The first
        // known pose is always a teleport, as there is no earlier place to travel from.
        if (!b.poseKnown || p != b.position || q != b.rotation) MoveBody(b, p, q, !b.poseKnown || r._teleport);
        b.position = p;
        b.rotation = q;
        b.poseKnown = true;
      }
      // Stored for a bad pose too, so it is not examined again until the transform changes.
      b.version = v;
    }
    r._teleport = false;
    if (r._hasMoveTarget) {
      // The request is used up either way; a dynamic body drops it.
      r._hasMoveTarget = false;
      if (b.motion == Motion::Kinematic) {
        // Only the position is replaced, and the target rotation stays. kinFrom is left alone, so
        // the step carries the body from there to the target; the scene transform follows at the
        // end of the step, through moveTargetPending.
        b.kinTo.setOrigin(ToBt(r._moveTarget));
        b.body->setWorldTransform(b.kinTo);
        MarkMoved(b);
        if (b.inWorld) world.updateSingleAabb(b.body.get());
        b.moveTargetPending = true;
      }
    }
    if (b.motion == Motion::Dynamic) {
      // Written only when the game set it; otherwise Bullet's own velocity is the current one and
      // must not be overwritten.
      if (r._velocityDirty) b.body->setLinearVelocity(ToBt(r._velocity));
      if (r._angularVelocityDirty) b.body->setAngularVelocity(ToBt(r._angularVelocity));
    }
    r._velocityDirty = r._angularVelocityDirty = false;
  }
}

// Starts the body with an empty shape and placeholder mass values. RebuildBody puts in the real
// shape and mass later in the same sync; a body without usable colliders keeps the empty shape.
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
  // The factors act on later forces and impulses, so speed already present on a frozen axis is
  // removed here. With a factor of (1, 0, 1), a velocity of (3, 5, 0) becomes (3, 0, 0).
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
  // Comes after gravity is set, because Bullet turns the gravity acceleration into a force using
  // the mass given here.
  SetMassProps(b);
}

void PhysicsWorld::Impl::SetMassProps(BodyRecord& b) {
  btRigidBody& body = *b.body;
  // Bullet's setMassProps marks a body of mass 0 as static, so the flags are read before that call
  // and written after it.
  int flags =
      body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.motion == Motion::Kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    float mass = b.rb ? b.rb->_mass : 1.0f;
    btVector3 inertia(0, 0, 0);
    const btCollisionShape* shape = body.getCollisionShape();
    // The empty shape has no inertia to offer, and Bullet asserts when asked for it.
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
    // Without a teleport kinFrom stays, and the step sweeps the body from there, pushing what it
    // meets. The distance is measured from kinFrom, so several moves before one step add up.
    if (teleport || (target.getOrigin() - b.kinFrom.getOrigin()).length() > kTeleportDistance) b.kinFrom = target;
    b.body->setWorldTransform(target);  // queries see it where it is now
  } else {
    b.body->setWorldTransform(target);
    b.body->setInterpolationWorldTransform(target);
  }
  MarkMoved(b);
  if (b.inWorld) world.updateSingleAabb(b.body.get());
}

// Only colliders that may have changed are looked at: every one after a registration, else those
// on or below a tracked transform that changed and those whose parameters changed.
void PhysicsWorld::Impl::SyncColliders() {
  Transform::TakeChanged(changedTransforms);
  if (structureDirty) {
    // A full pass covers these changes anyway; dropping them keeps them from being visited a
    // second time at the next sync.
    changedTransforms.clear();
    changedColliders.clear();
    for (auto& rp : colliders) SyncCollider(*rp);
    return;
  }
  // A new round number makes all earlier visited marks out of date without resetting them.
  ++visitRound;
  toVisit.clear();
  for (const Transform* t : changedTransforms) CollectChanged(*t);
  changedTransforms.clear();
  for (ColliderRecord* rec : changedColliders) {
    if (rec->visited == visitRound) continue;
    rec->visited = visitRound;
    toVisit.push_back(rec);
  }
  changedColliders.clear();
  // In registration order, as a full pass would take them.
  std::sort(toVisit.begin(), toVisit.end(),
            [](const ColliderRecord* a, const ColliderRecord* b) { return a->id < b->id; });
  for (ColliderRecord* rec : toVisit) SyncCollider(*rec);
  toVisit.clear();
}

// Gathers into toVisit the colliders on this transform and, unless a body sits here, those on
// tracked transforms below it. The visited mark keeps a collider reached by two routes from being
// listed twice.
void PhysicsWorld::Impl::CollectChanged(const Transform& t) {
  if (t.IsDestroyPending()) return;  // its object is being torn down; its colliders are gone
  // A body's move carries its colliders (kept in its space) along: what changed below it listed
  // itself, and a change of its scale is caught by SyncBodies. Only a new layer of its own object
  // is left to see.
  auto body = bodyByObject.find(t.gameObject());
  const bool bodyMoved = body != bodyByObject.end() && body->second->rb;
  if (auto at = collidersAt.find(&t); at != collidersAt.end()) {
    for (ColliderRecord* rec : at->second) {
      if (rec->visited == visitRound) continue;
      if (bodyMoved && rec->collider && rec->collider->gameObject()->layer() == rec->layer) continue;
      rec->visited = visitRound;
      toVisit.push_back(rec);
    }
  }
  if (bodyMoved) return;
  // A transform that already had its turn this round took its subtree with it.
  for (const auto& child : t.gameObject()->children()) {
    const Transform* ct = child->transform();
    if (ct->tracked()) CollectChanged(*ct);
  }
}

void PhysicsWorld::Impl::SyncCollider(ColliderRecord& rec) {
  if (!rec.collider) return;
  Collider& c = *rec.collider;
  Transform* t = c.transform();
  int layer = c.gameObject()->layer();
  if (layer != rec.layer) {
    rec.layer = layer;
    rec.collidesWith = matrix[static_cast<size_t>(layer)];
    rec.tag.layerBits = 1u << layer;
    rec.needsReadd = true;
    readdPending = true;
    // A solid part has no object of its own; its layer reaches Bullet through the layer bits that
    // RebuildBody collects.
    if (rec.body && !rec.trigger) rec.body->shapeDirty = true;
  }
  uint64_t v = t->version();
  bool trigger = c.isTrigger();
  // A new parent can mean a new owner, so the search upward runs only when the transform, the
  // trigger role or the set of registered components has changed.
  if (structureDirty || v != rec.version || trigger != rec.trigger) {
    BodyRecord* ownerBody = FindOwner(c);
    if (ownerBody != rec.body || trigger != rec.trigger) Reassign(rec, ownerBody, trigger);
  }
  // Reassign clears geometryKnown, so a collider that has just changed owner or role does not stop
  // here.
  if (rec.geometryKnown && !rec.objectStale && v == rec.version && c._revision == rec.revision) return;
  UpdateGeometry(rec);
}

// Tells whether the collider still sits in the same place within its body. It compares local
// values only, so a body that moves 5 units changes the collider's world pose but leaves this
// true.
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
  // Stops short of the body's own transform, whose movement does not matter here. Its scale does
  // affect the shape and is kept separately.
  for (const Transform* x = rec.collider->transform(); x && x != bodyTransform; x = x->parent())
    rec.chain.push_back({x, x->parent(), x->localPosition(), x->localRotation(), x->localScale()});
  rec.bodyScale = b.scale;
}

void PhysicsWorld::Impl::ReportBadPose(const Component& c, uint64_t& reportedVersion, uint64_t version, Vector3 p,
                                       Quaternion q) {
  // One message per transform version, so a pose that stays broken does not fill the log at every
  // sync.
  if (reportedVersion == version) return;
  reportedVersion = version;
  Debug::LogError("Physics: the transform of '" + c.name() + "' is not finite (" + Describe(p, q) +
                  "); it keeps its last place in the physics world.");
}

// Works out the shape and pose of a collider and passes on only what changed. A solid part marks
// its body for a rebuild; a trigger or standalone collider updates its own object at once.
void PhysicsWorld::Impl::UpdateGeometry(ColliderRecord& rec) {
  Collider& c = *rec.collider;
  Transform* t = c.transform();
  uint64_t v = t->version();
  BodyRecord* b = rec.body;

  if (b && rec.geometryKnown && !rec.objectStale && c._revision == rec.revision && ChainUnchanged(rec, *b)) {
    rec.version = v;
    return;
  }

  const Transform::WorldPose at = t->worldPose();
  Vector3 lossy = at.scale;
  // The centre is given in local units, so it is scaled, then rotated, then added to the position.
  Vector3 wp = at.position + at.rotation * Vector3::Scale(at.scale, c.center());
  Quaternion wq = at.rotation;
  if (!wp.IsFinite() || !wq.IsFinite() || !lossy.IsFinite()) {
    ReportBadPose(c, rec.badPoseVersion, v, wp, wq);
    // Only the version is stored, so the previous shape and pose stay in use until the transform
    // changes again.
    rec.version = v;
    return;
  }
  float minExtent = 0;
  bool valid = false;
  ShapeDims dims = ComputeDims(c, lossy, minExtent, valid);
  bool shapeChanged = !rec.shape || !(dims == rec.dims);
  if (shapeChanged) {
    // The old shape is kept until CollectGarbage, because a body, compound or object may still
    // point to it at this moment.
    if (rec.shape) retiredShapes.push_back(std::move(rec.shape));
    rec.shape = MakeShape(dims);
    rec.shape->setUserPointer(&rec);
  }
  btTransform pose;
  if (b) {
    // Turns the world pose into one relative to the body as SyncBodies stored it. With an
    // unrotated body at (10, 0, 0), a collider at (10, 2, 0) gets the pose (0, 2, 0).
    Quaternion inv = b->rotation.inverse();
    pose = Pose(inv * (wp - b->position), inv * wq);
  } else {
    pose = Pose(wp, wq);
  }
  // Small rounding differences do not count as a move, which would rebuild the body for nothing.
  // The old pose is then kept, so slow drift is still measured from the last accepted one.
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
    // It may have had its own object as a trigger or standalone collider; keeping that would put
    // the collider in the world twice.
    RemoveObject(rec);
  } else {
    bool stale = rec.objectStale || !rec.object;
    if (stale) {
      RemoveObject(rec);
      EnsureObject(rec);
    } else if (shapeChanged) {
      rec.object->setCollisionShape(rec.shape.get());
      if (rec.objectInWorld) {
        // Bullet caches a collision algorithm per pair, chosen for the old shape types, so these
        // have to be dropped.
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(rec.object->getBroadphaseHandle(), &dispatcher);
      }
    }
    rec.object->setWorldTransform(b ? b->body->getWorldTransform() * rec.pose : rec.pose);
    rec.object->setInterpolationWorldTransform(rec.object->getWorldTransform());
    MarkMoved(rec.tag);
    // A collider without valid dimensions keeps its object, but outside the world until it becomes
    // valid again.
    if (rec.objectInWorld != valid)
      SetObjectInWorld(rec, valid);
    else if (rec.objectInWorld)
      world.updateSingleAabb(rec.object.get());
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
  // Bullet still finds contacts for a trigger, which DiffPairs needs, but does not push anything
  // apart.
  if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  rec.object->setCollisionFlags(flags);
  rec.tag.single = &rec;
  rec.tag.body = nullptr;
  // A trigger carries the same ownerId as the tag of its body; a standalone collider has 0.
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
  // Bullet holds a plain pointer to the object, so it must leave the world before it is freed.
  SetObjectInWorld(rec, false);
  rec.object.reset();
}

// Builds the body's collision shape from its valid solid parts, then derives from it the mass, the
// sweep settings and the layer bits.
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
  // A single part at the body's origin is used directly, which leaves Bullet's sweep available for
  // convex shapes. One offset by 0.5 needs a compound to hold its pose. compoundShape tells
  // DiffPairs whether a contact's child index means anything.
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
  // Zero means there is no usable part; ComputeSubsteps passes over such a dynamic body.
  b.minExtent = std::isfinite(minExtent) ? minExtent : 0.0f;
  SetMassProps(b);
  // Bullet's own sweep only works on single convex shapes; sub-steps cover the rest.
  if (b.motion == Motion::Dynamic && shape->isConvex() && b.minExtent > 0) {
    // With a minExtent of 0.5, the sweep starts once the body travels more than 0.5 in a sub-step,
    // using a sphere of radius 0.45.
    b.body->setCcdMotionThreshold(b.minExtent);
    b.body->setCcdSweptSphereRadius(b.minExtent * 0.9f);
  } else {
    b.body->setCcdMotionThreshold(0);
  }
  if (b.inWorld) {
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(b.body->getBroadphaseHandle(), &dispatcher);
    world.updateSingleAabb(b.body.get());
  }
  // Pairing depends on layers and motion, so a change in either sends the body through AddBody,
  // which Sync calls right after this.
  if (layerBits != b.tag.layerBits || b.tag.motion != b.motion) {
    b.tag.layerBits = layerBits;
    b.tag.motion = b.motion;
    b.needsReadd = true;
  }
  b.shapeDirty = false;
}

void PhysicsWorld::Impl::AddBody(BodyRecord& b) {
  // Also used to add a body again, so an earlier entry is taken out first.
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
      // The record owns the Bullet body, so the world has to let go of it before the erase frees
      // it.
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
  // Runs at every sync, after the rebuilds have replaced the old shapes. Compounds go first
  // because they point to the child shapes.
  retiredCompounds.clear();
  retiredShapes.clear();
}

}  // namespace Engine
