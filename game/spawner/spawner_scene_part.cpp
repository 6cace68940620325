/*
 * Adds the object that spawns the racks to the scene being built and hands it the two table
 * containers to fill.
 */
#include "game/spawner/spawner_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/scene/game_scene_parts.h"
#include "game/spawner/level_spawner.h"

namespace Core::Controller::Game {

void BuildLevelSpawnerScenePart(GameSceneBuild& build) {
  // The table part has to be built first; without both containers levelSpawner is left as it was.
  if (!build.playerRackContainer || !build.enemyRackContainer) {
    Engine::Debug::LogError("Game scene: the level spawner needs the rack containers of the table part");
    return;
  }
  build.levelSpawner = Engine::GameObject::Create("LevelSpawner");
  build.levelSpawner->AddComponent<LevelSpawner>()->SetContainers(build.playerRackContainer->transform(),
                                                                  build.enemyRackContainer->transform());
}

}  // namespace Core::Controller::Game
