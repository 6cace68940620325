#pragma once
// The game's tuning asset. Remote configuration overwrites some fields in memory at start; the
// file is never written back.

#include <memory>
#include <string>

#include "engine/core/math.h"

namespace Core::Data {

struct GameSettings {
  bool IsColaThemeEnabled = false;
  bool IsSafeMode = true;
  bool NewThemeEnabled = false;
  int WorldChangeInterval = 0;
  bool SteppedWinFlowEnabled = false;
  float SupporterCharIdlePercentage = 0;
  bool SupporterCharEnabled = false;
  bool LeagueModeEnabled = false;
  bool ReviveEnabled = false;
  bool GiftEnabled = false;
  bool FormationEnabled = false;
  bool CameraAnimationEnabled = false;
  bool MatchUpScreenEnabled = false;
  float MatchUpFoundDuration = 0;
  float MatchUpEndDuration = 0;
  float NextMatchButtonEnableDuration = 0;
  int InputType = 0;
  int GameMode = 0;
  int TournamentModeUnlockLevelIndex = 0;
  int TotalThrowCountForTurnChange = 0;
  int TrainingLevelCount = 0;
  float PlayerTurnStartPercentage = 0;
  float EnemyMaxHealth = 0;
  float BallRadius = 0;
  Engine::Vector3 LauncherPosition;
  float ForceFieldMultiplier = 0;
  float ComboEffectMultiplier = 0;
  bool ShowHighlightedSlider = false;
  bool EnableExtraBallForPerfectShot = false;
  int CoinRewardAmountForVideoWatch = 0;
  int WinMoreCoinMultiplier = 0;
  int HouseBaseCoinReward = 0;
  int HouseIndexCoinMultiplier = 0;
  int BonusIndexCoinMultiplier = 0;
  int BonusLevelShowInterval = 0;
  int BonusLevelThrowCount = 0;
  int HouseBaseTrophyReward = 0;
  int TrophyIncreaseAmountAtWin = 0;
  float TrophyDecreasePercentageAtLose = 0;
};

// Reads and checks the asset. `maxRackCupCount` (when above 0) is the largest rack of the level
// catalogue: every hit must leave a side more than one unit of health, or a side dies a cup early.
std::shared_ptr<GameSettings> LoadGameSettings(const std::string& path, int maxRackCupCount = 0);

}  // namespace Core::Data
