/*
 * Forwards the game's ad requests to the SDK singletons. The one state kept is a handle to the
 * cross-promotion component that took the latest handler, so adding and removing work as a pair.
 */
#include "meta/sdk_glue/sdk_ads.h"

#include "sdk_prompts/ads/orv_ads.h"
#include "sdk_prompts/cross_promo/orv_cross_promo.h"

namespace Core::Services {

void SdkAds::ShowInterstitial(bool ignoreConditions) {
  Orv::Core::OrvAds::Instance().ShowInterstitial(nullptr, ignoreConditions);
}

void SdkAds::ShowRewardedVideo(const std::string& rewardedPlace, std::function<void(bool)> onCompleted) {
  Orv::Core::OrvAds::Instance().ShowRewardedVideo(std::move(onCompleted), rewardedPlace);
}

int SdkAds::AddCrossPromotionReadyHandler(std::function<void()> handler) {
  auto* crossPromo = Orv::Core::OrvCrossPromo::Instance();
  // Zero means that nothing was added; RemoveCrossPromotionReadyHandler skips the removal for a
  // zero token.
  if (!crossPromo) return 0;
  _crossPromo = Engine::Handle<Orv::Core::OrvCrossPromo>(crossPromo);
  return crossPromo->OnCrossPromotionReady.Add(std::move(handler));
}

void SdkAds::RemoveCrossPromotionReadyHandler(int token) {
  // The handle gives null once the component is gone.
  if (auto* crossPromo = _crossPromo.Get(); crossPromo && token) crossPromo->OnCrossPromotionReady.Remove(token);
  _crossPromo = nullptr;
}

void SdkAds::ShowCrossPromotionPanel() {
  if (auto* panel = Orv::UI::CrossPromotion::CrossPromotionPanel::Instance()) panel->Show();
}

}  // namespace Core::Services
