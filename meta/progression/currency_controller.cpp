/*
 * Keeps the coin balance in the user record and works out coin rewards. A change is stored and
 * saved first and announced second, so listeners that read the balance already see the new value.
 * The level reward uses the house index noted when a level ended, while the bonus cup reward reads
 * the current index directly.
 */
#include "meta/progression/currency_controller.h"

#include <algorithm>
#include <climits>

#include "game/data/value_bounds.h"
#include "game/flow/level_controller.h"

namespace Core::Controller::Game {

CurrencyController::CurrencyController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                       Data::User::UserDataController& userData, LevelController& levelController)
    : _signalBus(signalBus), _gameSettings(gameSettings), _userData(userData), _levelController(levelController) {
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &CurrencyController::OnLevelEnded);
}

// The handler is registered with this object as its owner, so it has to leave the bus before the
// object goes.
CurrencyController::~CurrencyController() { _signalBus.UnsubscribeAll(this); }

int CurrencyController::CurrentCoinAmount() const { return _userData.Record().UserEarning.CoinAmount; }

void CurrencyController::SetCurrentCoinAmount(int value) {
  _userData.Earning().CoinAmount = value;
  _userData.Save();
}

void CurrencyController::IncreaseCoin(int amount, std::optional<Engine::Vector2> screenLocation) {
  // Held at the int range: a balance never wraps to a debt.
  SetCurrentCoinAmount(Data::SaturatingAdd(CurrentCoinAmount(), amount));
  _signalBus.TryFire(Signals::Common::CoinAmountChangedSignal(CurrentCoinAmount(), amount, screenLocation));
}

void CurrencyController::DecreaseCoin(int amount) {
  // Widened before subtracting and negating, because negating the smallest int would overflow.
  // Listeners get the change as a negative number for a positive amount.
  SetCurrentCoinAmount(Data::SaturatingInt(static_cast<long long>(CurrentCoinAmount()) - amount));
  _signalBus.TryFire(Signals::Common::CoinAmountChangedSignal(CurrentCoinAmount(),
                                                              Data::SaturatingInt(-static_cast<long long>(amount))));
}

// With a base of 50, a multiplier of 10 and finished house index 3 the reward is 50 + 3 * 10 = 80.
int CurrencyController::GetCurrentLevelCoinReward() const {
  return Data::SaturatingInt(static_cast<long long>(_gameSettings.HouseBaseCoinReward) +
                             static_cast<long long>(_finishedHouseIndex) * _gameSettings.HouseIndexCoinMultiplier);
}

int CurrencyController::GetBonusLevelCupCoinReward(float normalizedCupSize) const {
  // Smaller cups pay more: size 1 gives factor 1, size 0.5 gives 3 and size 0 gives 5. With a
  // multiplier of 10 and house index 4, a 0.5 cup pays 3 * 30 = 90.
  float sizeFactor = (1.0f - normalizedCupSize) * 4.0f + 1.0f;
  long long houseFactor = static_cast<long long>(_gameSettings.BonusIndexCoinMultiplier) *
                          (static_cast<long long>(_levelController.CurrentHouseIndex()) - 1);
  double reward = static_cast<double>(sizeFactor) * static_cast<double>(houseFactor);
  // Clamped while still a double, since casting a value outside the integer's range is undefined.
  // The cast drops any fraction.
  return Data::SaturatingInt(
      static_cast<long long>(std::clamp(reward, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

void CurrencyController::OnLevelEnded(const Signals::Level::LevelEndedSignal&) {
  _finishedHouseIndex = _levelController.CurrentHouseIndex();
}

}  // namespace Core::Controller::Game
