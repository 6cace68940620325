#pragma once
// Both sides of the table in the "Game" scene, the player's throwing from the table's ball launcher.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Players {

void BuildSidesScenePart(GameSceneBuild& build);

}  // namespace Core::Players
