/*
 * Creates the scene objects that show store and formation items, and attaches the components that
 * dress the racks and the player with the chosen ones. The level spawner and the player's side
 * must already be recorded in the build; when one is missing, an error is logged and the rest is
 * still built.
 */
#include "meta/store/preview_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/scene/game_scene_parts.h"
#include "game/spawner/level_spawner.h"
#include "meta/store/cup_design_dresser.h"
#include "meta/store/formation_controller.h"
#include "meta/store/player_visual_view.h"
#include "meta/store/store_shower.h"

namespace Core::Controller::Game {

void BuildPreviewsScenePart(GameSceneBuild& build) {
  auto* formation = Engine::GameObject::Create("FormationShower");
  formation->transform()->SetPosition({0, 0, -20});
  // Recorded in the build's references, unlike the store's anchor, which is just added to the
  // scene.
  build.refs.formationShower = formation->AddComponent<FormationShower>();
  auto* store = Engine::GameObject::Create("StoreShower");
  store->transform()->SetPosition({0, 0, -25});
  store->AddComponent<StoreShower>();
  // The chosen cup design on the racks.
  if (auto* spawner = build.levelSpawner ? build.levelSpawner->GetComponent<LevelSpawner>() : nullptr)
    build.levelSpawner->AddComponent<CupDesignDresser>()->SetSpawner(spawner);
  else
    Engine::Debug::LogError("Game scene: the cup designs need the level spawner part");
  // The chosen skin's model on the player's side; it turns with the side.
  if (build.playerSide)
    Engine::GameObject::Create("PlayerVisual", build.playerSide->transform())
        ->AddComponent<Players::PlayerVisualView>();
  else
    Engine::Debug::LogError("Game scene: the player's model needs the sides part");
}

}  // namespace Core::Controller::Game
