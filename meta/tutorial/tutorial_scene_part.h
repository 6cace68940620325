#pragma once
// The tutorial's hand on the game canvas, hidden until a step shows it.

namespace Core {
struct GameSceneBuild;
}

namespace Tutorial {

void BuildTutorialHandScenePart(Core::GameSceneBuild& build);

}  // namespace Tutorial
