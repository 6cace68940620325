#pragma once
// Opens and closes the game's screens when the match flow signals that something happened. Every
// delay is in seconds of real time, so the game's time scale does not stretch it.

#include <functional>
#include <memory>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/signals/signals.h"

namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::Controller::Game {
class BonusLevelController;
class LevelController;
class TournamentController;
}  // namespace Core::Controller::Game

namespace Core::Controller::UI {

class UiController {
 public:
  static constexpr float InGameScreenDelay = 0.5f;
  static constexpr float BonusEntryScreenDuration = 2.5f;
  static constexpr float QuickMatchLossDelay = 0.5f;
  static constexpr float WinDelay = 1.5f;
  static constexpr float TournamentResultDelay = 1.5f;
  static constexpr float BonusScreenDelay = 2.0f;
  // The tournament's final round.
  static constexpr int FinalRound = 3;

  using PopupManager = Vennik::PopupSystem::Scripts::PopupManager;
  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings,
                              Engine::WithId<PopupManager, Data::BindingIds::GamePopupManager>,
                              Game::TournamentController, Game::LevelController, Game::BonusLevelController>;
  UiController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, PopupManager& popupManager,
               Game::TournamentController& tournamentController, Game::LevelController& levelController,
               Game::BonusLevelController& bonusLevelController);
  ~UiController();
  UiController(const UiController&) = delete;
  UiController& operator=(const UiController&) = delete;

 private:
  void OnGameStarted();
  void OnLevelStarted();
  void OnLevelQuit();
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnBonusLevelEnded();
  void OnMatchUpSearchStarted();
  void OnMatchUpSearchEnded() {}
  void OnPlayerDefeated();
  void OnPlayerRevived();
  void OnPlayerGaveUp() {}

  void OpenInGameAfterBonusEntry();
  void OpenQuickMatchLossScreen();
  void OpenTournamentResult(bool won);

  void After(float seconds, std::function<void()> step);
  // Null once the popup manager is gone (the scene is going down).
  PopupManager* Popups() const;

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  Engine::Handle<PopupManager> _popupManager;
  Game::TournamentController& _tournamentController;
  Game::LevelController& _levelController;
  Game::BonusLevelController& _bonusLevelController;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Core::Controller::UI
