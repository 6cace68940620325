#pragma once
// The installers of the application, "Main" and "Game".

#include <memory>
#include <string>

#include "engine/di/di_container.h"
#include "engine/di/mono_installer.h"
#include "game/data/game_assets.h"
#include "game/scene/game_scene_parts.h"
#include "game/themes/board_meshes.h"
#include "meta/user/user_data.h"

namespace Core::Boot {

// Binds nothing.
class AppInstaller : public Engine::Installer {
 public:
  void InstallBindings() override {}
};

// The signal bus, GameController, ContainerSceneManager and the game-started signal.
class MainInstaller : public Engine::MonoInstaller {
 public:
  void InstallBindings() override;
};

class GameInstaller : public Engine::MonoInstaller {
 public:
  using References = GameSceneRefs;

  explicit GameInstaller(References references) : _refs(std::move(references)) {}
  void InstallBindings() override;

 private:
  void InstallSignals();
  void InstallPools();
  void InstallSettings();
  void InstallContainers();
  void InstallTutorial();
  void InstallServices();
  void InstallSceneInstances();

  References _refs;
};

}  // namespace Core::Boot
