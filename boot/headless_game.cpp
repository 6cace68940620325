#include "boot/headless_game.h"

#include <chrono>

#include "boot/game_boot.h"
#include "boot/sdk_composition.h"
#include "engine/core/random.h"
#include "engine/di/scene_context.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "game/data/scene_names.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/reachability/reachability.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/ads/ads_analytics.h"

namespace Core::Boot {

HeadlessGame::HeadlessGame(Options options) {
  Engine::Random::InitState(options.seed);
  auto store = options.store ? options.store
                             : std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:"));
  Engine::PlayerPrefs::SetStore(store);
  if (!options.assetDirectory.empty()) Engine::Resources::SetAssetDirectory(options.assetDirectory);
  Orv::Core::SdkModules::Reset();
  Orv::Data::Settings::ResetInstance();
  // Nothing leaves the machine: the game sees no network.
  Platform::Reachability::ForceOffline();
  Platform::CloudAnalyticsService::SetInstanceLogFile("");
  _runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{_clock});
  // The ads' pacing (the rewarded cool-down) runs on the simulated clock too, or a video's
  // cool-down would depend on how fast the machine runs the frames.
  Orv::Ads::AdsClock::SetSource(SimulatedAdsClock(_clock));
  // Game time does not pass a step that waits on a worker, so a run does not depend on load.
  _runtime->Service<Engine::TaskExecutor>().SetSimulated(true);
  GameBoot::WhenGameStarted(*_runtime, [this] { _started = true; });
  SdkOptions sdk;
  sdk.acceptConsent = true;
  ComposeSdk(*_runtime, sdk);
  BootOptions boot;
  boot.shouldFetchRemote = false;
  GameBoot::Start(*_runtime, boot);
}

HeadlessGame::~HeadlessGame() {
  ReleaseSdk();
  _runtime.reset();
  Orv::Core::SdkModules::Reset();
  Orv::Data::Settings::ResetInstance();
  Platform::Reachability::Force(std::nullopt);
  Engine::PlayerPrefs::SetStore(nullptr);
  Engine::Resources::SetAssetDirectory("");
  Orv::Ads::AdsClock::SetSource(nullptr);
}

std::function<int64_t()> SimulatedAdsClock(std::shared_ptr<Engine::FakeClock> clock) {
  // The wall clock at the start, then the simulated seconds.
  const int64_t start =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const double from = clock->Now();
  return [clock, start, from] { return start + static_cast<int64_t>((clock->Now() - from) * 1000.0); };
}

void HeadlessGame::Frame() {
  _clock->Advance(FrameSeconds);
  _runtime->Frame();
  ++_frames;
}

bool HeadlessGame::FramesUntil(const std::function<bool()>& condition, long maxFrames) {
  for (long i = 0; i < maxFrames && !condition(); ++i) Frame();
  return condition();
}

bool HeadlessGame::Boot(int maxFrames) {
  return FramesUntil([this] { return _started; }, maxFrames);
}

Engine::DiContainer* HeadlessGame::Game() const { return Engine::DiContexts::Current().ContainerOf(SceneNames::Game); }

}  // namespace Core::Boot
