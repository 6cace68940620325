// Test helper: a process that dies by SIGKILL, so a test can check what a killed process leaves
// behind.
//   sdk_analytics_kill_helper <prefs file> <count>
//     stores <count> analytics events while offline, then kills itself.
//   sdk_analytics_kill_helper <prefs file> <count> <asset folder> <port> <root certificate file>
//     stores <count> events offline, goes online and sends them (and one more) to the tracking
//     service on 127.0.0.1:<port>, then runs frames until the test kills it (exit 3 after 30 s).

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "platform/reachability/reachability.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/config/orv_game_config.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) return 2;
  const bool online = argc == 6;
  Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(argv[1])));
  if (online) {
    Engine::Resources::SetAssetDirectory(argv[3]);
    Orv::Analytics::TrackerConnection connection;
    connection.port = std::atoi(argv[4]);
    std::ifstream roots(argv[5]);
    connection.additionalRootCertificates.assign(std::istreambuf_iterator<char>(roots), {});
    Orv::Analytics::OrvGRPC::SetConnection(connection);
  }
  Platform::Reachability::ForceOffline();
  Engine::Runtime runtime;
  auto* transport = Engine::GameObject::Create("Orv")->AddComponent<Orv::Analytics::OrvGRPC>();
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i)
    transport->Send(std::make_shared<Orv::Analytics::Events::GenericEvent>("killed_" + std::to_string(i)));
  if (!online) std::raise(SIGKILL);
  Platform::Reachability::ForceOnline();
  Orv::Internal::GameConfig::OrvGameConfig::Instance().GameConfigInitialized = true;
  transport->Send(std::make_shared<Orv::Analytics::Events::GenericEvent>("trigger"));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    runtime.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 3;
}
