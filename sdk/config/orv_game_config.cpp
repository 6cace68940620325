#include "sdk/config/orv_game_config.h"

#include <chrono>

#include "sdk/core/constants.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/orv.h"
#include "sdk/core/prefs_storage.h"

namespace Orv::Internal::GameConfig {

using Components::Log;
using Utils::InvariantText;
using Keys = OrvGameConfig::GlobalConfigKeys;

void OrvGameConfig::RegisterWithSdk() {
  Core::SdkModules::SetGameConfig([]() -> Core::IOrvGameConfig* { return &OrvGameConfig::Instance(); });
}

// ---- start-up --------------------------------------------------------------------------------

void OrvGameConfig::Init() {
  _defaults = std::make_unique<OrderedTextMap>();
  _remoteData = std::make_unique<OrderedTextMap>();
  _grpcClient.Init();
  AddDefaults();
  _cancellation.emplace();
  using namespace Platform::Resilience;
  CircuitBreakerPolicy::Options options;
  options.failuresBeforeBreaking = 3;
  options.breakDuration = std::chrono::seconds(5);
  options.onReset = [](Context&) { Log::Instance().Warn("RPC: Closing the circuit", "Init"); };
  options.onHalfOpen = [] { Log::Instance().Warn("RPC: Half-open: Next call decides if we continue", "Init"); };
  _circuitBreaker = CircuitBreakerPolicy::Create(std::move(options));
}

void OrvGameConfig::AddDefaults() {
  struct Row {
    const std::string& key;
    const char* value;
  };
  static const std::string kStepbackAdTimeout = "stepback_ad_timeout";
  static const std::string kStepbackExcludeNetworks = "stepback_exclude_networks";
  static const std::string kStepbackBannerLat = "stepback_banner_lat_restricted_networks";
  static const std::string kStepbackInterstitialLat = "stepback_interstitial_lat_restricted_networks";
  static const std::string kStepbackRewardedLat = "stepback_rewarded_lat_restricted_networks";
  const Row rows[] = {
      {Keys::EnableDebugConsole, "0"},
      {Keys::FirstInterstitialDelaySeconds, "30"},
      {Keys::InterstitialIntervalSeconds, "30"},
      {Keys::RewardedGraceSeconds, "5"},
      {Keys::StepbackConfigId, "0"},
      {Keys::ForceLogLevel, "0"},
      {Keys::LogLevel, "0"},
      {Keys::UseCrossPromotion, "0"},
      {Keys::LTVTrigger, "0"},
      {Keys::LTVConversionType, "1"},
      {Keys::LTVTriggerDelay, "2"},
      {Keys::LTVPredictionFirstNSeconds, "3600"},
      {Keys::EnableLTVPrediction, "0"},
      {Keys::LineItemSamplingPercentage, "0"},
      {Keys::StepbackSamplingResetInSessions, "3"},
      {Keys::AdIntervalConfigId, "0"},
      {Keys::AdIntervalDaysConfig, "[30]"},
      {Keys::AdIntervalSessionsConfig, "[30]"},
      {Keys::AdIntervalAdsConfig, "[30]"},
      {Keys::AdIntervalSessionAdsConfig, "[30]"},
      {Keys::RateUsTitleText, "Like the game?"},
      {Keys::RateUsText, "Please rate us"},
      {Keys::RateUsType, "1"},
      {Keys::RateUsShowLevel, "-1"},
      {Keys::RateUsShowSession, "-1"},
      {Keys::LoseInterConfig, "[]"},
      {Keys::RewardedInterConfig, "[]"},
      {Keys::RewardedLoseConfig, "0"},
      {Keys::RemoteConfigCheck, "0"},
      {kStepbackAdTimeout, "30"},
      {kStepbackExcludeNetworks, "[]"},
      {kStepbackBannerLat, "[]"},
      {kStepbackInterstitialLat, "[]"},
      {kStepbackRewardedLat, "[]"},
      {Keys::LowFPSThreshold, "0"},
      {Keys::OptinConfigWhere, "0"},
      {Keys::OptinConfigID, ""},
      {Keys::OptinConfigIDExisting, ""},
      {Keys::ShowATT, "0"},
      {Keys::ATTiOSVersionCondition, "0"},
      {Keys::EnableCVT, "0"},
      {Keys::DisableATTGDPRMechanism, "0"},
  };
  for (const auto& row : rows)
    if (!_defaults->Add(row.key, row.value)) throw std::logic_error("default added twice: " + row.key);
}

// ---- fetch -----------------------------------------------------------------------------------

void OrvGameConfig::Fetch() {
  auto* orv = Core::Orv::Registered();
  if (!orv) {
    Log::Instance().Warn("No SDK facade to ask for the advertising id", "Fetch");
    OnAdvertisingId(Core::Orv::kEmptyGuid);
    return;
  }
  orv->RequestAdvertisingIdentifier([](const std::string& id) {
    if (OrvGameConfig::HasInstance()) OrvGameConfig::Instance().OnAdvertisingId(id);
  });
}

void OrvGameConfig::OnAdvertisingId(const std::string& id) {
  if (auto* analytics = Core::SdkModules::Analytics()) analytics->SetAdvertisingIdentifier(id);
  _grpcClient.RequestGameConfigAsync([this] { OnGetGameConfigError(); });
}

void OrvGameConfig::OnGetGameConfigError() {
  Log::Instance().Warn("GameConfig fetch failed", "OnGetGameConfigError");
  gameconfig::v3::config::resources::Optin optin;
  optin.add_configs();
  optin.add_texts();
  CachedOptinConfig = std::move(optin);
  GameConfigInitialized = true;
  _gameConfigFetched.Invoke();
}

void OrvGameConfig::FindMe() {
  _grpcClient.FindMe([](const std::string& country) {
    if (OrvGameConfig::HasInstance()) OrvGameConfig::Instance().OnFindMe(country);
  }, [](const std::string&) {});  // the country stays as it was
}

void OrvGameConfig::OnFindMe(const std::string& country) {
  if (auto* orv = Core::Orv::Registered()) orv->UserCountryCode = country;
  Log::Instance().Debug("Set user country to " + country, "FindMe");
}

void OrvGameConfig::OnQuit() {
  _grpcClient.Quit();
  if (_cancellation) _cancellation->Cancel();
}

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
      return forced;
    }
    log.SetLevelValue(*level);
    prefs.SetInt(Utils::Constants::ConfigLogLevel, *level);
    log.Debug("You're an admin. How cool is that?", "OnGetGameConfigSuccess");
  } else {
    prefs.Delete(Utils::Constants::ConfigLogLevel);
    log.SetLogLevel(Components::LogLevel::Error);
    prefs.SetInt(Utils::Constants::ConfigLogLevel, 0);
  }
  return forced;
}

// ---- lookups ---------------------------------------------------------------------------------

std::string OrvGameConfig::GetValue(const std::string& key) {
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
  if (text.empty()) return -1;
  if (auto value = InvariantText::ParseInt(text)) return *value;
  Log::Instance().Exception("Value \"" + text + "\" of " + key + " is no whole number", "GetIntValue");
  return -1;
}

bool OrvGameConfig::GetBoolValue(const std::string& key) {
  std::string text = GetValue(key);
  if (text.empty()) return false;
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
    ICloudRemoteConfig* cloud = _cloud ? _cloud() : nullptr;
    if (!cloud) return std::nullopt;
    return cloud->GetValue(key);
  } catch (...) {
    return std::nullopt;
  }
}

bool OrvGameConfig::HasOverride(const std::string& overrideKey) {
  auto value = CloudValue(overrideKey);
  return value && !value->empty();
}

std::string OrvGameConfig::GetStringValueWithOverride(const std::string& key, const std::string& overrideKey) {
  if (HasOverride(overrideKey)) {
    if (auto value = CloudValue(overrideKey); value && !value->empty()) return *value;
  }
  return GetValue(key);
}

int OrvGameConfig::GetIntValueWithOverride(const std::string& key, const std::string& overrideKey) {
  if (HasOverride(overrideKey)) {
    std::string text = CloudValue(overrideKey).value_or("");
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
  return id && *id != -1;
}

}  // namespace Orv::Internal::GameConfig
