/*
 * Keeps running totals of revenue, impressions and levels in memory and writes them to the
 * preferences as they change. Init has to run before the first event, because each handler adds to
 * the loaded total and stores the result over the old one. A handler updates and saves first,
 * then, where revenue changed, looks for newly reached thresholds, and last asks the game
 * configuration for a conversion value. The configuration object supplies the thresholds and the
 * analytics facade.
 */
#include "sdk/config/conversion_value_tracker.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/prefs/preferences_store.h"
#include "platform/social/social_sdk.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"

namespace Orv::Internal::GameConfig {

using Components::Log;
using Engine::PlayerPrefs;
using Utils::InvariantText;

namespace {

// Wall-clock time, in the same unit as the first-touch timestamp it is compared with.
int64_t UtcNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A whole percentile: decimal text whose fractional part, if any, is zero.
std::optional<int32_t> ParsePercentile(const std::string& text) {
  auto value = InvariantText::ParseDouble(text);
  // "10.0" gives 10 and "7.5" gives nothing. NaN is unequal to itself, so it fails here too.
  if (!value || std::trunc(*value) != *value) return std::nullopt;
  // Checked before the cast, because converting a double outside the target's range is undefined.
  // Infinity, which passes the whole-number test, stops here.
  if (*value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Counters saturate: a stored count at the top stays there instead of wrapping around.
void CountOne(int32_t& counter) {
  if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

}  // namespace

// A key that was never written reads as not sent.
bool ConversionValueTracker::CPAEvent::Sent() const { return PlayerPrefs::GetInt(SentKey(), 0) == 1; }

void ConversionValueTracker::CPAEvent::SetSent(bool sent) const { PlayerPrefs::SetInt(SentKey(), sent ? 1 : 0); }

ConversionValueTracker::ConversionValueTracker()
    : _iapCurrencyKey("Orv.CVT.IAPC"),
      _sumBannerImpressionsKey("Orv.CVT.I.B"),
      _sumBannerRevenueKey("Orv.CVT.B"),
      _sumIAPRevenueKey("Orv.CVT.TIAP"),
      _sumInterstitialImpressionsKey("Orv.CVT.I.I"),
      _sumInterstitialRevenueKey("Orv.CVT.I"),
      _sumLevelEventsKey("Orv.CVT.Lvl"),
      _sumRevenueKey("Orv.CVT.T"),
      _sumRewardedImpressionsKey("Orv.CVT.I.R"),
      _sumRewardedRevenueKey("Orv.CVT.R"),
      _sumSuccessfulLevelEventsKey("Orv.CVT.SLvl") {}

void ConversionValueTracker::Init() {
  _sumRevenue = PlayerPrefs::GetFloat(_sumRevenueKey, 0);
  _sumBannerRevenue = PlayerPrefs::GetFloat(_sumBannerRevenueKey, 0);
  _sumInterstitialRevenue = PlayerPrefs::GetFloat(_sumInterstitialRevenueKey, 0);
  _sumRewardedRevenue = PlayerPrefs::GetFloat(_sumRewardedRevenueKey, 0);
  // Decimal text; a float stored by an earlier version is read as it is.
  if (auto text = InvariantText::ParseDouble(PlayerPrefs::GetString(_sumIAPRevenueKey, ""))) {
    // Text that parses wins; the float read below is the fallback for everything else, including a
    // key that does not exist.
    _sumIAPRevenue = *text;
  } else {
    _sumIAPRevenue = PlayerPrefs::GetFloat(_sumIAPRevenueKey, 0);
  }
  _iapCurrency = PlayerPrefs::GetString(_iapCurrencyKey, "");
  _sumBannerImpressions = PlayerPrefs::GetInt(_sumBannerImpressionsKey, 0);
  _sumInterstitialImpressions = PlayerPrefs::GetInt(_sumInterstitialImpressionsKey, 0);
  _sumRewardedImpressions = PlayerPrefs::GetInt(_sumRewardedImpressionsKey, 0);
  _sumLevelEvents = PlayerPrefs::GetInt(_sumLevelEventsKey, 0);
  _sumSuccessfulLevelEvents = PlayerPrefs::GetInt(_sumSuccessfulLevelEventsKey, 0);
}

void ConversionValueTracker::OnImpression(Ads::AdUnitType type, float revenue) {
  // Added before the type is looked at, so the total can exceed the sum of the three formats.
  _sumRevenue += revenue;
  PlayerPrefs::SetFloat(_sumRevenueKey, _sumRevenue);
  switch (type) {
    case Ads::AdUnitType::Rewarded:
      CountOne(_sumRewardedImpressions);
      _sumRewardedRevenue += revenue;
      PlayerPrefs::SetFloat(_sumRewardedRevenueKey, _sumRewardedRevenue);
      PlayerPrefs::SetInt(_sumRewardedImpressionsKey, _sumRewardedImpressions);
      break;
    case Ads::AdUnitType::Interstitial:
      CountOne(_sumInterstitialImpressions);
      _sumInterstitialRevenue += revenue;
      PlayerPrefs::SetFloat(_sumInterstitialRevenueKey, _sumInterstitialRevenue);
      PlayerPrefs::SetInt(_sumInterstitialImpressionsKey, _sumInterstitialImpressions);
      break;
    case Ads::AdUnitType::Banner:
      CountOne(_sumBannerImpressions);
      _sumBannerRevenue += revenue;
      PlayerPrefs::SetFloat(_sumBannerRevenueKey, _sumBannerRevenue);
      PlayerPrefs::SetInt(_sumBannerImpressionsKey, _sumBannerImpressions);
      break;
    default: break;
  }
  // Saved before the two calls below, so the stored sums already include this impression when they
  // run.
  PlayerPrefs::Save();
  TrySendCPAEvents();
  OrvGameConfig::Instance().GetAndSetConversionValue();
}

// Levels bring in no revenue, so no threshold can be newly reached and TrySendCPAEvents is not
// called. A success raises both counters, any other status only the first.
void ConversionValueTracker::OnLevel(Analytics::Events::LevelStatus status) {
  CountOne(_sumLevelEvents);
  if (status == Analytics::Events::LevelStatus::Success) {
    CountOne(_sumSuccessfulLevelEvents);
    PlayerPrefs::SetInt(_sumSuccessfulLevelEventsKey, _sumSuccessfulLevelEvents);
  }
  PlayerPrefs::SetInt(_sumLevelEventsKey, _sumLevelEvents);
  PlayerPrefs::Save();
  OrvGameConfig::Instance().GetAndSetConversionValue();
}

void ConversionValueTracker::OnInAppPurchase(double revenue, const std::string& currency) {
  _sumIAPRevenue += revenue;
  _iapCurrency = currency;
  // Text keeps the digits a float would lose, such as those of 0.1 + 0.2.
  PlayerPrefs::SetString(_sumIAPRevenueKey, InvariantText::Format(_sumIAPRevenue));
  PlayerPrefs::SetString(_iapCurrencyKey, _iapCurrency);
  PlayerPrefs::Save();
  TrySendCPAEvents();
  OrvGameConfig::Instance().GetAndSetConversionValue();
}

// No sum changes here; the current ones are simply submitted again.
void ConversionValueTracker::OnSessionChange() { OrvGameConfig::Instance().GetAndSetConversionValue(); }

// Works in two passes: first it collects an event for each reached threshold, then it sends those
// not yet marked. Two thresholds with the same percentile yield the same name twice, and the
// second is stopped by the mark the first one set.
void ConversionValueTracker::TrySendCPAEvents() {
  auto& config = OrvGameConfig::Instance();
  IConfigAnalytics* analytics = config.Analytics();
  std::optional<AnalyticsUserFacts> user = analytics ? analytics->UserData() : std::nullopt;
  // Zero stands for an unknown first touch. The time elapsed since 1970 is far beyond the window,
  // so without a user record no event is collected.
  const int64_t firstTouch = user && user->FirstTouchTimestamp > 0 ? user->FirstTouchTimestamp : 0;

  std::vector<CPAEvent> events;
  const auto& thresholds = config.CachedBraloThresholds;
  if (UtcNowMs() - firstTouch <= kCPAWindowMs && thresholds && !thresholds->empty()) {
    // Purchases and ad revenue count together: 1.0 from a purchase and 0.6 from ads reach a
    // threshold of 1.5.
    const double revenue = _sumIAPRevenue + static_cast<double>(_sumRevenue);
    for (const auto& threshold : *thresholds) {
      auto value = InvariantText::ParseDouble(threshold.value());
      // A value equal to the revenue counts as reached. An unreadable value or percentile drops
      // only its own threshold.
      if (!value || *value > revenue) continue;
      auto percentile = ParsePercentile(threshold.percentile());
      if (!percentile) continue;
      // Widened before multiplying, so a large percentile cannot overflow int32_t. Percentile 5
      // gives the name "500".
      events.push_back({InvariantText::Format(static_cast<int64_t>(*percentile) * 100)});
    }
  }

  auto& log = Log::Instance();
  if (!events.empty()) {
    log.Debug("Gathered $" + InvariantText::Format(static_cast<int64_t>(events.size())) + " CPA events:",
              "TrySendCPAEvents");
  }
  for (const auto& event : events) {
    const std::string name = kCPAEventPrefix + event.Name;
    // Read at the moment of sending, not while collecting, so a mark set earlier in this same loop
    // is seen.
    if (event.Sent()) {
      log.Debug(name + " was already sent before", "TrySendCPAEvents");
      continue;
    }
    log.Debug("Will be sending $" + name, "TrySendCPAEvents");
    // Marked first: a crash between the mark and the send loses one event rather than sending it twice.
    event.SetSent(true);
    if (analytics) analytics->LogGenericEvent(name);
    Platform::SocialSdk::Current().LogAppEvent(name);
  }
}

// Returns a copy; later events do not alter a result already handed out.
ConversionSums ConversionValueTracker::Sums() const {
  ConversionSums sums;
  sums.SumRevenue = _sumRevenue;
  sums.SumBannerRevenue = _sumBannerRevenue;
  sums.SumInterstitialRevenue = _sumInterstitialRevenue;
  sums.SumRewardedRevenue = _sumRewardedRevenue;
  sums.BannerImpressions = _sumBannerImpressions;
  sums.InterstitialImpressions = _sumInterstitialImpressions;
  sums.RewardedImpressions = _sumRewardedImpressions;
  sums.LevelEvents = _sumLevelEvents;
  sums.SuccessfulLevelEvents = _sumSuccessfulLevelEvents;
  sums.IapRevenue = _sumIAPRevenue;
  sums.IapCurrency = _iapCurrency;
  return sums;
}

}  // namespace Orv::Internal::GameConfig
