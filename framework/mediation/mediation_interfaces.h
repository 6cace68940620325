/*
 * Declares the contract through which game code drives an ad service without naming a concrete
 * SDK. Each ad format has its own interface, and IMediationManager joins the three with
 * initialisation. Results can travel two ways: through a callback passed with one call, or through
 * a handler stored in the manager.
 */
#pragma once
// The framework's own view of an ad-mediation service: initialisation and the three ad formats.
// The bool of every callback means success; the text of the completed events is the ad location.

#include <functional>
#include <string>

namespace Vennik::AdMediation {

// Code that needs only this format can depend on this type alone.
class IInterstitialAdManager {
 public:
  virtual ~IInterstitialAdManager() = default;
  virtual const std::string& InterstitialAdUnitId() const = 0;
  // Returned by mutable reference so the caller can assign a handler. It is a single
  // std::function, so assigning replaces the previous one instead of adding to it.
  virtual std::function<void(bool)>& OnInterstitialLoaded() = 0;
  virtual std::function<void(bool, const std::string&)>& OnInterstitialCompleted() = 0;
  virtual void InitInterstitial() = 0;
  virtual void ClearInterstitial() = 0;
  virtual bool IsInterstitialReady() = 0;
  virtual bool IsLoadingInterstitial() = 0;
  virtual void LoadInterstitial(std::function<void(bool)> onLoaded) = 0;
  virtual void ShowInterstitial(const std::string& adLocation, std::function<void(bool)> onCompleted) = 0;
};

class IRewardedAdManager {
 public:
  virtual ~IRewardedAdManager() = default;
  virtual const std::string& RewardedAdUnitId() const = 0;
  virtual std::function<void(bool)>& OnRewardedAdLoaded() = 0;
  virtual std::function<void(bool, const std::string&)>& OnRewardedAdCompleted() = 0;
  virtual void InitRewardedAd() = 0;
  virtual void ClearRewardedAd() = 0;
  virtual bool IsRewardedAdReady() = 0;
  virtual bool IsLoadingRewardedAd() = 0;
  virtual void LoadRewardedAd(std::function<void(bool)> onLoaded) = 0;
  virtual void ShowRewardedAd(const std::string& adLocation, std::function<void(bool)> onCompleted) = 0;
};

// Unlike the other formats, showing takes no callback or ad location; the stored handlers are the
// only channel for results.
class IBannerManager {
 public:
  virtual ~IBannerManager() = default;
  virtual const std::string& BannerAdUnitId() const = 0;
  virtual std::function<void(bool)>& OnBannerLoaded() = 0;
  virtual std::function<void(bool)>& OnBannerStatusChanged() = 0;
  virtual void InitBanner() = 0;
  virtual void ClearBanner() = 0;
  virtual bool IsBannerReady() = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
};

// The format name in each inherited method keeps the three bases from clashing when one class
// implements them all.
class IMediationManager : public IInterstitialAdManager, public IRewardedAdManager, public IBannerManager {
 public:
  virtual bool IsInitialized() const = 0;
  virtual const std::string& SdkKey() const = 0;
  virtual void Init(std::function<void(bool)> onInitialized) = 0;
};

}  // namespace Vennik::AdMediation
