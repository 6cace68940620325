/*
 * Creates the table's objects for the scene under construction and passes them to BuildTable
 * together with the loaded table data. The walls, the launcher and both rack containers are also
 * stored in the build, where later steps can reach them.
 */
#include "game/cups/table_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "game/cups/rack.h"
#include "game/data/game_assets.h"
#include "game/data/game_settings.h"
#include "game/data/scene_names.h"
#include "game/scene/game_scene_parts.h"

namespace Core::Cups {

// The assets and their settings must already be set in the build, because the launcher position is
// read from them first.
void BuildTableScenePart(GameSceneBuild& build) {
  auto& tags = build.runtime.Tags();
  const Engine::Vector3 launcherPosition = build.refs.assets->Settings->LauncherPosition;
  auto* table = Engine::GameObject::Create("Table");
  table->SetTag(Tags::Table);
  table->SetLayer(tags.NameToLayer(Layers::Table));
  auto* walls = Engine::GameObject::Create("Walls");
  walls->SetLayer(tags.NameToLayer(Layers::Wall));
  build.refs.wallsTransform = Engine::Handle<Engine::Transform>(walls->transform());
  auto* launcher = Engine::GameObject::Create("BallLauncher");
  launcher->SetTag(Tags::LaunchPoint);
  launcher->transform()->SetPosition(launcherPosition);
  build.refs.ballLauncherTransform = Engine::Handle<Engine::Transform>(launcher->transform());
  build.playerRackContainer = Engine::GameObject::Create("PlayerRackContainer");
  build.enemyRackContainer = Engine::GameObject::Create("EnemyRackContainer");
  // Called last, since it needs all the objects, and given the same launcher position as the
  // launcher itself.
  BuildTable(LoadTable(), launcherPosition, table, walls, build.playerRackContainer->transform(),
             build.enemyRackContainer->transform());
}

}  // namespace Core::Cups
