/*
 * Serves the SDK's tunables as texts under keys and fills them from a remote service over built-in
 * defaults. Init builds both maps, the cancellation source and the circuit breaker, so it comes
 * before Fetch and PostInit. A fetch runs through callbacks: advertising id, then request, then
 * OnGetGameConfigSuccess or OnGetGameConfigError, both of which finish in EndFetch. The success
 * path merges the remote values first, because the later steps read their switches back through
 * the same lookups. Post-init runs apart from this, on the task executor with retries. Callbacks
 * that touch the instance hold a weak copy of _life and do nothing once it has expired.
 */
#include "sdk/config/orv_game_config.h"

#include <google/protobuf/util/json_util.h>

#include <chrono>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/tasks/task_executor.h"
#include "platform/debug_console/debug_console.h"
#include "sdk/config/conversion_value_tracker.h"
#include "sdk/core/constants.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/orv.h"
#include "sdk/core/prefs_storage.h"

namespace Orv::Internal::GameConfig {

using Components::Log;
using Utils::InvariantText;
using Keys = OrvGameConfig::GlobalConfigKeys;

OrvGameConfig::~OrvGameConfig() {
  // The retries end before the client they call goes: cancel them and their call, then wait
  // (bounded: a worker the runtime's end left behind is not waited for forever).
  if (_cancellation) _cancellation->Cancel();
  _grpcClient.CancelCalls();
  // The task stays invalid until a PostInit has started one, so an instance that never sent it
  // skips the wait.
  if (_postInitTask.IsValid()) _postInitTask.WaitFor(std::chrono::seconds(10));
}

void OrvGameConfig::RegisterWithSdk() {
  // Hands over a function instead of the object, so Instance() is first called when the SDK asks
  // for its configuration, not here.
  Core::SdkModules::SetGameConfig([]() -> Core::IOrvGameConfig* { return &OrvGameConfig::Instance(); });
}

// ---- start-up --------------------------------------------------------------------------------

void OrvGameConfig::Init() {
  // Both maps start anew, so a second Init also forgets the values fetched before it. AddDefaults
  // depends on this: run against the already filled map, it would throw on the first key.
  _defaults = std::make_unique<OrderedTextMap>();
  _remoteData = std::make_unique<OrderedTextMap>();
  _grpcClient.Init();
  AddDefaults();
  // Replaces any earlier source, so after OnQuit has cancelled the old one, another Init gives
  // PostInit a token that is not cancelled yet.
  _cancellation.emplace();
  using namespace Platform::Resilience;
  CircuitBreakerPolicy::Options options;
  // The third failure opens the circuit for 5 seconds; the retry waits 3 seconds between attempts,
  // so a break can span more than one of them.
  options.failuresBeforeBreaking = 3;
  options.breakDuration = std::chrono::seconds(5);
  options.onReset = [](Context&) { Log::Instance().Warn("RPC: Closing the circuit", "Init"); };
  options.onHalfOpen = [] { Log::Instance().Warn("RPC: Half-open: Next call decides if we continue", "Init"); };
  // Retry waits and breaks run on the runtime's time line (simulated seconds in a simulated run).
  _activeClock = _policyClock;
  // A clock given through SetPolicyClock wins. With neither such a clock nor a runtime,
  // _activeClock stays null and is passed on as null.
  if (!_activeClock) {
    if (auto* runtime = Engine::Runtime::TryCurrent())
      _activeClock = std::make_shared<TaskPolicyClock>(runtime->Service<Engine::TaskExecutor>());
  }
  options.clock = _activeClock;
  // The breaker is a member and not made per call, so the failures of successive PostInit calls
  // count towards the same circuit.
  _circuitBreaker = CircuitBreakerPolicy::Create(std::move(options));
}

void OrvGameConfig::AddDefaults() {
  // Add refuses a key that is already present. A duplicate row in the tunables table therefore
  // stops Init with a logic_error that names the key, instead of one default silently hiding the
  // other.
  for (const SdkTunable& row : SdkTunables())
    if (!_defaults->Add(row.key, row.defaultValue))
      throw std::logic_error(std::string("default added twice: ") + row.key);
}

// ---- fetch -----------------------------------------------------------------------------------

void OrvGameConfig::Fetch() {
  auto& log = Log::Instance();
  auto& prefs = Storage::PrefsStorage::Instance();
  const std::optional<AnalyticsUserFacts> user = UserData();

  // Picks the id in three cases. A cloud override of "7" sends 7, even for a former sampling user;
  // without an override a former sampling user sends 99; everyone else sends 0. An override of
  // "-1" counts as none.
  int64_t stepbackConfigId = 0;
  if (HasStepbackRemoteConfigOverride()) {
    stepbackConfigId = GetIntValueWithOverride(Keys::StepbackConfigId, RemoteConfigGlobalConfigKeys::StepbackConfigId);
  }
  // Tests for the presence of the key, not its value. ApplyStepback writes it when a reply marks
  // the user as sampled, so the mark takes effect from the next fetch on.
  const bool wasSamplingUser = prefs.HasKey(Utils::Constants::WasStepbackSamplingUser);
  if (wasSamplingUser && !HasStepbackRemoteConfigOverride()) {
    stepbackConfigId = kSamplingUserStepbackConfigId;
    log.Debug("Setting stepback config (because user was stepback sampling user before and session num is " +
                  InvariantText::Format(user ? user->AmountSession : 0) + ")) ID from OrvGameConfig to " +
                  InvariantText::Format(stepbackConfigId),
              "Fetch");
  }
  IConfigAnalytics* analytics = Analytics();
  // The null check has to stay first, since the next operand calls through the pointer. Without
  // analytics the user is not eligible.
  const bool eligible =
      analytics && analytics->IsFirstSession() && !wasSamplingUser && !HasStepbackRemoteConfigOverride();

  // The request is complete here except for the advertising id, which OnAdvertisingId adds once it
  // is known.
  auto request = GameConfigRequests::Config(Facts(), user, stepbackConfigId, eligible);

  auto* orv = Core::Orv::Registered();
  if (!orv) {
    Log::Instance().Warn("No SDK facade to ask for the advertising id", "Fetch");
    // The fetch goes on with the empty GUID instead of stopping, so that it still reaches EndFetch
    // and the GameConfigFetched subscribers are not left waiting.
    OnAdvertisingId(std::move(request), Core::Orv::kEmptyGuid);
    return;
  }
  std::weak_ptr<int> life = _life;
  // The answer may come after this instance is gone, so `this` is used only once the token has
  // been locked. The lambda is mutable because it moves the stored request out, which makes it
  // good for one answer.
  orv->RequestAdvertisingIdentifier([this, life, request = std::move(request)](const std::string& id) mutable {
    if (life.lock()) OnAdvertisingId(std::move(request), id);
  });
}

void OrvGameConfig::OnAdvertisingId(gameconfig::v6::config::services::GetConfigRequest request, const std::string& id) {
  request.set_advertising_id(id);
  // This is the module registered with SdkModules, not the IConfigAnalytics that SetAnalytics
  // provides; the two are reached separately and either can be missing.
  if (auto* analytics = Core::SdkModules::Analytics()) analytics->SetAdvertisingIdentifier(id);
  std::weak_ptr<int> life = _life;
  _grpcClient.RequestGameConfigAsync(
      std::move(request),
      [this, life](const Config& reply) {
        if (life.lock()) OnGetGameConfigSuccess(reply);
      },
      [this, life] {
        if (life.lock()) OnGetGameConfigError();
      });
}

void OrvGameConfig::OnGetGameConfigSuccess(const Config& reply) {
  if (!reply.has_game()) {
    Log::Instance().Warn("GameConfig reply carries no game record", "OnGetGameConfigSuccess");
    // The failure path ends the fetch itself, so the return below is needed to keep
    // GameConfigFetched from being raised twice.
    OnGetGameConfigError();
    return;
  }
  try {
    ApplyReply(reply);
  } catch (const std::exception& e) {
    // What was applied stays; the fetch still ends, once.
    Log::Instance().Exception("Applying the game configuration stopped: " + std::string(e.what()),
                              "OnGetGameConfigSuccess");
  }
  // Stands after the try block so that it runs whether or not applying the reply threw.
  EndFetch();
}

void OrvGameConfig::ApplyReply(const Config& reply) {
  auto& log = Log::Instance();
  // Must come first: the log-level switch, the console and the stepback settings below look their
  // keys up in _remoteData and would otherwise see older values or defaults. Keys missing from
  // this reply keep what an earlier fetch gave them.
  ApplyRemoteValues(reply.game().values());

  // Spares the cost of building two JSON texts when they would not be logged. The level tested is
  // the one from before this reply's own log-level switch.
  if (log.LevelValue() >= static_cast<int>(Components::LogLevel::Debug)) {
    // The ordered kind keeps the entries in the map's insertion order; the plain nlohmann object
    // would sort them by key.
    nlohmann::ordered_json remote = nlohmann::ordered_json::object();
    for (const auto& [key, value] : *_remoteData) remote[key] = value;
    log.Debug(remote.dump(), "OnGetGameConfigSuccess");
    std::string replyJson;
    (void)google::protobuf::util::MessageToJsonString(reply, &replyJson);
    log.Debug(replyJson, "OnGetGameConfigSuccess");
  }

  // Assigned even when the reply has no thresholds: an engaged but empty vector means a reply was
  // applied, an empty optional means none was.
  CachedBraloThresholds = std::vector<Threshold>(reply.thresholds().begin(), reply.thresholds().end());

  // The result is passed on because a forced log level also unlocks the debug console and turns on
  // stepback logging.
  const bool forced = ApplyLogLevelSwitch();
  ApplyDebugConsole(forced);
  ApplyStepback(reply, forced);

  const std::string& checkKey = Keys::RemoteConfigCheck;
  // Only 0 keeps this quiet. An empty or unreadable value reads as -1 and so is reported as well.
  if (GetIntValueWithOverride(checkKey, RemoteConfigGlobalConfigKeys::RemoteConfigCheck) != 0) {
    log.Warn(
        "Remote config check " + checkKey + ": " +
            InvariantText::Format(GetIntValueWithOverride(checkKey, RemoteConfigGlobalConfigKeys::RemoteConfigCheck)),
        "OnGetGameConfigSuccess");
  }

  // A reply without a consent record leaves the one from an earlier fetch in place.
  if (reply.has_gdpr()) CachedGDPRConsentResponse = reply.gdpr();
}

void OrvGameConfig::ApplyDebugConsole(bool forced) {
  // Both switches are required: enabling the console in the configuration has no effect unless the
  // log level is forced too.
  if (!forced || !GetBoolValue(Keys::EnableDebugConsole)) return;
  if (Engine::Application::platform() == Engine::RuntimePlatform::LinuxEditor) return;
  try {
    Engine::Debug::Log("Orv: the game configuration enables the debug console");
    if (auto* console = Platform::DebugConsole::Instance()) {
      console->Initialize();
      console->SetTriggerEnabled(true);
    }
  } catch (...) {
    // The console is a convenience; the configuration goes on without it.
  }
}

namespace {

// Expects a JSON array of texts: ["a","b"] gives two entries, while [1] throws. ApplyStepback
// relies on the exception to fall back to the default configuration.
std::vector<std::string> TextList(const std::string& json) {
  return Engine::Json::Parse(json).get<std::vector<std::string>>();
}

std::vector<Data::Responses::Stepback::StepbackConfigThreshold> Steps(
    const google::protobuf::RepeatedPtrField<gameconfig::v2::stepback::resources::CPMThreshold>& thresholds) {
  std::vector<Data::Responses::Stepback::StepbackConfigThreshold> steps;
  for (const auto& threshold : thresholds) {
    Data::Responses::Stepback::StepbackConfigThreshold step;
    // An empty cpm leaves Cpm at its initial value, whereas a text that is no number throws and so
    // discards the whole stepback configuration, not just this step. A threshold with cpm "1.5"
    // and stepback 2000 becomes Cpm 1.5 and Stepback 2000, in the order of the reply.
    if (!threshold.cpm().empty()) {
      auto cpm = InvariantText::ParseDouble(threshold.cpm());
      if (!cpm) throw std::invalid_argument("CPM \"" + threshold.cpm() + "\" is no number");
      step.Cpm = *cpm;
    }
    step.Stepback = threshold.stepback();
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

void OrvGameConfig::ApplyStepback(const Config& reply, bool forced) {
  if (!reply.has_stepback()) {
    CachedStepbackConfig = GetDefaultStepbackConfig();
    return;
  }
  const std::optional<AnalyticsUserFacts> user = UserData();
  // Without a user record this is false, so an unknown user gets no restricted-network lists.
  const bool lat = user && user->AdvertisingIdentifier == std::string(Core::Orv::kEmptyGuid);
  try {
    // Built in a local and moved into the cache as the last step, so an exception halfway cannot
    // leave a partly filled configuration there.
    StepbackConfig config;
    // The stepback keys serve as SDK key and override key at once, so a cloud value under the same
    // name wins over the fetched one.
    config.AdTimeout = GetIntValueWithOverride(StepbackAdTimeoutKey, StepbackAdTimeoutKey);
    config.EnableLogging = forced;
    config.ExcludeNetworks =
        TextList(GetStringValueWithOverride(StepbackExcludeNetworksKey, StepbackExcludeNetworksKey));
    config.IsUserLat = lat;
    // For other users the three lists stay empty and their texts are not even parsed, so a
    // malformed one cannot force the default on them.
    if (lat) {
      config.BannerLatRestrictedNetworks = TextList(
          GetStringValueWithOverride(StepbackBannerLatRestrictedNetworksKey, StepbackBannerLatRestrictedNetworksKey));
      config.InterstitialLatRestrictedNetworks = TextList(GetStringValueWithOverride(
          StepbackInterstitialLatRestrictedNetworksKey, StepbackInterstitialLatRestrictedNetworksKey));
      config.RewardedLatRestrictedNetworks = TextList(GetStringValueWithOverride(
          StepbackRewardedLatRestrictedNetworksKey, StepbackRewardedLatRestrictedNetworksKey));
    }
    const auto& stepback = reply.stepback();
    config.BannerCPMThresholds = Steps(stepback.banner_cpm_thresholds());
    config.InterstitialCPMThresholds = Steps(stepback.interstitial_cpm_thresholds());
    config.RewardedCPMThresholds = Steps(stepback.rewarded_cpm_thresholds());
    CachedStepbackConfig = std::move(config);
    // Reached only after the configuration was built, so a sampled reply that fails to parse does
    // not mark the user. Fetch reads the mark; nothing in this class removes it.
    if (stepback.sampled()) Storage::PrefsStorage::Instance().SetInt(Utils::Constants::WasStepbackSamplingUser, 1);
  } catch (const std::exception& e) {
    Log::Instance().Debug("Stepback configuration falls back to the default: " + std::string(e.what()),
                          "OnGetGameConfigSuccess");
    CachedStepbackConfig = GetDefaultStepbackConfig();
  }
}

OrvGameConfig::StepbackConfig OrvGameConfig::GetDefaultStepbackConfig() {
  StepbackConfig config;
  config.AdTimeout = 30;
  config.EnableLogging = false;
  config.IsUserLat = false;
  const std::vector<Data::Responses::Stepback::StepbackConfigThreshold> one = {{0.0, 3000}};
  config.BannerCPMThresholds = one;
  config.InterstitialCPMThresholds = one;
  config.RewardedCPMThresholds = one;
  return config;
}

// Leaves the fetched values, thresholds and stepback configuration as they were: empty after a
// first failure, those of the last good fetch after a later one.
void OrvGameConfig::OnGetGameConfigError() {
  Log::Instance().Warn("GameConfig fetch failed", "OnGetGameConfigError");
  gameconfig::v3::config::resources::Optin optin;
  optin.add_configs();
  optin.add_texts();
  CachedOptinConfig = std::move(optin);
  EndFetch();
}

void OrvGameConfig::EndFetch() {
  // Set before the event is raised, so a handler that checks the flag already finds it true.
  GameConfigInitialized = true;
  // Every subscriber hears the end once; one that throws stops neither the others nor the fetch.
  _gameConfigFetched.InvokeEach([](const std::exception_ptr& error) {
    // Rethrowing is how the type and message are got back out of an exception_ptr; the second
    // catch covers throws that do not derive from std::exception.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log::Instance().Exception("A GameConfigFetched handler failed: " + std::string(e.what()), "GameConfigFetched");
    } catch (...) {
      Log::Instance().Exception("A GameConfigFetched handler failed", "GameConfigFetched");
    }
  });
}

// ---- post-init, consent, exchange, country ---------------------------------------------------

void OrvGameConfig::PostInit() {
  Log::Instance().Debug("<--", "PostInit");
  // The facts and the user record are gathered once here, so each retry sends the same data even
  // if they have changed meanwhile.
  PostInitWithRetry(GameConfigRequests::PostInit(Facts(), UserData()));
}

void OrvGameConfig::PostInitWithRetry(gameconfig::v2::postinit::services::PostInitRequest request) {
  using namespace Platform::Resilience;
  if (!_circuitBreaker || !_cancellation) {
    Log::Instance().Warn("PostInit before Init; nothing is sent", "PostInitWithRetry");
    return;
  }
  // Captures nothing, so it does not depend on this instance while the retries run. An RPC fault
  // is logged with its status code and detail, any other with its plain message.
  auto onRetry = [](const Fault& fault, Duration, int retryNumber, Context&) {
    const std::string thread = "[" + InvariantText::Format(CurrentThreadNumber()) + "] RPC: Exception: ";
    bool rpc = fault.Visit<RpcException>([&](const RpcException& e) {
      Log::Instance().Warn(thread + StatusCodeName(e.StatusCode()) + " - " + e.Detail() + " - " + e.what() +
                               " - Retrying " + InvariantText::Format(retryNumber),
                           "PostInitWithRetry");
    });
    if (!rpc) Log::Instance().Warn(thread + fault.Message(), "PostInitWithRetry");
  };
  auto* runtime = Engine::Runtime::TryCurrent();
  if (!runtime) {
    Log::Instance().Warn("PostInit without a running engine; nothing is sent", "PostInitWithRetry");
    return;
  }
  TaskExecutorAdapter executor(runtime->Service<Engine::TaskExecutor>());
  // Uses the same clock as the circuit breaker, so that retry waits and breaks are measured on one
  // time line.
  auto retry = WaitAndRetryForever(std::chrono::seconds(3), onRetry, {}, _activeClock);
  // The retry is the outer policy and the breaker the inner one, so every attempt passes through
  // the breaker and counts there.
  auto policy = Wrap(retry, _circuitBreaker);
  auto context = std::make_shared<Context>("RetryContext");
  context->Set("CancellationTokenSource", *_cancellation);
  const auto deadline = _grpcClient.Deadlines().postInit;
  // A plain pointer into this instance, which the worker uses without a life token. This is why
  // the destructor cancels and waits for the task before the client is destroyed.
  GameConfigGRPCClient* client = &_grpcClient;
  // The lambda is not mutable, so the captured request stays intact for the next attempt; moving
  // it into the call would leave later retries with an empty one.
  _postInitTask = policy->ExecuteAndCaptureAsync(
      executor, [client, request = std::move(request), deadline] { client->PostInit(request, std::nullopt, deadline); },
      context, _cancellation->Token());
}

void OrvGameConfig::GDPRSetConsent(bool decision) {
  _grpcClient.GiveConsent(GameConfigRequests::GiveConsent(Facts(), UserData(), decision));
}

void OrvGameConfig::ConvertCurrency(const std::string& currency, double revenue, std::function<void(double)> callback) {
  gameconfig::v1::exchange::services::ConvertRequest request;
  request.set_currency(currency);
  request.set_revenue(InvariantText::Format(revenue));
  // Has to read the revenue before the request is moved into the call below.
  Log::Instance().Debug("Converting currency from " + currency + " to USD rev: $" + request.revenue(),
                        "ConvertCurrency");
  std::weak_ptr<int> life = _life;
  _grpcClient.ConvertCurrency(
      std::move(request),
      [life, callback = std::move(callback)](const gameconfig::v1::exchange::services::ConvertResponse& reply) {
        if (!life.lock()) return;
        Components::ReportFailure("ConvertCurrency", [&] {
          auto amount = InvariantText::ParseDouble(reply.converted_revenue());
          if (!amount) return;
          Log::Instance().Debug("Converted: " + reply.converted_revenue(), "ConvertCurrency");
          if (callback) callback(*amount);
        });
      },
      [](const std::exception& e) { Log::Instance().Exception(e, "ConvertCurrency"); });
}

void OrvGameConfig::FindMe() {
  std::weak_ptr<int> life = _life;
  _grpcClient.FindMe(
      [this, life](const gameconfig::v1::country::services::FindMeResponse& reply) {
        if (life.lock()) OnFindMe(reply.country());
      },
      [](const std::exception&) {});  // the country stays as it was
}

void OrvGameConfig::OnFindMe(const std::string& country) {
  if (auto* orv = Core::Orv::Registered()) orv->UserCountryCode = country;
  Log::Instance().Debug("Set user country to " + country, "FindMe");
}

void OrvGameConfig::GetAndSetConversionValue() {
  // Anything but 1 sends nothing, including the -1 that an empty or unreadable value gives.
  if (GetIntValueWithOverride(Keys::EnableCVT, RemoteConfigGlobalConfigKeys::EnableCVT) != 1) return;
  Log::Instance().Debug("<--", "GetAndSetConversionValue");
  auto request = GameConfigRequests::ConversionValue(Facts(), UserData(), ConversionValueTracker::Instance().Sums());
  // The callbacks capture nothing of this instance, so unlike those of Fetch and FindMe they need
  // no life token.
  _grpcClient.GetConversionValue(
      std::move(request),
      [](const gameconfig::v2::postinit::services::ConversionValue& reply) {
        if (reply.value() < 0) {
          Log::Instance().Debug("Conversion Value requested returned below 0 which means no-op",
                                "GetAndSetConversionValue");
        } else {
          Log::Instance().Debug(
              "Updating Conversion Value to " + InvariantText::Format(static_cast<int32_t>(reply.value())),
              "GetAndSetConversionValue");
        }
      },
      [](const std::exception& e) { Log::Instance().Debug(e.what(), "GetAndSetConversionValue"); });
}

void OrvGameConfig::OnQuit() {
  _grpcClient.Quit();
  // Does not wait for the running task; the destructor does. The source stays cancelled, so a
  // later PostInit gets a cancelled token until Init makes a new one. Before Init there is no
  // source to cancel.
  if (_cancellation) _cancellation->Cancel();
}

// ---- facts -----------------------------------------------------------------------------------

IConfigAnalytics* OrvGameConfig::Analytics() const { return _analytics ? _analytics() : nullptr; }

std::optional<AnalyticsUserFacts> OrvGameConfig::UserData() const {
  IConfigAnalytics* analytics = Analytics();
  // Empty both when there is no analytics and when analytics has no record, so callers handle the
  // two alike.
  return analytics ? analytics->UserData() : std::nullopt;
}

DeviceFacts OrvGameConfig::Facts() const { return _deviceFacts ? _deviceFacts() : DeviceFacts::FromPlatform(); }

bool OrvGameConfig::ApplyLogLevelSwitch() {
  auto& log = Log::Instance();
  auto& prefs = Storage::PrefsStorage::Instance();
  bool forced = GetBoolValue(Keys::ForceLogLevel);
  if (forced) {
    std::string text = GetValue(Keys::LogLevel);
    auto level = InvariantText::ParseInt(text);
    if (!level) {
      log.Warn("Forced log level \"" + text + "\" is no whole number; the level stays " +
                   InvariantText::Format(log.LevelValue()),
               "OnGetGameConfigSuccess");
      // Still true although the level did not change: the debug console and stepback logging
      // follow the switch, not the level.
      return forced;
    }
    // Applied before the debug line below, so the new level decides whether that line is written.
    log.SetLevelValue(*level);
    prefs.SetInt(Utils::Constants::ConfigLogLevel, *level);
    log.Debug("You're an admin. How cool is that?", "OnGetGameConfigSuccess");
  } else {
    prefs.Delete(Utils::Constants::ConfigLogLevel);
    log.SetLogLevel(Components::LogLevel::Error);
    // The key ends up present with 0, so a level stored by an earlier forced fetch does not
    // survive.
    prefs.SetInt(Utils::Constants::ConfigLogLevel, 0);
  }
  return forced;
}

// ---- lookups ---------------------------------------------------------------------------------

std::string OrvGameConfig::GetValue(const std::string& key) {
  // Holds the warning until the defaults have been tried too. Its wording tells a key absent from
  // both maps from a lookup made before any remote map existed.
  std::string missing;
  if (_remoteData) {
    if (const std::string* value = _remoteData->Find(key)) return *value;
    missing = "Requested key " + key + " was neither in Remote or defaults";
  } else {
    missing = "Remote Data was null and requested key " + key + " was not found in defaults";
  }
  if (_defaults) {
    if (const std::string* value = _defaults->Find(key)) return *value;
  }
  Log::Instance().Warn(missing, "GetValue");
  return {};
}

int OrvGameConfig::GetIntValue(const std::string& key) {
  std::string text = GetValue(key);
  // Because -1 also stands for missing or unreadable, callers cannot tell it from a configured -1.
  if (text.empty()) return -1;
  if (auto value = InvariantText::ParseInt(text)) return *value;
  Log::Instance().Exception("Value \"" + text + "\" of " + key + " is no whole number", "GetIntValue");
  return -1;
}

bool OrvGameConfig::GetBoolValue(const std::string& key) {
  std::string text = GetValue(key);
  if (text.empty()) return false;
  // Numbers other than 1 are quietly false, so "2" gives false; a word such as "true" is logged as
  // an error and gives false as well.
  if (auto value = InvariantText::ParseInt(text)) return *value == 1;
  Log::Instance().Exception("Value \"" + text + "\" of " + key + " is no whole number", "GetBoolValue");
  return false;
}

double OrvGameConfig::GetDoubleValue(const std::string& key) {
  std::string text = GetValue(key);
  if (text.empty()) return -1;
  if (auto value = InvariantText::ParseDouble(text)) return *value;
  Log::Instance().Exception("Value \"" + text + "\" of " + key + " is no number", "GetDoubleValue");
  return -1;
}

float OrvGameConfig::GetFloatValue(const std::string& key) {
  std::string text = GetValue(key);
  if (text.empty()) return -1;
  if (auto value = InvariantText::ParseFloat(text)) return *value;
  Log::Instance().Exception("Value \"" + text + "\" of " + key + " is no number", "GetFloatValue");
  return -1;
}

std::optional<std::string> OrvGameConfig::CloudValue(const std::string& key) {
  try {
    // The provider is asked on each lookup and may return null, so a service that appears later is
    // picked up without setting it again.
    ICloudRemoteConfig* cloud = _cloud ? _cloud() : nullptr;
    if (!cloud) return std::nullopt;
    return cloud->GetValue(key);
  } catch (...) {
    // A cloud value that cannot be read is no override: the built-in value holds.
    return std::nullopt;
  }
}

bool OrvGameConfig::HasOverride(const std::string& overrideKey) {
  auto value = CloudValue(overrideKey);
  return value && !value->empty();
}

std::string OrvGameConfig::GetStringValueWithOverride(const std::string& key, const std::string& overrideKey) {
  if (HasOverride(overrideKey)) {
    // Asks the service a second time, so the value is checked again: it may have gone or become
    // unreadable since HasOverride looked.
    if (auto value = CloudValue(overrideKey); value && !value->empty()) return *value;
  }
  return GetValue(key);
}

int OrvGameConfig::GetIntValueWithOverride(const std::string& key, const std::string& overrideKey) {
  if (HasOverride(overrideKey)) {
    std::string text = CloudValue(overrideKey).value_or("");
    // With a fetched value of "7", an override of "5" gives 5, "x" gives 7 with a warning, and an
    // empty override gives 7 without one.
    if (auto value = InvariantText::ParseInt(text)) return *value;
    Log::Instance().Warn("Override \"" + text + "\" of " + overrideKey + " is no whole number; using " + key,
                         "GetIntValueWithOverride");
  }
  return GetIntValue(key);
}

bool OrvGameConfig::HasStepbackRemoteConfigOverride() {
  auto value = CloudValue(RemoteConfigGlobalConfigKeys::StepbackConfigId);
  if (!value) return false;
  auto id = InvariantText::ParseInt(*value);
  // An id of "0" counts as an override, while "-1", an empty text or a word does not.
  return id && *id != -1;
}

}  // namespace Orv::Internal::GameConfig
