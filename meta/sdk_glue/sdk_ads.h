#pragma once
// The ads glue's view of the SDK over its facades: the ads singleton, the cross-promotion
// component and its panel, each read on every call.

#include "engine/core/object.h"
#include "meta/ads_glue/ads_sdk.h"

namespace Orv::Core {
class OrvCrossPromo;
}

namespace Core::Services {

class SdkAds : public IAdsSdk {
 public:
  void ShowInterstitial(bool ignoreConditions) override;
  void ShowRewardedVideo(const std::string& rewardedPlace, std::function<void(bool)> onCompleted) override;
  int AddCrossPromotionReadyHandler(std::function<void()> handler) override;
  // Removed from the component it was added to, and only while that one lives.
  void RemoveCrossPromotionReadyHandler(int token) override;
  void ShowCrossPromotionPanel() override;

 private:
  Engine::Handle<Orv::Core::OrvCrossPromo> _crossPromo;
};

}  // namespace Core::Services
