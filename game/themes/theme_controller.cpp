/*
 * Picks the look of the room from a house index, once on Initialize and again for each loaded
 * house. Both ways lead to ChooseLook, which sets the board and then, as the settings say,
 * replaces the environment or repaints the shared materials. Indices wrap around their lists, so
 * houses beyond the available content repeat it.
 */
#include "game/themes/theme_controller.h"

#include "engine/core/game_object.h"
#include "engine/input/touch_input.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using Signals::Common::EnvironmentCreatedSignal;
using Signals::Level::HouseLoadedSignal;
using Signals::Level::LevelLoadedSignal;

ThemeController::ThemeController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                 Services::IUserProgressStore& userProgress, Engine::Transform& wallsTransform,
                                 Data::ThemeContainer& themeContainer, Data::MaterialContainer& materialContainer,
                                 Data::BoardMeshes& boardMeshes)
    : _signalBus(signalBus),
      _gameSettings(gameSettings),
      _userProgress(userProgress),
      _wallsTransform(&wallsTransform),
      _themeContainer(themeContainer),
      _materialContainer(materialContainer),
      _boardMeshes(boardMeshes) {
  _houseLoaded =
      _signalBus.Subscribe<HouseLoadedSignal>([this](const HouseLoadedSignal& s) { OnHouseLoaded(s.Index); });
  // A level load changes nothing of the look.
  _levelLoaded = _signalBus.Subscribe<LevelLoadedSignal>([] {});
}

// The house callback holds a plain this pointer, so its subscription must not outlive the object.
ThemeController::~ThemeController() {
  _signalBus.Unsubscribe(_houseLoaded);
  _signalBus.Unsubscribe(_levelLoaded);
}

int ThemeController::Wrap(int value, int count) {
  if (count <= 0) return 0;
  // The remainder takes the sign of value: -1 % 5 is -1, and adding count makes it 4.
  int r = value % count;
  return r < 0 ? r + count : r;
}

int ThemeController::EnvironmentIndex(int houseIndex, int worldChangeInterval, int environmentCount) {
  // Also keeps the divisions below from dividing by 0.
  if (worldChangeInterval < 1) return 0;
  // Rounded down, so a negative index stays in the world below 0 rather than in world 0.
  int world = houseIndex >= 0 ? houseIndex / worldChangeInterval
                              : -((-houseIndex + worldChangeInterval - 1) / worldChangeInterval);
  // With an interval of 5, house 12 gives world 2, and house -1 gives -((1 + 4) / 5) = -1, which
  // wraps to the last environment.
  return Wrap(world, environmentCount);
}

void ThemeController::Initialize() {
  // The fixed walls give way to the environment objects, so they show just when the new look is
  // off.
  if (Engine::Transform* walls = _wallsTransform.Get()) walls->gameObject()->SetActive(!_gameSettings.NewThemeEnabled);
  ChooseLook(_userProgress.GetProgress(Services::ProgressField::LastPlayedHouseIndex));
}

void ThemeController::Tick() {
  if (!Engine::TouchInput::Current().GetKeyDown(Engine::KeyCode::Space)) return;
  // A debug key: only a board that exists.
  if (DebugBoardIndex >= static_cast<int>(_themeContainer.BoardMeshDirs.size())) return;
  // With DebugBoardIndex at 1, this is reached when the list has at least two boards.
  SetBoardMesh(DebugBoardIndex);
}

// Uses the house before the loaded one, with 0 kept at 0: index 5 gives look 4, and indices 1 and
// 0 both give look 0. Initialize passes the stored index unshifted.
void ThemeController::OnHouseLoaded(int index) { ChooseLook(index == 0 ? 0 : index - 1); }

void ThemeController::ChooseLook(int houseIndex) {
  ChangeBoard(houseIndex);
  if (_gameSettings.NewThemeEnabled)
    ChangeThemeWithEnvironment(houseIndex);
  else
    ChangeTheme(Wrap(houseIndex, static_cast<int>(_themeContainer.Themes.size())));
}

void ThemeController::SetBoardMesh(int index) {
  // An unknown board template keeps the board the table has (the catalogue logs the fault).
  std::shared_ptr<Engine::Mesh> mesh = _themeContainer.GetBoardMesh(index);
  if (!mesh) return;
  for (const auto& handle : _boardMeshes.Filters)
    if (Engine::MeshFilter* filter = handle.Get()) filter->SetSharedMesh(mesh);
}

void ThemeController::ChangeBoard(int houseIndex) {
  int count = static_cast<int>(_themeContainer.BoardMeshDirs.size());
  // Wrap returns 0 for an empty list, which would not be a valid index, so that case leaves first.
  if (count == 0) return;
  SetBoardMesh(Wrap(houseIndex, count));
}

void ThemeController::ChangeThemeWithEnvironment(int houseIndex) {
  // The old environment goes at once, so the two do not stand side by side when listeners get the
  // signal.
  if (Engine::GameObject* previous = _currentEnvironment.Get()) Engine::DestroyImmediate(previous);
  // Cleared before the early returns, so CurrentEnvironment gives null if no new one is made.
  _currentEnvironment.Reset();
  int count = static_cast<int>(_themeContainer.EnvironmentDirs.size());
  if (count == 0) return;
  int index = EnvironmentIndex(houseIndex, _gameSettings.WorldChangeInterval, count);
  Engine::GameObject* made = _themeContainer.GetEnvironmentTemplate(index).Instantiate(nullptr);
  if (!made) return;
  _currentEnvironment = Engine::Handle<Engine::GameObject>(made);
  // Fired after the handle is stored, so a listener that asks for CurrentEnvironment gets the new
  // object.
  _signalBus.Fire(EnvironmentCreatedSignal(_currentEnvironment));
}

void ThemeController::ChangeTheme(int index) {
  int count = static_cast<int>(_themeContainer.Themes.size());
  if (count == 0) return;
  // ChooseLook has already wrapped its index, but other callers may pass any number.
  _currentThemeIndex = Wrap(index, count);
  ChangeTheme(_themeContainer.Themes[static_cast<size_t>(_currentThemeIndex)]);
}

void ThemeController::ChangeTheme(const std::shared_ptr<Data::ThemeData>& theme) {
  if (!theme) return;
  _currentTheme = theme;
  // Colours are set on the shared materials themselves, so whatever is drawn with one changes
  // along with it. A null material is skipped and the rest are still painted.
  auto paint = [](const std::shared_ptr<Engine::Material>& material, Engine::Color color) {
    if (material) material->SetColor(color);
  };
  paint(_materialContainer.Table01, theme->TableColor01);
  paint(_materialContainer.Table02, theme->TableColor02);
  paint(_materialContainer.WallMain, theme->WallMainColor);
  paint(_materialContainer.WallCorner, theme->WallCornerColor);
  paint(_materialContainer.Floor, theme->FloorColor);
}

}  // namespace Core::Controller::Game
