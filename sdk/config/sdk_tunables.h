/*
 * Keeps the SDK's tunables in a single macro list and turns that list into a table that code can
 * loop over. The list takes three macros as arguments and expands one of them per row, so each
 * user decides what a row becomes. SdkTunables passes macros that produce struct initialisers and
 * returns the resulting vector, built once. The kind of a row decides its override key: none, a
 * separate argument, or the SDK key again.
 */
#pragma once
// Every tunable of the SDK once, in the order its defaults are added. One row gives the property
// name, the SDK key, the built-in default and, where readers pass one, the cloud override key.
// The key classes of OrvGameConfig, its stepback keys and its defaults are all made from it.
//
//   PLAIN(property, key, default)                     read without an override
//   OVERRIDDEN(property, key, default, overrideKey)   read with an override key
//   STEPBACK(property, key, default)                  a stepback key: no key class, the key is
//                                                     its own override key
#include <vector>

// The order of the rows matters, as the defaults follow it. Each line but the last needs its
// trailing backslash, and a line comment inside the list would swallow the rows after it, because
// lines are joined before comments are removed. Defaults are text whatever type the reader wants:
// "30" for a number, "[30]" for a JSON list. An overridden row states its override key even when
// it equals the SDK key.
#define ORV_SDK_TUNABLES(PLAIN, OVERRIDDEN, STEPBACK)                                                                 \
  PLAIN(EnableDebugConsole, "enable_debug_console", "0")                                                              \
  OVERRIDDEN(FirstInterstitialDelaySeconds, "first_interstitial_delay_seconds", "30",                                 \
             "orv_first_interstitial_delay_seconds")                                                                  \
  OVERRIDDEN(InterstitialIntervalSeconds, "interstitial_interval_seconds", "30", "orv_interstitial_interval_seconds") \
  OVERRIDDEN(RewardedGraceSeconds, "rewarded_grace_seconds", "5", "orv_rewarded_grace")                               \
  OVERRIDDEN(StepbackConfigId, "stepback_config_id", "0", "sb")                                                       \
  PLAIN(ForceLogLevel, "force_log_level", "0")                                                                        \
  PLAIN(LogLevel, "log_level", "0")                                                                                   \
  PLAIN(UseCrossPromotion, "use_cross_promotion", "0")                                                                \
  PLAIN(LTVTrigger, "ltv_trigger", "0")                                                                               \
  PLAIN(LTVConversionType, "ltv_conversion_type", "1")                                                                \
  PLAIN(LTVTriggerDelay, "ltv_trigger_delay", "2")                                                                    \
  PLAIN(LTVPredictionFirstNSeconds, "ltv_prediction_first_n_seconds", "3600")                                         \
  PLAIN(EnableLTVPrediction, "enable_ltv_prediction", "0")                                                            \
  PLAIN(LineItemSamplingPercentage, "line_item_sampling_percentage", "0")                                             \
  PLAIN(StepbackSamplingResetInSessions, "stepback_sampling_reset_in_sessions", "3")                                  \
  OVERRIDDEN(AdIntervalConfigId, "ad_interval_config_id", "0", "ad_interval_config_id")                               \
  OVERRIDDEN(AdIntervalDaysConfig, "ad_interval_days_config", "[30]", "ad_interval_days_config")                      \
  OVERRIDDEN(AdIntervalSessionsConfig, "ad_interval_sessions_config", "[30]", "ad_interval_sessions_config")          \
  OVERRIDDEN(AdIntervalAdsConfig, "ad_interval_ads_config", "[30]", "ad_interval_ads_config")                         \
  OVERRIDDEN(AdIntervalSessionAdsConfig, "ad_interval_session_ads_config", "[30]", "ad_interval_session_ads_config")  \
  OVERRIDDEN(RateUsTitleText, "rate_us_title_text", "Like the game?", "rate_us_title_text")                           \
  OVERRIDDEN(RateUsText, "rate_us_text", "Please rate us", "rate_us_text")                                            \
  OVERRIDDEN(RateUsType, "rate_us_type", "1", "rate_us_type")                                                         \
  OVERRIDDEN(RateUsShowLevel, "rate_us_show_level", "-1", "rate_us_show_level")                                       \
  OVERRIDDEN(RateUsShowSession, "rate_us_show_session", "-1", "rate_us_show_session")                                 \
  OVERRIDDEN(LoseInterConfig, "lose_inter_config", "[]", "lose_inter_config")                                         \
  OVERRIDDEN(RewardedInterConfig, "rewarded_inter_config", "[]", "rewarded_inter_config")                             \
  OVERRIDDEN(RewardedLoseConfig, "rewarded_lose_config", "0", "rewarded_lose_config")                                 \
  OVERRIDDEN(RemoteConfigCheck, "orv_remote_config_check", "0", "orv_remote_config_check")                            \
  STEPBACK(StepbackAdTimeoutKey, "stepback_ad_timeout", "30")                                                         \
  STEPBACK(StepbackExcludeNetworksKey, "stepback_exclude_networks", "[]")                                             \
  STEPBACK(StepbackBannerLatRestrictedNetworksKey, "stepback_banner_lat_restricted_networks", "[]")                   \
  STEPBACK(StepbackInterstitialLatRestrictedNetworksKey, "stepback_interstitial_lat_restricted_networks", "[]")       \
  STEPBACK(StepbackRewardedLatRestrictedNetworksKey, "stepback_rewarded_lat_restricted_networks", "[]")               \
  PLAIN(LowFPSThreshold, "low_fps_threshold", "0")                                                                    \
  OVERRIDDEN(OptinConfigWhere, "optin_where", "0", "optin_where")                                                     \
  OVERRIDDEN(OptinConfigID, "optin_id", "", "optin_id")                                                               \
  OVERRIDDEN(OptinConfigIDExisting, "optin_id_existing", "", "optin_id_e")                                            \
  OVERRIDDEN(ShowATT, "show_att", "0", "show_att")                                                                    \
  OVERRIDDEN(ATTiOSVersionCondition, "att_ios_version_condition", "0", "att_ios_version_condition")                   \
  OVERRIDDEN(EnableCVT, "enable_cvt", "0", "enable_cvt")                                                              \
  OVERRIDDEN(DisableATTGDPRMechanism, "disable_att_gdpr_mechanism", "0", "disable_att_gdpr_mechanism")

namespace Orv::Internal::GameConfig {

// One tunable as plain pointers to string literals. The literals last for the whole program, so
// rows own nothing and can be copied freely. Compare the fields as text, for instance through
// std::string, since comparing two pointers says nothing reliable about equal content.
struct SdkTunable {
  // The spelling of the row's first macro argument, such as "RewardedGraceSeconds".
  const char* property;
  const char* key;
  // May be empty, as for optin_id, which is a real default and not a missing one.
  const char* defaultValue;
  const char* overrideKey;  // "" when readers pass none
};

// The rows above as data, in the defaults' order.
inline const std::vector<SdkTunable>& SdkTunables() {
// Each row macro ends in a comma, so the expanded rows join into one initialiser list; C++ allows
// the comma left after the last row.
#define ORV_PLAIN_ROW(property, key, value) SdkTunable{#property, key, value, ""},
// The # operator turns the property name into a string. The StepbackConfigId row becomes
// SdkTunable{"StepbackConfigId", "stepback_config_id", "0", "sb"}.
#define ORV_OVERRIDDEN_ROW(property, key, value, overrideKey) SdkTunable{#property, key, value, overrideKey},
// The key fills both places, so stepback_ad_timeout is also the name looked up in the cloud.
#define ORV_STEPBACK_ROW(property, key, value) SdkTunable{#property, key, value, key},
  // Built on the first call, and the language makes that initialisation happen once even with
  // several threads. Being a static of an inline function, it is one object for the whole program,
  // so callers may compare the addresses of rows. The helper macros are fully expanded here and
  // can be undefined right after.
  static const std::vector<SdkTunable> rows = {ORV_SDK_TUNABLES(ORV_PLAIN_ROW, ORV_OVERRIDDEN_ROW, ORV_STEPBACK_ROW)};
#undef ORV_PLAIN_ROW
#undef ORV_OVERRIDDEN_ROW
#undef ORV_STEPBACK_ROW
  // Returned by reference to const, so callers share the table without copying or changing it.
  return rows;
}

}  // namespace Orv::Internal::GameConfig
