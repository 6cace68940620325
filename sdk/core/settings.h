#pragma once
// The SDK's settings asset "OrvSettings" and its version. Both are read-only at run time.

#include <memory>
#include <string>

#include "sdk/core/log.h"

namespace Engine {
class DataNode;
}

namespace Orv::Data {

class Settings {
 public:
  std::string AttributionAndroidAppToken;
  std::string AttributioniOSAppToken;
  std::string VUPGameId;
  std::string GameName;
  bool UsePushNotifications = false;
  bool UseCrossPromotion = false;
  Components::LogLevel LogLevel = Components::LogLevel::Error;
  std::string AndroidBannerAdUnitId;
  std::string AndroidInterstitialAdUnitId;
  std::string AndroidRewardedVideoAdUnitId;
  std::string iOSBannerAdUnitId;
  std::string iOSInterstitialAdUnitId;
  std::string iOSRewardedVideoAdUnitId;
  std::string BidderiOSBannerSlotId;
  std::string BidderiOSInterstitialSlotId;
  std::string BidderiOSRewardedSlotId;
  std::string BidderAndroidBannerSlotId;
  std::string BidderAndroidInterstitialSlotId;
  std::string BidderAndroidRewardedSlotId;
  std::string BidderAndroidAppId;
  std::string BidderiOSAppId;
  std::string PartnerGameID;
  // The ad-mediation SDK's key (86 characters of the URL-safe base64 alphabet); empty by default.
  std::string MediationSdkKey;
  // The backends' host names (gRPC over TLS on port 443). Empty: the service is unavailable and
  // the SDK behaves as offline towards it.
  std::string GameConfigHost;
  std::string AnalyticsHost;

  static constexpr const char* kResourceName = "OrvSettings";

  // The loaded asset, or an empty one (every text empty, both flags false, level Error) when it
  // cannot be loaded; once the empty one is handed out, no further load is tried.
  static const Settings& Instance();
  // The loaded asset, or null when "OrvSettings" is missing or invalid; a failed load is tried
  // again at the next request. An invalid asset is reported with its file and member.
  static const Settings* NullableInstance();
  // Throws Engine::DataError when the asset is there but invalid (a missing one means built-in settings).
  static void CheckAsset();

  // Reads every member of the asset; throws Engine::DataError naming the file and the member
  // that is missing, mistyped or unknown.
  static Settings FromData(const Engine::DataNode& root);

  // Forgets the cached asset (tests).
  static void ResetInstance();

  // Hosts that replace the asset's two backend hosts (a local backend for a run); set before the
  // SDK starts. Empty: the asset's hosts. Host names only, as in the asset.
  static void SetHostOverride(std::string host);
};

class Version {
 public:
  static inline const std::string Number = "6.0.0";
};

}  // namespace Orv::Data
