/*
 * Finds the rigidbody behind a marked object and passes finite forces on to it.
 */
#include "game/level_elements/caught_object.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"

namespace LevelElements {

void CaughtObject::Clear() { Engine::Destroy(this); }

// The search runs on first use and again whenever the handle is empty. A body on the object itself
// wins over one on a parent; null if neither exists.
Engine::Rigidbody* CaughtObject::Rigidbody() {
  if (!_rigidbody) {
    auto* body = GetComponent<Engine::Rigidbody>();
    if (!body && gameObject()) body = gameObject()->GetComponentInParent<Engine::Rigidbody>(true);
    _rigidbody = Engine::Handle<Engine::Rigidbody>(body);
  }
  return _rigidbody.Get();
}

void CaughtObject::AddForce(Engine::Vector3 force) {
  if (!force.IsFinite()) {
    Engine::Debug::LogError("CaughtObject: refused a force that is not finite");
    return;
  }
  if (auto* body = Rigidbody()) body->AddForce(force, Engine::ForceMode::Force);
}

}  // namespace LevelElements
