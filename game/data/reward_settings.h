#pragma once
// Gift rules. Remote configuration overwrites some fields in memory at start.

#include <memory>
#include <string>
#include <vector>

namespace Core::Data {

class FormationContainer;

struct RewardSettings {
  std::vector<int> GiftFormationIds;
  std::vector<int> GiftCoinAmounts;
  int ConsecutiveFormationRewardCountAtStart = 0;
  int FormationRewardGapAfterStart = 0;
  int CoinGiftStartHouseIndex = 0;
  int CointGiftGapAfterStart = 0;
  bool IsFormationGiftFree = false;
  float GiftCoinPercentage = 0;
  float GiftCupPercentage = 0;
  float GiftSkinPercentage = 0;
  int OtherGiftsStartHouseIndex = 0;
};

// With `formations`, every gift formation id must be a formation of that catalogue.
std::shared_ptr<RewardSettings> LoadRewardSettings(const std::string& path,
                                                   const FormationContainer* formations = nullptr);

}  // namespace Core::Data
