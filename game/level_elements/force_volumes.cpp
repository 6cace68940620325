/*
 * Tracks the colliders inside a trigger volume and pushes their bodies at each fixed step.
 * Entering adds a marker and a list entry, leaving removes both. Each FixedUpdate calls DropLost
 * first, and the loops after it rely on that when they use a marker without a null check.
 */
#include "game/level_elements/force_volumes.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "framework/extensions/common_extension_methods.h"

namespace LevelElements {

bool ForceVolume::IsCaught(const Engine::Collider* collider) const {
  return std::any_of(_caughtObjects.begin(), _caughtObjects.end(),
                     [collider](const Caught& c) { return c.collider.Get() == collider; });
}

void ForceVolume::OnTriggerEnter(Engine::Collider& other) {
  // A repeated enter would otherwise add a second marker and push the body twice per step.
  if (IsCaught(&other)) return;
  Engine::GameObject* object = other.gameObject();
  if (!object || !Vennik::Extensions::CommonExtensionMethods::Contains(InteractionLayer, object->layer())) return;
  auto* caught = object->AddComponent<CaughtObject>();
  caught->Setup();
  _caughtObjects.push_back({Engine::Handle<Engine::Collider>(&other), Engine::Handle<CaughtObject>(caught)});
}

void ForceVolume::OnTriggerExit(Engine::Collider& other) {
  auto it = std::find_if(_caughtObjects.begin(), _caughtObjects.end(),
                         [&other](const Caught& c) { return c.collider.Get() == &other; });
  if (it == _caughtObjects.end()) return;
  // The marker may already be gone (the ball was cleared); then there is nothing to remove.
  if (auto* caught = it->caught.Get(); caught && !caught->IsDestroyPending()) caught->Clear();
  _caughtObjects.erase(it);
}

void ForceVolume::DropLost() {
  std::erase_if(_caughtObjects, [](const Caught& c) {
    Engine::Collider* collider = c.collider.Get();
    CaughtObject* caught = c.caught.Get();
    return !collider || !caught || caught->IsDestroyPending() || !collider->gameObject() ||
           !collider->gameObject()->activeInHierarchy();
  });
}

void ForceField::Start() {
  // Scales the field in place, so a strength assigned after Start is not multiplied.
  if (_gameSettings) FieldStrength *= _gameSettings->ForceFieldMultiplier;
}

void ForceField::FixedUpdate() {
  DropLost();
  Engine::Vector3 centre = transform()->position();
  float dt = Engine::Time::unscaledDeltaTime();
  for (auto& pair : _caughtObjects) {
    CaughtObject* caught = pair.caught.Get();
    Engine::Rigidbody* body = caught->Rigidbody();
    if (!body) continue;
    // The offset is not normalised, so the pull grows with distance: 2 units away, strength 100
    // and a 0.02 s step give a force of 4.
    Engine::Vector3 offset = centre - body->position();
    if (offset.magnitude() < 1e-5f) offset = Engine::Vector3::zero();
    caught->AddForce(offset * FieldStrength * dt);
  }
}

void AreaEffector::FixedUpdate() {
  DropLost();
  // Computed once, as the push does not depend on where a body stands.
  Engine::Vector3 force = FieldDirection * FieldStrength * Engine::Time::smoothDeltaTime();
  for (auto& pair : _caughtObjects) pair.caught->AddForce(force);
}

}  // namespace LevelElements
