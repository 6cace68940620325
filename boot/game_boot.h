#pragma once
// The game's composition root at start-up: templates, the three scenes, the SDK's start before the
// first scene, and the first scene "Loader".

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "game/data/game_assets.h"
#include "meta/user/user_data.h"

namespace Engine {
class Runtime;
}
namespace Platform {
class RemoteConfigService;
class CloudAnalyticsService;
}  // namespace Platform

namespace Core::Boot {

struct BootOptions {
  // Source of remote configuration (file:// or https://); empty: none, the authored values hold.
  std::string remoteConfigUrl;
  std::chrono::milliseconds remoteConfigTimeout{10000};
  // The loader's remote switch.
  bool shouldFetchRemote = true;
  // Where cloud-analytics events are appended; empty keeps them in memory.
  std::string cloudAnalyticsLog;
};

// What the scenes share for the whole run (a runtime service).
class BootState {
 public:
  explicit BootState(Engine::Runtime&);
  std::shared_ptr<Data::GameAssets> assets;
  std::shared_ptr<Data::User::UserData> defaultUserData;
  std::unique_ptr<Platform::RemoteConfigService> remoteConfig;
  Platform::CloudAnalyticsService* cloudAnalytics = nullptr;
  BootOptions options;
  ~BootState();
};

class GameBoot {
 public:
  // Loads the data (throws Engine::DataError), registers templates and scenes, starts the SDK and
  // loads "Loader". Call once, before the first frame.
  static void Start(Engine::Runtime& runtime, const BootOptions& options);
  // Registers the three scenes and the game's templates (also used by tests that build scenes).
  static void Register(Engine::Runtime& runtime);
  // Calls `then` each time the game announces it has started (the "Main" scene's signal).
  static void WhenGameStarted(Engine::Runtime& runtime, std::function<void()> then);
};

}  // namespace Core::Boot
