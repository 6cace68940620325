#pragma once
// The match HUD of the "Game" scene on the game canvas: ball counter, force slider, swipe trail, the
// sides' labels and health bars, and the shot texts. The scene's context injects them.

namespace Core {
struct GameSceneBuild;
}

namespace Core::UI::View {

void BuildMatchHudScenePart(GameSceneBuild& build);

}  // namespace Core::UI::View
