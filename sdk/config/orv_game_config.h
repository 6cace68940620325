#pragma once
// The SDK's remote game configuration: every tunable is a text under a key, looked up in this
// order: a non-empty cloud value under the reader's override key, else the value fetched from
// the game-configuration service under the SDK key (even an empty one), else the built-in
// default, else the empty text with a warning. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/bounded_json.h"

#include "gameconfig/config/v3/resources/gdpr.pb.h"
#include "gameconfig/config/v3/resources/optin.pb.h"
#include "gameconfig/config/v6/resources/config.pb.h"
#include "platform/resilience/resilience.h"
#include "sdk/config/cloud_remote_config.h"
#include "sdk/config/config_analytics.h"
#include "sdk/config/game_config_grpc_client.h"
#include "sdk/config/game_config_requests.h"
#include "sdk/config/ordered_text_map.h"
#include "sdk/config/sdk_tunables.h"
#include "sdk/config/stepback_config.h"
#include "sdk/core/auto_singleton.h"
#include "sdk/core/event.h"
#include "sdk/core/log.h"
#include "sdk/core/sdk_modules.h"

namespace Orv::Internal::GameConfig {

class OrvGameConfig : public Components::AutoSingleton<OrvGameConfig>, public Core::IOrvGameConfig {
 public:
  // The SDK's keys.
  // The SDK's keys (the stepback keys are not among them).
  struct GlobalConfigKeys {
#define ORV_KEY(property, key, ...) static inline const std::string property = key;
#define ORV_NONE(...)
    ORV_SDK_TUNABLES(ORV_KEY, ORV_KEY, ORV_NONE)
  };

  // The keys the readers pass for the cloud service.
  struct RemoteConfigGlobalConfigKeys {
#define ORV_OVERRIDE_KEY(property, key, value, overrideKey) static inline const std::string property = overrideKey;
    ORV_SDK_TUNABLES(ORV_NONE, ORV_OVERRIDE_KEY, ORV_NONE)
#undef ORV_OVERRIDE_KEY
  };

  using CloudProvider = std::function<ICloudRemoteConfig*()>;
  using AnalyticsProvider = std::function<IConfigAnalytics*()>;
  using DeviceFactsProvider = std::function<DeviceFacts()>;
  using Config = gameconfig::v6::config::resources::Config;
  using Threshold = gameconfig::v6::config::resources::Threshold;
  using StepbackConfig = Data::Responses::Stepback::StepbackConfig;

  // The stepback keys, passed as SDK key and override key alike.
  ORV_SDK_TUNABLES(ORV_NONE, ORV_NONE, ORV_KEY)
#undef ORV_KEY
#undef ORV_NONE
  // The stepback configuration id sent for a user who was drawn into stepback sampling before.
  static constexpr int64_t kSamplingUserStepbackConfigId = 99;

  ~OrvGameConfig() override;

  // Makes this singleton the facade's game configuration (call before the SDK starts).
  static void RegisterWithSdk();
  // The game's cloud remote-config service; without one there are no overrides.
  void SetCloudRemoteConfig(CloudProvider provider) { _cloud = std::move(provider); }
  // The analytics facade's user record and events; without one there is no user record, no first
  // session and no CPA event.
  void SetAnalytics(AnalyticsProvider provider) { _analytics = std::move(provider); }
  IConfigAnalytics* Analytics() const;
  // The app and device facts of the requests; DeviceFacts::FromPlatform() unless set.
  void SetDeviceFacts(DeviceFactsProvider provider) { _deviceFacts = std::move(provider); }
  DeviceFacts Facts() const;
  // The clock of the post-init retries and their circuit breaker (the system's unless set); set
  // it before Init.
  void SetPolicyClock(std::shared_ptr<Platform::Resilience::IPolicyClock> clock) { _policyClock = std::move(clock); }

  // ---- start-up and fetch (IOrvGameConfig) ----
  // Fresh dictionaries with the built-in defaults, the backend client, the cancellation source
  // and the post-init circuit breaker.
  void Init() override;
  Components::Event<>& GameConfigFetched() override { return _gameConfigFetched; }
  // Builds the request, asks the facade for the advertising id, then the service for the
  // configuration; the end, successful or not, sets GameConfigInitialized and raises
  // GameConfigFetched once.
  void Fetch() override;
  // Asks the country service; a reply sets the facade's UserCountryCode, a failure changes nothing.
  void FindMe() override;
  int GetIntValueWithOverride(const std::string& key, const std::string& overrideKey) override;
  // Cancels the post-init retries; the channel stays open.
  void OnQuit() override;

  // The fetch's success path: applies the reply (remote values, thresholds, log level, debug
  // console, stepback, consent record) and ends the fetch. A reply without its game record takes
  // the failure path instead. A step that throws is logged and ends the apply; the fetch still
  // ends once.
  void OnGetGameConfigSuccess(const Config& reply);
  // The fetch's failure path: a warning, an empty opt-in set, the end of the fetch.
  void OnGetGameConfigError();
  // The country lookup's reply.
  void OnFindMe(const std::string& country);
  // AdTimeout 30, no logging, not LAT, empty network lists, one step {0, 3000} per format.
  static StepbackConfig GetDefaultStepbackConfig();

  // ---- the other calls ----
  // Reports the device, app and user to the service; retried every 3 s behind the circuit
  // breaker until it succeeds or OnQuit. Returns at once.
  void PostInit();
  void PostInitWithRetry(gameconfig::v2::postinit::services::PostInitRequest request);
  // The running (or last) post-init execution; invalid before the first PostInit.
  const Platform::Resilience::PolicyTask<void>& PostInitTask() const { return _postInitTask; }
  // Reports the user's consent decision; a failure is logged, never retried.
  void GDPRSetConsent(bool decision);
  // Converts a revenue to US dollars; the callback gets the amount on the main thread, and is not
  // called when the call fails or the reply is no number.
  void ConvertCurrency(const std::string& currency, double revenue, std::function<void(double)> callback);
  // Sends the conversion-value tracker's sums when enable_cvt is 1. Returns at once.
  void GetAndSetConversionValue();
  // The fetched key/value map of a successful fetch: each entry replaces one of the same key.
  template <class Map>
  void ApplyRemoteValues(const Map& values) {
    if (!_remoteData) _remoteData = std::make_unique<OrderedTextMap>();
    for (const auto& entry : values) _remoteData->Set(entry.first, entry.second);
  }
  // The log-level switch of a successful fetch: when force_log_level is on, log_level becomes
  // the level and is stored (a value that is no whole number leaves the level and the store as
  // they are, with a warning); otherwise the level becomes Error and 0 is stored. Returns
  // whether the level was forced.
  bool ApplyLogLevelSwitch();

  // ---- lookups ----
  std::string GetValue(const std::string& key);
  std::string GetStringValue(const std::string& key) { return GetValue(key); }
  // The empty text gives -1 (false); a text that is no whole number is logged and gives -1
  // (false). GetBoolValue is true only for 1.
  int GetIntValue(const std::string& key);
  bool GetBoolValue(const std::string& key);
  double GetDoubleValue(const std::string& key);
  float GetFloatValue(const std::string& key);
  // The default of T for the empty text or a text that is no JSON of a T (logged).
  template <class T>
  T GetJsonObject(const std::string& key);

  // A non-empty cloud value exists under the override key; service failures count as none.
  bool HasOverride(const std::string& overrideKey);
  std::string GetStringValueWithOverride(const std::string& key, const std::string& overrideKey);
  // The cloud value under "sb" is a whole number other than -1.
  bool HasStepbackRemoteConfigOverride();
  // The fetched map itself; null before Init.
  const OrderedTextMap* GetRemoteData() const { return _remoteData.get(); }
  const OrderedTextMap* GetDefaults() const { return _defaults.get(); }

  // The fetch has ended (successfully or not); false until then.
  bool GameConfigInitialized = false;
  // Set by a successful fetch: the stepback configuration built from the reply, or the default.
  std::optional<StepbackConfig> CachedStepbackConfig;
  // Set by a successful fetch: the reply's revenue thresholds in order (maybe none).
  std::optional<std::vector<Threshold>> CachedBraloThresholds;
  // Set by a failed fetch: one opt-in config and one opt-in text, every field at its default.
  std::optional<gameconfig::v3::config::resources::Optin> CachedOptinConfig;
  // Set by a successful fetch whose reply carries a consent record.
  std::optional<gameconfig::v3::config::resources::ConsentResponse> CachedGDPRConsentResponse;

  const GameConfigGRPCClient& Client() const { return _grpcClient; }
  GameConfigGRPCClient& Client() { return _grpcClient; }
  const std::shared_ptr<Platform::Resilience::CircuitBreakerPolicy>& CircuitBreaker() const { return _circuitBreaker; }
  const std::optional<Platform::Resilience::CancellationSource>& Cancellation() const { return _cancellation; }

 private:
  friend class Components::AutoSingleton<OrvGameConfig>;
  OrvGameConfig() = default;

  void AddDefaults();
  std::optional<std::string> CloudValue(const std::string& key);
  std::optional<AnalyticsUserFacts> UserData() const;
  void OnAdvertisingId(gameconfig::v6::config::services::GetConfigRequest request, const std::string& id);
  void ApplyReply(const Config& reply);
  void ApplyDebugConsole(bool forced);
  void ApplyStepback(const Config& reply, bool forced);
  void EndFetch();

  Components::Event<> _gameConfigFetched;
  std::unique_ptr<OrderedTextMap> _defaults;
  std::unique_ptr<OrderedTextMap> _remoteData;
  GameConfigGRPCClient _grpcClient;
  std::shared_ptr<Platform::Resilience::CircuitBreakerPolicy> _circuitBreaker;
  std::optional<Platform::Resilience::CancellationSource> _cancellation;
  CloudProvider _cloud;
  AnalyticsProvider _analytics;
  DeviceFactsProvider _deviceFacts;
  std::shared_ptr<Platform::Resilience::IPolicyClock> _policyClock;
  std::shared_ptr<Platform::Resilience::IPolicyClock> _activeClock;  // _policyClock, else the runtime's time line
  // The post-init retries run on the runtime's task executor; they end (cancelled, then waited
  // for) before the client goes.
  Platform::Resilience::PolicyTask<void> _postInitTask;
  // Replies that arrive after this instance is gone find the token expired and are dropped.
  std::shared_ptr<int> _life = std::make_shared<int>(0);
};

template <class T>
T OrvGameConfig::GetJsonObject(const std::string& key) {
  std::string text = GetValue(key);
  if (text.empty()) return T{};
  try {
    return Engine::Json::Parse(text).get<T>();
  } catch (const std::exception& e) {
    Components::Log::Instance().Exception("Value of " + key + " is no JSON of the expected kind: " + e.what(),
                                          "GetJsonObject");
    return T{};
  }
}

}  // namespace Orv::Internal::GameConfig
