#pragma once
// The game's only door to the SDK's ads: paces the interstitials the result screens ask for (at
// most one per 30 s of real time, counted from the run's start and from the last interstitial or
// paid-out rewarded video), wraps the rewarded videos, remembers whether one paid out during the
// current level, and shows the cross-promotion panel when a promotion is ready over the start
// screen.

#include <functional>
#include <memory>
#include <string>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/signals/signals.h"
#include "meta/ads_glue/ads_sdk.h"

namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::Controller::Game {

class AdsController {
 public:
  static constexpr float InterstitialAdShowInterval = 30.0f;

  using Inject =
      Engine::Deps<Engine::SignalBus,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Data::BindingIds::GamePopupManager>,
                   Engine::Optional<Services::IAdsSdk>>;
  // Without an SDK nothing is shown and every rewarded video reports false.
  AdsController(Engine::SignalBus& signalBus, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                Services::IAdsSdk* ads);
  ~AdsController();
  AdsController(const AdsController&) = delete;
  AdsController& operator=(const AdsController&) = delete;

  bool ShouldShowInterstitialAd() const;
  void ShowInterstitialAd();
  void ShowRewardedAd(const std::string& rewardedPlace, std::function<void(bool)> onCompleted);

  bool IsRewardedWatchedDuringLevel = false;
  float LastInterstitialTime() const { return _lastInterstitialTime; }

 private:
  void OnLevelLoaded(const Signals::Level::LevelLoadedSignal& signal);
  void OnCrossPromotionReady();

  Engine::SignalBus& _signalBus;
  Vennik::PopupSystem::Scripts::PopupManager& _popupManager;
  Services::IAdsSdk* _ads;
  int _crossPromoToken = 0;
  float _lastInterstitialTime = 0;
  // Cleared at teardown so a late SDK callback does not touch a destroyed controller.
  std::shared_ptr<AdsController*> _alive;
};

}  // namespace Core::Controller::Game
