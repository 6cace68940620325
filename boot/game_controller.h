#pragma once
// The "Main" scene's controller: sets the frame rate and time scales, loads "Game", fires the
// game-started signal one fixed-step interval of real time later and unloads "Loader" 0.25 s after.

#include <functional>

#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "framework/scenes/container_scene_manager.h"

namespace Core::Boot {

// The ads facade's entry points the controller uses.
struct ControllerSdk {
  std::function<void(std::function<void()>)> AddAdsRequestedHandler;
  std::function<void()> ShowBanner;
};

class GameController : public Engine::IInitializable {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, Vennik::SceneManager::ContainerSceneManager>;
  GameController(Engine::SignalBus& signalBus, Vennik::SceneManager::ContainerSceneManager& sceneManager);

  // How the boot reaches the SDK (set before "Main" loads).
  static void SetSdk(ControllerSdk sdk);

  void Initialize() override;
  void StartGame();
  void VUPAds_AdsRequested();
  void SceneLoader_OnDataReceived() { StartGame(); }

 private:
  Engine::SignalBus& _signalBus;
  Vennik::SceneManager::ContainerSceneManager& _sceneManager;
};

}  // namespace Core::Boot
