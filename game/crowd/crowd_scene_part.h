#pragma once
// The crowd around the table in the "Game" scene.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Logic::Crowd {

void BuildCrowdScenePart(GameSceneBuild& build);

}  // namespace Core::Logic::Crowd
