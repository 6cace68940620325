/*
 * Completes every load and show request inside the call itself, so callers run their continuation
 * before control returns to them.
 */
#include "framework/mediation/mock_mediation_manager.h"

namespace Vennik::AdMediation {

void MockMediationManager::Init(std::function<void(bool)> onInitialized) {
  _isInitialized = true;
  _sdkKey.clear();
  _interstitialAdUnitId.clear();
  _rewardedAdUnitId.clear();
  _bannerAdUnitId.clear();
  // Runs last, so a callback that queries the manager already sees it initialised and its ids
  // cleared.
  if (onInitialized) onInitialized(true);
}

void MockMediationManager::LoadInterstitial(std::function<void(bool)> onLoaded) {
  if (onLoaded) onLoaded(true);
}

// The ad location is left unnamed because nothing here uses it; the completed event that would
// carry it is not raised.
void MockMediationManager::ShowInterstitial(const std::string&, std::function<void(bool)> onCompleted) {
  if (onCompleted) onCompleted(true);
}

void MockMediationManager::LoadRewardedAd(std::function<void(bool)> onLoaded) {
  if (onLoaded) onLoaded(true);
}

void MockMediationManager::ShowRewardedAd(const std::string&, std::function<void(bool)> onCompleted) {
  if (onCompleted) onCompleted(true);
}

}  // namespace Vennik::AdMediation
