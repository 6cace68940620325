/*
 * Builds one RewardSettings from the asset at a path and checks the values while copying them.
 * Everything is read through a single AssetReader on the asset's root, into a fresh struct that is
 * handed out only after the last check and the reader's Finish. The formation catalogue is an
 * optional second source, used only to check the gift ids.
 */
#include "game/data/reward_settings.h"

#include "game/data/asset_reader.h"
#include "game/data/formation_container.h"

namespace Core::Data {

std::shared_ptr<RewardSettings> LoadRewardSettings(const std::string& path, const FormationContainer* formations) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto s = std::make_shared<RewardSettings>();
  auto giftIds = r.Items("GiftFormationIds");
  RequireUniqueIds(giftIds, "formation id");
  for (const auto& n : giftIds) {
    int id = ReadInt(n);
    // With no catalogue an id only has to be an integer and unique; whether such a formation
    // exists goes unchecked.
    if (formations && !formations->GetFormation(id))
      n.Fail("refers to formation " + std::to_string(id) + ", which FormationContainer.Formations does not have");
    s->GiftFormationIds.push_back(id);
  }
  for (const auto& n : r.Items("GiftCoinAmounts")) {
    int amount = ReadInt(n);
    if (amount <= 0) n.Fail("must be greater than 0");
    s->GiftCoinAmounts.push_back(amount);
  }
  s->ConsecutiveFormationRewardCountAtStart = r.IntAtLeast("ConsecutiveFormationRewardCountAtStart", 0);
  // A gap of 0 means no gift house past the start.
  s->FormationRewardGapAfterStart = r.IntAtLeast("FormationRewardGapAfterStart", 0);
  s->CoinGiftStartHouseIndex = r.IntAtLeast("CoinGiftStartHouseIndex", 0);
  s->CointGiftGapAfterStart = r.IntAtLeast("CointGiftGapAfterStart", 0);
  s->IsFormationGiftFree = r.Bool("IsFormationGiftFree");
  s->GiftCoinPercentage = r.FloatAtLeast("GiftCoinPercentage", 0);
  s->GiftCupPercentage = r.FloatAtLeast("GiftCupPercentage", 0);
  s->GiftSkinPercentage = r.FloatAtLeast("GiftSkinPercentage", 0);
  // Only the sum has to be positive, so weights of 0, 0 and 5 pass and need not add up to 1 or
  // 100. Writing it as !(sum > 0) also catches a NaN sum, which sum <= 0 would let through.
  if (!(s->GiftCoinPercentage + s->GiftCupPercentage + s->GiftSkinPercentage > 0))
    r.Member("GiftCoinPercentage").Fail("and the cup and skin weights must not all be 0 (they weigh the gift draw)");
  s->OtherGiftsStartHouseIndex = r.IntAtLeast("OtherGiftsStartHouseIndex", 0);
  r.Finish();
  return s;
}

}  // namespace Core::Data
