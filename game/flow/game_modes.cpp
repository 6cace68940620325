/*
 * Turns gameplay signals into level endings. A default or league mode subscribes its handlers on
 * construction and passes a beaten enemy or a surrender to LevelController::EndLevel, which then
 * asks the mode whether the house is complete or which level index follows a loss. The bonus mode
 * instead answers the end of the balls with a delayed BonusLevelEndedSignal. The modes hold plain
 * references to the bus and the controller, so both must outlive them.
 */
#include "game/flow/game_modes.h"

#include <memory>

#include "framework/routines/routine_manager.h"
#include "game/data/value_bounds.h"
#include "game/flow/level_controller.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using namespace Signals::Logic;
using namespace Signals::Level;

DefaultGameMode::DefaultGameMode(Engine::SignalBus& signalBus, LevelController& levelController)
    : _signalBus(signalBus), _levelController(levelController) {
  _signalBus.Subscribe<EnemyDefeatedSignal>(this, &DefaultGameMode::OnEnemyDefeated);
  _signalBus.Subscribe<PlayerDefeatedSignal>(this, &DefaultGameMode::OnPlayerDefeated);
  _signalBus.Subscribe<PlayerGaveUpSignal>(this, &DefaultGameMode::OnPlayerGaveUp);
}

DefaultGameMode::~DefaultGameMode() { Clear(); }

// Runs twice when a mode is replaced: LevelController::SetGameMode calls it, then the destructor
// does. Unsubscribing must therefore tolerate handlers that are already gone.
void DefaultGameMode::Clear() {
  _signalBus.TryUnsubscribe<EnemyDefeatedSignal>(this, &DefaultGameMode::OnEnemyDefeated);
  _signalBus.TryUnsubscribe<PlayerDefeatedSignal>(this, &DefaultGameMode::OnPlayerDefeated);
  _signalBus.TryUnsubscribe<PlayerGaveUpSignal>(this, &DefaultGameMode::OnPlayerGaveUp);
}

// EndLevel asks before it moves the index, so this still looks at the level just won: in a house
// of 5 levels, index 4 completes it.
bool DefaultGameMode::IsHouseCompleted() { return _levelController.IsInLastLevelOfHouse(); }
int DefaultGameMode::GetNextHouseLevelIndexAtFail() { return _levelController.CurrentHouseLevelIndex(); }
void DefaultGameMode::OnEnemyDefeated() { _levelController.EndLevel(true); }
// Giving up is what counts as a loss. OnPlayerDefeated is empty, so a defeated player can still be
// revived within the same level.
void DefaultGameMode::OnPlayerGaveUp() { _levelController.EndLevel(false); }

LeagueGameMode::LeagueGameMode(Engine::SignalBus& signalBus, LevelController& levelController)
    : _signalBus(signalBus), _levelController(levelController) {
  _signalBus.Subscribe<LevelEndedSignal>(this, &LeagueGameMode::OnLevelEnded);
  _signalBus.Subscribe<EnemyDefeatedSignal>(this, &LeagueGameMode::OnEnemyDefeated);
  _signalBus.Subscribe<PlayerDefeatedSignal>(this, &LeagueGameMode::OnPlayerDefeated);
  _signalBus.Subscribe<PlayerGaveUpSignal>(this, &LeagueGameMode::OnPlayerGaveUp);
}

LeagueGameMode::~LeagueGameMode() { Clear(); }

void LeagueGameMode::Clear() {
  _signalBus.TryUnsubscribe<LevelEndedSignal>(this, &LeagueGameMode::OnLevelEnded);
  _signalBus.TryUnsubscribe<EnemyDefeatedSignal>(this, &LeagueGameMode::OnEnemyDefeated);
  _signalBus.TryUnsubscribe<PlayerDefeatedSignal>(this, &LeagueGameMode::OnPlayerDefeated);
  _signalBus.TryUnsubscribe<PlayerGaveUpSignal>(this, &LeagueGameMode::OnPlayerGaveUp);
}

// EndLevel has already counted the current win: with 3 wins required and 2 stored before the
// match, the check is 3 >= 3.
bool LeagueGameMode::IsHouseCompleted() {
  return _levelController.TotalWinCountInCurrentHouse() >= _levelController.GetRequiredWinCountInCurrentHouse();
}
// The index may run past the last level, because NormalizedHouseLevelIndex wraps it on loading: in
// a house of 5, losing at index 4 stores 5, which loads level 0.
int LeagueGameMode::GetNextHouseLevelIndexAtFail() {
  return Data::SaturatingAdd(_levelController.CurrentHouseLevelIndex(), 1);
}
void LeagueGameMode::OnEnemyDefeated() { _levelController.EndLevel(true); }
void LeagueGameMode::OnPlayerGaveUp() { _levelController.EndLevel(false); }

BonusLevelGameMode::BonusLevelGameMode(Engine::SignalBus& signalBus, LevelController& levelController)
    : _signalBus(signalBus), _levelController(levelController) {
  _signalBus.Subscribe<BallThrewSignal>(this, &BonusLevelGameMode::OnBallThrew);
  _signalBus.Subscribe<BallsFinishedSignal>(this, &BonusLevelGameMode::OnBallsFinished);
}

BonusLevelGameMode::~BonusLevelGameMode() { Clear(); }

void BonusLevelGameMode::Clear() {
  _signalBus.TryUnsubscribe<BallThrewSignal>(this, &BonusLevelGameMode::OnBallThrew);
  _signalBus.TryUnsubscribe<BallsFinishedSignal>(this, &BonusLevelGameMode::OnBallsFinished);
}

void BonusLevelGameMode::OnBallsFinished() {
  if (_endScheduled) return;
  _endScheduled = true;
  // Fired even when the mode has been replaced meanwhile, while the level flow (and with it the
  // bus) is there: the bonus level's end must still reach its screen.
  std::weak_ptr<void> flow = _levelController.Lifetime();
  // The callback captures the bus and the controller's token, not this: SetGameMode may destroy
  // the mode during the delay.
  Engine::SignalBus* bus = &_signalBus;
  Vennik::RoutineManager::DoAfterGivenTime(EndDelay, [flow, bus] {
    if (flow.expired()) return;
    bus->Fire<BonusLevelEndedSignal>();
  });
}

}  // namespace Core::Controller::Game
