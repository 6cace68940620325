#pragma once
// The table of the "Game" scene: table, walls, the ball launcher and both rack containers.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Cups {

void BuildTableScenePart(GameSceneBuild& build);

}  // namespace Core::Cups
