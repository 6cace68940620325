// Cost of an idle game frame: the game booted as the headless app boots it (consent accepted, the
// game scene up, nobody touching the screen), then frame after frame with nothing happening.
//
// BM_IdleGameFrame is the frame alone; BM_IdleGameFrameWithAutoAccept adds the headless app's
// per-frame consent auto-accept, as `cupduel --headless --accept-consent` runs it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/core/runtime.h"
#include "engine/di/scene_context.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "boot/game_boot.h"
#include "game/data/scene_names.h"
#include "game/signals/signals.h"
#include "sdk/config/orv_game_config.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace {

using Quillon::UserConsent::UserConsentManager;

class BootedGame {
 public:
  BootedGame() {
    char tmpl[] = "/tmp/cupduel-bench-XXXXXX";
    _dir = mkdtemp(tmpl);
    Engine::Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
    Engine::PlayerPrefs::SetStore(Engine::PreferencesStore::Open((_dir / "prefs.sqlite").string()));
    _runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{_clock});
    _runtime->App().persistentDataPath = _dir.string();
    _runtime->Scenes().OnSceneLoaded([this](Engine::Scene& scene) {
      if (scene.name() != Core::SceneNames::Main) return;
      if (auto* main = Engine::DiContexts::Current().ContainerOf(scene))
        main->Resolve<Engine::SignalBus>().Subscribe<Signals::GameStartedSignal>([this] { _started = true; });
    });
    Orv::Internal::GameConfig::OrvGameConfig::RegisterWithSdk();
    UserConsentManager::RegisterWithSdk();
    Core::Boot::BootOptions boot;
    boot.cloudAnalyticsLog = (_dir / "cloud_analytics.jsonl").string();
    Core::Boot::GameBoot::Start(*_runtime, boot);
    // The consent flow waits on worker answers: give them real time to arrive.
    for (int i = 0; i < 20000 && !_started; ++i) {
      Frame(true);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!_started) {
      std::fprintf(stderr, "the game did not start\n");
      std::abort();
    }
    // Let the loader's unload and the opening tweens settle.
    for (int i = 0; i < 600; ++i) Frame(true);
  }
  ~BootedGame() {
    _runtime->RequestQuit();
    UserConsentManager::ResetInstance();
    _runtime.reset();
    Engine::PlayerPrefs::SetStore(nullptr);
    std::filesystem::remove_all(_dir);
  }
  void Frame(bool autoAccept) {
    _clock->Advance(1.0 / 60.0);
    _runtime->Frame();
    if (autoAccept) UserConsentManager::AcceptConsentPopupIfShown();
  }

 private:
  std::filesystem::path _dir;
  std::shared_ptr<Engine::FakeClock> _clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> _runtime;
  bool _started = false;
};

// Out of line so an instruction counter can single out the measured frames:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredIdleFrame*' game_bench --benchmark_filter=BM_IdleGameFrame$
[[gnu::noinline]] void MeasuredIdleFrame(BootedGame& game) { game.Frame(false); }

void BM_IdleGameFrame(benchmark::State& state) {
  BootedGame game;
  for (auto _ : state) MeasuredIdleFrame(game);
}
BENCHMARK(BM_IdleGameFrame)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void MeasuredIdleFrameWithAutoAccept(BootedGame& game) { game.Frame(true); }

void BM_IdleGameFrameWithAutoAccept(benchmark::State& state) {
  BootedGame game;
  for (auto _ : state) MeasuredIdleFrameWithAutoAccept(game);
}
BENCHMARK(BM_IdleGameFrameWithAutoAccept)->Unit(benchmark::kMicrosecond);

}  // namespace
