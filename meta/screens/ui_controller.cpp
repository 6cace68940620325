/*
 * Turns signals from the match flow into opening and closing popups. The constructor subscribes
 * the handlers; each acts at once or queues a step through After, and a level's end does both,
 * closing the in-game screen now and opening the result later. Steps look the popup manager up
 * again when they run, as it may be gone by then. Mode and result come from the signal, but the
 * tournament round and league counts are read only when the delayed step runs.
 */
#include "meta/screens/ui_controller.h"

#include "engine/core/log.h"
#include "framework/popups/popup_manager.h"
#include "framework/routines/routine_manager.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/game_modes.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "meta/screens/screens.h"

namespace Core::Controller::UI {

using namespace Signals::Level;
using namespace Signals::Logic;
using namespace Core::UI::Screen;
using Vennik::RoutineManager;

// Only the popup manager is held through a handle. The bus, settings and controllers are kept as
// plain references, so they must outlive the router.
UiController::UiController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, PopupManager& popupManager,
                           Game::TournamentController& tournamentController, Game::LevelController& levelController,
                           Game::BonusLevelController& bonusLevelController)
    : _signalBus(signalBus),
      _gameSettings(gameSettings),
      _popupManager(&popupManager),
      _tournamentController(tournamentController),
      _levelController(levelController),
      _bonusLevelController(bonusLevelController) {
  _signalBus.Subscribe<Signals::GameStartedSignal>(this, &UiController::OnGameStarted);
  _signalBus.Subscribe<LevelStartedSignal>(this, &UiController::OnLevelStarted);
  _signalBus.Subscribe<LevelQuitSignal>(this, &UiController::OnLevelQuit);
  _signalBus.Subscribe<LevelEndedSignal>(this, &UiController::OnLevelEnded);
  _signalBus.Subscribe<BonusLevelEndedSignal>(this, &UiController::OnBonusLevelEnded);
  _signalBus.Subscribe<MatchUpSearchStartedSignal>(this, &UiController::OnMatchUpSearchStarted);
  _signalBus.Subscribe<MatchUpSearchEndedSignal>(this, &UiController::OnMatchUpSearchEnded);
  _signalBus.Subscribe<PlayerDefeatedSignal>(this, &UiController::OnPlayerDefeated);
  _signalBus.Subscribe<PlayerRevivedSignal>(this, &UiController::OnPlayerRevived);
  _signalBus.Subscribe<PlayerGaveUpSignal>(this, &UiController::OnPlayerGaveUp);
}

// The bus holds this router's address, so a signal fired after destruction would call into freed
// memory without this. The bus must still exist here.
UiController::~UiController() { _signalBus.UnsubscribeAll(this); }

UiController::PopupManager* UiController::Popups() const { return _popupManager.Get(); }

void UiController::After(float seconds, std::function<void()> step) {
  // The delay service outlives the scene: a step that comes due after this router is gone is dropped.
  std::weak_ptr<int> alive = _alive;
  // The steps capture a bare `this`, so the token is tested before they run. The lambda must hold
  // the weak pointer: a copy of the shared one would keep the token alive and the test would
  // always pass.
  RoutineManager::DoAfterGivenTime(seconds, [alive, step = std::move(step)] {
    if (alive.lock()) step();
  });
}

void UiController::OnGameStarted() {
  if (auto* popups = Popups()) popups->Open<StartScreen>();
}

// The bonus flag is read while the signal is being handled, so the bonus controller must have set
// it before this handler is called.
void UiController::OnLevelStarted() {
  // Delayed steps are never cancelled: a level quit within the delay still gets its screen.
  if (_bonusLevelController.IsDuringBonusLevel) {
    After(InGameScreenDelay, [this] {
      if (auto* popups = Popups()) popups->Open<BonusEntryScreen>();
    });
    // Both delays count from the level start, not from each other: the entry opens at 0.5 s and is
    // told to close at 2.5 s, so it stays up for about 2 s.
    After(BonusEntryScreenDuration, [this] { OpenInGameAfterBonusEntry(); });
  } else {
    After(InGameScreenDelay, [this] {
      if (auto* popups = Popups()) popups->Open<InGameScreen>();
    });
  }
}

void UiController::OpenInGameAfterBonusEntry() {
  auto* popups = Popups();
  if (!popups) return;
  popups->Close<BonusEntryScreen>();
  // Asked after Close, so an entry that is already gone gives null here, and no listener is left
  // waiting for a close that will not come.
  auto* entry = popups->Get<BonusEntryScreen>();
  if (!entry) {
    // Nothing to wait for: the in-game screen opens at once.
    popups->Open<InGameScreen>();
    return;
  }
  // The listener belongs to the popup and may run after the router is destroyed, so it captures a
  // handle to the manager and not `this`.
  Engine::Handle<PopupManager> manager(popups);
  entry->CloseListener([manager] {
    if (auto* p = manager.Get()) p->Open<InGameScreen>();
  });
}

void UiController::OnLevelQuit() {
  if (auto* popups = Popups()) popups->Close<InGameScreen>();
}

void UiController::OnLevelEnded(const LevelEndedSignal& signal) {
  if (auto* popups = Popups()) popups->Close<InGameScreen>();
  // The screen follows the signal's own mode and result.
  bool won = signal.IsSuccessful;
  switch (signal.GameMode) {
    case Data::GameMode::QuickMatch:
      if (won)
        After(WinDelay, [this] {
          if (auto* popups = Popups()) popups->Open<WinScreen>();
        });
      else
        After(QuickMatchLossDelay, [this] { OpenQuickMatchLossScreen(); });
      break;
    // The result is copied into the step, because the signal is only a reference and need not
    // exist when the delay ends.
    case Data::GameMode::Tournament: After(TournamentResultDelay, [this, won] { OpenTournamentResult(won); }); break;
    // Any other mode only has its in-game screen closed.
    default: break;
  }
}

// The kind of loss screen depends on the current mode object. A null mode, or one of neither type,
// fails both casts and opens nothing.
void UiController::OpenQuickMatchLossScreen() {
  auto* popups = Popups();
  if (!popups) return;
  Game::IGameMode* mode = _levelController.GetGameMode();
  if (dynamic_cast<Game::DefaultGameMode*>(mode)) {
    popups->Open<FailScreen>();
  } else if (dynamic_cast<Game::LeagueGameMode*>(mode)) {
    // Read now: the level flow has booked the ended match.
    int remainingMatches =
        _levelController.TotalMatchCountInCurrentHouse() - _levelController.GetPlayedMatchCountInCurrentHouse();
    int remainingWins =
        _levelController.GetRequiredWinCountInCurrentHouse() - _levelController.TotalWinCountInCurrentHouse();
    // With four matches and three wins required, one loss leaves 3 matches for 3 wins, so the
    // league can still be won and the fail screen opens. A second loss leaves 2 for 3, and the
    // reset screen opens. Equal counts are still winnable, hence the strict comparison.
    if (remainingMatches < remainingWins)
      popups->Open<LeagueResetScreen>();
    else
      popups->Open<LeagueFailScreen>();
  }
}

// The loss is tested first, so a lost final gets the round-lost screen. CurrentRound is read after
// the delay and must still be the round just played.
void UiController::OpenTournamentResult(bool won) {
  auto* popups = Popups();
  if (!popups) return;
  if (!won)
    popups->Open<RoundLoseScreen>();
  else if (_tournamentController.CurrentRound == FinalRound)
    popups->Open<TournamentWinScreen>();
  else
    popups->Open<RoundWinScreen>();
}

void UiController::OnBonusLevelEnded() {
  if (auto* popups = Popups()) popups->Close<InGameScreen>();
  After(BonusScreenDelay, [this] {
    if (auto* popups = Popups()) popups->Open<BonusScreen>();
  });
}

void UiController::OnMatchUpSearchStarted() {
  if (auto* popups = Popups()) popups->Open<MatchUpScreen>();
}

// Without revive, the give-up signal is fired from inside this handler, so its listeners run
// before the defeat signal has finished.
void UiController::OnPlayerDefeated() {
  if (_gameSettings.ReviveEnabled) {
    if (auto* popups = Popups()) popups->Open<ReviveScreen>();
  } else {
    _signalBus.TryFire(PlayerGaveUpSignal());
  }
}

void UiController::OnPlayerRevived() {
  if (auto* popups = Popups()) popups->Open<InGameScreen>();
}

}  // namespace Core::Controller::UI
