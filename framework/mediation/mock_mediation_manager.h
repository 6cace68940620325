/*
 * Implements the whole mediation contract with constants, stored fields and immediate success, so
 * game flow can run without an ad service. Only Init changes state by itself; loading and showing
 * just answer the callback they are given. Handlers assigned through the event accessors are kept
 * but not invoked, so code that waits on them alone makes no progress with this class.
 */
#pragma once
// A mediation that needs no SDK: everything succeeds at once and nothing is shown.

#include "framework/mediation/mediation_interfaces.h"

namespace Vennik::AdMediation {

class MockMediationManager final : public IMediationManager {
 public:
  // Stored properties, settable like the real manager's.
  bool _isInitialized = false;
  // Init clears this and the three ids below, so values meant to last must be set after it.
  std::string _sdkKey;
  std::string _interstitialAdUnitId;
  std::string _rewardedAdUnitId;
  std::string _bannerAdUnitId;

  bool IsInitialized() const override { return _isInitialized; }
  const std::string& SdkKey() const override { return _sdkKey; }
  // Initialised; the key and the three ad-unit ids become empty; onInitialized(true).
  void Init(std::function<void(bool)> onInitialized) override;

  const std::string& InterstitialAdUnitId() const override { return _interstitialAdUnitId; }
  // Hands out the stored handler itself, so assigning to the result changes this object; the
  // reference is valid only as long as the manager lives.
  std::function<void(bool)>& OnInterstitialLoaded() override { return _onInterstitialLoaded; }
  std::function<void(bool, const std::string&)>& OnInterstitialCompleted() override { return _onInterstitialCompleted; }
  void InitInterstitial() override {}
  void ClearInterstitial() override {}
  // True from construction on, with no Init or load needed beforehand.
  bool IsInterstitialReady() override { return true; }
  // Constantly true, even after a load has reported success, so it cannot be used here to wait for
  // a load to end.
  bool IsLoadingInterstitial() override { return true; }
  void LoadInterstitial(std::function<void(bool)> onLoaded) override;
  void ShowInterstitial(const std::string& adLocation, std::function<void(bool)> onCompleted) override;

  const std::string& RewardedAdUnitId() const override { return _rewardedAdUnitId; }
  std::function<void(bool)>& OnRewardedAdLoaded() override { return _onRewardedAdLoaded; }
  std::function<void(bool, const std::string&)>& OnRewardedAdCompleted() override { return _onRewardedAdCompleted; }
  // Empty because there is no ad object to create or release; readiness is the same before and
  // after.
  void InitRewardedAd() override {}
  void ClearRewardedAd() override {}
  bool IsRewardedAdReady() override { return true; }
  bool IsLoadingRewardedAd() override { return true; }
  void LoadRewardedAd(std::function<void(bool)> onLoaded) override;
  // A rewarded ad always counts as watched.
  void ShowRewardedAd(const std::string& adLocation, std::function<void(bool)> onCompleted) override;

  const std::string& BannerAdUnitId() const override { return _bannerAdUnitId; }
  std::function<void(bool)>& OnBannerLoaded() override { return _onBannerLoaded; }
  std::function<void(bool)>& OnBannerStatusChanged() override { return _onBannerStatusChanged; }
  void InitBanner() override {}
  void ClearBanner() override {}
  // Independent of ShowBanner and HideBanner, which keep no record of visibility.
  bool IsBannerReady() override { return true; }
  void ShowBanner() override {}
  void HideBanner() override {}

 private:
  // Stored, never raised.
  std::function<void(bool)> _onInterstitialLoaded;
  // The second argument is the ad location, which the loaded handlers do not receive.
  std::function<void(bool, const std::string&)> _onInterstitialCompleted;
  std::function<void(bool)> _onRewardedAdLoaded;
  std::function<void(bool, const std::string&)> _onRewardedAdCompleted;
  std::function<void(bool)> _onBannerLoaded;
  std::function<void(bool)> _onBannerStatusChanged;
};

}  // namespace Vennik::AdMediation
