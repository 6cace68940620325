#pragma once
// Gives the level spawner's fresh racks their cup designs: the player's own rack wears the chosen
// design, the rack thrown at one design drawn for the whole rack.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/di/di_container.h"
#include "game/data/store_container.h"
#include "meta/store/formation_controller.h"
#include "meta/store/store_controller.h"

namespace Core::Controller::Game {

class LevelSpawner;

class CupDesignDresser : public Engine::Component, public Engine::Injectable<CupDesignDresser> {
 public:
  using ConstructDeps = Engine::Deps<Data::StoreContainer, StoreController, Engine::Optional<FormationController>>;
  // The formation screen's preview rack wears the chosen design too.
  void Construct(Data::StoreContainer& storeContainer, StoreController& storeController,
                 FormationController* formationController);
  // Scene data: the spawner whose racks are dressed.
  void SetSpawner(LevelSpawner* spawner);

  void Dress(Engine::GameObject* rack, bool ownRack);
  // Every cup under `rack` in `design` (none: unchanged).
  static void DressRack(Engine::GameObject* rack, const Data::CupData* design);

 private:
  void Attach();
  Engine::Handle<LevelSpawner> _spawner;
  Data::StoreContainer* _storeContainer = nullptr;
  StoreController* _storeController = nullptr;
  // The opponents' designs are looks only: drawn from a source of their own so that they do not
  // move the game's random sequence.
  uint32_t _designDraws = 0x9e3779b9u;
};

}  // namespace Core::Controller::Game

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::Controller::Game::CupDesignDresser>;
