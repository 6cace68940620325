#pragma once
// Whether an interstitial may be shown now: a grace period after an earned rewarded video, a
// minimum interval between interstitials (fixed, or picked from a remote list by the player's
// day, session or interstitial count), skips after lost levels by a remote pattern, and every so
// many interstitials a rewarded video in the interstitial's place. Every rule reads its remote
// values at each call. The clocks are the engine's unscaled seconds since start.

#include <optional>
#include <string>
#include <vector>

#include "sdk/config/level_status.h"

namespace Orv::Core {
class OrvAds;
}

namespace Orv::Ads {

class AdConditions {
 public:
  enum class AdIntervalConfig { Default = 0, TimeBased = 1, SessionBased = 2, AdsBased = 3, SessionAdBased = 4 };
  static constexpr const char* kSwapPlacement = "sdk_interstitial";

  explicit AdConditions(Core::OrvAds& ads) : _ads(ads) {}

  // May show a rewarded video instead, and then returns false.
  bool AreConditionsMet();
  int GetCurrentAdInterval();
  void InterstitialDisplayed();
  void RewardedVideoDisplayed(bool completed);
  void OnLevelSuccess();
  void OnLevelFailed();

  float LastInterstitialShownTime() const { return _lastInterstitialShownTime; }
  float LastRewardedShownTime() const { return _lastRewardedShownTime; }
  int CurrentInterRewardedIndex() const { return _currentInterRewardedIndex; }
  int InterImpressionsInRewardedInterval() const { return _interImpressionsInRewardedInterval; }
  Analytics::Events::LevelStatus LastLevelStatus() const { return _lastLevelStatus; }
  int LastLoseLevelIndex() const { return _lastLoseLevelIndex; }

  // A JSON array of whole numbers; none for any other text (the empty text included).
  static std::optional<std::vector<int>> ParseIntList(const std::string& text);

 private:
  Core::OrvAds& _ads;
  float _lastInterstitialShownTime = 0;
  float _lastRewardedShownTime = 0;
  int _currentInterRewardedIndex = 0;
  int _interImpressionsInRewardedInterval = 0;
  Analytics::Events::LevelStatus _lastLevelStatus = Analytics::Events::LevelStatus::Start;
  int _lastLoseLevelIndex = 0;
};

}  // namespace Orv::Ads
