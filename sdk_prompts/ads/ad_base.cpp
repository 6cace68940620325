/*
 * Moves banner, interstitial and rewarded units through their load and show cycles. Callbacks
 * update the load state first, then schedule the next request or notify the handlers. For
 * auto-fetching units a failure raises the retry count and starts a routine that waits and then
 * calls Request, while a load that succeeds stops it and clears the count. One-shot handlers are
 * moved out of their member before being called, so a handler can install its successor.
 */
#include "sdk_prompts/ads/ad_base.h"

#include <cmath>

#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/routine_runner.h"

namespace Orv::Ads {

using Components::Log;
using Internal::Utils::InvariantText;

// ---- back-off ---------------------------------------------------------------------------------

float AdBase::BackoffDelay(int retryCount) { return std::log(static_cast<float>(retryCount) + 1.0f); }

void AdBase::StartBackoff() {
  auto* runner = Components::RoutineRunner::Instance();
  // Without a runner nothing is scheduled and no request is made.
  if (!runner) return;
  _runner = runner->Begin(Backoff(_self, BackoffDelay(_retryCount), _adUnit));
}

void AdBase::ResetBackoff() {
  if (_runner) {
    if (auto* runner = Components::RoutineRunner::Registered())
      runner->End(_runner);
    else
      _runner.Stop();
  }
  _runner = {};
  _retryCount = 0;
}

Engine::Routine AdBase::Backoff(std::weak_ptr<AdBase*> self, float delay, std::string adUnit) {
  // A retry count of 0 gives ln 1 = 0, so the request is made without yielding a single frame.
  if (delay <= 0) {
    if (auto unit = self.lock()) (*unit)->Request();
    co_return;
  }
  const std::string seconds = InvariantText::Format(delay);
  Log::Instance().Debug("Backing off for " + seconds + "s: " + adUnit, "Backoff");
  Engine::WaitForSeconds wait{delay};
  co_yield wait;
  // The token is locked only after the wait. A lock held across it would keep the pointer's holder
  // alive but not the unit, and the check below would pass for a dead unit.
  auto unit = self.lock();
  if (!unit) co_return;
  Log::Instance().Debug("Requesting ad " + adUnit + " after " + seconds + "s", "Backoff");
  (*unit)->Request();
}

// ---- banner -----------------------------------------------------------------------------------

Components::Event<>& BannerAd::OnBannerShowing() {
  static Components::Event<> event;
  return event;
}

Components::Event<>& BannerAd::OnBannerHiding() {
  static Components::Event<> event;
  return event;
}

void BannerAd::Hide() {
  _isShowing = false;
  OnBannerHiding().Invoke();
}

void BannerAd::Destroy() {
  _isShowing = false;
  UnregisterEvents();
  OnBannerHiding().Invoke();
}

void BannerAd::UnregisterEvents() {
  OnAdShown = nullptr;
  OnAdClicked = {};
  OnAdFailed = {};
}

void BannerAd::OnAdLoadedCallback(float height) {
  if (auto shown = std::exchange(OnAdShown, nullptr)) shown(height);
  if (_isShowing) OnBannerShowing().Invoke();
}

void BannerAd::OnAdFailedCallback(const std::string&) {
  OnAdFailed.Invoke();
  OnBannerHiding().Invoke();
}

// ---- interstitial -----------------------------------------------------------------------------

void InterstitialAd::AutoRequest() {
  if (_autoFetch) StartBackoff();
}

void InterstitialAd::UnregisterEvents() {
  OnComplete = {};
  OnAdClicked = {};
  OnAdFailed = {};
  OnAdLoaded = {};
  OnShowing = {};
  OnDisplayFailed = {};
}

void InterstitialAd::Complete() {
  _isLoaded = false;
  // Taken out first, so a handler that shows the next ad keeps its own completion.
  auto complete = std::exchange(OnComplete, {});
  // This show closed normally, so its failure handler must not be left for a later one.
  OnDisplayFailed = {};
  complete.Invoke();
  // The count has to be cleared before AutoRequest, so that the next ad is requested at once.
  ResetBackoff();
  AutoRequest();
}

void InterstitialAd::Destroy() {
  ResetBackoff();
  // A show still pending ends without a close.
  auto pending = std::exchange(OnDisplayFailed, {});
  // This clears OnDisplayFailed as well, which is why the pending handler was taken out
  // beforehand.
  UnregisterEvents();
  pending.Invoke();
}

void InterstitialAd::OnAdLoadedCallback() {
  ResetBackoff();
  _isLoaded = true;
  OnAdLoaded.Invoke();
}

void InterstitialAd::OnAdFailedCallback() {
  // Counted before AutoRequest: the first failure then waits ln 2, about 0.69 s. With the count
  // still at 0 it would request again immediately.
  ++_retryCount;
  AutoRequest();
  OnAdFailed.Invoke();
}

void InterstitialAd::OnAdDisplayFailedCallback() {
  OnComplete = {};
  auto failed = std::exchange(OnDisplayFailed, {});
  failed.Invoke();
  OnAdFailedCallback();
}

// ---- rewarded ---------------------------------------------------------------------------------

Components::Event<>& RewardedAd::OnRewardedLoaded() {
  static Components::Event<> event;
  return event;
}

void RewardedAd::AutoRequest() {
  if (_autoFetch) StartBackoff();
}

void RewardedAd::UnregisterEvents() {
  OnComplete = nullptr;
  OnAdLoaded = {};
  OnAdFailed = {};
}

void RewardedAd::Complete(bool complete) {
  _isLoaded = false;
  if (auto done = std::exchange(OnComplete, nullptr)) done(complete);
}

void RewardedAd::Destroy() {
  ResetBackoff();
  auto pending = std::exchange(OnComplete, nullptr);
  UnregisterEvents();
  if (pending) pending(false);
}

void RewardedAd::OnAdLoadedCallback() {
  _isLoaded = true;
  ResetBackoff();
  IsFetching = false;
  OnRewardedLoaded().Invoke();
  OnAdLoaded.Invoke();
}

void RewardedAd::OnAdFailedCallback(const std::string&) {
  IsFetching = false;
  ++_retryCount;
  AutoRequest();
  OnAdFailed.Invoke();
}

void RewardedAd::OnAdFailedToPlayCallback(const std::string&) {
  // The retry count is left alone, so with a count of 0 the reload starts at once.
  Complete(false);
  AutoRequest();
}

}  // namespace Orv::Ads
