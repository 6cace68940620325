// cupduel and cupduel_window: the game's two programs, one without and one with the window (app/front_end.h).

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/front_end.h"
#include "autoplay/screen_autoplay.h"
#include "autoplay/scripted_player.h"
#include "boot/game_boot.h"
#include "boot/headless_game.h"
#include "boot/sdk_composition.h"
#include "engine/core/invariant_number.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/di/scene_context.h"
#include "engine/di/signal_bus.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "game/data/scene_names.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk_prompts/ads/ads_analytics.h"

namespace {

// The signal that asked us to stop (SIGINT or SIGTERM), 0 while running.
std::atomic<int> g_stop{0};
std::atomic<bool> g_done{false};

// SIGINT and SIGTERM are blocked in every thread and read here (a signalfd). After one arrives the
// main loop has a short grace to end cleanly; a worker stuck in a read or call is not waited for.
// The main loop's end wakes the watcher at once through `wakeFd`, so exiting waits for no poll.
void WatchSignals(int signalFd, int wakeFd) {
  constexpr int kGraceMs = 1500;
  pollfd fds[2] = {{signalFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  while (!g_done) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;  // the main loop ended
    signalfd_siginfo info{};
    if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    int sig = static_cast<int>(info.ssi_signo);
    g_stop = sig;
    pollfd wake{wakeFd, POLLIN, 0};
    int woken = 0;
    do {
      woken = ::poll(&wake, 1, kGraceMs);
    } while (woken < 0 && errno == EINTR);
    if (woken > 0 || g_done) return;
    // Every stored preference reached the file when its write returned or is kept in memory and
    // was already reported as not saved; nothing acknowledged is lost here.
    static const char kLine[] = "cupduel: stopping took too long; leaving the workers behind\n";
    ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)ignored;
    std::_Exit(128 + sig);
  }
}

[[noreturn]] void Refuse(const std::string& message) { throw Engine::DataError(message); }

// Where the SDK's backend is, from the options or the environment; false (with a message) when the
// settings are unusable.
bool ReadBackend(const CupDuel::CommandLine& options, Core::Boot::SdkOptions& sdk) {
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
  sdk.backendHost = host;
  sdk.backendPort = port;
  sdk.backendRootCertificates = roots;
  return true;
}

// Once the game scene is up: logs each level's start and each throw with its thrower. False
// until it could subscribe.
bool ReportPlay() {
  auto* game = Engine::DiContexts::Current().ContainerOf(Core::SceneNames::Game);
  auto* bus = game ? game->TryResolve<Engine::SignalBus>() : nullptr;
  if (!bus || !bus->IsDeclared<Signals::Logic::BallThrewSignal>() ||
      !bus->IsDeclared<Signals::Level::LevelStartedSignal>())
    return false;
  bus->Subscribe<Signals::Level::LevelStartedSignal>([](const Signals::Level::LevelStartedSignal& s) {
    Engine::Debug::Log("Match started: level " + std::to_string(s.LevelId));
  });
  bus->Subscribe<Signals::Logic::BallThrewSignal>([](const Signals::Logic::BallThrewSignal& s) {
    auto* thrower = dynamic_cast<Engine::Component*>(s.Thrower.Get());
    Engine::Debug::Log(std::string("Ball thrown by ") +
                       (thrower && thrower->gameObject() ? thrower->gameObject()->name() : "someone"));
  });
  return true;
}

int Run(const CupDuel::CommandLine& options) {
  if (options.seed) Engine::Random::InitState(*options.seed);

  std::string remoteConfigUrl = options.remoteConfigUrl;
  if (remoteConfigUrl.empty())
    if (const char* env = std::getenv("CUPDUEL_REMOTE_CONFIG_URL"); env && *env) {
      remoteConfigUrl = env;
      if (std::string problem = CupDuel::RemoteConfigUrlProblem(remoteConfigUrl); !problem.empty())
        Refuse("CUPDUEL_REMOTE_CONFIG_URL " + problem);
    }

  std::string dataDir = Engine::ResolveDataDirectory(options.dataDir);
  if (auto problem = Engine::DataDirectoryProblem(dataDir)) Refuse("the data folder cannot be used: " + *problem);
  std::string lockProblem;
  auto lock = Engine::DataDirectoryLock::Acquire(dataDir, &lockProblem);
  if (!lock) Refuse(lockProblem);
  // The lock makes this program the file's only user: no -shm file is needed.
  Engine::PreferencesOptions prefsOptions;
  prefsOptions.soleUser = true;
  std::shared_ptr<Engine::PreferencesStore> store =
      Engine::PreferencesStore::Open((std::filesystem::path(dataDir) / "prefs.sqlite").string(), prefsOptions);
  if (store->state() != Engine::PreferencesStore::State::Ok)
    Refuse("the saved progress cannot be used: " + store->problem());
  Engine::PlayerPrefs::SetStore(store);
  // The preferences close when `store` goes, right after this, and so before the folder's lock is
  // let go: a run started as this one ends finds the database closed, not held.
  struct CloseBeforeUnlock {
    ~CloseBeforeUnlock() { Engine::PlayerPrefs::SetStore(nullptr); }
  } closeBeforeUnlock;
  // Joined once the runtime is gone, so the last checkpoint runs while the game comes down.
  std::jthread lastCheckpoint;

  // Counted frames are simulated 1/60 s frames, in the window too, so a run shows the same game
  // whatever the machine's speed; the window otherwise runs in real time at the display's refresh.
  bool simulated = options.frames.has_value() || (options.headless && options.autoplay.has_value());
  std::shared_ptr<Engine::FakeClock> fakeClock;
  Engine::RuntimeOptions runtimeOptions;
  if (simulated) {
    fakeClock = std::make_shared<Engine::FakeClock>();
    runtimeOptions.clock = fakeClock;
  }
  Engine::Runtime runtime(runtimeOptions);
  runtime.App().persistentDataPath = dataDir;
  if (simulated) {
    // Game time does not pass a step that waits on a worker, so a run does not depend on load.
    auto& tasks = runtime.Service<Engine::TaskExecutor>();
    tasks.SetSimulated(true);
    // So are the ads' cool-downs: a rewarded video is paced in game time.
    Orv::Ads::AdsClock::SetSource(Core::Boot::SimulatedAdsClock(fakeClock));
    if (const char* env = std::getenv("CUPDUEL_TASK_LATENCY_MS"))
      tasks.SetAddedLatency(Engine::ParseInvariant<int>(env).value_or(0) / 1000.0);
  }
  std::unique_ptr<CupDuel::FrontEnd> window;
  if (!options.headless) {
    std::string problem;
    window = CupDuel::OpenWindow(runtime, options, simulated, problem);
    if (!window) {
      std::cerr << "cupduel: " << problem << "\n";
      return 2;
    }
  }

  // Tell whoever runs us when the game is up.
  bool gameStarted = false;
  Core::Boot::GameBoot::WhenGameStarted(runtime, [&gameStarted] {
    gameStarted = true;
    Engine::Debug::Log("Game started");
  });

  Core::Boot::SdkOptions sdk;
  if (!ReadBackend(options, sdk)) return 2;
  sdk.acceptConsent = options.acceptConsent;
  Core::Boot::ComposeSdk(runtime, sdk);
  Core::Boot::BootOptions boot;
  boot.remoteConfigUrl = remoteConfigUrl;
  boot.cloudAnalyticsLog = (std::filesystem::path(dataDir) / "cloud_analytics.jsonl").string();
  boot.remoteConfigActivatedFile = (std::filesystem::path(dataDir) / "remote_config_active.json").string();
  Core::Boot::GameBoot::Start(runtime, boot);

  // The scripted player on the screens: it presses Play and every button a player presses.
  std::unique_ptr<Core::Autoplay::ScreenAutoplay> scripted;
  auto wallStart = std::chrono::steady_clock::now();
  if (options.autoplay) {
    Core::Autoplay::ScriptedPlayer::Options play;
    play.matches = *options.autoplay;
    Core::Autoplay::ScreenDriver::Options screens;
    // The player's habits draw from the run's seed, apart from the game's own draws.
    screens.seed = options.seed.value_or(1);
    scripted = std::make_unique<Core::Autoplay::ScreenAutoplay>(runtime, play, screens);
    scripted->OnMatchFinished = [](const Core::Autoplay::MatchRecord& record) {
      std::cout << Core::Autoplay::MatchLine(record) << std::endl;
    };
  }
  // Past this many frames (a quarter of an hour of play per match) an autoplay run has hung; so
  // has one where no match has ended for a quarter of an hour.
  const long autoplayFrameLimit = options.autoplay ? 60L * 60 * 15 * *options.autoplay + 60L * 60 : 0;
  const long stallFrameLimit = 60L * 60 * 15;
  size_t recordsSeen = 0;
  long lastRecordFrame = 0;

  // A game that has not started a minute in, without the consent given, waits on its popup.
  const long consentFrameLimit = 60L * 60;
  bool consentWaiting = false;

  constexpr double kSimulatedFrame = 1.0 / 60.0;
  long frame = 0;
  int screenshotStatus = 0;
  // In the window, what the player did is told on the log: matches starting and balls thrown.
  bool reporting = !window;
  while (!g_stop && !runtime.QuitRequested()) {
    if (options.frames && frame >= *options.frames) break;
    // Closing the window quits like the platform's quit: progress is committed below.
    if (window && !window->PumpEvents()) break;
    if (scripted) {
      if (scripted->Finished() || frame >= autoplayFrameLimit) break;
      if (static_cast<size_t>(scripted->MatchesPlayed()) != recordsSeen) {
        recordsSeen = static_cast<size_t>(scripted->MatchesPlayed());
        lastRecordFrame = frame;
      }
      if (frame - lastRecordFrame > stallFrameLimit) break;
      if (!gameStarted && !options.acceptConsent && frame >= consentFrameLimit) {
        consentWaiting = true;
        break;
      }
      scripted->Step();
    }
    if (window) {
      if (simulated) fakeClock->Advance(kSimulatedFrame);
      runtime.Frame();
      if (!reporting) reporting = ReportPlay();
      // The picture is of the last frame: the count's, or the scripted player's last.
      bool last = (options.frames && frame + 1 == *options.frames) || (scripted && scripted->Finished());
      if (!options.screenshot.empty() && last) {
        if (std::string problem = window->Screenshot(options.screenshot); !problem.empty()) {
          std::cerr << "cupduel: the screenshot was not written: " << problem << "\n";
          screenshotStatus = 2;
        }
      }
      // Simulated frames do not wait for the display; real ones go at its refresh.
      window->Present(!simulated);
    } else if (simulated) {
      fakeClock->Advance(kSimulatedFrame);
      runtime.Frame();
    } else {
      double start = runtime.Clock().Now();
      runtime.Frame();
      int fps = Engine::Application::targetFrameRate();
      double interval = 1.0 / (fps > 0 ? fps : 60);
      double left = interval - (runtime.Clock().Now() - start);
      if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
    ++frame;
  }
  int autoplayStatus = 0;
  if (scripted) {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (consentWaiting) {
      Engine::Debug::LogError(
          "Autoplay: the consent popup is waiting for an answer and the scripted player does not answer it; "
          "run with --accept-consent to give the consent");
      autoplayStatus = 1;
    } else if (!scripted->Finished() && !g_stop) {
      std::string where;
      if (auto* driver = scripted->Driver()) {
        where = "; it stood at";
        for (const auto& screen : driver->CurrentScreens()) where += " " + screen;
        const auto& presses = driver->Presses();
        if (!presses.empty()) where += ", last pressed " + presses.back();
        where += "; now: " + driver->Describe();
      }
      Engine::Debug::LogError("Autoplay: " + std::to_string(scripted->MatchesPlayed()) + " of " +
                              std::to_string(*options.autoplay) + " matches were played" + where);
      autoplayStatus = 1;
    }
    Core::Autoplay::Summary totals = scripted->Totals();
    totals.wallSeconds = wall;
    std::cout << Core::Autoplay::SummaryLine(totals) << std::endl;
    scripted.reset();
  }
  runtime.RequestQuit();
  Core::Boot::ReleaseSdk();
  if (window) window->StopSound();
  // A save that failed was kept in memory and retried; what still did not reach the file is said
  // here, and the run does not count as a success. So are analytics events the store refused (a
  // full disk): they lived only in memory, and undelivered they end with us.
  bool unsaved = false;
  Engine::PlayerPrefs::Save();
  if (auto problem = Engine::PlayerPrefs::UnsavedProblem()) {
    std::cerr << "cupduel: progress could not be saved: " << *problem << "\n";
    unsaved = true;
  }
  if (int lost = Orv::Analytics::OrvGRPC::EventsNotStored(); lost > 0) {
    std::cerr << "cupduel: " << lost << " analytics events could not be stored and were not delivered\n";
    unsaved = true;
  }
  lastCheckpoint = std::jthread([store] { store->Checkpoint(); });
  if (g_stop) return 128 + g_stop;
  if (unsaved) return 1;
  return autoplayStatus ? autoplayStatus : screenshotStatus;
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
  if (!parsed.options.headless && !CupDuel::HasWindow()) {
    std::cerr << "cupduel: " << CupDuel::StartWindowProgram(argv) << "\n";
    return 2;
  }
  // Blocked before any thread starts, so every thread inherits the mask and only the watcher takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
  int wakeFd = ::eventfd(0, EFD_CLOEXEC);
  std::thread watcher;
  if (signalFd >= 0 && wakeFd >= 0) {
    watcher = std::thread(WatchSignals, signalFd, wakeFd);
  } else {
    // No watcher: the signals keep their default action (the process ends at once).
    std::cerr << "cupduel: cannot watch for stop signals (" << std::strerror(errno) << ")\n";
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  }
  int status = 0;
  try {
    status = Run(parsed.options);
  } catch (const Engine::DataError& e) {
    std::cerr << "cupduel: " << e.what() << "\n";
    status = 2;
  }
  g_done = true;
  if (watcher.joinable()) {
    uint64_t one = 1;
    ssize_t ignored = ::write(wakeFd, &one, sizeof one);
    (void)ignored;
    watcher.join();
  }
  if (signalFd >= 0) ::close(signalFd);
  if (wakeFd >= 0) ::close(wakeFd);
  return status;
}
