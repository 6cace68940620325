#pragma once
// Decides when a bonus level is due (kept in the stored preferences so it survives a restart),
// tallies the coins of a bonus level and closes it again.

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/services/user_progress_store.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

class LevelController;

class BonusLevelController {
 public:
  static constexpr const char* ShouldPlayBonusKey = "ShouldPlayBonusKey";

  using Inject =
      Engine::Deps<Engine::SignalBus, Data::GameSettings, Data::LevelContainer, Services::IUserProgressStore>;
  BonusLevelController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                       Data::LevelContainer& levelContainer, Services::IUserProgressStore& userData);
  ~BonusLevelController();
  BonusLevelController(const BonusLevelController&) = delete;
  BonusLevelController& operator=(const BonusLevelController&) = delete;

  // LevelController takes this controller in its constructor and introduces itself there.
  void AttachLevelController(LevelController* levelController) { _levelController = levelController; }

  // The stored flag.
  bool IsInBonusLevel() const;
  bool ShouldPlayBonusLevel() const { return IsInBonusLevel(); }
  int GetNormalizedBonusLevelIndex() const;
  int GetBonusLevelIndex() const;
  bool IsSecondPlay() const { return _totalBonusPlayCount > 1; }
  void EndBonusLevel();

  bool IsDuringBonusLevel = false;
  int TotalGainedCoinAmountInBonusLevel = 0;

 private:
  void OnLevelStarted();
  void OnHouseEnded(const Signals::Level::HouseEndedSignal& signal);
  void OnBonusLevelStarted() {}
  void OnBonusLevelEnded() {}
  void OnCoinAmountChanged(const Signals::Common::CoinAmountChangedSignal& signal);

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  Data::LevelContainer& _levelContainer;
  Services::IUserProgressStore& _userData;
  LevelController* _levelController = nullptr;
  int _totalBonusPlayCount = 0;
};

}  // namespace Core::Controller::Game
