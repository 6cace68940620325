#pragma once
// The camera of the "Game" scene, and its pose markers with the controller that moves it.

namespace Core {
struct GameSceneBuild;
}

namespace Core::Controller::Game {

void BuildCameraScenePart(GameSceneBuild& build);
void BuildCameraPosesScenePart(GameSceneBuild& build);

}  // namespace Core::Controller::Game
