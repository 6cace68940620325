/*
 * Decides which gifts an ended level earns and how large they are. The level-ended handler copies
 * the finished house and level, and the queries about the finished level apply the general rules
 * to that copy, so they still answer for it once the flow has moved on. Formation prizes also
 * depend on what FormationController says is owned.
 */
#include "meta/store/reward_controller.h"

#include "engine/core/log.h"
#include "framework/extensions/generic_extension_methods.h"
#include "game/flow/level_controller.h"
#include "meta/store/formation_controller.h"

namespace Core::Controller::Game {

namespace {
// x mod g, where a gap of 0 or less leaves x as it is.
int ModGap(int x, int gap) { return gap > 0 ? x % gap : x; }
}  // namespace

RewardController::RewardController(Engine::SignalBus& signalBus, Data::RewardSettings& rewardSettings,
                                   LevelController& levelController, FormationController& formationController)
    : _signalBus(signalBus),
      _rewardSettings(rewardSettings),
      _levelController(levelController),
      _formationController(formationController) {
  _signalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &RewardController::OnLevelEnded);
}

// The bus holds a handler bound to this object, so the subscription must not outlive it.
RewardController::~RewardController() { _signalBus.UnsubscribeAll(this); }

void RewardController::OnLevelEnded(const Signals::Level::LevelEndedSignal&) {
  // The flow has not advanced yet: these describe the level that just ended.
  _finishedHouse = _levelController.CurrentHouse;
  _finishedHouseIndex = _levelController.CurrentHouseIndex();
  _finishedLevelIndex = _levelController.CurrentHouseLevelIndex();
}

bool RewardController::IsCoinGiftHouse(int houseIndex) const {
  // The index itself must be a multiple of the gap: start 2 and gap 2 give houses 2, 4 and 6.
  return houseIndex >= _rewardSettings.CoinGiftStartHouseIndex &&
         ModGap(houseIndex, _rewardSettings.CointGiftGapAfterStart) == 0;
}

bool RewardController::IsCoinGiftLevel(int houseIndex, int levelIndex) const {
  return IsCoinGiftHouse(houseIndex) && levelIndex == 0;
}

bool RewardController::IsFormationGiftHouse(int houseIndex) const {
  if (houseIndex <= 0) return false;
  int start = _rewardSettings.ConsecutiveFormationRewardCountAtStart;
  if (houseIndex <= start) return true;
  // Counted from the end of the opening run: with 2 at the start and gap 3, house 5 qualifies
  // because (5 - 2) % 3 is 0. The difference is at least 1 here, so a gap of 0 leaves it nonzero.
  return ModGap(houseIndex - start, _rewardSettings.FormationRewardGapAfterStart) == 0;
}

bool RewardController::IsFormationGiftLevel(int levelIndex, const Data::HouseData* house) const {
  return house && static_cast<int>(house->Levels.size()) == levelIndex + 2;
}

bool RewardController::CanEarnCoinPrize(int levelIndex, int houseIndex, const Data::HouseData*) const {
  // House 0 needs its own check, since its remainder is 0 for any gap and it would pass with a
  // start of 0.
  return houseIndex > 0 && IsCoinGiftLevel(houseIndex, levelIndex);
}

bool RewardController::CanEarnCoinPrizeInFinishedLevel() const {
  return CanEarnCoinPrize(_finishedLevelIndex, _finishedHouseIndex, _finishedHouse.get());
}

const int* RewardController::FirstUnownedGiftId() const {
  // The result points into the settings list, so it holds only until that list is changed.
  for (const int& id : _rewardSettings.GiftFormationIds)
    if (!_formationController.IsOwned(id)) return &id;
  return nullptr;
}

bool RewardController::CanEarnFormationPrize(int levelIndex, int houseIndex, const Data::HouseData* house) const {
  if (_formationController.IsOwnedAll()) return false;
  if (!FirstUnownedGiftId()) return false;
  return IsFormationGiftLevel(levelIndex, house) && IsFormationGiftHouse(houseIndex);
}

bool RewardController::CanEarnFormationPrizeInFinishedLevel() const {
  return CanEarnFormationPrize(_finishedLevelIndex, _finishedHouseIndex, _finishedHouse.get());
}

int RewardController::GetCoinPrize() const {
  if (_rewardSettings.GiftCoinAmounts.empty()) {
    Engine::Debug::LogError("RewardController: no gift coin amounts are set; the coin gift is 0");
    return 0;
  }
  // The house index scales the gift: an amount of 50 in house 4 gives 200.
  return Vennik::Extensions::GenericExtensionMethods::GetRandom(_rewardSettings.GiftCoinAmounts) *
         _levelController.CurrentHouseIndex();
}

std::shared_ptr<Data::FormationData> RewardController::GetFormationPrize() const {
  const int* id = FirstUnownedGiftId();
  return id ? _formationController.GetFormation(*id) : nullptr;
}

}  // namespace Core::Controller::Game
