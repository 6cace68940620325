/*
 * Puts the meshes of cup designs on racks, reached through callbacks given to the level spawner
 * and the formation controller. Construct and SetSpawner may run in either order: each calls
 * Attach, which installs the spawner's callback once both sides are known. The callbacks hold
 * handles, so a rack made after the dresser is gone is left as it is.
 */
#include "meta/store/cup_design_dresser.h"

#include "engine/core/game_object.h"
#include "game/cups/cup.h"
#include "game/spawner/level_spawner.h"

namespace Core::Controller::Game {

void CupDesignDresser::Construct(Data::StoreContainer& storeContainer, StoreController& storeController,
                                 FormationController* formationController) {
  _storeContainer = &storeContainer;
  _storeController = &storeController;
  Attach();
  if (formationController) {
    Engine::Handle<CupDesignDresser> self(this);
    formationController->SetPreviewDresser([self](Engine::GameObject* rack) {
      if (CupDesignDresser* dresser = self.Get()) dresser->Dress(rack, true);
    });
  }
}

void CupDesignDresser::SetSpawner(LevelSpawner* spawner) {
  _spawner = Engine::Handle<LevelSpawner>(spawner);
  Attach();
}

void CupDesignDresser::Attach() {
  auto* spawner = _spawner.Get();
  if (!spawner || !_storeController) return;
  Engine::Handle<CupDesignDresser> self(this);
  spawner->SetCupDresser([self](Engine::GameObject* rack, bool ownRack) {
    if (CupDesignDresser* dresser = self.Get()) dresser->Dress(rack, ownRack);
  });
}

void CupDesignDresser::Dress(Engine::GameObject* rack, bool ownRack) {
  if (!rack || !_storeContainer) return;
  if (ownRack) {
    DressRack(rack, _storeController ? _storeController->CurrentCup.get() : nullptr);
    return;
  }
  const auto& cups = _storeContainer->Cups;
  if (cups.empty()) return;
  // xorshift32: a uniform draw per rack, the same on every run.
  _designDraws ^= _designDraws << 13;
  _designDraws ^= _designDraws >> 17;
  _designDraws ^= _designDraws << 5;
  // The remainder picks the index: with 5 cups, a draw of 12 gives cups[2]. The state starts
  // nonzero and xorshift never turns a nonzero state into zero, so the sequence cannot get stuck.
  DressRack(rack, cups[_designDraws % cups.size()].get());
}

void CupDesignDresser::DressRack(Engine::GameObject* rack, const Data::CupData* design) {
  if (!rack || !design) return;
  auto mesh = design->GetMesh();
  if (!mesh) return;
  for (Cup* cup : rack->GetComponentsInChildren<Cup>(true)) cup->ChangeMesh(mesh);
}

}  // namespace Core::Controller::Game

// Pairs with the extern template declaration in the header; without it the linker would find no
// definition.
template class Engine::Injectable<Core::Controller::Game::CupDesignDresser>;
