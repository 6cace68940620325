/*
 * Sets the frame rate, touch and time scales once, then moves the run from the loader scene into
 * the game scene. The handover is a chain of callbacks: load the game scene, make it active, fire
 * the started signal after a fixed step, then unload the loader. The ads entry points sit in a
 * process-wide holder, so SetSdk has to run before Initialize.
 */
#include "boot/game_controller.h"

#include <memory>

#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "engine/input/touch_input.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "game/data/scene_names.h"
#include "game/signals/signals.h"
#include "platform/debug_console/debug_console.h"

namespace Core::Boot {

namespace {
// Empty until SetSdk fills it, hence the test before each call.
ControllerSdk& Sdk() {
  static ControllerSdk sdk;
  return sdk;
}
}  // namespace

void GameController::SetSdk(ControllerSdk sdk) { Sdk() = std::move(sdk); }

GameController::GameController(Engine::SignalBus& signalBus, Vennik::SceneManager::ContainerSceneManager& sceneManager)
    : _signalBus(signalBus), _sceneManager(sceneManager) {}

void GameController::Initialize() {
  Engine::Application::SetTargetFrameRate(60);
  Engine::Application::SetMultiTouchEnabled(false);
  // The touch service keeps its own switch: one finger reaches the swipe.
  Engine::TouchInput::Current().SetMultiTouchEnabled(false);
  Engine::Time::SetTimeScale(1.75f);
  // Reads the scale back, so it must follow the line above: 1 / 1.75 is about 0.571.
  Engine::Tweens::SetTimeScale(1.0f / Engine::Time::timeScale());
  if (auto* console = Platform::DebugConsole::Instance()) console->Initialize();
  StartGame();
  if (Sdk().AddAdsRequestedHandler) Sdk().AddAdsRequestedHandler([this] { VUPAds_AdsRequested(); });
}

void GameController::StartGame() {
  // The callbacks run after this call returns; they hold the bus and manager, not the controller.
  Engine::SignalBus* bus = &_signalBus;
  auto* sceneManager = &_sceneManager;
  _sceneManager.LoadSceneAsync(SceneNames::Game, [bus, sceneManager] {
    sceneManager->SetActiveScene(SceneNames::Game);
    Vennik::RoutineManager::DoAfterFixedStep([bus] {
      bus->TryFire(Signals::GameStartedSignal{});
      Vennik::RoutineManager::DoAfterGivenTime(
          0.25f, [] { Engine::Runtime::Current().Scenes().UnloadSceneAsync(SceneNames::Loader); });
    });
  });
}

void GameController::VUPAds_AdsRequested() {
  if (Sdk().ShowBanner) Sdk().ShowBanner();
}

}  // namespace Core::Boot
