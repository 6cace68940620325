#pragma once
// Trigger volumes that push the bodies they catch: a force field pulls toward its centre, an area
// effector pushes along one direction. A caught body carries a CaughtObject until it leaves.

#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "game/data/game_settings.h"
#include "game/level_elements/caught_object.h"

namespace Engine {
class Collider;
}

namespace LevelElements {

// The trigger bookkeeping both volumes share.
class ForceVolume : public Engine::Component {
 public:
  // Bit mask of the layers whose colliders are caught.
  int InteractionLayer = ~0;
  float FieldStrength = 1.0f;

  int CaughtCount() const { return static_cast<int>(_caughtObjects.size()); }
  bool IsCaught(const Engine::Collider* collider) const;

  void OnTriggerEnter(Engine::Collider& other) override;
  void OnTriggerExit(Engine::Collider& other) override;

 protected:
  struct Caught {
    Engine::Handle<Engine::Collider> collider;
    Engine::Handle<CaughtObject> caught;
  };
  // Drops pairs whose collider or caught body is gone or inactive; what remains can be pushed.
  void DropLost();
  std::vector<Caught> _caughtObjects;  // in the order caught
};

class ForceField : public ForceVolume, public Engine::Injectable<ForceField> {
 public:
  void Construct(Core::Data::GameSettings& gameSettings) { _gameSettings = &gameSettings; }
  void Start() override;
  void FixedUpdate() override;

 private:
  Core::Data::GameSettings* _gameSettings = nullptr;
};

class AreaEffector : public ForceVolume {
 public:
  Engine::Vector3 FieldDirection = Engine::Vector3::forward();
  void FixedUpdate() override;
};

}  // namespace LevelElements
