/*
 * Runs the whole game in-process on a clock advanced by hand. The constructor sets up process-wide
 * state (random seed, preferences, SDK modules, reachability) before it creates the runtime and
 * starts the boot, because the booted code may read it. After that, time moves only through Frame,
 * which Boot and FramesUntil repeat until their condition holds or the frame limit is reached.
 */
#include "game/autoplay/headless_game.h"

#include "engine/core/random.h"
#include "engine/di/scene_context.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "game/boot/game_boot.h"
#include "game/boot/names.h"
#include "game/signals/signals.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/reachability/reachability.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"

namespace Core::Autoplay {

// Gives the consent at the next frame, as a person tapping "accept" would.
class HeadlessGame::AutoConsent : public Orv::Core::IConsentFlow {
 public:
  void HandleGdpr(std::function<void()> onConfirmed) override { _pending = std::move(onConfirmed); }
  bool HasUserConsent() const override { return _confirmed; }
  // Consent is set before the callback runs, so code inside it already reads true. The callback is
  // moved out and the member cleared first, so a request made during the call is kept for the next
  // poll.
  void Poll() {
    if (!_pending) return;
    _confirmed = true;
    auto done = std::move(_pending);
    _pending = nullptr;
    done();
  }

 private:
  std::function<void()> _pending;
  bool _confirmed = false;
};

HeadlessGame::HeadlessGame(Options options) : _consent(std::make_unique<AutoConsent>()) {
  Engine::Random::InitState(options.seed);
  auto store = options.store ? options.store
                             : std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:"));
  Engine::PlayerPrefs::SetStore(store);
  if (!options.assetDirectory.empty()) Engine::Resources::SetAssetDirectory(options.assetDirectory);
  Orv::Core::SdkModules::Reset();
  Orv::Data::Settings::ResetInstance();
  // Nothing leaves the machine: the game sees no network.
  Platform::Reachability::ForceOffline();
  Orv::Core::SdkModules::SetConsentFlow([this] { return _consent.get(); });
  Platform::CloudAnalyticsService::SetInstanceLogFile("");
  _runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{_clock});
  // Game time does not pass a step that waits on a worker, so a run does not depend on load.
  _runtime->Service<Engine::TaskExecutor>().SetSimulated(true);
  // Registered before the boot starts, so the load of the main scene is not missed.
  _runtime->Scenes().OnSceneLoaded([this](Engine::Scene& scene) {
    if (scene.name() != SceneNames::Main) return;
    if (auto* main = Engine::DiContexts::Current().ContainerOf(scene))
      main->Resolve<Engine::SignalBus>().Subscribe<Signals::GameStartedSignal>([this] { _started = true; });
  });
  Boot::BootOptions boot;
  boot.shouldFetchRemote = false;
  Boot::GameBoot::Start(*_runtime, boot);
}

// The runtime goes first, while the store and settings its objects may use on the way out are
// still in place.
HeadlessGame::~HeadlessGame() {
  _runtime.reset();
  Orv::Core::SdkModules::Reset();
  Orv::Data::Settings::ResetInstance();
  Platform::Reachability::Force(std::nullopt);
  Engine::PlayerPrefs::SetStore(nullptr);
  Engine::Resources::SetAssetDirectory("");
}

void HeadlessGame::Frame() {
  _consent->Poll();
  _clock->Advance(FrameSeconds);
  _runtime->Frame();
  ++_frames;
}

// The condition is tested before each frame, so one that already holds costs no frame. It is
// evaluated again for the result and must therefore bear repeated calls.
bool HeadlessGame::FramesUntil(const std::function<bool()>& condition, long maxFrames) {
  for (long i = 0; i < maxFrames && !condition(); ++i) Frame();
  return condition();
}

bool HeadlessGame::Boot(int maxFrames) { return FramesUntil([this] { return _started; }, maxFrames); }

Engine::DiContainer* HeadlessGame::Game() const { return Engine::DiContexts::Current().ContainerOf(SceneNames::Game); }

}  // namespace Core::Autoplay
