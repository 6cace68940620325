/*
 * Keeps the cycle of bonus levels. The end of a house at a multiple of the interval stores a flag
 * in the preferences; the next level start reads it, through the level controller when one is
 * attached, and opens the coin tally. EndBonusLevel clears the flag and moves the stored index on,
 * and has to be called from outside, as no handler here does it.
 */
#include "game/flow/bonus_level_controller.h"

#include "game/data/value_bounds.h"

#include "engine/prefs/preferences_store.h"
#include "game/flow/level_controller.h"

namespace Core::Controller::Game {

using namespace Signals::Level;
using Services::ProgressField;

BonusLevelController::BonusLevelController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                           Data::LevelContainer& levelContainer, Services::IUserProgressStore& userData)
    : _signalBus(signalBus), _gameSettings(gameSettings), _levelContainer(levelContainer), _userData(userData) {
  _signalBus.Subscribe<LevelStartedSignal>(this, &BonusLevelController::OnLevelStarted);
  _signalBus.Subscribe<HouseEndedSignal>(this, &BonusLevelController::OnHouseEnded);
  _signalBus.Subscribe<BonusLevelStartedSignal>(this, &BonusLevelController::OnBonusLevelStarted);
  _signalBus.Subscribe<BonusLevelEndedSignal>(this, &BonusLevelController::OnBonusLevelEnded);
  _signalBus.Subscribe<Signals::Common::CoinAmountChangedSignal>(this, &BonusLevelController::OnCoinAmountChanged);
}

BonusLevelController::~BonusLevelController() { _signalBus.UnsubscribeAll(this); }

// Stored as an int, as the typed preferences store booleans: true is exactly 1.
bool BonusLevelController::IsInBonusLevel() const { return Engine::PlayerPrefs::GetInt(ShouldPlayBonusKey, 0) == 1; }

// The stored index keeps growing and is wrapped onto the list: 4 with three bonus levels gives 1.
// The remainder takes the sign of the index, so -1 becomes -1 + 3 = 2. An empty list also yields
// 0, which is then no valid position.
int BonusLevelController::GetNormalizedBonusLevelIndex() const {
  int count = static_cast<int>(_levelContainer.BonusLevels.size());
  if (count == 0) return 0;
  int m = GetBonusLevelIndex() % count;
  return m < 0 ? m + count : m;
}

int BonusLevelController::GetBonusLevelIndex() const {
  return _userData.GetProgress(ProgressField::LastPlayedBonusLevelIndex);
}

void BonusLevelController::OnLevelStarted() {
  // Reset at each level start, not at the end, so the last tally stays readable until another
  // level begins.
  TotalGainedCoinAmountInBonusLevel = 0;
  // A tournament level played while a bonus level is pending is no bonus level.
  bool bonus = _levelController ? _levelController->IsInBonusLevel() : IsInBonusLevel();
  if (bonus) {
    IsDuringBonusLevel = true;
    // Counts starts since the last EndBonusLevel, so starting the same bonus level again makes
    // IsSecondPlay true.
    _totalBonusPlayCount += 1;
  } else {
    IsDuringBonusLevel = false;
  }
}

void BonusLevelController::OnHouseEnded(const HouseEndedSignal& signal) {
  // 0 is a multiple of any interval, so the first house has to be ruled out by hand.
  if (signal.Index == 0) return;
  int interval = _gameSettings.BonusLevelShowInterval;
  if (interval <= 0) return;  // no bonus levels at all
  // With an interval of 3, houses 3, 6 and 9 pass. The check for 0 above must come first, or this
  // would divide by zero.
  if (signal.Index % interval != 0) return;
  Engine::PlayerPrefs::SetInt(ShouldPlayBonusKey, 1);
}

void BonusLevelController::OnCoinAmountChanged(const Signals::Common::CoinAmountChangedSignal& signal) {
  // The change is signed, so coins spent lower the tally.
  if (IsDuringBonusLevel) TotalGainedCoinAmountInBonusLevel += signal.ChangeAmount;
}

void BonusLevelController::EndBonusLevel() {
  _totalBonusPlayCount = 0;
  Engine::PlayerPrefs::SetInt(ShouldPlayBonusKey, 0);
  _userData.SetProgress(ProgressField::LastPlayedBonusLevelIndex, Data::SaturatingAdd(GetBonusLevelIndex(), 1));
  // Stored now: a run that ends before the next save must not replay the same bonus level.
  _userData.Save();
  // Fired after the flag is cleared and the progress saved, so handlers see the bonus level as
  // done.
  _signalBus.Fire<BonusLevelPassedSignal>();
  if (_levelController) _levelController->SetGameMode(_levelController->MakeHouseGameMode());
}

}  // namespace Core::Controller::Game
