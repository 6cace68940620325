#pragma once
// The format bases over the ad-mediation SDK: each wrapper serves one ad-unit id, asks the SDK to
// create, load, show, hide or destroy that unit's ad, ignores events of other units, times each
// load for analytics and calls its base's callbacks.

#include <chrono>
#include <memory>
#include <string>

#include "platform/ad_mediation/ad_mediation.h"
#include "sdk/core/ad_info.h"
#include "sdk_prompts/ads/ad_base.h"

namespace Orv::Ads::Mediation {

// Seconds on the engine's clock: game seconds in a headless run, so a simulated fill measures as
// long as it lasts in the game.
using AdClockTime = double;

class MediationBanner final : public BannerAd {
 public:
  // The height handed to the banner callback.
  static constexpr float kBannerHeight = 50.0f;

  explicit MediationBanner(std::string adUnit);
  ~MediationBanner() override;

  void Show() override;
  void Hide() override;
  void Destroy() override;
  void RegisterEvents() override;
  void UnregisterEvents() override;

 private:
  void OnSdkAdLoaded(const std::string& unit, const Platform::AdInfo& info);
  void OnSdkAdFailed(const std::string& unit, int code);
  void OnSdkAdClicked(const std::string& unit);

  AdClockTime _adRequestStartTime = 0;
  int _loadedToken = 0, _failedToken = 0, _clickedToken = 0;
};

class MediationInterstitial final : public InterstitialAd {
 public:
  MediationInterstitial(std::string adUnit, bool autoFetch);
  ~MediationInterstitial() override;

  void Request() override;
  void Show() override;
  bool IsLoaded() override;
  void RegisterEvents() override;
  void UnregisterEvents() override;

 private:
  void OnSdkLoadedEvent(const std::string& unit, const Platform::AdInfo& info);
  void OnSdkFailedEvent(const std::string& unit, int code);
  void OnSdkDisplayFailedEvent(const std::string& unit, int code);
  void OnSdkClosedEvent(const std::string& unit);
  void OnSdkClickedEvent(const std::string& unit);

  AdClockTime _adRequestStartTime = 0;
  int _tokens[5] = {};
};

class MediationRewarded final : public RewardedAd {
 public:
  MediationRewarded(std::string adUnit, bool autoFetch);
  ~MediationRewarded() override;

  void Request() override;
  void Show() override;
  bool IsLoaded() override;
  void RegisterEvents() override;
  void UnregisterEvents() override;

  bool ReceivedReward() const { return _receivedReward; }

 private:
  void OnSdkReceivedRewardEvent(const std::string& unit);
  void OnSdkLoadedEvent(const std::string& unit, const Platform::AdInfo& info);
  void OnSdkFailedEvent(const std::string& unit, const Platform::ErrorInfo& error);
  void OnSdkFailedToPlayEvent(const std::string& unit, const Platform::ErrorInfo& error);
  void OnAdHidden(const std::string& unit);
  void DeliverCompletion();

  AdClockTime _adRequestStartTime = 0;
  bool _receivedReward = false;
  bool _completionPending = false;
  int _tokens[5] = {};
  std::shared_ptr<int> _life = std::make_shared<int>(0);
};

// The engine clock's seconds now (0 without a running engine).
AdClockTime AdClockNow();
// Seconds from `start` to now on that clock.
double SecondsSince(AdClockTime start);
// The mediation SDK's ad information as the SDK reports it.
AdInfo ToAdInfo(const Platform::AdInfo& info);

}  // namespace Orv::Ads::Mediation
