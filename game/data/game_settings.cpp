/*
 * Reads the tuning asset member by member into a GameSettings and refuses values outside the
 * limits given here. Most limits concern one member, but enemy health is also checked against the
 * largest rack, a number the caller takes from the level catalogue. That makes the catalogue a
 * prerequisite for the full check.
 */
#include "game/data/game_settings.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

std::shared_ptr<GameSettings> LoadGameSettings(const std::string& path, int maxRackCupCount) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto s = std::make_shared<GameSettings>();
  s->IsColaThemeEnabled = r.Bool("IsColaThemeEnabled");
  s->IsSafeMode = r.Bool("IsSafeMode");
  s->NewThemeEnabled = r.Bool("NewThemeEnabled");
  // Houses share an environment in groups of this size; the environment index divides by it.
  s->WorldChangeInterval = r.IntIn("WorldChangeInterval", Bounds::WorldChangeInterval);
  s->SteppedWinFlowEnabled = r.Bool("SteppedWinFlowEnabled");
  // Percentages in this asset are fractions: a quarter is written 0.25, and 25 would be refused.
  s->SupporterCharIdlePercentage = r.FloatIn("SupporterCharIdlePercentage", 0, 1);
  s->SupporterCharEnabled = r.Bool("SupporterCharEnabled");
  s->LeagueModeEnabled = r.Bool("LeagueModeEnabled");
  s->ReviveEnabled = r.Bool("ReviveEnabled");
  s->GiftEnabled = r.Bool("GiftEnabled");
  s->FormationEnabled = r.Bool("FormationEnabled");
  s->CameraAnimationEnabled = r.Bool("CameraAnimationEnabled");
  s->MatchUpScreenEnabled = r.Bool("MatchUpScreenEnabled");
  // Zero is accepted for these durations; negative values are not.
  s->MatchUpFoundDuration = r.FloatAtLeast("MatchUpFoundDuration", 0);
  s->MatchUpEndDuration = r.FloatAtLeast("MatchUpEndDuration", 0);
  s->NextMatchButtonEnableDuration = r.FloatAtLeast("NextMatchButtonEnableDuration", 0);
  // The input type and mode are stored as plain ints, not enums, and this group of reads passes no
  // limits.
  s->InputType = r.Int("InputType");
  s->GameMode = r.Int("GameMode");
  s->TournamentModeUnlockLevelIndex = r.Int("TournamentModeUnlockLevelIndex");
  s->TotalThrowCountForTurnChange = r.Int("TotalThrowCountForTurnChange");
  s->TrainingLevelCount = r.Int("TrainingLevelCount");
  s->PlayerTurnStartPercentage = r.FloatIn("PlayerTurnStartPercentage", 0, 1);
  s->EnemyMaxHealth = r.FloatAbove("EnemyMaxHealth", 0);
  // Health divided by the cup count is the share of one hit, and it must be strictly above 1. With
  // a largest rack of 10 cups, health 10 gives 1.0 and fails, while 10.5 gives 1.05 and passes.
  // The negated comparison would also refuse NaN. A count of 0 skips the check, which also avoids
  // dividing by zero.
  if (maxRackCupCount > 0 && !(s->EnemyMaxHealth / static_cast<float>(maxRackCupCount) > 1.0f))
    r.Member("EnemyMaxHealth")
        .Fail("must be more than the largest rack's cup count (" + std::to_string(maxRackCupCount) +
              "): a hit that leaves 1 or less counts as a lost level");
  s->BallRadius = r.FloatAbove("BallRadius", 0);
  s->LauncherPosition = r.Vector("LauncherPosition");
  s->ForceFieldMultiplier = r.Float("ForceFieldMultiplier");
  s->ComboEffectMultiplier = r.Float("ComboEffectMultiplier");
  s->ShowHighlightedSlider = r.Bool("ShowHighlightedSlider");
  s->EnableExtraBallForPerfectShot = r.Bool("EnableExtraBallForPerfectShot");
  s->CoinRewardAmountForVideoWatch = r.IntAtLeast("CoinRewardAmountForVideoWatch", 0);
  // The extra coins of the win-more video are reward x (multiplier - 1).
  s->WinMoreCoinMultiplier = r.IntAtLeast("WinMoreCoinMultiplier", 1);
  // Base and per-index amounts may be zero but not negative, so none of them can turn a reward
  // into a deduction.
  s->HouseBaseCoinReward = r.IntAtLeast("HouseBaseCoinReward", 0);
  s->HouseIndexCoinMultiplier = r.IntAtLeast("HouseIndexCoinMultiplier", 0);
  s->BonusIndexCoinMultiplier = r.IntAtLeast("BonusIndexCoinMultiplier", 0);
  // 0 means no bonus levels at all.
  s->BonusLevelShowInterval = r.IntAtLeast("BonusLevelShowInterval", 0);
  // Must be at least 1 even when the interval above is 0.
  s->BonusLevelThrowCount = r.IntAtLeast("BonusLevelThrowCount", 1);
  s->HouseBaseTrophyReward = r.IntAtLeast("HouseBaseTrophyReward", 0);
  s->TrophyIncreaseAmountAtWin = r.IntAtLeast("TrophyIncreaseAmountAtWin", 0);
  s->TrophyDecreasePercentageAtLose = r.FloatIn("TrophyDecreasePercentageAtLose", 0, 1);
  r.Finish();
  return s;
}

}  // namespace Core::Data
