#pragma once
// The analytics facade as the ads, the rate-us prompt and cross-promotion see it.

#include "sdk_prompts/ads/ads_analytics.h"

namespace Orv::Ads {

class OrvAnalyticsAds final : public IAdsAnalytics {
 public:
  // Makes the analytics facade (while it exists) the ads' analytics.
  static void Register();

  std::optional<AdsUserFacts> UserData() override;
  int SessionInterCount() override;
  int SessionCompletedLevelCount() override;
  void SetGameRated() override;
  void OnImpressionRequested(AdUnitType type) override;
  void LogMissedOpportunity(AdUnitType type) override;
  void LogAdPurchase(const std::string& adUnitId, const AdInfo& info) override;
  void LogAdStatistics(AdUnitType type, double loadSeconds, const AdInfo& info) override;
  void LogGenericEvent(const std::string& name) override;
  void LogRateUsChoice(int session, int level, bool choice) override;
  void SendRateUsImpression(int type, int level, int session) override;
  void LogCrossPromoImpression(const std::string& gameId, const std::string& gameName,
                               const std::string& creative) override;
  void LogCrossPromoClick(const std::string& gameId, const std::string& gameName, const std::string& creative) override;
  void InitCloudAnalytics() override;
};

}  // namespace Orv::Ads
