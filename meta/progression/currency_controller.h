#pragma once
// The coin balance (kept in the player record) and the two house-dependent coin rewards.

#include <optional>

#include "engine/core/math.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/game_settings.h"
#include "game/signals/signals.h"
#include "meta/user/user_data_controller.h"

namespace Core::Controller::Game {

class LevelController;

class CurrencyController {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, Data::User::UserDataController, LevelController>;
  CurrencyController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                     Data::User::UserDataController& userData, LevelController& levelController);
  ~CurrencyController();
  CurrencyController(const CurrencyController&) = delete;
  CurrencyController& operator=(const CurrencyController&) = delete;

  int CurrentCoinAmount() const;
  // Writes the balance and saves the record.
  void SetCurrentCoinAmount(int value);
  bool CanAfford(int amount) const { return CurrentCoinAmount() >= amount; }
  // Saves, then announces the new balance. Neither checks the balance: callers do.
  void IncreaseCoin(int amount, std::optional<Engine::Vector2> screenLocation = std::nullopt);
  void DecreaseCoin(int amount);

  // For the level that just ended (the house noted when it ended).
  int GetCurrentLevelCoinReward() const;
  // normalizedCupSize: 0 at the cup's smallest scale, 1 at its largest.
  int GetBonusLevelCupCoinReward(float normalizedCupSize) const;

 private:
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  Data::User::UserDataController& _userData;
  LevelController& _levelController;
  int _finishedHouseIndex = 0;
};

}  // namespace Core::Controller::Game
