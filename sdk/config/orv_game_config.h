#pragma once
// The SDK's remote game configuration: every tunable is a text under a key, looked up in this
// order: a non-empty cloud value under the reader's override key, else the value fetched from
// the game-configuration service under the SDK key (even an empty one), else the built-in
// default, else the empty text with a warning. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "gameconfig/config/v3/resources/optin.pb.h"
#include "platform/resilience/cancellation.h"
#include "platform/resilience/circuit_breaker_policy.h"
#include "sdk/config/cloud_remote_config.h"
#include "sdk/config/game_config_grpc_client.h"
#include "sdk/config/ordered_text_map.h"
#include "sdk/core/auto_singleton.h"
#include "sdk/core/event.h"
#include "sdk/core/log.h"
#include "sdk/core/sdk_modules.h"

namespace Orv::Internal::GameConfig {

class OrvGameConfig : public Components::AutoSingleton<OrvGameConfig>, public Core::IOrvGameConfig {
 public:
  // The SDK's keys.
  struct GlobalConfigKeys {
    static inline const std::string EnableDebugConsole = "enable_debug_console";
    static inline const std::string FirstInterstitialDelaySeconds = "first_interstitial_delay_seconds";
    static inline const std::string InterstitialIntervalSeconds = "interstitial_interval_seconds";
    static inline const std::string RewardedGraceSeconds = "rewarded_grace_seconds";
    static inline const std::string StepbackConfigId = "stepback_config_id";
    static inline const std::string ForceLogLevel = "force_log_level";
    static inline const std::string LogLevel = "log_level";
    static inline const std::string UseCrossPromotion = "use_cross_promotion";
    static inline const std::string LTVConversionType = "ltv_conversion_type";
    static inline const std::string LTVTrigger = "ltv_trigger";
    static inline const std::string LTVTriggerDelay = "ltv_trigger_delay";
    static inline const std::string LTVPredictionFirstNSeconds = "ltv_prediction_first_n_seconds";
    static inline const std::string EnableLTVPrediction = "enable_ltv_prediction";
    static inline const std::string LineItemSamplingPercentage = "line_item_sampling_percentage";
    static inline const std::string StepbackSamplingResetInSessions = "stepback_sampling_reset_in_sessions";
    static inline const std::string AdIntervalConfigId = "ad_interval_config_id";
    static inline const std::string AdIntervalDaysConfig = "ad_interval_days_config";
    static inline const std::string AdIntervalSessionsConfig = "ad_interval_sessions_config";
    static inline const std::string AdIntervalAdsConfig = "ad_interval_ads_config";
    static inline const std::string AdIntervalSessionAdsConfig = "ad_interval_session_ads_config";
    static inline const std::string LoseInterConfig = "lose_inter_config";
    static inline const std::string RewardedInterConfig = "rewarded_inter_config";
    static inline const std::string RewardedLoseConfig = "rewarded_lose_config";
    static inline const std::string RateUsTitleText = "rate_us_title_text";
    static inline const std::string RateUsText = "rate_us_text";
    static inline const std::string RateUsType = "rate_us_type";
    static inline const std::string RateUsShowLevel = "rate_us_show_level";
    static inline const std::string RateUsShowSession = "rate_us_show_session";
    static inline const std::string OptinConfigWhere = "optin_where";
    static inline const std::string OptinConfigID = "optin_id";
    static inline const std::string OptinConfigIDExisting = "optin_id_existing";
    static inline const std::string RemoteConfigCheck = "orv_remote_config_check";
    static inline const std::string LowFPSThreshold = "low_fps_threshold";
    static inline const std::string ShowATT = "show_att";
    static inline const std::string ATTiOSVersionCondition = "att_ios_version_condition";
    static inline const std::string EnableCVT = "enable_cvt";
    static inline const std::string DisableATTGDPRMechanism = "disable_att_gdpr_mechanism";
  };

  // The keys the readers pass for the cloud service.
  struct RemoteConfigGlobalConfigKeys {
    static inline const std::string StepbackConfigId = "sb";
    static inline const std::string FirstInterstitialDelaySeconds = "orv_first_interstitial_delay_seconds";
    static inline const std::string InterstitialIntervalSeconds = "orv_interstitial_interval_seconds";
    static inline const std::string RewardedGraceSeconds = "orv_rewarded_grace";
    static inline const std::string AdIntervalConfigId = "ad_interval_config_id";
    static inline const std::string AdIntervalDaysConfig = "ad_interval_days_config";
    static inline const std::string AdIntervalSessionsConfig = "ad_interval_sessions_config";
    static inline const std::string AdIntervalAdsConfig = "ad_interval_ads_config";
    static inline const std::string AdIntervalSessionAdsConfig = "ad_interval_session_ads_config";
    static inline const std::string LoseInterConfig = "lose_inter_config";
    static inline const std::string RewardedInterConfig = "rewarded_inter_config";
    static inline const std::string RewardedLoseConfig = "rewarded_lose_config";
    static inline const std::string RateUsTitleText = "rate_us_title_text";
    static inline const std::string RateUsText = "rate_us_text";
    static inline const std::string RateUsType = "rate_us_type";
    static inline const std::string RateUsShowLevel = "rate_us_show_level";
    static inline const std::string RateUsShowSession = "rate_us_show_session";
    static inline const std::string OptinConfigWhere = "optin_where";
    static inline const std::string OptinConfigID = "optin_id";
    static inline const std::string OptinConfigIDExisting = "optin_id_e";
    static inline const std::string RemoteConfigCheck = "orv_remote_config_check";
    static inline const std::string ShowATT = "show_att";
    static inline const std::string ATTiOSVersionCondition = "att_ios_version_condition";
    static inline const std::string EnableCVT = "enable_cvt";
    static inline const std::string DisableATTGDPRMechanism = "disable_att_gdpr_mechanism";
  };

  using CloudProvider = std::function<ICloudRemoteConfig*()>;

  // Makes this singleton the facade's game configuration (call before the SDK starts).
  static void RegisterWithSdk();
  // The game's cloud remote-config service; without one there are no overrides.
  void SetCloudRemoteConfig(CloudProvider provider) { _cloud = std::move(provider); }

  // ---- start-up and fetch (IOrvGameConfig) ----
  // Fresh dictionaries with the built-in defaults, the backend client, the cancellation source
  // and the post-init circuit breaker.
  void Init() override;
  Components::Event<>& GameConfigFetched() override { return _gameConfigFetched; }
  // Asks the facade for the advertising id, then the service for the configuration; the end,
  // successful or not, sets GameConfigInitialized and raises GameConfigFetched.
  void Fetch() override;
  // Asks the country service; a reply sets the facade's UserCountryCode.
  void FindMe() override;
  int GetIntValueWithOverride(const std::string& key, const std::string& overrideKey) override;
  void OnQuit() override;

  // The fetch's failure path: a warning, an empty opt-in set, the end of the fetch.
  void OnGetGameConfigError();
  // The country lookup's reply.
  void OnFindMe(const std::string& country);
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
  // Set by a failed fetch: one opt-in config and one opt-in text, every field at its default.
  std::optional<gameconfig::v3::config::resources::Optin> CachedOptinConfig;

  const GameConfigGRPCClient& Client() const { return _grpcClient; }
  const std::shared_ptr<Platform::Resilience::CircuitBreakerPolicy>& CircuitBreaker() const { return _circuitBreaker; }
  const std::optional<Platform::Resilience::CancellationSource>& Cancellation() const { return _cancellation; }

 private:
  friend class Components::AutoSingleton<OrvGameConfig>;
  OrvGameConfig() = default;

  void AddDefaults();
  std::optional<std::string> CloudValue(const std::string& key);
  void OnAdvertisingId(const std::string& id);

  Components::Event<> _gameConfigFetched;
  std::unique_ptr<OrderedTextMap> _defaults;
  std::unique_ptr<OrderedTextMap> _remoteData;
  GameConfigGRPCClient _grpcClient;
  std::shared_ptr<Platform::Resilience::CircuitBreakerPolicy> _circuitBreaker;
  std::optional<Platform::Resilience::CancellationSource> _cancellation;
  CloudProvider _cloud;
};

template <class T>
T OrvGameConfig::GetJsonObject(const std::string& key) {
  std::string text = GetValue(key);
  if (text.empty()) return T{};
  try {
    return nlohmann::json::parse(text).get<T>();
  } catch (const std::exception& e) {
    Components::Log::Instance().Exception("Value of " + key + " is no JSON of the expected kind: " + e.what(),
                                          "GetJsonObject");
    return T{};
  }
}

}  // namespace Orv::Internal::GameConfig
