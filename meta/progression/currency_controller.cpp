#include "meta/progression/currency_controller.h"

#include "game/flow/level_controller.h"

namespace Core::Controller::Game {

CurrencyController::CurrencyController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                       Data::User::UserDataController& userData, LevelController& levelController)
    : _signalBus(signalBus), _gameSettings(gameSettings), _userData(userData), _levelController(levelController) {
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &CurrencyController::OnLevelEnded);
}

CurrencyController::~CurrencyController() { _signalBus.UnsubscribeAll(this); }

int CurrencyController::CurrentCoinAmount() const { return _userData.Record().UserEarning.CoinAmount; }

void CurrencyController::SetCurrentCoinAmount(int value) {
  _userData.Earning().CoinAmount = value;
  _userData.Save();
}

void CurrencyController::IncreaseCoin(int amount, std::optional<Engine::Vector2> screenLocation) {
  SetCurrentCoinAmount(CurrentCoinAmount() + amount);
  _signalBus.TryFire(Signals::Common::CoinAmountChangedSignal(CurrentCoinAmount(), amount, screenLocation));
}

void CurrencyController::DecreaseCoin(int amount) {
  SetCurrentCoinAmount(CurrentCoinAmount() - amount);
  _signalBus.TryFire(Signals::Common::CoinAmountChangedSignal(CurrentCoinAmount(), -amount));
}

int CurrencyController::GetCurrentLevelCoinReward() const {
  return _gameSettings.HouseBaseCoinReward + _finishedHouseIndex * _gameSettings.HouseIndexCoinMultiplier;
}

int CurrencyController::GetBonusLevelCupCoinReward(float normalizedCupSize) const {
  float sizeFactor = (1.0f - normalizedCupSize) * 4.0f + 1.0f;
  int houseFactor = _gameSettings.BonusIndexCoinMultiplier * (_levelController.CurrentHouseIndex() - 1);
  return static_cast<int>(sizeFactor * static_cast<float>(houseFactor));
}

void CurrencyController::OnLevelEnded(const Signals::Level::LevelEndedSignal&) {
  _finishedHouseIndex = _levelController.CurrentHouseIndex();
}

}  // namespace Core::Controller::Game
