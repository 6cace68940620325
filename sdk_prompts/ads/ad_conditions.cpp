/*
 * Decides whether an interstitial may be shown now, and sometimes shows a rewarded video in its
 * place. AreConditionsMet applies two time gates, then a list of allowed and blocked shows after
 * lost levels, then a list of how many interstitials precede a swap. The lists are JSON text read
 * from the configuration at each call. The display and level notifications maintain the times,
 * counts and last level status that the decision reads, so they have to be called as ads appear
 * and levels end.
 */
#include "sdk_prompts/ads/ad_conditions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "engine/core/bounded_json.h"
#include "engine/core/time.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk_prompts/ads/ads_analytics.h"
#include "sdk_prompts/ads/orv_ads.h"

namespace Orv::Ads {

using Analytics::Events::LevelStatus;
using Components::Log;
using Internal::GameConfig::OrvGameConfig;
using Internal::Utils::InvariantText;
using Keys = OrvGameConfig::GlobalConfigKeys;
using Overrides = OrvGameConfig::RemoteConfigGlobalConfigKeys;

namespace {

const char* StatusName(LevelStatus status) {
  switch (status) {
    case LevelStatus::Fail: return "Fail";
    case LevelStatus::Success: return "Success";
    case LevelStatus::Start: return "Start";
    case LevelStatus::Restart: return "Restart";
    case LevelStatus::Continue: return "Continue";
  }
  // Reached only by a value outside the enumerators.
  return "Start";
}

std::string F(float value) { return InvariantText::Format(value); }
std::string I(int value) { return InvariantText::Format(value); }

// The entry for a count: the first serves `first`, the last every later count.
int Pick(const std::vector<int>& list, int n, int first) {
  // The list must not be empty. With {60, 45, 30} and `first` 1, counts 0 and 1 give 60, 2 gives
  // 45, and 3 or more give 30. With `first` 0, counts 0, 1 and 2 give 60, 45 and 30.
  const int count = static_cast<int>(list.size());
  if (n >= count) return list[count - 1];
  return list[std::max(n - first, 0)];
}

}  // namespace

// Returns nothing for text that is empty, malformed or not an array, whereas "[]" gives an empty
// list; callers can tell the two apart. One element that is not a whole number, even 1.0, rejects
// the entire list, so positions never shift.
std::optional<std::vector<int>> AdConditions::ParseIntList(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    auto json = Engine::Json::Parse(text);
    if (!json.is_array()) return std::nullopt;
    std::vector<int> list;
    for (const auto& item : json) {
      if (!item.is_number_integer()) return std::nullopt;
      auto value = item.get<int64_t>();
      // Compared at 64 bits, so 3000000000 is rejected here and not narrowed to some other int.
      if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
      list.push_back(static_cast<int>(value));
    }
    return list;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// This is not a plain query: it can advance the position in either list and start a rewarded
// video, so call it once per attempt to show an ad. False means that the caller shows no
// interstitial.
bool AdConditions::AreConditionsMet() {
  auto& config = OrvGameConfig::Instance();
  auto& log = Log::Instance();
  const char* tag = "AreConditionsMet";
  const float now = Engine::Time::unscaledTime();
  const int interval = GetCurrentAdInterval();
  const int grace = config.GetIntValueWithOverride(Keys::RewardedGraceSeconds, Overrides::RewardedGraceSeconds);
  const std::vector<int> loseList =
      ParseIntList(config.GetStringValueWithOverride(Keys::LoseInterConfig, Overrides::LoseInterConfig))
          .value_or(std::vector<int>{});
  const std::vector<int> swapList =
      ParseIntList(config.GetStringValueWithOverride(Keys::RewardedInterConfig, Overrides::RewardedInterConfig))
          .value_or(std::vector<int>{});
  const int rewardedLose = config.GetIntValueWithOverride(Keys::RewardedLoseConfig, Overrides::RewardedLoseConfig);

  log.Debug("Checking Ad Conditions: Interval: " + I(interval) + " Now: " + F(now) + " Last Interstitial Time: " +
                F(_lastInterstitialShownTime) + " Last Rewarded Time: " + F(_lastRewardedShownTime),
            tag);

  // With a rewarded video at 100 and a grace of 30, requests are refused until 130 and pass at 130
  // exactly. Both time gates return before any list position moves.
  if (now < _lastRewardedShownTime + static_cast<float>(grace)) {
    log.Debug("Rewarded Grace: " + F(_lastRewardedShownTime + static_cast<float>(grace) - now) + "/" + I(grace) +
                  " seconds left",
              tag);
    return false;
  }
  // Here the limit itself is still refused: after an interstitial at 100 with an interval of 60, a
  // request at 160 fails.
  if (now <= _lastInterstitialShownTime + static_cast<float>(interval)) {
    log.Debug("Inter Interval: " + F(_lastInterstitialShownTime + static_cast<float>(interval) - now) + "/" +
                  I(interval) + " seconds left",
              tag);
    return false;
  }

  bool blocked = false;
  if (!loseList.empty() && _lastLevelStatus == LevelStatus::Fail) {
    const int count = static_cast<int>(loseList.size());
    // The position keeps growing and is wrapped only when read: with three entries, position 4
    // reads entry 1. Adding the count keeps the index from going negative.
    const int entry = loseList[((_lastLoseLevelIndex % count) + count) % count];
    if (_ads.IsInterstitialAvailable()) {
      // An available interstitial uses up the entry whether it allows or blocks. The list {1, 0}
      // therefore allows the first loss and blocks the second.
      ++_lastLoseLevelIndex;
      if (entry != 0)
        log.Debug("Lose Config: SHOW", tag);
      else
        blocked = true;
    } else if (entry != 0) {
      // No interstitial is ready to use this entry, so the position stays on it for the next
      // request.
      log.Debug("Lose Config: SHOW", tag);
    } else {
      ++_lastLoseLevelIndex;
      blocked = true;
    }
  }

  if (!swapList.empty()) {
    const int listCount = static_cast<int>(swapList.size());
    // A shorter list may arrive with a new configuration: the position wraps into it.
    if (_currentInterRewardedIndex >= listCount || _currentInterRewardedIndex < 0)
      _currentInterRewardedIndex %= listCount;
    // In C++ the remainder keeps the sign of the dividend: -1 % 3 is -1, and adding 3 gives 2.
    if (_currentInterRewardedIndex < 0) _currentInterRewardedIndex += listCount;
    const int entry = swapList[_currentInterRewardedIndex];
    const int count = _interImpressionsInRewardedInterval;
    auto line = [&](const std::string& head) {
      return head + "Inters Watched since last interval rewarded: " + I(count) + " Current inter config: " + I(entry) +
             " index: " + I(_currentInterRewardedIndex) + " LastLevelStatus: " + StatusName(_lastLevelStatus);
    };
    // A swap needs at least one interstitial since the last swap, so an entry of 0 acts like 1. An
    // entry of 3 permits the swap from the third interstitial on.
    if (count < 1 || count < entry || !_ads.IsRewardedLoaded(false)) {
      log.Debug(line("InterRewarded: : "), tag);
    } else if ((rewardedLose == 1 && !blocked) || _lastLevelStatus == LevelStatus::Success) {
      // Reached after a won level, or after any other status if the rewarded-lose setting is 1 and
      // the lose list did not block.
      if (_ads.IsRewardedCoolingDown()) {
        // The rewarded video would be refused: the swap waits for a later request, untouched.
        log.Debug(line("InterRewarded: rewarded cool-down: "), tag);
      } else {
        _currentInterRewardedIndex = (_currentInterRewardedIndex + 1) % listCount;
        // The position has already advanced, so this line logs the entry just used together with
        // the index of the next one.
        log.Debug(line("Showing Rewarded instead of Interstitial: "), tag);
        _ads.ShowRewardedVideo([](bool) {}, kSwapPlacement);
        _interImpressionsInRewardedInterval = 0;
        // The rewarded video takes the interstitial's place, so the caller must not show one too.
        return false;
      }
    } else {
      log.Debug(line("InterRewarded: "), tag);
    }
  }

  // Acted on only now, so the swap state is logged first. A block arises only after a failed
  // level, and the condition above then rules out a swap as well.
  if (blocked) {
    log.Debug("Lose Config: DON'T SHOW", tag);
    return false;
  }
  log.Debug("Ad conditions pass", tag);
  return true;
}

// Finds the minimum number of seconds between interstitials. The configured id selects a list, and
// a user statistic selects the entry. An unknown id, an empty text or any standard exception leads
// to the plain interval setting instead.
int AdConditions::GetCurrentAdInterval() {
  auto& config = OrvGameConfig::Instance();
  auto& log = Log::Instance();
  const char* tag = "GetCurrentAdInterval";
  auto fallback = [&] {
    return config.GetIntValueWithOverride(Keys::InterstitialIntervalSeconds, Overrides::InterstitialIntervalSeconds);
  };
  try {
    const int id = config.GetIntValueWithOverride(Keys::AdIntervalConfigId, Overrides::AdIntervalConfigId);
    std::string text;
    switch (static_cast<AdIntervalConfig>(id)) {
      case AdIntervalConfig::TimeBased:
        text = config.GetStringValueWithOverride(Keys::AdIntervalDaysConfig, Overrides::AdIntervalDaysConfig);
        break;
      case AdIntervalConfig::SessionBased:
        text = config.GetStringValueWithOverride(Keys::AdIntervalSessionsConfig, Overrides::AdIntervalSessionsConfig);
        break;
      case AdIntervalConfig::AdsBased:
        text = config.GetStringValueWithOverride(Keys::AdIntervalAdsConfig, Overrides::AdIntervalAdsConfig);
        break;
      case AdIntervalConfig::SessionAdBased:
        text =
            config.GetStringValueWithOverride(Keys::AdIntervalSessionAdsConfig, Overrides::AdIntervalSessionAdsConfig);
        break;
      default: break;
    }
    if (text.empty()) return fallback();
    auto list = ParseIntList(text);
    // The throws here only lead to the handler below, which logs the reason and uses the plain
    // interval.
    if (!list) throw std::invalid_argument("The interval list is no JSON array of whole numbers: " + text);
    if (list->empty()) throw std::invalid_argument("The interval list is empty");
    auto* analytics = AdsAnalytics::Get();
    auto user = analytics ? analytics->UserData() : std::nullopt;
    if (!user) throw std::runtime_error("No analytics user record");
    const int count = static_cast<int>(list->size());
    switch (static_cast<AdIntervalConfig>(id)) {
      case AdIntervalConfig::TimeBased: {
        const int64_t d = AdsClock::UtcNowMs() - user->FirstTouchTimestamp;
        // A first touch at this moment or in the future, as after a clock change, counts as the
        // first day.
        if (d < 1) return (*list)[0];
        // Whole elapsed days, not calendar days: 36 hours are 129600000 ms, which gives day 1 and
        // the second entry.
        const int64_t days = d / 86400000;
        log.Debug("TimeBased: Days since first_open: " + InvariantText::Format(days), tag);
        if (days >= count) return (*list)[count - 1];
        return (*list)[static_cast<size_t>(std::max<int64_t>(days, 0))];
      }
      case AdIntervalConfig::SessionBased: {
        const int n = user->AmountSession;
        log.Debug("SessionBased: Number of Sessions: " + I(n), tag);
        return Pick(*list, n, 1);
      }
      case AdIntervalConfig::AdsBased: {
        const int n = user->AmountInterstitialImpressions;
        log.Debug("AdsBased: Number of inters: " + I(n), tag);
        return Pick(*list, n, 0);
      }
      // Only the session-ad id gets this far, because unknown ids left the text empty and returned
      // earlier.
      default: {
        const int n = analytics->SessionInterCount();
        log.Debug("SessionAdBased: Number of inters: " + I(n), tag);
        return Pick(*list, n, 0);
      }
    }
  } catch (const std::exception& e) {
    log.Debug(e.what(), tag);
    return fallback();
  }
}

// One display both restarts the interval and counts towards the next rewarded swap.
void AdConditions::InterstitialDisplayed() {
  _lastInterstitialShownTime = Engine::Time::unscaledTime();
  ++_interImpressionsInRewardedInterval;
}

void AdConditions::RewardedVideoDisplayed(bool completed) {
  // An uncompleted video starts no grace period, so the previous time stays in force.
  if (completed) _lastRewardedShownTime = Engine::Time::unscaledTime();
}

void AdConditions::OnLevelSuccess() {
  _lastLevelStatus = LevelStatus::Success;
  // Only a win returns the lose list to its first entry; losses in a row walk along it.
  _lastLoseLevelIndex = 0;
}

void AdConditions::OnLevelFailed() { _lastLevelStatus = LevelStatus::Fail; }

}  // namespace Orv::Ads
