#include "meta/store/preview_scene_part.h"

#include "engine/core/game_object.h"
#include "game/scene/game_scene_parts.h"
#include "meta/store/formation_controller.h"
#include "meta/store/store_shower.h"

namespace Core::Controller::Game {

void BuildPreviewsScenePart(GameSceneBuild& build) {
  auto* formation = Engine::GameObject::Create("FormationShower");
  formation->transform()->SetPosition({0, 0, -20});
  build.refs.formationShower = formation->AddComponent<FormationShower>();
  auto* store = Engine::GameObject::Create("StoreShower");
  store->transform()->SetPosition({0, 0, -25});
  store->AddComponent<StoreShower>();
}

}  // namespace Core::Controller::Game
