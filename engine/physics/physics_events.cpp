/*
 * Turns the contacts Bullet holds after a sub-step into enter and exit events, and later hands
 * them to the components on both sides. DiffPairs collects the pairs that touch now and compares
 * them with the previous set, PushEvent queues a snapshot for each difference, and Dispatch
 * empties the queue through Deliver and DeliverSide. Handlers may destroy objects, so an event
 * shares ownership of its collider records, and both colliders are checked again before each
 * handler runs.
 */
#include "engine/physics/physics_world_impl.h"

namespace Engine {

// ---- touching pairs and events ---------------------------------------------------------------

Vector3 PhysicsWorld::Impl::VelocityOf(const ColliderRecord& rec, bool beforeSubstep) const {
  const BodyRecord* b = rec.body;
  // A standalone collider, or one whose body is unregistered or outside the world, counts as
  // standing still.
  if (!b || !b->rb || !b->inWorld) return Vector3::zero();
  if (b->motion == Motion::Kinematic) return b->kinVelocity;
  // Enter events ask for the velocity saved before the sub-step, because by now the solver has
  // already changed the body's velocity in answer to the contact.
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
    // Deepest contact first: a separation of -0.02 comes before 0.01. The stable sort keeps
    // Bullet's order among equal depths.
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
      // Triggers count as touching only once the surfaces meet or overlap; solid pairs already
      // count within kContactOffset of each other.
      if (trigger ? d > 0.0f : d > PhysicsWorld::kContactOffset) continue;
      // Ordering by id gives a pair the same key whichever way round Bullet lists it. If body 0
      // has id 7 and body 1 has id 3, the key is {3, 7}, a is body 1, and the normal is flipped so
      // that it still points towards a.
      bool firstIs0 = c0->id < c1->id;
      ColliderRecord* a = firstIs0 ? c0 : c1;
      ColliderRecord* b = firstIs0 ? c1 : c0;
      TouchEntry& e = scratch.FindOrAdd({a->id, b->id}, a, b, trigger);
      Vector3 normalTo0 = FromBt(pt.m_normalWorldOnB);  // Bullet's normal points from body 1 to body 0
      e.contacts.push_back(
          {FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f), firstIs0 ? normalTo0 : -normalTo0, d});
    }
  }
  // Exits are queued before enters. A pair that has lost a collider ends without an event.
  for (const TouchEntry& old : touching) {
    if (scratch.Find(old.key)) continue;
    if (old.a->collider && old.b->collider)
      PushEvent(old.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, old, false);
  }
  for (const TouchEntry& now : scratch) {
    if (touching.Find(now.key)) continue;
    PushEvent(now.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, now, true);
  }
  std::swap(touching, scratch);
}

// ---- callbacks -------------------------------------------------------------------------------

void PhysicsWorld::Impl::Dispatch() {
  if (events.empty() || dispatching) return;
  FlagScope inCallbacks(dispatching);
  std::vector<PendingEvent> batch;
  // Taking the batch out first keeps the loop valid if more events are queued during a handler;
  // those wait for the next Dispatch.
  batch.swap(events);
  for (const PendingEvent& ev : batch) Deliver(ev);
}

void PhysicsWorld::Impl::Deliver(const PendingEvent& ev) {
  if (!Live(*ev.a) || !Live(*ev.b)) return;
  if (!DeliverSide(ev, *ev.a, *ev.b, ev.rbA, ev.rbB, 1.0f)) return;
  // Handlers on the first side may have removed either collider, so both are checked again before
  // the second side is told.
  if (!Live(*ev.a) || !Live(*ev.b)) return;
  DeliverSide(ev, *ev.b, *ev.a, ev.rbB, ev.rbA, -1.0f);
}

// Tells the collider's own object and, if it is a different one, the object of its rigidbody.
// Velocity and normals are stored from the view of a, so sign is -1 when b is the receiver.
// Returns false as soon as either collider is gone, which ends the delivery.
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
    // A copy of the list, since a handler may add or remove components while the loop runs.
    std::vector<std::shared_ptr<Component>> components = target->components();
    for (auto& comp : components) {
      // mine, theirs and the Collision hold plain pointers to both colliders, so this must be
      // checked before each handler and not just once per event.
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
        case EventKind::TriggerEnter: Runtime::Guard(c, "OnTriggerEnter", [&] { c->OnTriggerEnter(*theirs); }); break;
        case EventKind::TriggerExit: Runtime::Guard(c, "OnTriggerExit", [&] { c->OnTriggerExit(*theirs); }); break;
      }
    }
  }
  return true;
}

}  // namespace Engine
