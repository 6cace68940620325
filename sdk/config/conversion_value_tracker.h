#pragma once
// Lifetime sums of what a user has brought in (ad revenue and impressions by format, in-app
// purchase revenue and its currency, level events), kept in the stored preferences so they survive
// restarts. Every change sends the sums to the conversion-value call (when enable_cvt allows it);
// revenue changes within the first day after the user's first touch also send one "whale" event
// per revenue threshold reached (CPA events), at most once per percentile. Main thread only.

#include <cstdint>
#include <string>

#include "sdk/config/game_config_requests.h"
#include "sdk/config/level_status.h"
#include "sdk/core/ad_unit_type.h"
#include "sdk/core/auto_singleton.h"

namespace Orv::Internal::GameConfig {

class ConversionValueTracker : public Components::AutoSingleton<ConversionValueTracker> {
 public:
  // A CPA event: its name is the percentile times 100; its sent flag lives in the stored
  // preferences under "Orv.CPA.Sent." followed by the name.
  struct CPAEvent {
    std::string Name;
    bool Sent() const;
    // Durable on return.
    void SetSent(bool sent) const;
    std::string SentKey() const { return kCPASentPrefix + Name; }
  };

  static constexpr const char* kCPASentPrefix = "Orv.CPA.Sent.";
  static constexpr const char* kCPAEventPrefix = "ad_whale_d0_pct_t";
  // The first day after the first touch, in milliseconds, less one.
  static constexpr int64_t kCPAWindowMs = 86'399'999;

  // Loads every sum from its key (0, or the empty currency, when absent).
  void Init();

  // Unknown types add to the total revenue only.
  void OnImpression(Ads::AdUnitType type, float revenue);
  void OnLevel(Analytics::Events::LevelStatus status);
  // The currency is the last purchase's, not a conversion.
  void OnInAppPurchase(double revenue, const std::string& currency);
  void OnSessionChange();
  // Sends the CPA events of the thresholds that the revenue has reached, each once.
  void TrySendCPAEvents();

  float GetSumRevenue() const { return _sumRevenue; }
  float GetSumBannerRevenue() const { return _sumBannerRevenue; }
  float GetSumInterstitialRevenue() const { return _sumInterstitialRevenue; }
  float GetSumRewardedRevenue() const { return _sumRewardedRevenue; }
  int32_t GetSumLevelEvents() const { return _sumLevelEvents; }
  int32_t GetSumSuccessfulLevelEvents() const { return _sumSuccessfulLevelEvents; }
  int32_t GetBannerImpressions() const { return _sumBannerImpressions; }
  int32_t GetInterstitialImpressions() const { return _sumInterstitialImpressions; }
  int32_t GetRewardedImpressions() const { return _sumRewardedImpressions; }
  const std::string& GetIAPCurrency() const { return _iapCurrency; }
  double GetIAPRevenue() const { return _sumIAPRevenue; }
  ConversionSums Sums() const;

 private:
  friend class Components::AutoSingleton<ConversionValueTracker>;
  ConversionValueTracker();

  std::string _iapCurrencyKey;
  std::string _sumBannerImpressionsKey;
  std::string _sumBannerRevenueKey;
  std::string _sumIAPRevenueKey;
  std::string _sumInterstitialImpressionsKey;
  std::string _sumInterstitialRevenueKey;
  std::string _sumLevelEventsKey;
  std::string _sumRevenueKey;
  std::string _sumRewardedImpressionsKey;
  std::string _sumRewardedRevenueKey;
  std::string _sumSuccessfulLevelEventsKey;

  std::string _iapCurrency;
  int32_t _sumBannerImpressions = 0;
  float _sumBannerRevenue = 0;
  double _sumIAPRevenue = 0;  // stored as invariant decimal text, so it keeps its precision
  int32_t _sumInterstitialImpressions = 0;
  float _sumInterstitialRevenue = 0;
  int32_t _sumLevelEvents = 0;
  float _sumRevenue = 0;
  int32_t _sumRewardedImpressions = 0;
  float _sumRewardedRevenue = 0;
  int32_t _sumSuccessfulLevelEvents = 0;
};

}  // namespace Orv::Internal::GameConfig
