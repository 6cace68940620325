#pragma once
// Gift rules after a won level: a coin gift on the first level of some houses, a formation prize on
// the second-to-last level of others, and the amounts and prizes themselves.

#include <memory>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/formation_container.h"
#include "game/data/level_container.h"
#include "game/data/reward_settings.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

class FormationController;
class LevelController;

class RewardController {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, Data::RewardSettings, LevelController, FormationController>;
  RewardController(Engine::SignalBus& signalBus, Data::RewardSettings& rewardSettings, LevelController& levelController,
                   FormationController& formationController);
  ~RewardController();
  RewardController(const RewardController&) = delete;
  RewardController& operator=(const RewardController&) = delete;

  // A gap of 0 (or less) lets no house past the start qualify through the gap.
  bool IsCoinGiftHouse(int houseIndex) const;
  bool IsCoinGiftLevel(int houseIndex, int levelIndex) const;
  bool IsFormationGiftHouse(int houseIndex) const;
  // The second-to-last level of the house.
  bool IsFormationGiftLevel(int levelIndex, const Data::HouseData* house) const;
  bool CanEarnCoinPrize(int levelIndex, int houseIndex, const Data::HouseData* house) const;
  bool CanEarnCoinPrizeInFinishedLevel() const;
  bool CanEarnFormationPrize(int levelIndex, int houseIndex, const Data::HouseData* house) const;
  bool CanEarnFormationPrizeInFinishedLevel() const;
  // A random gift amount times the current house index; 0 with an error line when no amount is set.
  int GetCoinPrize() const;
  // The first gift formation not owned yet; null when there is none (or the catalogue lacks it).
  std::shared_ptr<Data::FormationData> GetFormationPrize() const;

 private:
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  // The first gift id not owned, or null when every one is.
  const int* FirstUnownedGiftId() const;

  Engine::SignalBus& _signalBus;
  Data::RewardSettings& _rewardSettings;
  LevelController& _levelController;
  FormationController& _formationController;
  std::shared_ptr<Data::HouseData> _finishedHouse;
  int _finishedHouseIndex = 0;
  int _finishedLevelIndex = 0;
};

}  // namespace Core::Controller::Game
