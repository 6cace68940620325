/*
 * Keeps one timestamp that ShowInterstitialAd and a paid-out rewarded video both write and
 * ShouldShowInterstitialAd reads. Showing does not check the gap itself, so callers ask first. The
 * constructor registers with the signal bus and the SDK, and the destructor undoes both.
 */
#include "meta/ads_glue/ads_controller.h"

#include "engine/core/time.h"
#include "framework/extensions/event_extension_methods.h"
#include "framework/popups/popup_manager.h"
#include "meta/screens/screens.h"

namespace Core::Controller::Game {

AdsController::AdsController(Engine::SignalBus& signalBus, Vennik::PopupSystem::Scripts::PopupManager& popupManager,
                             Services::IAdsSdk* ads)
    : _signalBus(signalBus), _popupManager(popupManager), _ads(ads), _alive(std::make_shared<AdsController*>(this)) {
  _signalBus.Subscribe<Signals::Level::LevelLoadedSignal>(this, &AdsController::OnLevelLoaded);
  if (_ads) _crossPromoToken = _ads->AddCrossPromotionReadyHandler([this] { OnCrossPromotionReady(); });
}

AdsController::~AdsController() {
  *_alive = nullptr;
  _signalBus.UnsubscribeAll(this);
  if (_ads) _ads->RemoveCrossPromotionReadyHandler(_crossPromoToken);
}

bool AdsController::ShouldShowInterstitialAd() const {
  // Strictly greater: at exactly 30 s the answer is still no.
  return Engine::Time::unscaledTime() - _lastInterstitialTime > InterstitialAdShowInterval;
}

void AdsController::ShowInterstitialAd() {
  // Stamped even when there is no SDK, so the gap restarts on every request.
  _lastInterstitialTime = Engine::Time::unscaledTime();
  if (_ads) _ads->ShowInterstitial(true);
}

void AdsController::ShowRewardedAd(const std::string& rewardedPlace, std::function<void(bool)> onCompleted) {
  if (!_ads) {
    Vennik::Extensions::EventExtensionMethods::SafeInvoke(onCompleted, false);
    return;
  }
  // The SDK may answer after this controller is destroyed, so the callback holds a weak handle
  // instead of this.
  std::weak_ptr<AdsController*> alive = _alive;
  _ads->ShowRewardedVideo(rewardedPlace, [alive, onCompleted = std::move(onCompleted)](bool paidOut) {
    if (auto self = alive.lock(); self && *self && paidOut) {
      (*self)->_lastInterstitialTime = Engine::Time::unscaledTime();
      (*self)->IsRewardedWatchedDuringLevel = true;
    }
    // Runs last and whether or not the controller still exists, so the caller gets its answer and
    // already sees the updated flag.
    Vennik::Extensions::EventExtensionMethods::SafeInvoke(onCompleted, paidOut);
  });
}

void AdsController::OnLevelLoaded(const Signals::Level::LevelLoadedSignal&) { IsRewardedWatchedDuringLevel = false; }

void AdsController::OnCrossPromotionReady() {
  auto* current = _popupManager.CurrentPopup();
  if (!current || current->PopupType() != std::type_index(typeid(UI::Screen::StartScreen))) return;
  if (_ads) _ads->ShowCrossPromotionPanel();
}

}  // namespace Core::Controller::Game
