/*
 * Connects three ad formats to the mediation SDK. A wrapper's constructor subscribes handlers that
 * capture the raw `this`, and its destructor removes them again by stored token. SDK events are
 * shared by all units, so a handler first drops events whose unit id is not its own, then passes
 * the result to a base callback. Load handlers also measure the seconds since the last request and
 * send them to analytics. Rewarded videos differ at the end: the hidden event only schedules the
 * completion, which a later frame delivers with the reward state known by then.
 */
#include "sdk_prompts/ads/mediation_ads.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "platform/later_frame/later_frame.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk_prompts/ads/ads_analytics.h"

namespace Orv::Ads::Mediation {

using Components::Log;
using Internal::Utils::InvariantText;
using PlatformAdInfo = Platform::AdInfo;
using Platform::AdMediation;
using Platform::ErrorInfo;

// The values are passed by position, so their order must follow that of `AdInfo`; swapping two
// strings here would still compile and mix up the analytics fields.
AdInfo ToAdInfo(const Platform::AdInfo& i) {
  return AdInfo{i.AdUnitIdentifier, i.AdFormat,           i.NetworkName, i.NetworkPlacement,
                i.Placement,        i.CreativeIdentifier, i.Revenue};
}

AdClockTime AdClockNow() { return Engine::Runtime::TryCurrent() ? Engine::Time::realtimeSinceStartup() : 0.0; }

double SecondsSince(AdClockTime start) { return AdClockNow() - start; }

// ---- banner -----------------------------------------------------------------------------------

MediationBanner::MediationBanner(std::string adUnit) : BannerAd(std::move(adUnit), false) {
  // Handlers go in before `CreateBanner`, so a load result raised during that call already finds
  // them.
  RegisterEvents();
  // Creating the banner starts its first load: a load before the first show is timed from here.
  _adRequestStartTime = AdClockNow();
  AdMediation::Current().CreateBanner(_adUnit, Platform::BannerPosition::BottomCenter);
}

MediationBanner::~MediationBanner() { MediationBanner::UnregisterEvents(); }

void MediationBanner::Show() {
  _isShowing = true;
  _adRequestStartTime = AdClockNow();
  AdMediation::Current().ShowBanner(_adUnit);
}

void MediationBanner::Hide() {
  // The flag is read before the base runs, so the base's own handling of Hide cannot change
  // whether the SDK is told. A banner that is not showing skips the SDK call.
  if (_isShowing) AdMediation::Current().HideBanner(_adUnit);
  BannerAd::Hide();
}

void MediationBanner::Destroy() {
  if (_isShowing) AdMediation::Current().DestroyBanner(_adUnit);
  BannerAd::Destroy();
}

void MediationBanner::RegisterEvents() {
  auto& events = AdMediation::Current().Banner;
  _loadedToken =
      events.OnAdLoadedEvent.Add([this](const std::string& u, const PlatformAdInfo& i) { OnSdkAdLoaded(u, i); });
  _failedToken =
      events.OnAdLoadFailedEvent.Add([this](const std::string& u, const ErrorInfo& e) { OnSdkAdFailed(u, e.Code); });
  _clickedToken =
      events.OnAdClickedEvent.Add([this](const std::string& u, const PlatformAdInfo&) { OnSdkAdClicked(u); });
}

// Teardown can happen without a running engine or after the SDK service is gone, so the service is
// looked up through the Try calls and a missing one ends the work. `std::exchange` zeroes each
// token as it is used, so a second call passes 0 instead of removing an old token again.
void MediationBanner::UnregisterEvents() {
  BannerAd::UnregisterEvents();
  auto* runtime = Engine::Runtime::TryCurrent();
  auto* sdk = runtime ? runtime->TryService<AdMediation>() : nullptr;
  if (!sdk) return;
  sdk->Banner.OnAdLoadedEvent.Remove(std::exchange(_loadedToken, 0));
  sdk->Banner.OnAdLoadFailedEvent.Remove(std::exchange(_failedToken, 0));
  sdk->Banner.OnAdClickedEvent.Remove(std::exchange(_clickedToken, 0));
}

void MediationBanner::OnSdkAdLoaded(const std::string& unit, const PlatformAdInfo& info) {
  if (unit != _adUnit) return;
  const double seconds = SecondsSince(_adRequestStartTime);
  Log::Instance().Debug("Banner Ad loaded in " + InvariantText::Format(seconds), "OnSdkAdLoaded");
  if (auto* analytics = AdsAnalytics::Get()) analytics->LogAdStatistics(AdUnitType::Banner, seconds, ToAdInfo(info));
  // The clock restarts here, so a further load that comes without a new `Show()` is timed from
  // this one. With a request at 10.0 and loads at 12.5 and 42.5, analytics gets 2.5 and then 30.0
  // seconds.
  _adRequestStartTime = AdClockNow();
  OnAdLoadedCallback(kBannerHeight);
}

void MediationBanner::OnSdkAdFailed(const std::string& unit, int code) {
  if (unit != _adUnit) return;
  OnAdFailedCallback(std::to_string(code));
}

void MediationBanner::OnSdkAdClicked(const std::string& unit) {
  if (unit != _adUnit) return;
  OnAdClickedCallback();
}

// ---- interstitial -----------------------------------------------------------------------------

MediationInterstitial::MediationInterstitial(std::string adUnit, bool autoFetch)
    : InterstitialAd(std::move(adUnit), autoFetch) {
  RegisterEvents();
  // The constructor sends no load itself: with auto-fetch on, the first one is left to the base's
  // backoff, otherwise it waits for someone to call `Request()`.
  if (_autoFetch) StartBackoff();
}

// The handlers hold a raw `this`, so they must leave the SDK before the object is gone. A virtual
// call would not reach past this class during destruction, which the qualified name makes plain.
MediationInterstitial::~MediationInterstitial() { MediationInterstitial::UnregisterEvents(); }

void MediationInterstitial::Request() {
  _isLoaded = false;
  AdMediation::Current().LoadInterstitial(_adUnit);
  _adRequestStartTime = AdClockNow();
}

void MediationInterstitial::Show() {
  // The base updates its own state before the SDK is asked, so events raised by the SDK call come
  // after that.
  InterstitialAd::Show();
  AdMediation::Current().ShowInterstitial(_adUnit);
}

// Asks the SDK instead of reading `_isLoaded`, so the two can differ, for example when a loaded ad
// is no longer ready.
bool MediationInterstitial::IsLoaded() { return AdMediation::Current().IsInterstitialReady(_adUnit); }

// The token slots are fixed by position: 0 loaded, 1 load failed, 2 display failed, 3 hidden, 4
// clicked. `UnregisterEvents` relies on the same order, so a new event needs its slot in both
// places and a larger array.
void MediationInterstitial::RegisterEvents() {
  auto& events = AdMediation::Current().Interstitial;
  _tokens[0] =
      events.OnAdLoadedEvent.Add([this](const std::string& u, const PlatformAdInfo& i) { OnSdkLoadedEvent(u, i); });
  _tokens[1] =
      events.OnAdLoadFailedEvent.Add([this](const std::string& u, const ErrorInfo& e) { OnSdkFailedEvent(u, e.Code); });
  _tokens[2] = events.OnAdDisplayFailedEvent.Add(
      [this](const std::string& u, const ErrorInfo& e, const PlatformAdInfo&) { OnSdkDisplayFailedEvent(u, e.Code); });
  _tokens[3] = events.OnAdHiddenEvent.Add([this](const std::string& u, const PlatformAdInfo&) { OnSdkClosedEvent(u); });
  _tokens[4] =
      events.OnAdClickedEvent.Add([this](const std::string& u, const PlatformAdInfo&) { OnSdkClickedEvent(u); });
}

void MediationInterstitial::UnregisterEvents() {
  InterstitialAd::UnregisterEvents();
  auto* runtime = Engine::Runtime::TryCurrent();
  auto* sdk = runtime ? runtime->TryService<AdMediation>() : nullptr;
  if (!sdk) return;
  auto& events = sdk->Interstitial;
  events.OnAdLoadedEvent.Remove(std::exchange(_tokens[0], 0));
  events.OnAdLoadFailedEvent.Remove(std::exchange(_tokens[1], 0));
  events.OnAdDisplayFailedEvent.Remove(std::exchange(_tokens[2], 0));
  events.OnAdHiddenEvent.Remove(std::exchange(_tokens[3], 0));
  events.OnAdClickedEvent.Remove(std::exchange(_tokens[4], 0));
}

void MediationInterstitial::OnSdkLoadedEvent(const std::string& unit, const PlatformAdInfo& info) {
  if (unit != _adUnit) return;
  const double seconds = SecondsSince(_adRequestStartTime);
  Log::Instance().Debug("Interstitial loaded in " + InvariantText::Format(seconds), "OnSdkLoadedEvent");
  if (auto* analytics = AdsAnalytics::Get())
    analytics->LogAdStatistics(AdUnitType::Interstitial, seconds, ToAdInfo(info));
  OnAdLoadedCallback();
}

void MediationInterstitial::OnSdkClickedEvent(const std::string& unit) {
  if (unit != _adUnit) return;
  OnAdClickedCallback();
  if (auto* analytics = AdsAnalytics::Get()) analytics->LogGenericEvent("inter_click");
}

void MediationInterstitial::OnSdkClosedEvent(const std::string& unit) {
  if (unit != _adUnit) return;
  OnAdClosedCallback();
}

void MediationInterstitial::OnSdkFailedEvent(const std::string& unit, int) {
  if (unit != _adUnit) return;
  OnAdFailedCallback();
}

// A display failure takes a different base callback from a load failure, because here a show was
// already under way and its request has to be ended.
void MediationInterstitial::OnSdkDisplayFailedEvent(const std::string& unit, int) {
  if (unit != _adUnit) return;
  OnAdDisplayFailedCallback();
}

// ---- rewarded ---------------------------------------------------------------------------------

MediationRewarded::MediationRewarded(std::string adUnit, bool autoFetch) : RewardedAd(std::move(adUnit), autoFetch) {
  RegisterEvents();
  AutoRequest();
}

MediationRewarded::~MediationRewarded() { MediationRewarded::UnregisterEvents(); }

void MediationRewarded::Request() {
  // A load in progress or a ready ad makes the request a no-op, which also keeps the start time of
  // the running load intact.
  if (IsFetching || IsLoaded()) return;
  _isLoaded = false;
  // Flags and start time are set before the SDK call, so a result delivered inside
  // `LoadRewardedAd` is not overwritten afterwards.
  IsFetching = true;
  _adRequestStartTime = AdClockNow();
  AdMediation::Current().LoadRewardedAd(_adUnit);
}

void MediationRewarded::Show() {
  _isLoaded = false;
  // A reward belongs to the video it came with.
  _receivedReward = false;
  AdMediation::Current().ShowRewardedAd(_adUnit);
}

bool MediationRewarded::IsLoaded() { return AdMediation::Current().IsRewardedAdReady(_adUnit); }

// The slot order differs from the interstitial's: 0 reward, 1 loaded, 2 load failed, 3 display
// failed, 4 hidden. `UnregisterEvents` must match it.
void MediationRewarded::RegisterEvents() {
  auto& events = AdMediation::Current().Rewarded;
  _tokens[0] = events.OnAdReceivedRewardEvent.Add(
      [this](const std::string& u, const Platform::Reward&, const PlatformAdInfo&) { OnSdkReceivedRewardEvent(u); });
  _tokens[1] =
      events.OnAdLoadedEvent.Add([this](const std::string& u, const PlatformAdInfo& i) { OnSdkLoadedEvent(u, i); });
  _tokens[2] =
      events.OnAdLoadFailedEvent.Add([this](const std::string& u, const ErrorInfo& e) { OnSdkFailedEvent(u, e); });
  _tokens[3] = events.OnAdDisplayFailedEvent.Add(
      [this](const std::string& u, const ErrorInfo& e, const PlatformAdInfo&) { OnSdkFailedToPlayEvent(u, e); });
  _tokens[4] = events.OnAdHiddenEvent.Add([this](const std::string& u, const PlatformAdInfo&) { OnAdHidden(u); });
}

void MediationRewarded::UnregisterEvents() {
  RewardedAd::UnregisterEvents();
  auto* runtime = Engine::Runtime::TryCurrent();
  auto* sdk = runtime ? runtime->TryService<AdMediation>() : nullptr;
  if (!sdk) return;
  auto& events = sdk->Rewarded;
  events.OnAdReceivedRewardEvent.Remove(std::exchange(_tokens[0], 0));
  events.OnAdLoadedEvent.Remove(std::exchange(_tokens[1], 0));
  events.OnAdLoadFailedEvent.Remove(std::exchange(_tokens[2], 0));
  events.OnAdDisplayFailedEvent.Remove(std::exchange(_tokens[3], 0));
  events.OnAdHiddenEvent.Remove(std::exchange(_tokens[4], 0));
}

void MediationRewarded::OnSdkLoadedEvent(const std::string& unit, const PlatformAdInfo& info) {
  if (unit != _adUnit) return;
  const double seconds = SecondsSince(_adRequestStartTime);
  Log::Instance().Debug("Rewarded Ad loaded in " + InvariantText::Format(seconds), "OnSdkLoadedEvent");
  if (auto* analytics = AdsAnalytics::Get()) analytics->LogAdStatistics(AdUnitType::Rewarded, seconds, ToAdInfo(info));
  OnAdLoadedCallback();
}

void MediationRewarded::OnSdkFailedEvent(const std::string& unit, const ErrorInfo& error) {
  if (unit != _adUnit) return;
  OnAdFailedCallback(error.Message);
}

void MediationRewarded::OnSdkFailedToPlayEvent(const std::string& unit, const ErrorInfo& error) {
  if (unit != _adUnit) return;
  OnAdFailedToPlayCallback(error.Message);
}

// Only records the reward. The caller hears of it through `DeliverCompletion`, so the reward event
// may come before or shortly after the hidden event.
void MediationRewarded::OnSdkReceivedRewardEvent(const std::string& unit) {
  if (unit != _adUnit) return;
  _receivedReward = true;
}

void MediationRewarded::OnAdHidden(const std::string& unit) {
  if (unit != _adUnit) return;
  AutoRequest();
  // Some networks report the reward just after the hidden event: the completion waits for a
  // later frame and counts a reward that arrived by then.
  if (_completionPending) return;
  // A second hidden event before the delivery finds this flag set and posts nothing, so one video
  // does not complete twice.
  _completionPending = true;
  // The posted task can outlive the wrapper. `_life` dies with the wrapper, so a failed lock tells
  // the task that `this` is gone and must not be touched.
  std::weak_ptr<int> life = _life;
  Platform::LaterFrame::Post([this, life] {
    if (life.lock()) DeliverCompletion();
  });
}

// Both flags are cleared before `Complete`, so a callback that starts another video begins from a
// clean state. No member is used here after `Complete`, since the callback may destroy the
// wrapper.
void MediationRewarded::DeliverCompletion() {
  _completionPending = false;
  const bool rewarded = _receivedReward;
  Engine::Debug::Log(std::string("Received Reward: ") + (rewarded ? "True" : "False"));
  _receivedReward = false;
  Complete(rewarded);
}

}  // namespace Orv::Ads::Mediation
