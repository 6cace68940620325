#pragma once
// Process-wide facts that analytics events carry as user properties: connectivity (refreshed
// every second by the facade) and the frame rate (sampled every 8 s by the facade).

#include <atomic>

namespace Orv::Analytics {

class StaticNetworkEventParameters {
 public:
  // Read from the platform at first use.
  static bool IsConnectedToInternet();
  static bool IsConnectedViaWifi();
  static void SetIsConnectedToInternet(bool value);
  static void SetIsConnectedViaWifi(bool value);
};

class StaticGameEventParameters {
 public:
  // 0 before the first sample.
  static float AvgFps();
  static void SetAvgFps(float value);
};

}  // namespace Orv::Analytics
