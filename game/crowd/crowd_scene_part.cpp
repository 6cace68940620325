/*
 * Creates one "Crowd" object and builds a figure under its transform for each place that LoadCrowd
 * returns.
 */
#include "game/crowd/crowd_scene_part.h"

#include "engine/core/game_object.h"
#include "game/crowd/supporter.h"
#include "game/scene/game_scene_parts.h"

namespace Core::Logic::Crowd {

void BuildCrowdScenePart(GameSceneBuild&) {
  Engine::GameObject* crowd = Engine::GameObject::Create("Crowd");
  for (const auto& place : LoadCrowd()) BuildSupporter(place, crowd->transform());
}

}  // namespace Core::Logic::Crowd
