#pragma once
// The room's parts of the "Game" scene: the board on the table and static batching.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Themes {

// The board on the table: its mesh filters are the parts the house's board mesh replaces.
void BuildBoardScenePart(GameSceneBuild& build);
// Each new environment is combined for static batching with the fixed room's meshes.
void BuildStaticBatchingScenePart(GameSceneBuild& build);

}  // namespace Core::Themes
