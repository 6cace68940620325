#pragma once
// The level spawner of the "Game" scene; it builds the racks under the table part's containers.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Controller::Game {

void BuildLevelSpawnerScenePart(GameSceneBuild& build);

}  // namespace Core::Controller::Game
