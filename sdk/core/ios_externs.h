#pragma once
// The iOS side of the SDK. This build never runs on iOS: the tracking status has its fixed
// answer and every native call is an inert stand-in with the result iOS code would see when
// nothing is granted.

#include <functional>
#include <string>

namespace Orv::Scripts::Internal::iOS {

enum class TrackingAuthorizationStatus {
  NOT_DETERMINED = 0,
  RESTRICTED = 1,
  DENIED = 2,
  AUTHORIZED = 3,
};

class iOSExterns {
 public:
  static void SetAdvertiserTrackingEnabled(bool) {}
  static void InitStepback(const std::string&) {}
  static void ShowSKAdNetworkAd(const std::string&) {}
  static void UpdateConversionValue(int) {}
  static void RequestAuthorizationTracking(const std::function<void(TrackingAuthorizationStatus)>&) {}
  static void InvokeAuthorizationTrackingCallback(int) {}
  static void LaunchFakeTrackingNativePopup(const std::string&, const std::string&, const std::string&,
                                            const std::string&) {}
  static void LaunchFakeTrackingNativePopupV2(int, const std::string&, const std::string&, const std::string&,
                                              const std::string&) {}
  static void GoToTrackingSettings() {}
  static void LaunchInAppBrowser(const std::string&) {}
  static double GetFreeDiskspace() { return 0; }
  static double GetTotalDiskspace() { return 0; }
  static bool HasUserAllowedPushNotifications() { return false; }
  static bool IsDarkMode() { return false; }
  static bool IsIos145() { return false; }
  static bool IsIos14() { return false; }
  static int GetAuthorizationTrackingStatus() { return 0; }
  static std::string GetBuildNumber() { return "0"; }
  static std::string GetSKAdNetworkVersion() { return {}; }
  static std::string GetIDFA() { return {}; }
};

}  // namespace Orv::Scripts::Internal::iOS
