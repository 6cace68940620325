#pragma once
// The look of the room for the current house: the table board's mesh, and either a colour theme
// of the fixed room (the classic look) or a whole environment object for the house's world (the
// new look). A world is WorldChangeInterval consecutive houses.

#include <memory>

#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/data/material_container.h"
#include "game/data/theme_container.h"
#include "game/services/user_progress_store.h"
#include "game/themes/board_meshes.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Core::Controller::Game {

class ThemeController : public Engine::IInitializable, public Engine::ITickable {
 public:
  // The board the debug key puts on the table.
  static constexpr int DebugBoardIndex = 1;

  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, Services::IUserProgressStore,
                              Engine::WithId<Engine::Transform, Data::BindingIds::WallsTransform>, Data::ThemeContainer,
                              Data::MaterialContainer, Data::BoardMeshes>;
  ThemeController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                  Services::IUserProgressStore& userProgress, Engine::Transform& wallsTransform,
                  Data::ThemeContainer& themeContainer, Data::MaterialContainer& materialContainer,
                  Data::BoardMeshes& boardMeshes);
  ~ThemeController() override;
  ThemeController(const ThemeController&) = delete;
  ThemeController& operator=(const ThemeController&) = delete;

  // value mod count in 0..count-1 for any value; 0 when count is not positive.
  static int Wrap(int value, int count);
  // The environment of a house: its world (house / interval, rounded down) in the environment
  // list. An interval below 1 puts every house in world 0.
  static int EnvironmentIndex(int houseIndex, int worldChangeInterval, int environmentCount);

  void Initialize() override;
  void Tick() override;

  void ChooseLook(int houseIndex);
  void ChangeBoard(int houseIndex);
  void ChangeThemeWithEnvironment(int houseIndex);
  void ChangeTheme(int index);
  void ChangeTheme(const std::shared_ptr<Data::ThemeData>& theme);

  const std::shared_ptr<Data::ThemeData>& CurrentTheme() const { return _currentTheme; }
  int CurrentThemeIndex() const { return _currentThemeIndex; }
  Engine::GameObject* CurrentEnvironment() const { return _currentEnvironment.Get(); }

 private:
  void OnHouseLoaded(int index);
  void SetBoardMesh(int index);

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  Services::IUserProgressStore& _userProgress;
  Engine::Handle<Engine::Transform> _wallsTransform;
  Data::ThemeContainer& _themeContainer;
  Data::MaterialContainer& _materialContainer;
  Data::BoardMeshes& _boardMeshes;
  std::shared_ptr<Data::ThemeData> _currentTheme;
  int _currentThemeIndex = 0;
  Engine::Handle<Engine::GameObject> _currentEnvironment;
  Engine::SignalSubscription _houseLoaded;
  Engine::SignalSubscription _levelLoaded;
};

}  // namespace Core::Controller::Game
