#pragma once
// The requests to the game-configuration service, filled from the app and device facts, the
// analytics facade's user record and the settings asset. Numbers that travel as text are written
// in the invariant form.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "gameconfig/config/v6/services/config.pb.h"
#include "gameconfig/gdpr/v1/services/gdpr.pb.h"
#include "gameconfig/postinit/v2/services/postinit.pb.h"
#include "sdk/config/config_analytics.h"

namespace Orv::Internal::GameConfig {

// The app and device facts every request carries.
struct DeviceFacts {
  std::string BundleId;
  std::string BuildNumber;
  std::string AppVersion;
  std::string OsVersion;
  std::string DeviceId;
  std::string DeviceModel;
  std::string Language;  // the engine's name of the system language, e.g. "English"
  bool IsTablet = false;
  std::string Isp;     // empty when unknown
  std::string Locale;  // empty when unknown

  // The application's identifier and version, build number "0" (no package version code here),
  // "Android " and the last word of the system's description, the device's own id (made once and
  // kept in the stored preferences), and the device bridge's model, language, carrier and locale.
  static DeviceFacts FromPlatform();
  // The stored-preferences key of the device id.
  static constexpr const char* kDeviceIdKey = "Platform.DeviceUniqueIdentifier";
};

// The sums of the conversion-value tracker as the conversion-value request carries them.
struct ConversionSums {
  float SumRevenue = 0;
  float SumBannerRevenue = 0;
  float SumInterstitialRevenue = 0;
  float SumRewardedRevenue = 0;
  int32_t BannerImpressions = 0;
  int32_t InterstitialImpressions = 0;
  int32_t RewardedImpressions = 0;
  int32_t LevelEvents = 0;
  int32_t SuccessfulLevelEvents = 0;
  double IapRevenue = 0;
  std::string IapCurrency;
};

class GameConfigRequests {
 public:
  // The local time zone's offset from UTC at that moment (now by default), in seconds, as
  // invariant text: "10800" for UTC+3, "-18000" for UTC-5, "19800" for UTC+5:30.
  static std::string TimezoneOffsetText();
  static std::string TimezoneOffsetText(std::time_t at);

  // The user's advertising id when there is a user record with a non-empty one, else the all-zero
  // GUID text.
  static std::string AdvertisingIdOrEmptyGuid(const std::optional<AnalyticsUserFacts>& user);

  // Every field but advertising_id, which the fetch sets once the facade has handed it over.
  static gameconfig::v6::config::services::GetConfigRequest Config(const DeviceFacts& device,
                                                                   const std::optional<AnalyticsUserFacts>& user,
                                                                   int64_t stepbackConfigId,
                                                                   bool eligibleForStepbackSampling);
  // session_number stays 0.
  static gameconfig::v2::postinit::services::PostInitRequest PostInit(const DeviceFacts& device,
                                                                      const std::optional<AnalyticsUserFacts>& user);
  // The post-init facts (session_number 0), then the sums.
  static gameconfig::v2::postinit::services::GetConversionValueRequest ConversionValue(
      const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user, const ConversionSums& sums);
  static gameconfig::v1::gdpr::services::GiveConsentRequest GiveConsent(const DeviceFacts& device,
                                                                        const std::optional<AnalyticsUserFacts>& user,
                                                                        bool adsConsent);
};

}  // namespace Orv::Internal::GameConfig
