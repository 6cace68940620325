// cupduel: the game's executable.

#include <atomic>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/command_line.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "engine/di/scene_context.h"
#include "game/boot/game_boot.h"
#include "game/boot/names.h"
#include "game/signals/signals.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/ads/orv_ads.h"
#include "sdk_prompts/ads/orv_analytics_ads.h"
#include "sdk_prompts/ads/orv_review.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// Points both SDK services at a backend; false (with a message) when the settings are unusable.
bool ConfigureBackend(const CupDuel::CommandLine& options) {
  std::string host = options.backendHost;
  int port = options.backendPort;
  if (host.empty()) {
    const char* env = std::getenv("CUPDUEL_BACKEND");
    if (!env || !*env) return true;
    if (!CupDuel::ParseBackend(env, host, port)) {
      std::cerr << "cupduel: CUPDUEL_BACKEND needs HOST:PORT\n";
      return false;
    }
  }
  std::string caFile = options.backendCa;
  if (caFile.empty())
    if (const char* env = std::getenv("CUPDUEL_BACKEND_CA"); env && *env) caFile = env;
  std::string roots;
  if (!caFile.empty()) {
    std::ifstream in(caFile);
    std::stringstream text;
    text << in.rdbuf();
    roots = text.str();
    if (!in || roots.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      std::cerr << "cupduel: " << caFile << " holds no PEM certificate\n";
      return false;
    }
  }
  Orv::Data::Settings::SetHostOverride(host);
  auto config = Orv::Internal::GameConfig::GameConfigGRPCClient::Connection();
  config.port = port;
  config.additionalRootCertificates = roots;
  Orv::Internal::GameConfig::GameConfigGRPCClient::SetConnection(config);
  auto tracker = Orv::Analytics::OrvGRPC::Connection();
  tracker.port = port;
  tracker.additionalRootCertificates = roots;
  Orv::Analytics::OrvGRPC::SetConnection(tracker);
  return true;
}

int Run(const CupDuel::CommandLine& options) {
  if (options.seed) Engine::Random::InitState(*options.seed);

  std::string dataDir = Engine::ResolveDataDirectory(options.dataDir);
  Engine::PlayerPrefs::SetStore(
      Engine::PreferencesStore::Open((std::filesystem::path(dataDir) / "prefs.sqlite").string()));

  bool simulated = options.headless && options.frames.has_value();
  std::shared_ptr<Engine::FakeClock> fakeClock;
  Engine::RuntimeOptions runtimeOptions;
  if (simulated) {
    fakeClock = std::make_shared<Engine::FakeClock>();
    runtimeOptions.clock = fakeClock;
  }
  Engine::Runtime runtime(runtimeOptions);
  // Simulated frames wait for worker work, so a run gives the same lines whatever the load.
  if (simulated) runtime.Service<Engine::TaskExecutor>().SetSimulated(true);
  runtime.App().persistentDataPath = dataDir;
  if (!options.headless) Engine::Debug::LogWarning("There is no window front end yet; running headless.");

  // Tell whoever runs us when the game is up.
  runtime.Scenes().OnSceneLoaded([](Engine::Scene& scene) {
    if (scene.name() != Core::SceneNames::Main) return;
    if (auto* main = Engine::DiContexts::Current().ContainerOf(scene))
      main->Resolve<Engine::SignalBus>().Subscribe<Signals::GameStartedSignal>([] { Engine::Debug::Log("Game started"); });
  });

  if (!ConfigureBackend(options)) return 2;
  Orv::Internal::GameConfig::OrvGameConfig::RegisterWithSdk();
  Orv::Analytics::OrvAnalytics::RegisterWithSdk();
  Quillon::UserConsent::UserConsentManager::RegisterWithSdk();
  Orv::Core::OrvAds::RegisterWithSdk();
  Orv::Ads::OrvAnalyticsAds::Register();
  Orv::Core::OrvReview::RegisterTemplate(runtime.Templates());
  Core::Boot::BootOptions boot;
  boot.remoteConfigUrl = options.remoteConfigUrl;
  if (boot.remoteConfigUrl.empty())
    if (const char* env = std::getenv("CUPDUEL_REMOTE_CONFIG_URL"); env && *env) boot.remoteConfigUrl = env;
  boot.cloudAnalyticsLog = (std::filesystem::path(dataDir) / "cloud_analytics.jsonl").string();
  Core::Boot::GameBoot::Start(runtime, boot);

  constexpr double kSimulatedFrame = 1.0 / 60.0;
  long frame = 0;
  while (!g_stop && !runtime.QuitRequested()) {
    if (options.frames && frame >= *options.frames) break;
    if (simulated) {
      fakeClock->Advance(kSimulatedFrame);
      runtime.Frame();
      if (options.acceptConsent) Quillon::UserConsent::UserConsentManager::AcceptConsentPopupIfShown();
    } else {
      double start = runtime.Clock().Now();
      runtime.Frame();
      if (options.acceptConsent) Quillon::UserConsent::UserConsentManager::AcceptConsentPopupIfShown();
      int fps = Engine::Application::targetFrameRate();
      double interval = 1.0 / (fps > 0 ? fps : 60);
      double left = interval - (runtime.Clock().Now() - start);
      if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
    ++frame;
  }
  runtime.RequestQuit();
  // A connectivity check may still be running on a worker thread.
  Quillon::UserConsent::UserConsentManager::ResetInstance();
  // The ads leave the mediation SDK while the runtime still holds it.
  Orv::Core::OrvAds::ResetInstance();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = CupDuel::ParseCommandLine(args);
  if (!parsed.ok) {
    std::cerr << "cupduel: " << parsed.error << "\n\n" << CupDuel::UsageText();
    return 2;
  }
  if (parsed.options.help) {
    std::cout << CupDuel::UsageText();
    return 0;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  try {
    return Run(parsed.options);
  } catch (const Engine::DataError& e) {
    std::cerr << "cupduel: " << e.what() << "\n";
    return 2;
  }
}
