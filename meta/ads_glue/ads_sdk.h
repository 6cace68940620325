#pragma once
// What the game asks of the SDK's ads and cross-promotion. The composition root binds an
// implementation over the SDK's facades; the ads glue never includes them, so its rules are
// tested against a scripted stand-in.

#include <functional>
#include <string>

namespace Core::Services {

class IAdsSdk {
 public:
  virtual ~IAdsSdk() = default;
  // No completion callback; ignoreConditions skips the SDK's own interstitial pacing.
  virtual void ShowInterstitial(bool ignoreConditions) = 0;
  // onCompleted runs once with true when the video paid out.
  virtual void ShowRewardedVideo(const std::string& rewardedPlace, std::function<void(bool)> onCompleted) = 0;
  // The cross-promotion component's ready event; the token removes the handler.
  virtual int AddCrossPromotionReadyHandler(std::function<void()> handler) = 0;
  virtual void RemoveCrossPromotionReadyHandler(int token) = 0;
  virtual void ShowCrossPromotionPanel() = 0;
};

}  // namespace Core::Services
