#pragma once
// What the ads, the rate-us prompt and cross-promotion read from and report to the analytics
// facade. The analytics module implements it and registers a provider; without one the reports
// are skipped and the user record counts as missing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sdk/core/ad_info.h"
#include "sdk/core/ad_unit_type.h"

namespace Orv::Ads {

// The members of the analytics user record that the ads read.
struct AdsUserFacts {
  int64_t FirstTouchTimestamp = 0;  // UTC Unix ms of the first run
  int AmountSession = 0;            // 1-based session number
  int AmountInterstitialImpressions = 0;
  int PlayCount = 0;  // level results reported
  int SuccessfulLevels = 0;
  bool IsGameRated = false;
};

class IAdsAnalytics {
 public:
  virtual ~IAdsAnalytics() = default;
  // None when the record is not loaded.
  virtual std::optional<AdsUserFacts> UserData() = 0;
  virtual int SessionInterCount() = 0;
  virtual int SessionCompletedLevelCount() = 0;
  // Marks the game rated in the user record and saves the record at once.
  virtual void SetGameRated() = 0;

  virtual void OnImpressionRequested(AdUnitType type) = 0;
  virtual void LogMissedOpportunity(AdUnitType type) = 0;
  virtual void LogAdPurchase(const std::string& adUnitId, const AdInfo& info) = 0;
  virtual void LogAdStatistics(AdUnitType type, double loadSeconds, const AdInfo& info) = 0;
  virtual void LogGenericEvent(const std::string& name) = 0;
  virtual void LogRateUsChoice(int session, int level, bool choice) = 0;
  // The rate-us impression event ("rate_us_impression") through the transport.
  virtual void SendRateUsImpression(int type, int level, int session) = 0;
  virtual void LogCrossPromoImpression(const std::string& gameId, const std::string& gameName,
                                       const std::string& creative) = 0;
  virtual void LogCrossPromoClick(const std::string& gameId, const std::string& gameName,
                                  const std::string& creative) = 0;
  // The cloud-analytics mirror's start, once the mediation SDK is ready.
  virtual void InitCloudAnalytics() = 0;
};

class AdsAnalytics {
 public:
  static void Set(std::function<IAdsAnalytics*()> provider);
  // Null when none is registered.
  static IAdsAnalytics* Get();
};

// UTC Unix milliseconds of the wall clock (tests set their own source; empty restores it).
class AdsClock {
 public:
  static int64_t UtcNowMs();
  static void SetSource(std::function<int64_t()> source);
};

}  // namespace Orv::Ads
