/*
 * Takes the SDK from its creation to the game's quit and turns platform callbacks into calls on
 * the registered modules. Creation settles the log level, hooks up the configuration and the
 * social SDK, and starts three routines. Init later opens two paths that do not wait for each
 * other: consent, which leads to InitAds, and connectivity, which leads to the configuration
 * fetch. A module may be absent, so its pointer is checked before use. Callbacks and routines that
 * need the facade after a wait hold a Handle and look it up again.
 */
#include "sdk/core/orv.h"

#include <array>
#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/prefs/preferences_store.h"
#include "engine/tasks/task_executor.h"
#include "platform/debug_console/debug_console.h"
#include "platform/device/device_bridge.h"
#include "sdk/core/constants.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/network_event_parameters.h"
#include "sdk/core/prefs_storage.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"
#include "sdk/core/social_sdk_initializer.h"

namespace Orv::Core {

using ::Orv::Components::Log;
using ::Orv::Data::Settings;
using ::Orv::Data::Version;
using ::Orv::Internal::Storage::PrefsStorage;
using ::Orv::Internal::Utils::Constants;
using ::Orv::Internal::Utils::InternetConnectionUtils;
using ::Orv::Internal::Utils::InvariantText;
using ::Orv::Internal::Utils::NetworkUtils;

// Guards both divisions, since a frame time of 0 would give infinity. 0.02 s of scaled time gives
// 50; with the game paused (0) and 0.016 s of real time the result is 62.5.
float SampleFrameRate(float scaledDeltaTime, float unscaledDeltaTime) {
  if (scaledDeltaTime > 0) return 1.0f / scaledDeltaTime;
  if (unscaledDeltaTime > 0) return 1.0f / unscaledDeltaTime;
  return 0.0f;
}

// ---- creation and start-up -------------------------------------------------------------------

void Orv::Awake() {
  _mainThread = std::this_thread::get_id();
  AutoSingletonComponent<Orv>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
  gameObject()->SetName(kObjectName);

  auto& log = Log::Instance();
  auto& prefs = PrefsStorage::Instance();
  // The level must be settled before the first Info line below, or that line would be filtered by
  // whatever level the process had. HasKey tells a missing value from a stored 0. A stored number
  // is taken as it is, so 7 or -1 stays in force.
  if (prefs.HasKey(Constants::ConfigLogLevel)) {
    log.SetLevelValue(prefs.GetInt(Constants::ConfigLogLevel, 0));
  } else {
    log.SetLogLevel(Settings::Instance().LogLevel);
  }
  log.Info("Initializing Orv SDK v" + Version::Number, "Awake");
  IsAttFlowCompleted = true;

  if (auto* config = SdkModules::GameConfig()) {
    config->Init();
    Engine::Handle<Orv> self(this);
    // Dropping the subscription held under the stored token first keeps this facade from being
    // called twice per fetch.
    config->GameConfigFetched().Remove(_gameConfigFetchedToken);
    // The subscription can outlast the facade, so it captures a handle and does nothing once the
    // handle yields null.
    _gameConfigFetchedToken = config->GameConfigFetched().Add([self] {
      if (auto* orv = self.Get()) orv->GameConfigFetched();
    });
  } else {
    log.Warn("No game configuration is registered: the SDK runs on its built-in behaviour", "Awake");
  }

  if (auto* social = Components::AutoSingletonComponent<Components::SocialSdkInitializer>::Instance()) social->Init();

  Engine::StartRoutine(this, InternetConnectionRoutine(), "InternetConnectionRoutine");
  Engine::StartRoutine(this, GameDataRoutine(), "GameDataRoutine");
  // Review information is requested ahead of time because StartReview does not request it: without
  // information it just warns and ends.
  Engine::StartRoutine(this, GetReviewInfoAndroid(Engine::Handle<Orv>(this)), "GetReviewInfoAndroid");
}

void Orv::OnApplicationQuit() {
  if (auto* config = SdkModules::GameConfig()) config->OnQuit();
}

void Orv::Init() {
  auto& log = Log::Instance();
  if (_initCalled) {
    log.Warn("Init was called before; this call does nothing", "Init");
    return;
  }
  // Set before any work starts. Without a consent flow the consent event is raised inside this
  // call, and a subscriber that called Init again would otherwise run everything twice.
  _initCalled = true;
  log.Info("<--", "Init");
  HandleGdpr();
  if (auto* mediation = SdkModules::AdMediation()) mediation->SetCreativeDebuggerEnabled(false);
  if (InternetConnectionUtils::IsConnected()) {
    OnConnectedToInternet();
  } else {
    // Offline, the fetch is left to a routine that tests the connection every second; Init itself
    // returns without waiting.
    Engine::StartRoutine(this, CheckInternetConnection(Engine::Handle<Orv>(this)), "CheckInternetConnection");
  }
}

void Orv::HandleGdpr() {
  Engine::Handle<Orv> self(this);
  // The consent flow may report back long after this call, so the callback carries a handle and
  // not the bare pointer.
  std::function<void()> onConfirmed = [self] {
    if (auto* orv = self.Get()) orv->OnConsentConfirmed();
  };
  if (auto* consent = SdkModules::ConsentFlow()) {
    consent->HandleGdpr(std::move(onConfirmed));
    return;
  }
  Log::Instance().Warn("No consent flow is registered: consent counts as confirmed, without the user's consent",
                       "HandleGdpr");
  onConfirmed();
}

void Orv::OnConsentConfirmed() {
  auto* consent = SdkModules::ConsentFlow();
  // With no consent module the answer is false, although the flow counts as confirmed.
  bool hasConsent = consent && consent->HasUserConsent();
  // Mediation learns the answer before the event is raised and before InitAds, so ads do not start
  // ahead of it. A refusal does not stop InitAds; it is just passed on.
  if (auto* mediation = SdkModules::AdMediation()) mediation->SetHasUserConsent(hasConsent);
  if (UserConcentAccepted.HasSubscribers()) UserConcentAccepted.Invoke();
  InitAds(0);
}

void Orv::OnConnectedToInternet() {
  if (auto* config = SdkModules::GameConfig()) {
    config->Fetch();
    config->FindMe();
  }
}

Engine::Routine Orv::CheckInternetConnection(Engine::Handle<Orv> self) {
  Log::Instance().Info("Checking internet connection...", "CheckInternetConnection");
  // The test comes before the wait, so the first check happens as soon as the routine starts. Once
  // online, the fetch is started a single time and the routine ends. The wait uses real time, so a
  // time scale of 0 does not hold it up.
  while (true) {
    if (InternetConnectionUtils::IsConnected()) {
      Log::Instance().Info("Connected to the internet!", "CheckInternetConnection");
      if (auto* orv = self.Get()) orv->OnConnectedToInternet();
      co_return;
    }
    Log::Instance().Warn("Not connected...", "CheckInternetConnection");
    co_yield Engine::WaitForSecondsRealtime{1.0f};
  }
}

void Orv::GameConfigFetched() {
  Log::Instance().Info("<--", "GameConfigFetched");
  OnBeforeAdsInit();
}

// A step between the end of the fetch and the completion event. Ads are not started on this path;
// OnConsentConfirmed and OnGDPRFlowComplete do that.
void Orv::OnBeforeAdsInit() {
  Log::Instance().Info("<--", "OnBeforeAdsInit");
  OnSdkInitComplete();
}

void Orv::OnSdkInitComplete() {
  Log::Instance().Info("<--", "OnSdkInitComplete");
  if (OnSDKInitComplete.HasSubscribers()) OnSDKInitComplete.Invoke();
}

// ---- background routines ---------------------------------------------------------------------

Engine::Routine Orv::InternetConnectionRoutine() {
  while (true) {
    // Written before the wait, so the facts are current from the first pass on. This loop touches
    // process-wide values alone and therefore needs no handle to the facade.
    Analytics::StaticNetworkEventParameters::SetIsConnectedToInternet(InternetConnectionUtils::IsConnected());
    Analytics::StaticNetworkEventParameters::SetIsConnectedViaWifi(NetworkUtils::IsConnectedViaWifi());
    co_yield Engine::WaitForSecondsRealtime{1.0f};
  }
}

Engine::Routine Orv::GameDataRoutine() {
  while (true) {
    // A sample is the rate of the current frame, not a mean over the 8 seconds: a frame of 0.1 s
    // gives 10.
    Analytics::StaticGameEventParameters::SetAvgFps(
        SampleFrameRate(Engine::Time::deltaTime(), Engine::Time::unscaledDeltaTime()));
    co_yield Engine::WaitForSecondsRealtime{8.0f};
  }
}

// ---- store review ----------------------------------------------------------------------------

Engine::Routine Orv::GetReviewInfoAndroid(Engine::Handle<Orv> self) {
  auto manager = std::make_shared<Platform::ReviewManager>();
  // StartReviewRoutine launches through this same manager, so it is kept on the facade beside the
  // information it will supply.
  if (auto* orv = self.Get()) orv->_reviewManager = manager;
  auto request = manager->RequestReviewFlow();
  Engine::WaitUntil until{[request] { return request->IsDone(); }};
  co_yield until;
  // Looked up after the wait, not before, because the facade may have gone while the store was
  // answering.
  Orv* orv = self.Get();
  if (!orv) co_return;
  // On an error the information stays empty and nothing asks again, so a later StartReview ends
  // with its warning.
  if (request->Error() != Platform::ReviewErrorCode::NoError) {
    Log::Instance().Error(Platform::ReviewErrorCodeName(request->Error()), "GetReviewInfoAndroid");
    co_return;
  }
  orv->_reviewInfo = request->Info();
}

// The routine runs on the caller's component, which may outlive the facade. Passing a handle to a
// static routine keeps a bare this out of the suspended frame.
Engine::Routine Orv::StartReview() { return StartReviewRoutine(Engine::Handle<Orv>(this)); }

Engine::Routine Orv::StartReviewRoutine(Engine::Handle<Orv> self) {
  Orv* orv = self.Get();
  if (!orv) co_return;
  if (!orv->_reviewInfo || !orv->_reviewManager) {
    Log::Instance().Warn("StartReview - No Review Info", "StartReview");
    co_return;
  }
  // A shared copy keeps the manager alive until the launch has ended, even if the facade goes away
  // during the wait.
  auto manager = orv->_reviewManager;
  auto launch = manager->LaunchReviewFlow(*orv->_reviewInfo);
  Engine::WaitUntil until{[launch] { return launch->IsDone(); }};
  co_yield until;
  orv = self.Get();
  if (!orv) co_return;
  // Dropped whatever the outcome, before the error check, so the same information is not offered
  // for a second launch. Only a launch without error goes on to request new information.
  orv->_reviewInfo.reset();
  if (launch->Error() != Platform::ReviewErrorCode::NoError) {
    Log::Instance().Info(std::string("StartReview - ") + Platform::ReviewErrorCodeName(launch->Error()), "StartReview");
    co_return;
  }
  // Started on the facade and not on the component that runs this routine, since the result
  // belongs to the facade.
  Engine::StartRoutine(orv, GetReviewInfoAndroid(self), "GetReviewInfoAndroid");
}

// ---- advertising id --------------------------------------------------------------------------

std::string Orv::GetAndroidAdvertiserId() {
  try {
    return Platform::DeviceBridge::Current().AdvertisingId();
  } catch (...) {
    // No advertising-id client on the device: events go without the id, as with a limited one.
    return {};
  }
}

void Orv::RequestAdvertisingIdentifier(std::function<void(const std::string&)> callback) {
  std::string id = GetAndroidAdvertiserId();
  // An empty id and a failed lookup both arrive here as empty text, so the callback gets the same
  // stand-by value for both.
  if (id.empty()) id = kEmptyGuid;
  auto& runtime = Engine::Runtime::Current();
  // Taken on the calling thread and copied into the task, so the worker has no need to look up the
  // current runtime.
  auto dispatcher = runtime.Dispatcher();
  // The hand-back passes through a worker and returns on the main thread, so the callback never
  // runs inside this call.
  runtime.Service<Engine::TaskExecutor>().Post([dispatcher, id, callback = std::move(callback)] {
    dispatcher->Post([id, callback] {
      if (callback) callback(id);
    });
  });
}

// ---- ads and no-ads users --------------------------------------------------------------------

std::string Orv::GetAdUnitId(Ads::AdUnitType unit) const {
  const auto& settings = Settings::Instance();
  switch (unit) {
    case Ads::AdUnitType::Banner: return settings.AndroidBannerAdUnitId;
    case Ads::AdUnitType::Interstitial: return settings.AndroidInterstitialAdUnitId;
    case Ads::AdUnitType::Rewarded: return settings.AndroidRewardedVideoAdUnitId;
  }
  throw std::invalid_argument("Invalid Ad Unit");
}

void Orv::InitAds(int mediationMode) {
  auto& log = Log::Instance();
  log.Info("<--", "InitAds");
  // Checked on every call, so a user who became VIP during the consent flow gets no ads either.
  if (IsVIPUser()) {
    log.Warn("Not initializing Ads because user is set VIP", "InitAds");
    return;
  }
  if (auto* ads = SdkModules::Ads()) {
    ads->Init(mediationMode);
  } else {
    log.Warn("No ads are registered: ads stay off", "InitAds");
  }
}

// A missing key reads as 0, and only a stored 1 counts as VIP.
bool Orv::IsVIPUser() const { return Engine::PlayerPrefs::GetInt(Constants::VIPUserKey, 0) == 1; }

void Orv::SetVIPUser() {
  if (IsVIPUser()) {
    Log::Instance().Warn("User is already VIP!", "SetVIPUser");
    return;
  }
  // Stored before the ads are taken down, so an InitAds call from here on is refused. The
  // interstitial and the banner are removed; rewarded ads are left alone.
  Engine::PlayerPrefs::SetInt(Constants::VIPUserKey, 1);
  if (auto* ads = SdkModules::Ads()) {
    ads->DestroyIntersitital();
    ads->DestroyBanner();
  }
}

// ---- level hooks, GDPR screens, debug console ------------------------------------------------

void Orv::OnLevelWin(int level) {
  auto* config = SdkModules::GameConfig();
  // The opt-in hears of a level only while this configuration value is above 0. With no
  // configuration registered it hears nothing, even if the opt-in itself is there.
  if (!config || config->GetIntValueWithOverride("optin_where", "optin_where") <= 0) return;
  if (auto* optin = SdkModules::Optin()) optin->OnLevelWin(level);
}

void Orv::OnLevelLose(int level) {
  auto* config = SdkModules::GameConfig();
  if (!config || config->GetIntValueWithOverride("optin_where", "optin_where") <= 0) return;
  if (auto* optin = SdkModules::Optin()) optin->OnLevelLose(level);
}

void Orv::OnGDPRFlowComplete(bool needsConsent) {
  Log::Instance().Info(std::string("<-- NeedsConsent: ") + (needsConsent ? "True" : "False"), "OnGDPRFlowComplete");
  // The flag goes into the log line alone; ads are started for either value.
  InitAds(0);
}

void Orv::ToggleDebugConsole(bool enabled) {
  if (Engine::Application::platform() == Engine::RuntimePlatform::LinuxEditor) return;
  auto* console = Platform::DebugConsole::Instance();
  if (console && console->TriggerEnabled() != enabled) console->SetTriggerEnabled(enabled);
}

// ---- platform callbacks ----------------------------------------------------------------------

void Orv::LogLineItem(const std::string& lineItem, bool filled, std::string_view tag) {
  auto* analytics = SdkModules::Analytics();
  // Membership of either sampling group is enough. For other users the line item is not sent.
  if (!analytics || !(analytics->LineItemSamplingUser() || analytics->StepbackSamplingUser())) return;
  // Analytics may throw on text it cannot read. ReportFailure logs that and keeps the exception
  // from reaching the platform's caller.
  Components::ReportFailure(tag, [&] { analytics->LogLineItemEvent(lineItem, filled); });
}

void Orv::OnLineItemFilled(const std::string& lineItem) {
  Log::Instance().Debug("<-- " + lineItem, "OnLineItemFilled");
  LogLineItem(lineItem, true, "OnLineItemFilled");
}

void Orv::OnLineItemFailed(const std::string& lineItem) { LogLineItem(lineItem, false, "OnLineItemFailed"); }

void Orv::OnLineItemExpired(const std::string& data) {
  Log::Instance().Debug("<-- " + data, "OnLineItemExpired");
  auto* analytics = SdkModules::Analytics();
  // Unlike filled and failed line items, expired ads are reported without a sampling check.
  if (!analytics) return;
  Components::ReportFailure("OnLineItemExpired", [&] { analytics->SendAdExpiredEvent(data); });
}

void Orv::ATTAuthorizationStatusChanged(const std::string& status) {
  // The number is only tested for being readable; its value is not used.
  if (!InvariantText::ParseInt(status))
    Log::Instance().Exception("Unable to parse ATT status", "ATTAuthorizationStatusChanged");
}

void Orv::TriggerOnPause() {
  Log::Instance().Debug("--> applicationWillResignActive", "TriggerOnPause");
  auto* analytics = SdkModules::Analytics();
  // Going to the background is passed on only once analytics has initialised. The return to the
  // foreground below has no such condition.
  if (analytics && analytics->DidInit()) analytics->HandleApplicationOnBackground(true);
}

void Orv::ApplicationWillEnterForeground() {
  Log::Instance().Debug("--> applicationWillEnterForeground", "ApplicationWillEnterForeground");
  if (auto* analytics = SdkModules::Analytics()) analytics->HandleApplicationOnBackground(false);
}

void Orv::ApplicationWillTerminate() {
  Log::Instance().Debug("--> applicationWillTerminate", "ApplicationWillTerminate");
}

namespace {

// Each row fills exactly one of the two pointers, and the caller picks by that: withText when set,
// otherwise lifecycle, which it calls without a null check.
struct NativeOperation {
  std::string_view name;
  void (Orv::*withText)(const std::string&);
  void (Orv::*lifecycle)();
};

// The size must match the rows. With 8 declared and 7 listed, the last entry would have an empty
// name and two null pointers, and an empty operation name would match it and call through null.
constexpr std::array<NativeOperation, 8> kNativeOperations{{
    {"OnLineItemFilled", &Orv::OnLineItemFilled, nullptr},
    {"OnLineItemFailed", &Orv::OnLineItemFailed, nullptr},
    {"OnLineItemExpired", &Orv::OnLineItemExpired, nullptr},
    {"OnAdLoad", &Orv::OnAdLoad, nullptr},
    {"ATTAuthorizationStatusChanged", &Orv::ATTAuthorizationStatusChanged, nullptr},
    {"TriggerOnPause", nullptr, &Orv::TriggerOnPause},
    {"ApplicationWillEnterForeground", nullptr, &Orv::ApplicationWillEnterForeground},
    {"ApplicationWillTerminate", nullptr, &Orv::ApplicationWillTerminate},
}};

}  // namespace

bool Orv::ReceiveNativeMessage(std::string_view operation, const std::string& argument) {
  for (const auto& op : kNativeOperations) {
    if (op.name != operation) continue;
    if (op.withText)
      (this->*op.withText)(argument);
    else
      (this->*op.lifecycle)();
    return true;
  }
  Log::Instance().Warn("Ignoring the platform callback " + std::string(operation) + ": no such operation",
                       "ReceiveNativeMessage");
  return false;
}

bool NativeMessages::Send(std::string_view objectName, std::string_view operation, const std::string& argument) {
  Orv* orv = Orv::Registered();
  // The name is read from the object at each call, so callbacks stop arriving if the object is
  // renamed after Awake. The null checks must stay in front of name().
  if (!orv || !orv->gameObject() || orv->gameObject()->name() != objectName) {
    Log::Instance().Warn("Ignoring the platform callback " + std::string(operation) + " to " + std::string(objectName) +
                             ": no such object",
                         "NativeMessages");
    return false;
  }
  return orv->ReceiveNativeMessage(operation, argument);
}

}  // namespace Orv::Core
