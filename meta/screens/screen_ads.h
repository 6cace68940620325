#pragma once
// What the screens ask of the ads glue: rewarded videos by placement name and the paced
// interstitial. The glue's controller is bound to this interface; without a binding the screens
// treat every video as refused and show no interstitial.

#include <functional>
#include <string>

namespace Core::UI::Screen {

class IScreenAds {
 public:
  virtual ~IScreenAds() = default;
  // The callback runs once, true when the video paid out.
  virtual void ShowRewardedAd(const std::string& placement, std::function<void(bool)> callback) = 0;
  virtual bool ShouldShowInterstitialAd() = 0;
  virtual void ShowInterstitialAd() = 0;
};

}  // namespace Core::UI::Screen
