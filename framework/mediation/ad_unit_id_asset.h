#pragma once
// The SDK key and the ad-unit ids of each platform, as an authored data asset.

#include <string>

#include "engine/core/application.h"

namespace Engine {
class DataNode;
}

namespace Vennik::AdMediation {

struct PlatformAdUnitId {
  std::string Interstitial;
  std::string RewardedAd;
  std::string Banner;
  bool operator==(const PlatformAdUnitId&) const = default;
};

class AdUnitIdAsset {
 public:
  std::string _sdkKey;
  PlatformAdUnitId _android;
  PlatformAdUnitId _ios;

  const std::string& SdkKey() const { return _sdkKey; }
  // From _ios on an iPhone, from _android on every other platform.
  const std::string& InterstitialAdUnitId() const { return Current().Interstitial; }
  const std::string& RewardedAdUnitId() const { return Current().RewardedAd; }
  const std::string& BannerAdUnitId() const { return Current().Banner; }

  // { "sdkKey": "", "android": {"interstitial","rewardedAd","banner"}, "ios": {...} }; every member
  // optional (empty text); an unknown member or a value that is no text throws Engine::DataError.
  static AdUnitIdAsset FromData(const Engine::DataNode& root);

 private:
  const PlatformAdUnitId& Current() const {
    return Engine::Application::platform() == Engine::RuntimePlatform::IPhonePlayer ? _ios : _android;
  }
};

}  // namespace Vennik::AdMediation
