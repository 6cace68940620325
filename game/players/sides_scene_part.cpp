/*
 * Builds both sides and stores them in the build; with an empty ball launcher handle the player is
 * placed at the origin.
 */
#include "game/players/sides_scene_part.h"

#include "engine/core/game_object.h"
#include "game/cups/rack.h"
#include "game/players/sides.h"
#include "game/scene/game_scene_parts.h"

namespace Core::Players {

void BuildSidesScenePart(GameSceneBuild& build) {
  auto sides = BuildSides(build.refs.ballLauncherTransform.Get(), Cups::LoadTable().EnemyLauncherPosition);
  build.playerSide = sides.player;
  build.enemySide = sides.enemy;
}

}  // namespace Core::Players
