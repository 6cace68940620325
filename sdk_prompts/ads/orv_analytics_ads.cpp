/*
 * Passes the ads' analytics calls on to the registered OrvAnalytics component. Register installs a
 * getter that hands out one shared adapter only while that component exists, so callers get null
 * when there is nobody to report to. The adapter holds no state: each call looks the component up
 * again, and without it reads give zero or an empty optional and reports do nothing.
 */
#include "sdk_prompts/ads/orv_analytics_ads.h"

#include <memory>

#include "sdk/analytics/events.h"
#include "sdk/analytics/orv_analytics.h"

namespace Orv::Ads {

using Analytics::OrvAnalytics;

namespace {
// Looked up for each use and not stored, so a destroyed component is not reached through an old
// pointer.
OrvAnalytics* Facade() { return OrvAnalytics::Registered(); }
}  // namespace

// May run before the component exists, because the getter checks for it when asked. The adapter is
// static and therefore outlives every pointer given out.
void OrvAnalyticsAds::Register() {
  static OrvAnalyticsAds adapter;
  AdsAnalytics::Set([]() -> IAdsAnalytics* { return Facade() ? &adapter : nullptr; });
}

// An empty result means the player is unknown, which callers must tell apart from a record of
// zeros. The result is a copy, so later changes need a new call. The values are matched by
// position, so their order must follow the fields of AdsUserFacts.
std::optional<AdsUserFacts> OrvAnalyticsAds::UserData() {
  auto* facade = Facade();
  if (!facade || !facade->GetUserData()) return std::nullopt;
  const auto& user = *facade->GetUserData();
  return AdsUserFacts{user.FirstTouchTimestamp, user.AmountSession,    user.AmountInterstitialImpressions,
                      user.PlayCount,           user.SuccessfulLevels, user.IsGameRated};
}

int OrvAnalyticsAds::SessionInterCount() { return Facade() ? Facade()->SessionInterCount : 0; }

int OrvAnalyticsAds::SessionCompletedLevelCount() { return Facade() ? Facade()->SessionCompletedLevelCount : 0; }

// Saves straight away, so the rating does not depend on a later save.
void OrvAnalyticsAds::SetGameRated() {
  auto* facade = Facade();
  auto* user = facade ? facade->MutableUserData() : nullptr;
  if (!user) return;
  user->IsGameRated = true;
  facade->SaveUserData();
}

void OrvAnalyticsAds::OnImpressionRequested(AdUnitType type) {
  if (auto* facade = Facade()) facade->OnImpressionRequested(type);
}

void OrvAnalyticsAds::LogMissedOpportunity(AdUnitType type) {
  if (auto* facade = Facade()) facade->LogMissedOpportunity(type);
}

void OrvAnalyticsAds::LogAdPurchase(const std::string& adUnitId, const AdInfo& info) {
  if (auto* facade = Facade()) facade->LogAdPurchase(adUnitId, info);
}

void OrvAnalyticsAds::LogAdStatistics(AdUnitType type, double loadSeconds, const AdInfo& info) {
  if (auto* facade = Facade()) facade->LogAdStatistics(type, loadSeconds, info);
}

void OrvAnalyticsAds::LogGenericEvent(const std::string& name) {
  if (auto* facade = Facade()) facade->LogGenericEvent(name);
}

void OrvAnalyticsAds::LogRateUsChoice(int session, int level, bool choice) {
  if (auto* facade = Facade()) facade->LogRateUsChoice(session, level, choice);
}

// The event takes its numbers in another order than this method. All are ints, so a mix-up would
// still compile: type 1, level 5, session -1 is passed on as (5, -1, 1).
void OrvAnalyticsAds::SendRateUsImpression(int type, int level, int session) {
  if (auto* facade = Facade())
    facade->AnalyticsServer().Send(std::make_shared<Analytics::Events::RateUsImpressionEvent>(level, session, type));
}

void OrvAnalyticsAds::LogCrossPromoImpression(const std::string& gameId, const std::string& gameName,
                                              const std::string& creative) {
  if (auto* facade = Facade()) facade->LogCrossPromoImpression(gameId, gameName, creative);
}

void OrvAnalyticsAds::LogCrossPromoClick(const std::string& gameId, const std::string& gameName,
                                         const std::string& creative) {
  if (auto* facade = Facade()) facade->LogCrossPromoClick(gameId, gameName, creative);
}

void OrvAnalyticsAds::InitCloudAnalytics() {
  if (auto* facade = Facade()) facade->CloudAnalytics().Init();
}

}  // namespace Orv::Ads
