#pragma once
// Device, network and text facts of the SDK. Device questions go to the platform's device bridge;
// the iOS questions have their fixed answers on this platform.

#include <functional>
#include <string>

#include "engine/core/application.h"
#include "sdk/core/ad_unit_type.h"
#include "sdk/core/ios_externs.h"

namespace Orv::Internal::Utils {

using Scripts::Internal::iOS::TrackingAuthorizationStatus;

class DeviceUtils {
 public:
  static bool IsTablet();
  // The screen rule: a phone platform, the longest side at least 800 pixels and a diagonal of at
  // least 6.5 inches (an unknown dpi counts as an infinite diagonal).
  static bool IsTablet(int width, int height, float dpi, Engine::RuntimePlatform platform);
  // "unknown" when the platform fails to answer.
  static std::string GetLocale();
  static std::string GetCarrier();
  static void StartOrvService(const std::string& url, const std::string& data);
  static bool IsVUPAppInstalled(const std::string& appId);

  static double GetFreeDiskspace() { return -1; }
  static double GetTotalDiskspace() { return -1; }
  static bool HasUserAllowedPushNotifications() { return false; }
  static TrackingAuthorizationStatus GetAuthorizationTrackingStatus() {
    return TrackingAuthorizationStatus::NOT_DETERMINED;
  }
  static void RequestAuthorizationTracking(const std::function<void(TrackingAuthorizationStatus)>& callback) {
    if (callback) callback(TrackingAuthorizationStatus::NOT_DETERMINED);
  }
  static bool IsIos14() { return false; }
  static bool IsIos145() { return false; }
  static std::string GetIDFA() { return {}; }
  static bool IsiOSDarkMode() { return true; }
  static void GoToTrackingSettings() {}
  static void LaunchFakeTrackingNativePopup(const std::string&, const std::string&, const std::string&,
                                            const std::string&) {}
  static void LaunchFakeTrackingNativePopupV2(int, const std::string&, const std::string&, const std::string&,
                                              const std::string&) {}
  static void LaunchInAppBrowser(const std::string&) {}
  static void UpdateConversionValue(int) {}
  static void LaunchAppStore(int) {}
  static void SetAdvertiserTrackingEnabled(bool) {}
};

class InternetConnectionUtils {
 public:
  static bool IsConnected();
};

class NetworkUtils {
 public:
  static bool IsConnectedViaWifi();
  static bool IsConnectedViaCarrier();
};

class StringUtils {
 public:
  static std::string GetAdType(Ads::AdUnitType type);
  // `original` when `value` is empty; otherwise `value` with the two-character sequences
  // backslash-n and backslash-r turned into a line feed and a carriage return.
  static std::string GetValueOrOriginal(const std::string& value, const std::string& original);
  static std::string GetIosScheme(const std::string& appId) { return "vupgs-" + appId; }
};

class RandomUtils {
 public:
  // Eight digits: 10000000 up to but not including 100000000.
  static int GetRandomNumber();
};

class CountryNetRevenueInfo {
 public:
  static double GetMultiplier(const std::string& country);
};

class UrlUtils {
 public:
  // Opens the page when the address is https with a host; any other address is refused with a
  // warning under `tag`. Returns whether it was opened.
  static bool OpenURL(const std::string& url, const std::string& tag);
  static bool IsSafeToOpen(const std::string& url);
};

}  // namespace Orv::Internal::Utils
