// Test helper: stores N analytics events while offline, then kills its own process with SIGKILL,
// so a test can check what a killed process leaves behind.
//   sdk_analytics_kill_helper <prefs file> <count>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "platform/reachability/reachability.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/orv_grpc.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(argv[1])));
  Platform::Reachability::ForceOffline();
  Engine::Runtime runtime;
  auto* transport = Engine::GameObject::Create("Orv")->AddComponent<Orv::Analytics::OrvGRPC>();
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i)
    transport->Send(std::make_shared<Orv::Analytics::Events::GenericEvent>("killed_" + std::to_string(i)));
  std::raise(SIGKILL);
  return 1;
}
