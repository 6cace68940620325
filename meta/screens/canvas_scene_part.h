#pragma once
// The game canvas of the "Game" scene: the common UI container, the popup manager holding every
// screen of the game, the notices above the screens and the last-in-hierarchy container.

namespace Core {
struct GameSceneBuild;
}

namespace Core::UI::Screen {

void BuildCanvasScenePart(GameSceneBuild& build);

}  // namespace Core::UI::Screen
