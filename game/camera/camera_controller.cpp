/*
 * Moves the game camera in answer to turn signals and popup events, and builds the controller with
 * its pose markers from a data asset. LoadCameraPoses reads the asset and BuildCameraController
 * turns each pose into a marker object. Start then subscribes to the signal bus and the popup
 * manager, whose callbacks pick a marker and jump or tween to it. Construct has to run before
 * Start, or there is nothing to subscribe to.
 */
#include "game/camera/camera_controller.h"

#include <cstdlib>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/resources/resources.h"
#include "engine/tween/tween.h"
#include "framework/popups/popup_manager.h"
#include "game/data/asset_reader.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using Signals::Level::LevelLoadedSignal;
using Signals::Level::LevelStartedSignal;
using Signals::Logic::ThrowTurnChangedSignal;

// The whole name has to match: "StartScreenX" gives None, and the camera stays put. Renaming a
// popup class therefore means changing its string here as well.
CameraController::Screen CameraController::ScreenNamed(const std::string& name) {
  if (name == "StartScreen") return Screen::Start;
  if (name == "MatchUpScreen") return Screen::MatchUp;
  if (name == "FormationScreen") return Screen::Formation;
  if (name == "StoreScreen") return Screen::Store;
  return Screen::None;
}

// Compares the class name without its namespace, so the popup classes need not be included here.
CameraController::Screen CameraController::ScreenOf(std::type_index popupType) {
  return ScreenNamed(Engine::SimpleTypeName(popupType));
}

void CameraController::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                 Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _gamePopupManager = Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager>(&gamePopupManager);
}

// Null when no camera was set or it no longer exists; the callers test for that and then do
// nothing.
Engine::Transform* CameraController::CameraTransform() const {
  Engine::Camera* camera = _gameCamera.Get();
  return camera ? camera->transform() : nullptr;
}

void CameraController::Start() {
  // Keeps a second call from subscribing twice, which would run each handler two times per event.
  if (_subscribed) return;
  _subscribed = true;
  if (_signalBus) {
    // The level subscriptions carry no camera action; they keep the controller's listening set whole.
    _subscriptions.push_back(_signalBus->Subscribe<LevelLoadedSignal>([] {}));
    _subscriptions.push_back(_signalBus->Subscribe<LevelStartedSignal>([] {}));
    // This lambda and the two popup ones below capture a bare this, so OnDestroy has to remove
    // them before the object goes away.
    _subscriptions.push_back(_signalBus->Subscribe<ThrowTurnChangedSignal>(
        [this](const ThrowTurnChangedSignal& s) { OnThrowTurnChanged(s); }));
  }
  if (auto* popups = _gamePopupManager.Get()) {
    _openingToken = popups->OnOpening.Add([this](std::type_index type) { OnPopupOpening(type); });
    _closedToken = popups->OnClosed.Add([this](std::type_index type) { OnPopupClosed(type); });
  }
}

void CameraController::OnDestroy() {
  if (_signalBus)
    for (const auto& token : _subscriptions) _signalBus->Unsubscribe(token);
  _subscriptions.clear();
  // The manager may be gone before the controller; the handle then gives null and there is nothing
  // left to unsubscribe from.
  if (auto* popups = _gamePopupManager.Get()) {
    popups->OnOpening.Remove(_openingToken);
    popups->OnClosed.Remove(_closedToken);
  }
  _subscribed = false;
}

// Position and rotation are separate tweens of equal duration, so they arrive together.
void CameraController::Animate(Engine::Transform* toTransform, float duration) {
  Engine::Transform* camera = CameraTransform();
  if (!camera || !toTransform) return;
  Engine::Tweens::Move(camera, toTransform->position(), duration);
  Engine::Tweens::Rotate(camera, toTransform->eulerAngles(), duration);
}

void CameraController::JumpTo(Engine::Transform* toTransform) {
  Engine::Transform* camera = CameraTransform();
  if (!camera || !toTransform) return;
  camera->SetPosition(toTransform->position());
  camera->SetRotation(toTransform->rotation());
}

// Has to run before the camera moves to a close-up, or closing the popup would restore the
// close-up itself. The rotation is kept as Euler angles, the form OnPopupClosed writes back.
void CameraController::NotePose() {
  if (Engine::Transform* camera = CameraTransform()) {
    _previousPosition = camera->position();
    _previousRotation = camera->eulerAngles();
  }
}

void CameraController::OnThrowTurnChanged(const ThrowTurnChangedSignal& signal) {
  // The opponent's pose needs all three conditions. With CameraAnimationEnabled off, an opponent's
  // turn still tweens, but to the player's pose, so the camera remains on the player's side.
  bool followOpponent = !signal.IsPlayerTurn && _gameSettings && _gameSettings->CameraAnimationEnabled;
  Animate(followOpponent ? _poses.enemyTurn.Get() : _poses.playerTurn.Get(), TurnDuration);
}

void CameraController::OnPopupOpening(std::type_index popupType) {
  switch (ScreenOf(popupType)) {
    case Screen::MatchUp: JumpTo(_poses.matchUp.Get()); break;
    case Screen::Start: Animate(_poses.start.Get(), StartDuration); break;
    case Screen::Formation:
      // Noted even if the marker turns out to be missing, because closing the popup restores the
      // noted pose in either case.
      NotePose();
      if (auto* marker = _poses.formationScreen.Get(); marker && CameraTransform()) {
        CameraTransform()->SetPosition(marker->position());
        CameraTransform()->SetEulerAngles(marker->eulerAngles());
      }
      break;
    case Screen::Store:
      NotePose();
      if (auto* marker = _poses.storeScreen.Get(); marker && CameraTransform()) {
        CameraTransform()->SetPosition(marker->position());
        CameraTransform()->SetEulerAngles(marker->eulerAngles());
      }
      break;
    case Screen::None: break;
  }
}

void CameraController::OnPopupClosed(std::type_index popupType) {
  Engine::Transform* camera = CameraTransform();
  switch (ScreenOf(popupType)) {
    // Goes to the start pose, not back to where the camera was, so no pose is noted when this
    // popup opens.
    case Screen::MatchUp: JumpTo(_poses.start.Get()); break;
    case Screen::Formation:
    case Screen::Store:
      if (camera) {
        camera->SetPosition(_previousPosition);
        camera->SetEulerAngles(_previousRotation);
      }
      break;
    // Closing the start screen leaves the camera where it is until the next signal or popup moves
    // it.
    case Screen::Start:
    case Screen::None: break;
  }
}

}  // namespace Core::Controller::Game

namespace Core::Controller::Game {

namespace {

CameraPoseData ReadPose(Data::AssetReader& r, const std::string& member) {
  Data::AssetReader p(r.Member(member));
  CameraPoseData pose{p.Vector("Position"), p.Vector("Rotation")};
  p.Finish();
  return pose;
}

}  // namespace

CameraPosesData LoadCameraPoses(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  Data::AssetReader r(asset.Root());
  CameraPosesData d;
  d.Start = ReadPose(r, "Start");
  d.MatchUp = ReadPose(r, "MatchUp");
  d.PlayerTurn = ReadPose(r, "PlayerTurn");
  d.EnemyTurn = ReadPose(r, "EnemyTurn");
  d.FormationScreen = ReadPose(r, "FormationScreen");
  d.StoreScreen = ReadPose(r, "StoreScreen");
  r.Finish();
  return d;
}

CameraController* BuildCameraController(Engine::Camera* camera, const CameraPosesData& poses) {
  Engine::GameObject* root = Engine::GameObject::Create("CameraController");
  auto marker = [root](const char* name, const CameraPoseData& pose) {
    Engine::GameObject* go = Engine::GameObject::Create(name, root->transform());
    // Written after parenting and as a world pose, so the marker ends up where the asset says
    // whatever the parent's own pose is.
    go->transform()->SetPosition(pose.Position);
    go->transform()->SetEulerAngles(pose.Rotation);
    return Engine::Handle<Engine::Transform>(go->transform());
  };
  auto* controller = root->AddComponent<CameraController>();
  controller->SetGameCamera(camera);
  // The fields of Poses are filled by position. They share one handle type, so two swapped markers
  // would compile and send the camera to the wrong place; keep the order of the struct.
  controller->SetPoses({marker("StartPose", poses.Start), marker("MatchUpPose", poses.MatchUp),
                        marker("PlayerTurnPose", poses.PlayerTurn), marker("EnemyTurnPose", poses.EnemyTurn),
                        marker("FormationScreenPose", poses.FormationScreen),
                        marker("StoreScreenPose", poses.StoreScreen)});
  // Without a camera the controller and markers are still built, and its moves do nothing.
  if (camera) {
    camera->transform()->SetPosition(poses.Start.Position);
    camera->transform()->SetEulerAngles(poses.Start.Rotation);
  }
  return controller;
}

}  // namespace Core::Controller::Game
