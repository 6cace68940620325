/*
 * Supplies two build steps for the game scene: one creates the tagged main camera and stores it in
 * the build references, the other builds the controller around it, and so has to run later or it
 * logs an error and adds nothing.
 */
#include "game/camera/camera_scene_parts.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/rendering/camera.h"
#include "game/camera/camera_controller.h"
#include "game/scene/game_scene_parts.h"

namespace Core::Controller::Game {

void BuildCameraScenePart(GameSceneBuild& build) {
  auto* cameraObject = Engine::GameObject::Create("Main Camera");
  cameraObject->SetTag("MainCamera");
  build.refs.gameCamera = cameraObject->AddComponent<Engine::Camera>();
}

void BuildCameraPosesScenePart(GameSceneBuild& build) {
  Engine::Camera* camera = build.refs.gameCamera.Get();
  if (!camera) {
    Engine::Debug::LogError("Game scene: the camera poses need the camera part");
    return;
  }
  BuildCameraController(camera, LoadCameraPoses());
}

}  // namespace Core::Controller::Game
