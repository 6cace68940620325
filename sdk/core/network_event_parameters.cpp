/*
 * Holds the connectivity flags and the frame rate in process-wide atomics, so that threads can
 * read and write them without a lock.
 */
#include "sdk/core/network_event_parameters.h"

#include "sdk/core/device_utils.h"

namespace Orv::Analytics {

namespace {
struct Network {
  std::atomic<bool> internet{Internal::Utils::InternetConnectionUtils::IsConnected()};
  std::atomic<bool> wifi{Internal::Utils::NetworkUtils::IsConnectedViaWifi()};
};
// Built on the first call of an accessor, not at program load. Even a first Set reads the platform
// once, then overwrites one flag.
Network& NetworkFacts() {
  static Network facts;
  return facts;
}
std::atomic<float> g_avgFps{0.0f};
}  // namespace

bool StaticNetworkEventParameters::IsConnectedToInternet() { return NetworkFacts().internet.load(); }
bool StaticNetworkEventParameters::IsConnectedViaWifi() { return NetworkFacts().wifi.load(); }
void StaticNetworkEventParameters::SetIsConnectedToInternet(bool value) { NetworkFacts().internet.store(value); }
void StaticNetworkEventParameters::SetIsConnectedViaWifi(bool value) { NetworkFacts().wifi.store(value); }

float StaticGameEventParameters::AvgFps() { return g_avgFps.load(); }
void StaticGameEventParameters::SetAvgFps(float value) { g_avgFps.store(value); }

}  // namespace Orv::Analytics
