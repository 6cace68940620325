/*
 * Runs the ads from SDK start-up to the end of each request. `Init` subscribes to the SDK's
 * initialized event and starts it; `InitCallback` then builds the wrappers, replays a banner
 * request made too early and subscribes to revenue. Show calls pass through a chain of checks, and
 * an interstitial or rewarded request that is refused still ends its callback. Subscriptions
 * belong to one SDK instance, remembered in `_sdk`, and are removed only while that instance is
 * still the live one.
 */
#include "sdk_prompts/ads/orv_ads.h"

#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "platform/debug_console/debug_console.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/orv.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/ads/ads_analytics.h"
#include "sdk_prompts/ads/mediation_ads.h"
#include "sdk_prompts/ads/orv_review.h"

namespace Orv::Core {

using Ads::AdsAnalytics;
using Ads::AdUnitType;
using Components::Log;
using Data::Settings;
using Platform::AdMediation;

namespace {

// The facade's two switches of the mediation SDK.
class MediationSwitches final : public IAdMediationSettings {
 public:
  // `Current()` is looked up on each call instead of being kept, so the one static object follows
  // whichever SDK service is current.
  void SetCreativeDebuggerEnabled(bool enabled) override { AdMediation::Current().SetCreativeDebuggerEnabled(enabled); }
  void SetHasUserConsent(bool hasConsent) override { AdMediation::Current().SetHasUserConsent(hasConsent); }
  std::string CountryCode() const override { return AdMediation::Current().CountryCode(); }
};

// Runs the callback at most once.
template <class... Args>
std::function<void(Args...)> Once(std::function<void(Args...)> callback) {
  // Copies of the returned function share this one slot, so whichever copy runs first uses up the
  // callback for the others. The slot is emptied before the call, which also covers a callback
  // that triggers itself again. A null callback simply does nothing.
  auto slot = std::make_shared<std::function<void(Args...)>>(std::move(callback));
  return [slot](Args... args) {
    if (auto run = std::exchange(*slot, nullptr)) run(args...);
  };
}

// Gives null without a runtime or without the service in it. Its result is compared with `_sdk` to
// learn whether that stored pointer may still be dereferenced.
AdMediation* LiveSdk() {
  auto* runtime = Engine::Runtime::TryCurrent();
  return runtime ? runtime->TryService<AdMediation>() : nullptr;
}

}  // namespace

OrvAds::OrvAds() : _adConditions(std::make_unique<Ads::AdConditions>(*this)) {}

OrvAds::~OrvAds() {
  // The SDK's handlers capture `this`, so they are removed first, before the members they reach
  // are torn down.
  Unsubscribe();
  // The wrappers leave the mediation SDK before it may go.
  _interstitialAd.reset();
  _rewardedAd.reset();
  _bannerAd.reset();
}

void OrvAds::RegisterWithSdk() {
  SdkModules::SetAds([]() -> IOrvAds* { return &OrvAds::Instance(); });
  // Static storage keeps the pointer handed to the facade valid after this function returns, and
  // lets the lambda use the object without a capture.
  static MediationSwitches switches;
  SdkModules::SetAdMediation([]() -> IAdMediationSettings* { return &switches; });
  RegisterDebugCommands();
}

// Commands fetch the singleton when they run instead of capturing it. The interstitial command
// leaves the pacing conditions in force, and the rewarded one passes an empty callback with
// "DebugConsole" as its place. Without a runtime there is no console to add them to.
void OrvAds::RegisterDebugCommands() {
  auto* runtime = Engine::Runtime::TryCurrent();
  if (!runtime) return;
  auto& console = runtime->Service<Platform::DebugServiceManager>();
  console.AddCommand("ShowBanner", [] { OrvAds::Instance().ShowBanner(); });
  console.AddCommand("HideBanner", [] { OrvAds::Instance().HideBanner(); });
  console.AddCommand("DestroyBanner", [] { OrvAds::Instance().DestroyBanner(); });
  console.AddCommand("ShowInterstitial", [] { OrvAds::Instance().ShowInterstitial(nullptr, false); });
  console.AddCommand("ShowRewardedVideo", [] { OrvAds::Instance().ShowRewardedVideo([](bool) {}, "DebugConsole"); });
}

void OrvAds::Unsubscribe() {
  // If the runtime has been replaced or shut down, `_sdk` points at an object that may no longer
  // exist, so the pointer is dropped without being used.
  if (!_sdk || LiveSdk() != _sdk) {
    _sdk = nullptr;
    return;
  }
  for (int token : _initTokens) _sdk->OnSdkInitializedEvent.Remove(token);
  _initTokens.clear();
  _sdk->Banner.OnAdRevenuePaidEvent.Remove(std::exchange(_revenueTokens[0], 0));
  _sdk->Interstitial.OnAdRevenuePaidEvent.Remove(std::exchange(_revenueTokens[1], 0));
  _sdk->Rewarded.OnAdRevenuePaidEvent.Remove(std::exchange(_revenueTokens[2], 0));
  _sdk = nullptr;
}

// ---- start-up ---------------------------------------------------------------------------------

void OrvAds::Init(MediationMode mediationMode) {
  if (!_adConditions) _adConditions = std::make_unique<Ads::AdConditions>(*this);
  _mediationMode = mediationMode;
  auto* orv = Orv::Instance();
  // Without an `Orv` instance the ids come out empty, and an empty id later means that no wrapper
  // is built for that format.
  auto unit = [orv](AdUnitType type) { return orv ? orv->GetAdUnitId(type) : std::string(); };
  _bannerAdUnit = unit(AdUnitType::Banner);
  _interstitialAdUnit = unit(AdUnitType::Interstitial);
  _rewardedAdUnit = unit(AdUnitType::Rewarded);
  Log::Instance().Info(std::string("Initializing ") + kMediationName + "... BannerUnit: " + _bannerAdUnit +
                           " InterstitialUnit: " + _interstitialAdUnit + " RewardedUnit: " + _rewardedAdUnit,
                       "Init");
  auto& sdk = AdMediation::Current();
  // A later `Init` may run under another SDK instance; the subscriptions on the former one are
  // dropped before the new one is remembered.
  if (_sdk != &sdk) {
    Unsubscribe();
    _sdk = &sdk;
  }
  // Subscribing comes before `InitializeSdk`, so an initialized event raised during that call is
  // not missed.
  _initTokens.push_back(sdk.OnSdkInitializedEvent.Add([this](const Platform::SdkConfiguration&) { InitCallback(); }));
  sdk.SetSdkKey(Settings::Instance().MediationSdkKey);
  sdk.SetIsAgeRestrictedUser(false);
  sdk.InitializeSdk({unit(AdUnitType::Banner), unit(AdUnitType::Interstitial), unit(AdUnitType::Rewarded)});
}

// Runs when the SDK reports itself ready. The configuration and cloud analytics are brought up
// before the wrappers, because building these starts loads whose results are reported to
// analytics.
void OrvAds::InitCallback() {
  if (auto* orv = Orv::Registered()) orv->IsAttFlowCompleted = true;
  Internal::GameConfig::OrvGameConfig::Instance().PostInit();
  if (auto* analytics = AdsAnalytics::Get()) analytics->InitCloudAnalytics();
  MediationSdkInitialized();
  if (!_sdk) return;
  auto revenue = [this](const std::string& unit, const Platform::AdInfo& info) { AdRevenuePaidEvent(unit, info); };
  // A token that is already held skips the subscription, so a repeated initialized event does not
  // make one payment count twice.
  if (!_revenueTokens[0]) _revenueTokens[0] = _sdk->Banner.OnAdRevenuePaidEvent.Add(revenue);
  if (!_revenueTokens[1]) _revenueTokens[1] = _sdk->Interstitial.OnAdRevenuePaidEvent.Add(revenue);
  if (!_revenueTokens[2]) _revenueTokens[2] = _sdk->Rewarded.OnAdRevenuePaidEvent.Add(revenue);
}

void OrvAds::MediationSdkInitialized() {
  Log::Instance().Info("--> Ads Initialized", "MediationSdkInitialized");
  // Must be set before `RequestAds`: with the flag still false, `ShowBanner` would only queue the
  // waiting banner again, and `RequestAds` would then clear that queue and lose it.
  _initComplete = true;
  RequestAds();
}

void OrvAds::RequestAds() {
  // Wrappers are built before the queued banner is replayed, since `ShowBanner` gives up when
  // there is no banner wrapper. `AdsRequested` fires last, so its subscribers find the new
  // wrappers in place.
  UpdateBannerAdUnit(_bannerAdUnit);
  UpdateInterstitialUnit(_interstitialAdUnit);
  UpdateRewardedAdUnit(_rewardedAdUnit);
  if (_bannerShouldShow) {
    Log::Instance().Info("Showing banner before initialization ...", "RequestAds");
    ShowBanner(_bannerCallback);
    _bannerShouldShow = false;
    _bannerCallback = nullptr;
  }
  if (AdsRequested.HasSubscribers()) AdsRequested.Invoke();
}

// The old wrapper goes first, even when the new id is empty, so an empty id switches the format
// off. Only the `Primary` mode builds a wrapper; under `Secondary` the pointer stays null and show
// requests end as unregistered. The rewarded and banner versions follow the same steps.
void OrvAds::UpdateInterstitialUnit(const std::string& adUnit) {
  DestroyIntersitital();
  if (adUnit.empty()) {
    Log::Instance().Info("Interstitial Ad Unit is empty!", "UpdateInterstitialUnit");
    return;
  }
  if (_mediationMode == MediationMode::Primary)
    _interstitialAd = std::make_unique<Ads::Mediation::MediationInterstitial>(adUnit, true);
}

void OrvAds::UpdateRewardedAdUnit(const std::string& adUnit) {
  DestroyRewarded();
  if (adUnit.empty()) {
    Log::Instance().Info("Rewarded Ad Unit is empty!", "UpdateRewardedAdUnit");
    return;
  }
  if (_mediationMode == MediationMode::Primary)
    _rewardedAd = std::make_unique<Ads::Mediation::MediationRewarded>(adUnit, true);
}

// Building the wrapper already creates the banner in the SDK and starts its load, but it is put on
// screen only through `ShowBanner`.
void OrvAds::UpdateBannerAdUnit(const std::string& adUnit) {
  DestroyBanner();
  if (adUnit.empty()) {
    Log::Instance().Info("Banner Ad Unit is empty!", "UpdateBannerAdUnit");
    return;
  }
  if (_mediationMode == MediationMode::Primary) _bannerAd = std::make_unique<Ads::Mediation::MediationBanner>(adUnit);
}

// ---- banner -----------------------------------------------------------------------------------

void OrvAds::ShowBanner(std::function<void(float)> onBannerDisplayed) {
  auto& log = Log::Instance();
  // Before start-up is complete the request is only remembered. There is one slot, so a later call
  // replaces the callback of an earlier one.
  if (!_initComplete) {
    _bannerCallback = std::move(onBannerDisplayed);
    _bannerShouldShow = true;
    return;
  }
  if (!_bannerAd) {
    log.Info("No registered banner unit!", "ShowBanner");
    return;
  }
  if (_bannerShown) {
    log.Info("Banner is already showing!", "ShowBanner");
    return;
  }
  _bannerShown = true;
  // The callback is in place before `Show()`, so a load reported during that call can already
  // reach it.
  _bannerAd->OnAdShown = std::move(onBannerDisplayed);
  _bannerAd->Show();
}

void OrvAds::HideBanner() {
  auto& log = Log::Instance();
  // Cancels a queued request: `ShowBanner` followed by `HideBanner` before start-up completes
  // leaves nothing for `RequestAds` to show.
  if (!_initComplete) {
    _bannerCallback = nullptr;
    _bannerShouldShow = false;
    return;
  }
  if (!_bannerAd) {
    log.Info("No registered banner unit!", "HideBanner");
    return;
  }
  if (!_bannerShown) {
    log.Info("Banner is not showing!", "HideBanner");
    return;
  }
  _bannerShown = false;
  log.Info("Hiding banner...", "HideBanner");
  _bannerAd->Hide();
}

// ---- interstitial -----------------------------------------------------------------------------

void OrvAds::ShowInterstitial(std::function<void()> onComplete, bool ignoreConditions) {
  auto& log = Log::Instance();
  // Used on the paths that show no ad. It empties `onComplete` before running it, so running it
  // twice calls the caller back once.
  auto complete = [&onComplete] {
    if (auto run = std::exchange(onComplete, nullptr)) run();
  };
  if (auto* orv = Orv::Registered()) orv->GetCommandBuffer().OnShowInterstitial();
  log.Debug("Trying to show interstitial...", "ShowInterstitial");
  if (!_interstitialAd) {
    log.Info("No registered Insterstitial Unit!", "ShowInterstitial");
    complete();
    return;
  }
  // The review prompt takes this turn instead of an ad. The caller is completed first and does not
  // wait for the prompt, and the pacing clock is not stamped because no interstitial was shown.
  if (auto* review = OrvReview::Instance(); review && review->ShouldShowThisLevel()) {
    complete();
    review->Show();
    return;
  }
  // `ignoreConditions` skips only the pacing; the missing-unit check, the review prompt and the
  // readiness check still apply.
  if (!ignoreConditions && !_adConditions->AreConditionsMet()) {
    complete();
    log.Info("Interstitial conditions are not ready yet!", "ShowInterstitial");
    return;
  }
  // Counted before readiness is known, so a request that finds no ad counts both as requested and
  // as missed. One held back by pacing counts as neither.
  if (auto* analytics = AdsAnalytics::Get()) analytics->OnImpressionRequested(AdUnitType::Interstitial);
  if (_interstitialAd && _interstitialAd->IsLoaded()) {
    log.Info("Showing interstitial...", "ShowInterstitial");
    // One end per request: the close stamps the pacing clock, a failed display only ends it.
    auto done = Once<>(std::move(onComplete));
    // The pacing clock is stamped before the caller's callback, so a callback that asks for
    // another interstitial at once already meets the new pacing state. Both handlers share `done`,
    // so only the first of them reaches the caller.
    _interstitialAd->OnComplete.Add([this, done] {
      _adConditions->InterstitialDisplayed();
      done();
    });
    _interstitialAd->OnDisplayFailed.Add(done);
    if (OnBeforeInterstitialShown.HasSubscribers()) OnBeforeInterstitialShown.Invoke();
    _interstitialAd->Show();
    return;
  }
  if (auto* analytics = AdsAnalytics::Get()) analytics->LogMissedOpportunity(AdUnitType::Interstitial);
  log.Warn("Interstitial is not ready to be displayed", "ShowInterstitial");
  complete();
}

// ---- rewarded ---------------------------------------------------------------------------------

bool OrvAds::IsRewardedCoolingDown() const {
  // With a limit of 5000, an elapsed time of 4999 still cools down and 5000 does not; a clock set
  // back by a minute gives -60000 and does not either. The stamp starts at 0, so the first request
  // is far past the limit.
  const int64_t elapsed = Ads::AdsClock::UtcNowMs() - _lastRewardedCalledFromClient;
  // A wall clock set back must not lock rewarded videos until it catches up.
  return elapsed >= 0 && elapsed < kRewardedCoolDownMs;
}

void OrvAds::ShowRewardedVideo(std::function<void(bool)> onComplete, const std::string& rewardedPlace) {
  auto& log = Log::Instance();
  // The wrapped callback can be copied into the wrapper's completion and still run only once. Each
  // refusal below ends the request with false.
  auto done = Once<bool>(std::move(onComplete));
  if (!_rewardedAd) {
    log.Warn("No rewarded video ad registered!", "ShowRewardedVideo");
    done(false);
    return;
  }
  if (auto* orv = Orv::Registered()) orv->GetCommandBuffer().OnShowRewarded();
  const int64_t now = Ads::AdsClock::UtcNowMs();
  const int64_t elapsed = now - _lastRewardedCalledFromClient;
  if (elapsed >= 0 && elapsed < kRewardedCoolDownMs) {
    // Integer division rounds the remaining time up: 1200 ms elapsed gives 5 - 1 = 4 seconds, and
    // 4999 ms gives 5 - 4 = 1, so the message does not say 0 while the request is refused.
    log.Warn("Please cool down! " + std::to_string(5 - elapsed / 1000) + " seconds Remaining", "ShowRewardedVideo");
    done(false);
    return;
  }
  // Stamped before the checks below, so a request that finds no loaded video starts the cool-down
  // too. After such a request at 0 ms, one at 3000 ms is refused without moving the stamp, and one
  // at 5000 ms gets through.
  _lastRewardedCalledFromClient = now;
  // A set `OnComplete` marks a video that has not finished. This relies on it being emptied when a
  // video ends; if it stayed set, later requests would be refused here.
  if (_rewardedAd->OnComplete) {
    // The video of an earlier request is still on screen; its completion stays its own.
    log.Warn("A rewarded video is already showing!", "ShowRewardedVideo");
    done(false);
    return;
  }
  if (auto* analytics = AdsAnalytics::Get()) analytics->OnImpressionRequested(AdUnitType::Rewarded);
  if (_rewardedAd->IsLoaded()) {
    log.Info("Displaying rewarded video...", "ShowRewardedVideo");
    // Set before `Show()`, so an end reported during that call is not lost. The pacing conditions
    // learn of the video before the caller does, so a callback that requests an interstitial sees
    // them updated.
    _rewardedAd->OnComplete = [this, done](bool rewarded) {
      Log::Instance().Debug(std::string("Received reward: ") + (rewarded ? "True" : "False"), "ShowRewardedVideo");
      _adConditions->RewardedVideoDisplayed(rewarded);
      done(rewarded);
    };
    // Recorded only for a video that is about to be shown, and before the event, so its
    // subscribers can already read the new place.
    _lastRewardedPlace = rewardedPlace;
    if (OnBeforeRewardedShown.HasSubscribers()) OnBeforeRewardedShown.Invoke();
    _rewardedAd->Show();
    return;
  }
  if (auto* analytics = AdsAnalytics::Get()) analytics->LogMissedOpportunity(AdUnitType::Rewarded);
  log.Info("Rewarded Video is not loaded yet!", "ShowRewardedVideo");
  done(false);
}

// Callers that merely poll should pass false, as each negative answer with true is counted as a
// missed opportunity.
bool OrvAds::IsRewardedLoaded(bool logMissedOpportunity) {
  if (_rewardedAd && _rewardedAd->IsLoaded()) return true;
  if (logMissedOpportunity)
    if (auto* analytics = AdsAnalytics::Get()) analytics->LogMissedOpportunity(AdUnitType::Rewarded);
  Log::Instance().Info("Rewarded Video is not loaded yet!", "IsRewardedLoaded");
  return false;
}

// ---- destroy and queries ----------------------------------------------------------------------

void OrvAds::DestroyIntersitital() {
  if (!_interstitialAd) return;
  _interstitialAd->Destroy();
  _interstitialAd.reset();
}

void OrvAds::DestroyRewarded() {
  if (!_rewardedAd) return;
  // The wrapper is moved out first, so code that runs during `Destroy()` and comes back here finds
  // no rewarded ad: a new request ends with false instead of using a half-destroyed wrapper. The
  // wrapper itself is freed on return.
  auto wrapper = std::move(_rewardedAd);
  wrapper->Destroy();
}

void OrvAds::DestroyBanner() {
  if (!_bannerAd) return;
  _bannerAd->Destroy();
  _bannerAd.reset();
}

// These three test the pointer first, so they answer false before start-up, after a destroy and
// for a format with an empty unit id.
bool OrvAds::IsInterstitialAvailable() { return _interstitialAd && _interstitialAd->IsLoaded(); }
bool OrvAds::IsRewardedShowing() { return _rewardedAd && _rewardedAd->IsShowing(); }
bool OrvAds::IsInterstitialShowing() { return _interstitialAd && _interstitialAd->IsShowing(); }

std::string OrvAds::GetBidderBannerSlotId() const { return Settings::Instance().BidderAndroidBannerSlotId; }
std::string OrvAds::GetBidderInterstitialSlotId() const { return Settings::Instance().BidderAndroidInterstitialSlotId; }
std::string OrvAds::GetBidderRewardedSlotId() const { return Settings::Instance().BidderAndroidRewardedSlotId; }
std::string OrvAds::GetBidderAppId() const { return Settings::Instance().BidderAndroidAppId; }
bool OrvAds::IsBidderEnabled() const {
  return !Settings::Instance().BidderAndroidAppId.empty() &&
         Engine::Application::platform() != Engine::RuntimePlatform::LinuxEditor;
}

// Shared by the revenue events of all three formats; the unit id tells analytics which one paid.
void OrvAds::AdRevenuePaidEvent(const std::string& adUnitId, const Platform::AdInfo& adInfo) {
  if (auto* analytics = AdsAnalytics::Get()) analytics->LogAdPurchase(adUnitId, Ads::Mediation::ToAdInfo(adInfo));
}

// The status crosses the facade as a plain int, so it is compared with the enum's values instead
// of being cast to the enum.
void OrvAds::OnLevelResult(int status) {
  if (status == static_cast<int>(Analytics::Events::LevelStatus::Success))
    _adConditions->OnLevelSuccess();
  else if (status == static_cast<int>(Analytics::Events::LevelStatus::Fail))
    _adConditions->OnLevelFailed();
}

}  // namespace Orv::Core
