/*
 * Fills in the room's share of a scene build. One function puts a fresh BoardMeshes list into the
 * build's refs and collects the board's mesh filters in it; the other hands the filters under the
 * walls to a new batching component. The walls transform has to be in the refs before the second
 * one runs, or the batching gets an empty list.
 */
#include "game/themes/theme_scene_parts.h"

#include "engine/core/game_object.h"
#include "engine/rendering/mesh_renderer.h"
#include "game/data/game_assets.h"
#include "game/data/theme_container.h"
#include "game/scene/game_scene_parts.h"
#include "game/themes/board_meshes.h"
#include "game/themes/static_batching_controller.h"

namespace Core::Themes {

void BuildBoardScenePart(GameSceneBuild& build) {
  auto& themes = *build.refs.assets->Themes;
  build.refs.boardMeshes = std::make_shared<Data::BoardMeshes>();
  Engine::GameObject* board = themes.GetBoardTemplate().Instantiate(nullptr);
  // Without a board the refs still hold an empty list, not a null pointer.
  if (!board) return;
  for (auto* filter : board->GetComponentsInChildren<Engine::MeshFilter>(true))
    build.refs.boardMeshes->Filters.emplace_back(filter);
}

void BuildStaticBatchingScenePart(GameSceneBuild& build) {
  auto* batching =
      Engine::GameObject::Create("StaticBatching")->AddComponent<Controller::Game::StaticBatchingController>();
  std::vector<Engine::Handle<Engine::MeshFilter>> fixed;
  if (Engine::Transform* walls = build.refs.wallsTransform.Get())
    for (auto* filter : walls->gameObject()->GetComponentsInChildren<Engine::MeshFilter>(true))
      fixed.emplace_back(filter);
  batching->SetBatchedObjects(std::move(fixed));
}

}  // namespace Core::Themes
