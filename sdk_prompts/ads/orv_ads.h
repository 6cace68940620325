#pragma once
// The single entry through which the game and the SDK show ads. It starts the ad-mediation SDK
// with this platform's three ad-unit ids, creates one wrapper per format once the SDK reports
// itself ready, shows and hides the banner, shows interstitials under the pacing rules (or lets
// the rate-us prompt take an interstitial's turn), shows rewarded videos behind a 5000 ms
// wall-clock cool-down, and reports requests, missed opportunities and revenue to analytics.
//
// Every callback handed in runs exactly once per request, on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ad_mediation/ad_mediation.h"
#include "sdk/core/ad_unit_type.h"
#include "sdk/core/auto_singleton.h"
#include "sdk/core/event.h"
#include "sdk/core/sdk_modules.h"
#include "sdk_prompts/ads/ad_base.h"
#include "sdk_prompts/ads/ad_conditions.h"

namespace Orv::Core {

class OrvAds : public Components::AutoSingleton<OrvAds>, public IOrvAds {
 public:
  enum class MediationMode { Primary = 0, Secondary = 1 };
  static constexpr int64_t kRewardedCoolDownMs = 5000;
  static constexpr const char* kMediationName = "AdMediation";

  ~OrvAds() override;

  // Makes this singleton the SDK facade's ads, and the mediation SDK its mediation switches.
  static void RegisterWithSdk();
  // The debug console's ad commands: show, hide and destroy the banner, show an interstitial or a
  // rewarded video.
  static void RegisterDebugCommands();

  void Init(int mediationMode) override { Init(static_cast<MediationMode>(mediationMode)); }
  void Init(MediationMode mediationMode);

  void ShowBanner(std::function<void(float)> onBannerDisplayed = nullptr);
  void HideBanner();
  void ShowInterstitial(std::function<void()> onComplete, bool ignoreConditions);
  void ShowRewardedVideo(std::function<void(bool)> onComplete, const std::string& rewardedPlace);
  bool IsRewardedLoaded(bool logMissedOpportunity) override;
  bool IsInterstitialLoaded() override { return IsInterstitialAvailable(); }
  // A level result for the pacing conditions (Fail 0, Success 1; others change nothing).
  void OnLevelResult(int status) override;
  // A rewarded request now would be refused by the cool-down.
  bool IsRewardedCoolingDown() const;

  void DestroyIntersitital() override;
  void DestroyRewarded();
  void DestroyBanner() override;

  bool IsBannerShowing() const { return _bannerShown; }
  bool IsInterstitialAvailable();
  bool IsRewardedShowing();
  bool IsInterstitialShowing();
  Ads::AdConditions& GetAdConditions() { return *_adConditions; }
  std::string GetBidderBannerSlotId() const;
  std::string GetBidderInterstitialSlotId() const;
  std::string GetBidderRewardedSlotId() const;
  std::string GetBidderAppId() const;
  bool IsBidderEnabled() const;

  bool InitComplete() const { return _initComplete; }
  const std::string& LastRewardedPlace() const { return _lastRewardedPlace; }
  Ads::InterstitialAd* Interstitial() const { return _interstitialAd.get(); }
  Ads::RewardedAd* Rewarded() const { return _rewardedAd.get(); }
  Ads::BannerAd* Banner() const { return _bannerAd.get(); }

  Components::Event<> AdsRequested;
  Components::Event<> OnBeforeInterstitialShown;
  Components::Event<> OnBeforeRewardedShown;

 private:
  friend class Components::AutoSingleton<OrvAds>;
  OrvAds();

  void InitCallback();
  void MediationSdkInitialized();
  void RequestAds();
  void UpdateInterstitialUnit(const std::string& adUnit);
  void UpdateRewardedAdUnit(const std::string& adUnit);
  void UpdateBannerAdUnit(const std::string& adUnit);
  void AdRevenuePaidEvent(const std::string& adUnitId, const Platform::AdInfo& adInfo);
  void Unsubscribe();

  std::unique_ptr<Ads::InterstitialAd> _interstitialAd;
  std::unique_ptr<Ads::RewardedAd> _rewardedAd;
  std::unique_ptr<Ads::BannerAd> _bannerAd;
  std::unique_ptr<Ads::AdConditions> _adConditions;
  std::string _interstitialAdUnit;
  std::string _bannerAdUnit;
  std::string _rewardedAdUnit;
  bool _bannerShouldShow = false;
  bool _bannerShown = false;
  std::function<void(float)> _bannerCallback;
  std::string _lastRewardedPlace;
  int64_t _lastRewardedCalledFromClient = 0;
  bool _initComplete = false;
  MediationMode _mediationMode = MediationMode::Primary;
  // Subscriptions on the mediation SDK of the runtime that Init ran in.
  Platform::AdMediation* _sdk = nullptr;
  std::vector<int> _initTokens;
  int _revenueTokens[3] = {};
};

}  // namespace Orv::Core
