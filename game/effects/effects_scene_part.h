#pragma once
// The match's effect props in the "Game" scene: confetti, the cola text on the canvas and the
// match-up stage.

namespace Core {
struct GameSceneBuild;
}

namespace Core::View {

void BuildEffectsScenePart(GameSceneBuild& build);

}  // namespace Core::View
