/*
 * Creates, links and retires the records that tie colliders and rigidbodies to the physics world.
 * Bullet is not called from here: changes set flags such as structureDirty, shapeDirty,
 * objectStale and garbage, and the next Sync acts on them. A record whose component pointer is
 * null is dead, but stays in its list until CollectGarbage erases it.
 */
#include "engine/physics/physics_world_impl.h"

namespace Engine {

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
  Transform* t = c.transform();
  t->SetTracked();
  collidersAt[t].push_back(rec.get());
  colliders.push_back(std::move(rec));
  // Makes the next sync visit every collider, because a new collider has no owner yet and a new
  // body may take over colliders below it.
  structureDirty = true;
}

void PhysicsWorld::Impl::UnregisterCollider(Collider& c) {
  ColliderRecord* rec = c._record;
  if (!rec) return;
  c._record = nullptr;
  rec->collider = nullptr;
  if (auto at = collidersAt.find(c.transform()); at != collidersAt.end()) {
    std::erase(at->second, rec);
    if (at->second.empty()) collidersAt.erase(at);
  }
  std::erase(changedColliders, rec);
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
  r.transform()->SetTracked();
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
  // Erases the entry only if it still belongs to this record, not to another body of the same
  // object.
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
  // Only a solid part contributes to the body's shape; losing a trigger leaves the shape as it is.
  if (drop(b->parts)) b->shapeDirty = true;
  drop(b->triggers);
  rec.body = nullptr;
  // The stored pose was relative to the old body, so it has to be computed again.
  rec.geometryKnown = false;
  rec.objectStale = true;
}

// Also covers a collider that keeps its owner but switches between solid and trigger, which moves
// it to the other list. Detach must come first, since it finds the old lists through rec.body.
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

// Searches from the collider's own object upward, so the nearest registered body wins.
BodyRecord* PhysicsWorld::Impl::FindOwner(const Collider& c) const {
  for (const GameObject* go = c.gameObject(); go; go = go->parent()) {
    auto it = bodyByObject.find(go);
    if (it != bodyByObject.end() && it->second->rb) return it->second;
  }
  return nullptr;
}

}  // namespace Engine
