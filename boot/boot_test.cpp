/*
 * Runs the real boot of the game on a fake clock, from the Loader scene through Main to Game, and
 * checks the scenes, bindings and services it leaves behind. The shared fixture holds back the
 * player's consent, records scene loads, unloads and the game-started signal, and steps frames by
 * hand. A typical test starts the boot, changes settings if it must, gives consent, runs frames
 * until the signal has fired or the Game container exists, and then resolves what it checks from
 * that container. Remote values come from a JSON file written by the test, while a local server
 * that does not answer stands for a hanging fetch. Parameterised suites cover refused remote
 * values and the limit on the fetch wait, and a few tests use their own runtime or none.
 */
#include <gtest/gtest.h>

#include "meta/hud/match_hud.h"
#include "meta/hud/shot_texts.h"
#include "meta/screen_views/league_progress_view.h"
#include "meta/screens/hud_views.h"

#include <filesystem>
#include <fstream>

#include "boot/game_boot.h"
#include "boot/installers.h"
#include "boot/scene_loader.h"
#include "engine/animation/animator.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/di/scene_context.h"
#include "engine/input/touch_input.h"
#include "engine/prefs/preferences_store.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/resources/resources.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "framework/notices/notice_manager.h"
#include "framework/routines/routine_manager.h"
#include "framework/vibration/vibration.h"
#include "game/camera/camera_controller.h"
#include "game/crowd/supporter.h"
#include "game/cups/cup.h"
#include "game/data/binding_ids.h"
#include "game/data/scene_names.h"
#include "game/effects/bounce_mark_controller.h"
#include "game/effects/coin_effect_controller.h"
#include "game/effects/perfect_effect_controller.h"
#include "game/flow/level_controller.h"
#include "game/players/enemy.h"
#include "game/players/player.h"
#include "game/presentation/presentation_pool_views.h"
#include "game/scene/game_scene_parts.h"
#include "game/signals/signals.h"
#include "game/themes/static_batching.h"
#include "game/themes/theme_controller.h"
#include "game/throwing/force_calculators.h"
#include "game/throwing/swipe_input.h"
#include "meta/progression/currency_controller.h"
#include "meta/store/formation_controller.h"
#include "meta/store/store_controller.h"
#include "meta/store/store_shower.h"
#include "meta/tutorial/tutorial_controller.h"
#include "meta/views/screen_pool_items.h"
#include "platform/ad_mediation/ad_mediation.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/device/vibrator.h"
#include "platform/http_probe/loopback_http_server.h"
#include "platform/reachability/reachability.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/ads/orv_ads.h"

using namespace Core::Boot;
using Core::SceneNames;
namespace fs = std::filesystem;

namespace {

// Holds the consent confirmation until the test gives it.
class HeldConsent : public Orv::Core::IConsentFlow {
 public:
  // Keeps one callback: a second call before confirmation replaces the first, which then does not
  // run. Tests read the stored callback as the sign that the consent flow has begun.
  void HandleGdpr(std::function<void()> onConfirmed) override { pending = std::move(onConfirmed); }
  bool HasUserConsent() const override { return confirmed; }
  // The flag is set before the callback runs, so code called from it already sees consent as
  // given. The callback is moved out and the member cleared first, so a second call does not run
  // it again and the callback may register a new one. With nothing pending, only the flag changes.
  void Confirm() {
    confirmed = true;
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done();
  }
  std::function<void()> pending;
  bool confirmed = false;
};

// Process-wide services (preferences, asset folder, SDK modules, settings, reachability) are set
// in SetUp and withdrawn in TearDown, so tests do not inherit each other's state. What belongs to
// one boot lives in the members.
class BootTest : public ::testing::Test {
 protected:
  // Shared with the runtime, whose time moves when Frames advances this clock. Real time spent
  // sleeping or waiting for a thread does not count towards game delays.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> rt;
  HeldConsent consent;
  Engine::Testing::TemporaryFolder folder{"cupduel-boot"};
  // Initialised from the folder above, so it has to stay declared after it.
  const fs::path dir = folder.Path();
  // Entries read "loaded Main" or "unloaded Loader", in the order the events arrive, so a test can
  // compare the whole sequence at once.
  std::vector<std::string> sceneLog;
  Engine::Subscription sceneLoaded, sceneUnloaded;
  // Fed by the subscription made in SetUp, which belongs to the runtime created there. A test that
  // replaces the runtime gets no more counts here and has to wait on something else.
  int gameStarted = 0;
  std::optional<double> gameStartedAt;
  std::optional<double> loaderGoneAt;

  // The stores, the asset folder and the consent flow are put in place before the runtime is
  // created, and the scene handlers are attached before a test calls GameBoot::Start, so the
  // loading of the Loader scene is logged too.
  void SetUp() override {
    // A new store is opened for each test, so a coin balance, chosen item or vibration switch
    // saved by one test is not there at the start of the next.
    Engine::PlayerPrefs::SetStore(
        std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:")));
    Engine::Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
    Orv::Core::SdkModules::Reset();
    Orv::Data::Settings::ResetInstance();
    // The reachability answer is forced, so the result does not depend on the network of the
    // machine running the tests. TearDown lifts it by forcing an empty optional.
    Platform::Reachability::ForceOffline();
    Orv::Core::SdkModules::SetConsentFlow([this] { return &consent; });
    Platform::CloudAnalyticsService::SetInstanceLogFile("");
    rt = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    sceneLoaded = rt->Scenes().OnSceneLoaded([this](Engine::Scene& s) {
      sceneLog.push_back("loaded " + s.name());
      // The signal bus is resolved from Main's container, so the subscription can be made no
      // earlier than Main's load. Game is loaded after Main, which leaves the handler in place
      // before the signal fires.
      if (s.name() == SceneNames::Main) {
        auto* main = Engine::DiContexts::Current().ContainerOf(s);
        main->Resolve<Engine::SignalBus>().Subscribe<Signals::GameStartedSignal>([this] {
          ++gameStarted;
          gameStartedAt = Engine::Time::realtimeSinceStartup();
        });
      }
    });
    sceneUnloaded = rt->Scenes().OnSceneUnloaded([this](const std::string& n) {
      sceneLog.push_back("unloaded " + n);
      if (n == SceneNames::Loader) loaderGoneAt = Engine::Time::realtimeSinceStartup();
    });
  }
  // The order matters: the runtime is destroyed while the preferences store and the asset folder
  // are still set, so whatever its scenes do as they go away still finds them. The SDK modules and
  // settings are reset after it.
  void TearDown() override {
    Orv::Core::OrvAds::ResetInstance();
    rt.reset();
    Orv::Core::SdkModules::Reset();
    Orv::Data::Settings::ResetInstance();
    Platform::Reachability::Force(std::nullopt);
    Engine::PlayerPrefs::SetStore(nullptr);
    Engine::Resources::SetAssetDirectory("");
  }
  // Writes the values to a file and returns its URL. The stream is a temporary, so the file is
  // flushed and closed at the end of that statement, before the loader can open it. A second call
  // in the same test overwrites the first file.
  std::string RemoteSource(const nlohmann::json& values) {
    std::ofstream(dir / "remote.json") << values.dump();
    return "file://" + (dir / "remote.json").string();
  }
  // The clock moves before the frame runs, so the frame sees the new time. With the default step,
  // 60 frames are one second.
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt->Frame();
    }
  }
  // Frames until the condition holds; the fetch answers from a worker thread.
  bool FramesUntil(const std::function<bool()>& condition, int maxFrames = 3000) {
    // The condition is tested before each frame, so nothing runs if it already holds, and once
    // more after the loop so that the effect of the last frame counts. The default limit of 3000
    // frames is 50 s of clock time, and 600 frames are 10 s.
    for (int i = 0; i < maxFrames && !condition(); ++i) {
      Frames(1);
      // The fake clock can outrun the worker thread: seven seconds are just 420 frames. The pause
      // stretches those to at least 84 ms of real time, which gives a local fetch room to answer
      // before the loader gives up on it.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return condition();
  }
  // Consent can only be given once the loader has started the SDK's consent flow.
  void GiveConsent() {
    // A failed ASSERT leaves this helper alone, not the calling test. The test then goes on
    // without consent, and its own wait for the game is what stops it.
    ASSERT_TRUE(FramesUntil([&] { return static_cast<bool>(consent.pending); }, 600));
    consent.Confirm();
  }
  SceneLoader* Loader() { return Engine::FindFirstObjectOfType<SceneLoader>(); }
  Core::Data::GameAssets& Assets() { return *rt->Service<BootState>().assets; }
  // Null until the Game scene has a container, so it doubles as a wait condition. It asks the
  // current contexts at each call and therefore also works after a test has replaced the runtime.
  Engine::DiContainer* GameContainer() { return Engine::DiContexts::Current().ContainerOf(SceneNames::Game); }
};

TEST_F(BootTest, BootsThroughLoaderMainAndGameAfterConsent) {
  GameBoot::Start(*rt, {});
  ASSERT_NE(Loader(), nullptr);
  EXPECT_TRUE(FramesUntil([&] { return Loader()->isFetched(); })) << "an empty source fails at once";
  // Two seconds pass with the fetch already over, so the missing consent is the one thing that can
  // still hold Main back.
  Frames(120);
  EXPECT_EQ(rt->Scenes().GetSceneByName(SceneNames::Main), nullptr) << "no load before consent";
  ASSERT_TRUE(consent.pending) << "Init started the consent flow";

  consent.Confirm();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  // There is no "unloaded Loader" entry yet: the loader scene is still present when the signal
  // fires and goes a quarter of a second later, as checked below.
  EXPECT_EQ(sceneLog, (std::vector<std::string>{"loaded Loader", "loaded Main", "loaded Game"}));
  EXPECT_EQ(rt->Scenes().GetActiveScene()->name(), SceneNames::Game);
  EXPECT_FLOAT_EQ(Engine::Time::timeScale(), 1.75f);
  // The tween scale is the inverse of the game's: 1 / 1.75 is about 0.571, and the two multiply to
  // 1. Changing the game speed means changing both.
  EXPECT_NEAR(Engine::Tweens::TimeScale(), 1.0f / 1.75f, 1e-6f);
  EXPECT_EQ(Engine::Application::targetFrameRate(), 60);
  EXPECT_FALSE(Engine::Application::multiTouchEnabled());
  EXPECT_FALSE(Engine::TouchInput::Current().multiTouchEnabled());
  ASSERT_NE(rt->Scenes().GetSceneByName(SceneNames::Loader), nullptr) << "still loaded when the signal fires";

  Frames(60);
  EXPECT_EQ(gameStarted, 1);
  ASSERT_TRUE(loaderGoneAt.has_value());
  // The delay resumes in the first frame past 0.25 s; the unload completes in the frame after.
  EXPECT_GE(*loaderGoneAt - *gameStartedAt, 0.25);
  // The two extra frames cover the one in which the delay is found to be over and the one in which
  // the unload completes: 0.25 + 0.0333 gives at most about 0.2833 s. Both times come from the
  // real-time clock, so the game's time scale does not shorten them.
  EXPECT_LE(*loaderGoneAt - *gameStartedAt, 0.25 + 2.0 / 60.0 + 1e-6);
  EXPECT_EQ(rt->Scenes().GetSceneByName(SceneNames::Loader), nullptr);
  ASSERT_NE(Loader(), nullptr) << "the loader outlives its scene";
  EXPECT_TRUE(Loader()->gameObject()->scene()->isPersistent());
  EXPECT_TRUE(Vennik::RoutineManager::Instance()->gameObject()->scene()->isPersistent());
  // The event is logged once even though the fetch failed here. It reports that the step after the
  // fetch went through, and is left out when fetched values are refused, as the remote copy cases
  // show.
  EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count("remote_config_activated"), 1u);
}

TEST_F(BootTest, TheBannerIsShownOnceTheAdsAreRequested) {
  // Registration has to come before the boot starts the SDK, so that the ads module is there when
  // the modules are started.
  Orv::Core::OrvAds::RegisterWithSdk();
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  Frames(120);
  auto& ads = Orv::Core::OrvAds::Instance();
  EXPECT_TRUE(ads.InitComplete());
  EXPECT_TRUE(ads.IsBannerShowing());
  EXPECT_TRUE(Platform::AdMediation::Current().IsBannerShowing("cupduel-android-banner"));
}

TEST_F(BootTest, GameStartedFiresOneFixedStepOfRealTimeAfterGameIsActive) {
  GameBoot::Start(*rt, {});
  std::optional<double> activeAt;
  auto activeChanged = rt->Scenes().OnActiveSceneChanged([&](Engine::Scene*, Engine::Scene* next) {
    if (next && next->name() == SceneNames::Game) activeAt = Engine::Time::realtimeSinceStartup();
  });
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }, 600));
  ASSERT_TRUE(activeAt.has_value());
  // At 60 frames per second a wait of 20 ms ends in the second frame, at 33.3 ms, inside the
  // window of 20 to 36.7 ms. A wait counted in game time at scale 1.75 would need just 11.4 ms and
  // end in the first frame, at 16.7 ms, which fails the lower bound.
  double gap = *gameStartedAt - *activeAt;
  EXPECT_GE(gap, 0.02 - 1e-9);
  EXPECT_LE(gap, 0.02 + 1.0 / 60.0 + 1e-9);
}

TEST_F(BootTest, PendingDelaysSurviveTheLoaderUnload) {
  GameBoot::Start(*rt, {});
  bool ran = false;
  // Asked while "Loader" is the active scene: the manager must not live there.
  Vennik::RoutineManager::DoAfterGivenTime(3.0f, [&] { ran = true; });
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return loaderGoneAt.has_value(); }, 600));
  // 240 frames are 4 s of clock time, longer than the 3 s delay by themselves, so the result does
  // not depend on how much of the delay had passed when the loader scene went.
  Frames(240);
  EXPECT_TRUE(ran);
}

TEST_F(BootTest, FetchedValuesAreCopiedBeforeMainLoads) {
  BootOptions options;
  // The values are given as strings, including the switch, the numbers and the list, so the test
  // also covers their parsing into the typed settings.
  options.remoteConfigUrl = RemoteSource({{"is_cola_theme_enabled", "true"},
                                          {"world_change_interval", "4"},
                                          {"gift_coin_percentage", "0.35"},
                                          {"gift_formation_ids", "[602, 603]"},
                                          {"min_aim_margin_of_error", "0.5"}});
  GameBoot::Start(*rt, options);
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  EXPECT_TRUE(Loader()->isRemoteFetched());
  EXPECT_TRUE(Assets().Settings->IsColaThemeEnabled);
  EXPECT_EQ(Assets().Settings->WorldChangeInterval, 4);
  EXPECT_FLOAT_EQ(Assets().Rewards->GiftCoinPercentage, 0.35f);
  EXPECT_EQ(Assets().Rewards->GiftFormationIds, (std::vector<int>{602, 603}));
  EXPECT_FLOAT_EQ(Assets().Ai->MinAimMarginOfError, 0.5f);
  // The game's pools read the copied switch.
  auto& splash = GameContainer()->Resolve<Core::View::SplashParticleView::Pool>();
  ASSERT_NE(splash.Group(), nullptr);
  ASSERT_GT(splash.Group()->childCount(), 0);
  EXPECT_EQ(splash.Group()->GetChild(0)->gameObject()->name(), "SplashParticleView_Cola");
}

TEST_F(BootTest, AFetchThatNeverAnswersIsAbandonedSevenSecondsAfterStart) {
  // The source accepts the connection and never answers; the fetch outlives the 7 s bound.
  Platform::Testing::LoopbackHttpServer silent("");
  BootOptions options;
  // The server listens on a free local port and hands out no reply, so the loader can get past the
  // fetch by its own time limit alone.
  options.remoteConfigUrl = "https://127.0.0.1:" + std::to_string(silent.Port()) + "/remote.json";
  options.remoteConfigTimeout = std::chrono::milliseconds(20000);  // ends with the server
  GameBoot::Start(*rt, options);
  // Read before any copy could happen, to show at the end that an abandoned fetch leaves the
  // authored value in place.
  int authoredInterval = Assets().Settings->WorldChangeInterval;
  Frames(60);  // one second
  ASSERT_TRUE(consent.pending);
  consent.Confirm();
  // The frames add up to 60 + 300 = 360, or 6 s, one second short of the limit. The 70 below bring
  // the total to 430 frames, about 7.17 s.
  Frames(60 * 5);  // six seconds since start
  EXPECT_FALSE(Loader()->isFetched());
  EXPECT_EQ(rt->Scenes().GetSceneByName(SceneNames::Main), nullptr) << "still waiting for the fetch";
  Frames(70);  // past seven seconds
  EXPECT_TRUE(Loader()->isCompleted());
  // Completion means the loader has gone on to change scenes; the load of Main itself needs these
  // further frames.
  Frames(2);
  EXPECT_NE(rt->Scenes().GetSceneByName(SceneNames::Main), nullptr);
  EXPECT_EQ(Assets().Settings->WorldChangeInterval, authoredInterval);
  EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count("remote_config_activated"), 1u);
}

TEST_F(BootTest, ConsentAfterTheTimeLimitDoesNotWaitForTheFetch) {
  GameBoot::Start(*rt, {});
  Frames(60 * 10);  // ten seconds without consent
  consent.Confirm();
  Frames(3);  // the routine sees consent, skips the fetch wait, and the load completes
  EXPECT_NE(rt->Scenes().GetSceneByName(SceneNames::Main), nullptr);
}

TEST_F(BootTest, GameInstallerBindsInItsOrder) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return GameContainer() != nullptr; }, 600));
  auto bindings = GameContainer()->DescribeBindings();
  // Gives the position of the first binding whose description contains the fragment, or -1. Since
  // the match is by substring, a fragment must not occur in an earlier binding. "LevelController"
  // is also part of "BonusLevelController" and works because the plain one is bound first.
  auto indexOf = [&](const std::string& fragment) {
    for (size_t i = 0; i < bindings.size(); ++i)
      if (bindings[i].find(fragment) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  // The names must appear in this relative order, but other bindings may stand between them. A new
  // binding needs an entry here only if its place matters; moving one of these in the installer
  // means moving it here too.
  std::vector<std::string> order = {"Ball::Pool",
                                    "LineView::Pool",
                                    "MeshPathPointView::Pool",
                                    "SplashParticleView::Pool",
                                    "RingWaveParticleView::Pool",
                                    "BounceMarkParticleView::Pool",
                                    "FireParticleView::Pool",
                                    "CirclePointView::Pool",
                                    "FormationButtonView::Pool",
                                    "LeaderboardItemView::Pool",
                                    "CoinItemView::Pool",
                                    "StoreButtonView::Pool",
                                    "FlagButtonItemView::Pool",
                                    "GameSettings",
                                    "ForceCalculationSettings",
                                    "RewardSettings",
                                    "AiSettings",
                                    "LevelContainer",
                                    "RankContainer",
                                    "MaterialContainer",
                                    "FlagContainer",
                                    "ThemeContainer",
                                    "FormationContainer",
                                    "StoreContainer",
                                    "EnemyVisualContainer",
                                    "TutorialController",
                                    "TutorialHandAnimationView",
                                    "CheatCodes",
                                    "LevelController",
                                    "BonusLevelController",
                                    "StatsController",
                                    "TournamentController",
                                    "AnalyticController",
                                    "AdsController",
                                    "ComboController",
                                    "CurrencyController",
                                    "FormationController",
                                    "MatchUpController",
                                    "UserDataController",
                                    "IUserProgressStore",
                                    "UiController",
                                    "RankController",
                                    "ThrowTurnController",
                                    "ThemeController",
                                    "NicknameGenerator",
                                    "RewardController",
                                    "StoreController",
                                    "LeaderboardController",
                                    "CoinEffectController",
                                    "PerfectEffectController",
                                    "BounceMarkController",
                                    "LinePathVisualizer",
                                    "IDragInput",
                                    "IEnemyAiStrategy",
                                    "IForceCalculatorStrategy",
                                    "IAdsSdk",
                                    "ILevelAnalytics",
                                    "FormationShower",
                                    "ThrowForceAmountView",
                                    "SwipeVisualizerView",
                                    "BoardMeshes",
                                    "Camera #",
                                    "Canvas #",
                                    "PopupManager #",
                                    "NoticeManager #"};
  // Starts below the first valid index, so a name found at position 0 passes. Each match must lie
  // strictly after the one before, so two names may not be satisfied by the same binding.
  int previous = -1;
  for (auto& name : order) {
    int at = indexOf(name);
    ASSERT_GE(at, 0) << name << " is not bound";
    EXPECT_GT(at, previous) << name << " out of order";
    previous = at;
  }
  // Pools are filled up front under their groups.
  struct PoolCase {
    // Pairs the number of items a pool holds with the number expected, plus the name of the object
    // its items hang under. The three pools below were filled with 3, 3 and 15 items before
    // anything was taken from them.
    int total;
    int size;
    std::string group;
  };
  auto& c = *GameContainer();
  using namespace Core::View;
  using namespace Core::UI::View;
  std::vector<PoolCase> pools = {
      {c.Resolve<LineView::Pool>().NumTotal(), 3, c.Resolve<LineView::Pool>().Group()->gameObject()->name()},
      {c.Resolve<FireParticleView::Pool>().NumTotal(), 3,
       c.Resolve<FireParticleView::Pool>().Group()->gameObject()->name()},
      {c.Resolve<StoreButtonView::Pool>().NumTotal(), 15,
       c.Resolve<StoreButtonView::Pool>().Group()->gameObject()->name()},
  };
  EXPECT_EQ(pools[0].total, pools[0].size);
  EXPECT_EQ(pools[0].group, "Pool-Line");
  EXPECT_EQ(pools[1].total, pools[1].size);
  EXPECT_EQ(pools[1].group, "Pool-SplashParticle") << "fire shares the splash group";
  EXPECT_EQ(pools[2].total, pools[2].size);
  EXPECT_EQ(pools[2].group, "Pool-StoreButton");
  EXPECT_EQ(c.Resolve<FireParticleView::Pool>().Group(), c.Resolve<SplashParticleView::Pool>().Group());
  // The first child of the shared group is a splash view, whose pool stands before the fire pool
  // in the order above. It is the plain view because the cola switch is off here.
  EXPECT_EQ(c.Resolve<SplashParticleView::Pool>().Group()->GetChild(0)->gameObject()->name(), "SplashParticleView");
  EXPECT_NE(c.TryResolve<Engine::SignalBus>(), nullptr);
}

TEST_F(BootTest, TheEconomyServicesAreLiveInTheGameScene) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  auto& c = *GameContainer();
  auto& store = c.Resolve<Core::Controller::Game::StoreController>();
  // The store resolved the chosen items against the catalogue at start.
  ASSERT_TRUE(store.CurrentSkin);
  ASSERT_TRUE(store.CurrentCup);
  EXPECT_TRUE(store.IsOwnSkin(store.CurrentSkin->Id));
  EXPECT_TRUE(store.IsOwnCup(store.CurrentCup->Id));
  // The store's preview anchor was injected: a viewed cup appears under it.
  auto* storeShower = Engine::FindFirstObjectOfType<Core::Controller::Game::StoreShower>();
  ASSERT_NE(storeShower, nullptr);
  // The store's items have their authored templates at boot: the previews are the items' own objects.
  Engine::LogCapture previewLog;
  // The signal is what the store screen would send, and the preview is ready as soon as Fire
  // returns: no frame runs between it and the checks. The log capture has to exist before this
  // line to catch errors raised while the preview is built.
  c.Resolve<Engine::SignalBus>().Fire(Signals::Common::CupViewedSignal(store.CurrentCup));
  ASSERT_NE(storeShower->CurrentPreview(), nullptr);
  auto* cupFilter = storeShower->CurrentPreview()->GetComponent<Engine::MeshFilter>();
  ASSERT_NE(cupFilter, nullptr);
  EXPECT_EQ(cupFilter->sharedMesh(), store.CurrentCup->GetMesh());
  c.Resolve<Engine::SignalBus>().Fire(Signals::Common::SkinViewedSignal(store.CurrentSkin));
  ASSERT_NE(storeShower->CurrentPreview(), nullptr);
  EXPECT_FALSE(storeShower->CurrentPreview()->GetComponentsInChildren<Engine::MeshRenderer>(true).empty());
  EXPECT_EQ(previewLog.Count(Engine::LogLevel::Error), 0u)
      << (previewLog.Lines(Engine::LogLevel::Error).empty() ? "" : previewLog.Lines(Engine::LogLevel::Error)[0]);
  auto& formations = c.Resolve<Core::Controller::Game::FormationController>();
  EXPECT_EQ(&formations.Formations(), &Assets().Formations->Formations);
  // A formation button builds the preview rack through the game's container, its cups asleep.
  ASSERT_FALSE(formations.Formations().empty());
  // Invokes the button's shared click event with the level id of the first formation, so no button
  // has to be found or pressed.
  Core::UI::View::FormationButtonView::OnClicked.Invoke(formations.Formations()[0]->LevelId, nullptr);
  ASSERT_NE(formations.CurrentPreview(), nullptr);
  EXPECT_EQ(formations.CurrentPreview()->transform()->parent()->gameObject()->name(), "FormationShower");
  auto cups = formations.CurrentPreview()->GetComponentsInChildren<Cup>(true);
  EXPECT_FALSE(cups.empty());
  // The rack is a display. Its cups are searched for with inactive objects included, and their
  // components must be off so that a preview does not take part in play.
  for (auto* cup : cups) EXPECT_FALSE(cup->enabled());
  // The coin balance follows the record the level flow saves.
  auto& coins = c.Resolve<Core::Controller::Game::CurrencyController>();
  // The balance at boot is read instead of assumed, so the check survives a change of the starting
  // amount. It then looks at the user record and not at the controller, to show that the increase
  // reached the data.
  int before = coins.CurrentCoinAmount();
  coins.IncreaseCoin(25);
  EXPECT_EQ(c.Resolve<Core::Data::User::UserDataController>().Record().UserEarning.CoinAmount, before + 25);
}

TEST_F(BootTest, TheGameStartLoadsTheStoredHouseAndALevelStartWakesTheSwipe) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  auto& c = *GameContainer();
  auto& level = c.Resolve<Core::Controller::Game::LevelController>();
  ASSERT_TRUE(level.CurrentHouse);
  EXPECT_EQ(level.CurrentHouse->Id, Assets().Levels->Houses[0]->Id);
  EXPECT_TRUE(level.IsInTrainingLevel());
  // The cast to a reference throws if another input type is bound, which fails the test at this
  // line instead of reading a wrong object.
  auto& swipe = dynamic_cast<Core::Throwing::SwipeInput&>(c.Resolve<IDragInput>());
  EXPECT_FALSE(swipe.IsActive());
  int started = 0;
  c.Resolve<Engine::SignalBus>().Subscribe<Signals::Level::LevelStartedSignal>([&] { ++started; });
  // Loading alone does not wake the input or send the signal. Both follow from StartLevel, and
  // within the call, since no frame runs before the checks.
  level.LoadQuickMatchLevel();
  level.StartLevel();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(swipe.IsActive());
  EXPECT_EQ(level.CurrentLevelId, Assets().Levels->Houses[0]->Levels[0]);
}

TEST_F(BootTest, TheGameSceneDressesTheRoomAndPlacesCameraAndCrowd) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  auto& c = *GameContainer();
  // The training house (stored index 0) wears the first board and theme.
  auto& board = c.Resolve<Core::Data::BoardMeshes>();
  ASSERT_FALSE(board.Filters.empty());
  auto firstBoard = Assets().Themes->GetBoardMesh(0);
  ASSERT_NE(firstBoard, nullptr);
  // The filters must share the very mesh the theme catalogue returns for index 0, so the
  // comparison is by pointer.
  for (const auto& filter : board.Filters) EXPECT_EQ(filter->sharedMesh(), firstBoard);
  EXPECT_EQ(Assets().Materials->Table01->color(), Assets().Themes->Themes[0]->TableColor01);
  EXPECT_EQ(c.Resolve<Core::Controller::Game::ThemeController>().CurrentThemeIndex(), 0);
  EXPECT_TRUE(c.ResolveId<Engine::Transform>(Core::Data::BindingIds::WallsTransform).gameObject()->activeSelf())
      << "the classic look keeps the fixed walls";
  // The camera starts on its start marker; the crowd stands by the table and is posing.
  auto* controller = Engine::FindFirstObjectOfType<Core::Controller::Game::CameraController>();
  ASSERT_NE(controller, nullptr);
  Engine::Camera& camera = c.ResolveId<Engine::Camera>(Core::Data::BindingIds::GameCamera);
  EXPECT_LT((camera.transform()->position() - controller->GetPoses().start->position()).magnitude(), 1e-3f);
  auto* crowd = Engine::FindFirstObjectOfType<Core::Logic::Crowd::Supporter>();
  ASSERT_NE(crowd, nullptr);
  // The search starts from the parent of whichever supporter was found first, so it counts the
  // whole crowd only while its members sit under that one parent.
  auto supporters =
      crowd->transform()->parent()->gameObject()->GetComponentsInChildren<Core::Logic::Crowd::Supporter>();
  EXPECT_EQ(supporters.size(), Core::Logic::Crowd::LoadCrowd().size());
  // A few frames let the animators leave their starting state, which is what the next check looks
  // for by name.
  Frames(3);
  for (auto* s : supporters) EXPECT_NE(s->GetComponent<Engine::Animator>()->currentStateName(), "Stand") << s->name();
  EXPECT_NE(c.TryResolve<Core::Controller::Game::CoinEffectController>(), nullptr);
  EXPECT_NE(c.TryResolve<Core::Controller::Game::PerfectEffectController>(), nullptr);
  EXPECT_NE(c.TryResolve<Core::Controller::Game::BounceMarkController>(), nullptr);
}

TEST_F(BootTest, TheNewLookHidesTheWallsAndBatchesOneEnvironmentForTheHouse) {
  GameBoot::Start(*rt, {});
  // The switch has to change in this gap: Start has created the assets, and the Game scene, which
  // reads the switch, cannot load before consent.
  Assets().Settings->NewThemeEnabled = true;
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  // Half a second, twice the 0.25 s after which the loader scene is unloaded, so the count of
  // environments below is taken once that scene has gone.
  Frames(30);  // the loader is gone too
  auto& c = *GameContainer();
  EXPECT_FALSE(c.ResolveId<Engine::Transform>(Core::Data::BindingIds::WallsTransform).gameObject()->activeSelf());
  auto& theme = c.Resolve<Core::Controller::Game::ThemeController>();
  Engine::GameObject* environment = theme.CurrentEnvironment();
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->name(), "Bar") << "the training house is in the first world";
  int environments = 0;
  // The search covers the roots of every loaded scene, so a second environment left in another
  // scene would be found. Objects already waiting to be destroyed are skipped, because they stay
  // listed until their destruction is carried out.
  for (Engine::Scene* scene : rt->Scenes().LoadedScenes())
    for (Engine::GameObject* root : scene->GetRootGameObjects())
      if (root->CompareTag("Environment") && !root->IsDestroyPending()) ++environments;
  EXPECT_EQ(environments, 1);
  auto* batching = Engine::FindFirstObjectOfType<Core::Rendering::StaticBatchRoot>();
  ASSERT_NE(batching, nullptr);
  for (auto* r : environment->GetComponentsInChildren<Engine::MeshRenderer>())
    EXPECT_TRUE(batching->Contains(r)) << r->name();
}

TEST_F(BootTest, TheMatchHudIsInTheGameSceneAndTheTutorialDrivesItsSlider) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  Frames(2);
  auto& c = *GameContainer();
  auto& slider = c.Resolve<Core::UI::View::ThrowForceAmountView>();
  auto& trail = c.Resolve<Core::UI::View::SwipeVisualizerView>();
  EXPECT_FALSE(slider.gameObject()->activeSelf()) << "hidden until a level starts";
  EXPECT_FALSE(trail.gameObject()->activeSelf()) << "hidden until a drag";
  auto& tutorial = c.Resolve<Tutorial::TutorialController>();
  // The controller holds the slider through an interface. The cast converts the address to that
  // base, so that the two pointers compare as the same object even if the base lies at an offset
  // in the view.
  EXPECT_EQ(tutorial.ThrowForceAmountView.Get(), static_cast<Tutorial::IThrowForceAmountView*>(&slider));
  auto* counter = Engine::FindFirstObjectOfType<Core::UI::View::BounceShotAmountText>();
  ASSERT_NE(counter, nullptr) << "the shot texts are in the scene and injected";
  auto* countText = counter->GetComponentInChildren<Engine::UI::Text>();
  ASSERT_NE(countText, nullptr);
  EXPECT_EQ(countText->text(), "x0");
  // The text goes from "x0" to "x1" on one signal, and inside the call, as no frame is run. The
  // null arguments show that the counter needs neither of the objects the signal can carry.
  c.Resolve<Engine::SignalBus>().Fire(Signals::Logic::BounceShotOccuredSignal(nullptr, nullptr));
  EXPECT_EQ(countText->text(), "x1");
  // The league panel is in the scene and hides outside the league mode.
  auto& canvas = c.ResolveId<Engine::UI::Canvas>(Engine::BindingId(Core::Data::BindingIds::GameCanvas));
  // Passing true includes inactive objects. Without it the hidden panel would not be found, and
  // the test would stop at the null check.
  auto* league = canvas.GetComponentInChildren<Core::UI::View::LeagueProgressView>(true);
  ASSERT_NE(league, nullptr);
  EXPECT_FALSE(league->gameObject()->activeSelf()) << "hidden outside the league mode";
}

TEST_F(BootTest, TheHealthBarsFollowEachSidesHealthAndTheLabelsFollowTheFigures) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  auto& c = *GameContainer();
  auto& level = c.Resolve<Core::Controller::Game::LevelController>();
  level.LoadQuickMatchLevel();
  level.StartLevel();
  Frames(2);
  auto* enemy = Engine::FindFirstObjectOfType<Enemy>();
  ASSERT_NE(enemy, nullptr);
  auto& canvas = c.ResolveId<Engine::UI::Canvas>(Engine::BindingId(Core::Data::BindingIds::GameCanvas));
  Engine::UI::Slider* enemyBar = nullptr;
  int bars = 0;
  // Hidden bars are searched too, so the count of two does not depend on which are showing. The
  // opponent's bar is told apart by its object name, which makes that name part of what the test
  // relies on.
  for (auto* bar : canvas.GetComponentsInChildren<Core::UI::View::HealthBarView>(true)) {
    ++bars;
    if (bar->gameObject()->name() == "EnemyHealthBar") enemyBar = bar->HealthSlider();
  }
  EXPECT_EQ(bars, 2) << "one bar per side";
  ASSERT_NE(enemyBar, nullptr);
  EXPECT_TRUE(enemyBar->gameObject()->activeSelf()) << "shown at the level's full health";
  EXPECT_FLOAT_EQ(enemyBar->value(), 1.0f);
  ASSERT_GT(enemy->HealthDecreaseAmount(), 0.0f);
  // The part of the bar that one cup is worth. A decrease of 10 out of 100, for example, gives 0.1
  // and leaves the bar at 0.9. The check that follows demands less than 1, or a single cup would
  // empty the bar and end the round.
  float share = enemy->HealthDecreaseAmount() / Assets().Settings->EnemyMaxHealth;
  ASSERT_LT(share, 1.0f) << "the opponent's rack holds more than one cup";
  // A ball the opponent did not throw lands in one of its cups.
  c.Resolve<Engine::SignalBus>().Fire(Signals::Logic::BallEnteredToCupSignal(nullptr, nullptr));
  Frames(2);
  EXPECT_NEAR(enemyBar->value(), 1.0f - share, 1e-5);
  EXPECT_TRUE(enemyBar->gameObject()->activeSelf());

  auto* playerLabel = canvas.GetComponentInChildren<Core::UI::View::PlayerUiView>(true);
  auto* enemyLabel = canvas.GetComponentInChildren<Core::UI::View::EnemyUiView>(true);
  auto* player = Engine::FindFirstObjectOfType<Player>();
  ASSERT_TRUE(playerLabel && enemyLabel && player);
  // The opponent's label hides in training; shown, it must still know its figure.
  enemyLabel->gameObject()->SetActive(true);
  Frames(1);
  // Each label follows a point above its own figure, and stands where the game camera shows it.
  Engine::Camera* camera = Engine::Camera::main();
  ASSERT_NE(camera, nullptr);
  // Ties a label to the figure it should follow, so that one routine can check both sides.
  struct Label {
    Core::UI::View::FollowingLabel* label;
    Engine::Transform* side;
  };
  const Label labels[] = {{playerLabel, player->transform()}, {enemyLabel, enemy->transform()}};
  // Run once at the start and once after the figures have moved. An ASSERT in it ends the lambda
  // and not the test, and the trace names the moment and the label that failed.
  auto check = [&](const char* when) {
    for (const Label& l : labels) {
      SCOPED_TRACE(std::string(when) + " " + l.label->gameObject()->name());
      auto point = l.label->FollowedPoint();
      ASSERT_TRUE(point.has_value());
      // Taken relative to the figure, so the expectation stays the same wherever the figure
      // stands: higher by some amount and with no shift in x or z.
      Engine::Vector3 offset = *point - l.side->position();
      EXPECT_GT(offset.y, 0.0f) << "above the figure";
      EXPECT_NEAR(offset.x, 0.0f, 1e-4f);
      EXPECT_NEAR(offset.z, 0.0f, 1e-4f);
      Engine::Vector3 shown = camera->WorldToScreenPoint(*point);
      // The z of a screen point is its distance in front of the camera. For a point behind it, x
      // and y would be mirrored and meaningless, so this has to hold before they are compared.
      ASSERT_GT(shown.z, 0.0f) << "in front of the camera";
      EXPECT_NEAR(l.label->transform()->position().x, shown.x, 0.5f);
      EXPECT_NEAR(l.label->transform()->position().y, shown.y, 0.5f);
    }
  };
  check("at the start");
  // Move both figures' sides (within the screen): each label keeps its place over its own figure.
  player->transform()->SetPosition(player->transform()->position() + Engine::Vector3{0.5f, 0, 0});
  enemy->transform()->SetPosition(enemy->transform()->position() + Engine::Vector3{0, 0, -2});
  Frames(1);
  check("moved");
}

TEST_F(BootTest, TheFirstPlayShowsTheTutorialHandOnceTheLevelHasWaited) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }));
  auto& c = *GameContainer();
  auto& tutorial = c.Resolve<Tutorial::TutorialController>();
  EXPECT_EQ(Tutorial::TutorialController::Instance, &tutorial);
  ASSERT_EQ(tutorial.StepList().size(), 1u);
  auto* hand = tutorial.HandAnimationView.Get();
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand, &c.Resolve<Tutorial::TutorialHandAnimationView>());
  EXPECT_FALSE(hand->gameObject()->activeSelf()) << "hidden until a step shows it";
  auto& level = c.Resolve<Core::Controller::Game::LevelController>();
  level.LoadQuickMatchLevel();
  level.StartLevel();
  // 60 frames leave the wait at 1 s, short of the 2 s; the 75 that follow make 135 frames, or 2.25
  // s, and no touch arrives in between.
  Frames(60);  // one second
  EXPECT_FALSE(hand->gameObject()->activeSelf());
  Frames(75);
  EXPECT_TRUE(hand->gameObject()->activeSelf()) << "2 s without a touch";
}

TEST_F(BootTest, TheInputTypeChoosesTheForceStrategy) {
  // Types 1 and 2 give the snap calculator, while 0 and 3 give the reverse one. Both casts are
  // checked in each case, so a third strategy would fail whichever value is expected.
  struct Case {
    int inputType;
    bool snap;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.inputType);
    // The first case uses the runtime from SetUp. Later ones rebuild it in the order TearDown
    // uses, with the runtime gone before the SDK modules and settings are reset.
    if (k.inputType != 0) {
      rt.reset();
      Orv::Core::SdkModules::Reset();
      Orv::Data::Settings::ResetInstance();
      Orv::Core::SdkModules::SetConsentFlow([this] { return &consent; });
      // Assigning a fresh value clears the earlier confirmation and callback while the object
      // keeps its address, which the consent flow returns. Without this the next boot would find
      // consent already given.
      consent = HeldConsent{};
      // This runtime has none of the fixture's scene handlers, so gameStarted would not change.
      // That is why the wait below is for the Game container.
      rt = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    }
    GameBoot::Start(*rt, {});
    Assets().Settings->InputType = k.inputType;
    GiveConsent();
    ASSERT_TRUE(FramesUntil([&] { return GameContainer() != nullptr; }, 600));
    auto& strategy = GameContainer()->Resolve<IForceCalculatorStrategy>();
    EXPECT_EQ(dynamic_cast<Core::Throwing::SnapForceCalculator*>(&strategy) != nullptr, k.snap);
    EXPECT_EQ(dynamic_cast<Core::Throwing::ReverseSnapForceCalculator*>(&strategy) != nullptr, !k.snap);
  }
}

// ---- composition root --------------------------------------------------------------------------

TEST(GameSceneParts, RunInTheOrderAddedAndRefuseTakenNamesAndEmptyParts) {
  Engine::Runtime runtime(Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()});
  Core::GameSceneParts parts;
  std::vector<std::string> order;
  Engine::LogCapture log;
  EXPECT_TRUE(parts.Add("first", [&](Core::GameSceneBuild&) { order.push_back("first"); }));
  EXPECT_TRUE(parts.Add("second", [&](Core::GameSceneBuild&) {
    order.push_back("second");
    // The name becomes taken during the first build, but the part runs from the next build on. In
    // the second build this same call is made again and refused as a duplicate, so "late" appears
    // once in the final order.
    parts.Add("late", [&](Core::GameSceneBuild&) { order.push_back("late"); });
  }));
  EXPECT_FALSE(parts.Add("first", [&](Core::GameSceneBuild&) { order.push_back("first again"); }));
  EXPECT_FALSE(parts.Add("empty", nullptr));
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Game scene part \"first\" refused: the name is taken"));
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Game scene part \"empty\" refused: it builds nothing"));
  // The parts are given an otherwise empty build, since the ones added here do nothing but record
  // their names.
  Core::GameSceneBuild build{runtime, {}};
  parts.BuildAll(build);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"})) << "a part added while building waits";
  order.clear();
  parts.BuildAll(build);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "late"}));
}

TEST_F(BootTest, AModulesPartJoinsTheGameSceneAfterTheBuiltInOnes) {
  GameBoot::Start(*rt, {});
  EXPECT_EQ(rt->Service<Core::GameSceneParts>().Names(),
            (std::vector<std::string>{"Table", "LevelSpawner", "Sides", "Board", "Camera", "Canvas", "TutorialHand",
                                      "Previews", "CameraPoses", "Crowd", "StaticBatching", "MatchHud", "Effects",
                                      "LeagueProgress"}));
  // Declared outside the part, which fills it while the scene is being built. If an ASSERT inside
  // the part fails, only the part ends; the handle stays empty and the check after the wait stops
  // the test.
  Engine::Handle<Engine::GameObject> hud;
  // Added between Start, which has registered the built-in parts, and consent, which lets the Game
  // scene be built. Coming last, it can use what the earlier parts have put into the build.
  rt->Service<Core::GameSceneParts>().Add("Hud", [&](Core::GameSceneBuild& build) {
    ASSERT_NE(build.canvas, nullptr) << "the canvas part ran before";
    ASSERT_NE(build.playerRackContainer, nullptr) << "and the table part";
    EXPECT_EQ(build.enemyRackContainer->name(), "EnemyRackContainer");
    EXPECT_TRUE(build.refs.gamePopupManager);
    hud = Engine::GameObject::Create("Hud", build.canvas->transform());
  });
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return GameContainer() != nullptr; }, 600));
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->scene()->name(), SceneNames::Game);
  EXPECT_EQ(hud->transform()->parent()->gameObject()->name(), "GameCanvas");
}

TEST_F(BootTest, TheGameNoticeManagerIsBoundByItsIdAndShowsOverTheGameCanvas) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return GameContainer() != nullptr; }, 600));
  auto* notices =
      GameContainer()->TryResolveId<Vennik::Notices::NoticeManager>(Core::Data::BindingIds::GameNoticeManager);
  ASSERT_NE(notices, nullptr);
  ASSERT_NE(notices->CurrentNoticeItem(), nullptr);
  EXPECT_EQ(notices->transform()->parent()->gameObject()->name(), "GameCanvas");
  EXPECT_FALSE(notices->CurrentNoticeItem()->gameObject()->activeSelf());
  notices->Show("Not Enough Coin!", Vennik::Notices::NoticeType::Error);
  EXPECT_TRUE(notices->CurrentNoticeItem()->gameObject()->activeSelf());
  // The notice ends by itself as frames go by. The wait is bounded at 10 s of clock time, and the
  // item has to be hidden again once the showing is over.
  EXPECT_TRUE(FramesUntil([&] { return !notices->IsDuringShow(); }, 600));
  EXPECT_FALSE(notices->CurrentNoticeItem()->gameObject()->activeSelf());
}

TEST_F(BootTest, EveryMissingSceneReferenceIsAnErrorLineNamingIt) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return gameStarted > 0; }, 600));
  // The real boot runs first so that its assets and default user record can be lent to the probe
  // scenes, which then differ from the Game scene by the references left out.
  auto& state = rt->Service<BootState>();
  const std::string prefix = "GameInstaller: the scene reference ";
  struct Case {
    const char* scene;
    // Without the data, whole groups such as the pools and the user data cannot be bound, and each
    // gives its own error line; the two probes therefore expect quite different lists.
    bool withData;  // the assets and the default record
    bool withCanvas;
    std::vector<std::string> lines;
  };
  const std::string shower = prefix + "\"formationShower\" is missing; FormationShower not bound";
  // In the order the installer reports them. The lists below reuse parts of it by position: entry
  // 0 is the formation shower, and entries 4 to 7 run from the ball launcher to the last UI
  // container.
  const std::vector<std::string> objects = {
      shower,
      prefix + "\"gameCamera\" is missing; GameCamera not bound",
      prefix + "\"gamePopupManager\" is missing; GamePopupManager not bound",
      prefix + "\"gameNoticeManager\" is missing; GameNoticeManager not bound",
      prefix + "\"ballLauncherTransform\" is missing; BallLauncherTransform not bound",
      prefix + "\"commonUiContainer\" is missing; CommonUi not bound",
      prefix + "\"wallsTransform\" is missing; WallsTransform not bound",
      prefix + "\"lastInHierarchyUiContainer\" is missing; LastInHierarchyUi not bound"};
  const std::string boardMeshes = prefix + "\"boardMeshes\" is missing; BoardMeshes not bound";
  std::vector<std::string> withData = {
      prefix + "\"tutorialHandAnimationView\" is missing; TutorialHandAnimationView not bound",
      prefix + "\"gamePopupManager\" is missing; AnalyticController and AdsController not bound",
      prefix +
          "\"gamePopupManager\" is missing; FormationController, UiController, RewardController and StoreController "
          "not bound",
      prefix + "\"wallsTransform\" is missing; ThemeController not bound",
      prefix + "\"lastInHierarchyUiContainer\" is missing; CoinEffectController not bound",
      prefix + "\"gameCamera\" is missing; PerfectEffectController not bound",
      shower,
      boardMeshes};
  // Entry 0 is left out because the shower line already stands above, before the one for the board
  // meshes.
  withData.insert(withData.end(), objects.begin() + 1, objects.end());
  const Case cases[] = {
      {"ProbeObjects", true, true, withData},
      {"ProbeNothing",
       false,
       false,
       {prefix + "\"assets\" is missing; the pools, settings and catalogues not bound",
        prefix + "\"assets\" is missing; TutorialController not bound",
        prefix + "\"assets\" is missing; UserDataController not bound", shower, boardMeshes,
        prefix + "\"gameCamera\" is missing; GameCamera not bound",
        prefix + "\"gameCanvas\" is missing; GameCanvas not bound",
        prefix + "\"gamePopupManager\" is missing; GamePopupManager not bound",
        prefix + "\"gameNoticeManager\" is missing; GameNoticeManager not bound",
        prefix + "\"assets\" is missing; NicknameJsonFile not bound",
        prefix + "\"defaultUserData\" is missing; DefaultUserData not bound", objects[4], objects[5], objects[6],
        objects[7]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // The scene is only registered here; its builder runs when the scene loads, further down in
    // the same pass of the loop, while the case it refers to is still there.
    rt->Scenes().RegisterScene(c.scene, [&](Engine::Scene&) {
      GameInstaller::References refs;
      if (c.withData) {
        refs.assets = state.assets;
        refs.defaultUserData = state.defaultUserData;
      }
      if (c.withCanvas) refs.gameCanvas = Engine::GameObject::Create("ProbeCanvas")->AddComponent<Engine::UI::Canvas>();
      auto* object = Engine::GameObject::Create("SceneContext");
      auto* context = object->AddComponent<Engine::SceneContext>();
      // Main becomes the parent, as a place to look for what the probe does not bind itself. Main
      // is still loaded at this point, since the boot above has finished.
      context->SetParentSceneName(SceneNames::Main);
      context->AddInstaller(object->AddComponent<GameInstaller>(std::move(refs)));
    });
    Engine::LogCapture log;
    rt->Scenes().LoadSceneAsync(c.scene);
    Frames(3);
    auto* container = Engine::DiContexts::Current().ContainerOf(c.scene);
    ASSERT_NE(container, nullptr);
    std::vector<std::string> lines;
    for (auto& line : log.Lines(Engine::LogLevel::Error))
      if (line.rfind("GameInstaller:", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    auto bindings = container->DescribeBindings();
    auto bound = [&](const std::string& fragment) {
      return std::any_of(bindings.begin(), bindings.end(),
                         [&](const std::string& b) { return b.find(fragment) != std::string::npos; });
    };
    // A missing reference must cost just the bindings that need it. The canvas is bound in the
    // probe that has one, and the camera, given to neither, is bound in neither.
    EXPECT_EQ(bound("Canvas #"), c.withCanvas) << "what is given is still bound";
    EXPECT_FALSE(bound("Camera #"));
  }
}

TEST_F(BootTest, VibrationReachesTheDeviceBridgeWhileSwitchedOn) {
  GameBoot::Start(*rt, {});
  Platform::Vibrator::ClearPulses();
  Platform::Vibrator::SetHasVibrator(true);
  Vennik::Vibration::Enable(true);
  Vennik::Vibration::VibrateShort(40);
  // The default of -1 tells a switch that was not written from one written as 0, which means off.
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("VibrationStatusKey", -1), 1);
  Vennik::Vibration::Enable(false);
  Vennik::Vibration::VibrateShort(40);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("VibrationStatusKey", -1), 0);
  std::vector<int64_t> oneShots;
  // Other kinds of pulse may be recorded as well, so the comparison picks out the one-shots: the
  // 40 ms pulse asked for while on must be there, and the one asked for while off must not.
  for (auto& p : Platform::Vibrator::Pulses())
    if (p.kind == Platform::VibrationPulse::Kind::OneShot) oneShots.push_back(p.milliseconds);
  EXPECT_EQ(oneShots, std::vector<int64_t>{40}) << "only the pulse asked while switched on";
  // The vibrator state is process-wide and TearDown does not touch it, so the test puts it back
  // itself.
  Platform::Vibrator::SetHasVibrator(false);
  Vennik::Vibration::SetVibrator(nullptr);
}

// ---- the remote copy -------------------------------------------------------------------------

const nlohmann::json kHouses = nlohmann::json::parse(
    R"([{"Id": 0, "TotalWinCount": 1, "TotalMatchCount": 2, "TotalThrowCount": 3, "Levels": [301, 302]},
        {"Id": 1, "TotalWinCount": 2, "TotalMatchCount": 3, "TotalThrowCount": 4, "Levels": [601], "Extra": 9}])");

// Builds the expected houses straight from the JSON, apart from the loader's own reading, so that
// the two can be compared. Members it does not know, such as "Extra", are ignored, and a member of
// the wrong type throws.
std::vector<std::shared_ptr<Core::Data::HouseData>> ReadHousesForTest(const nlohmann::json& doc) {
  std::vector<std::shared_ptr<Core::Data::HouseData>> out;
  for (auto& item : doc) {
    auto h = std::make_shared<Core::Data::HouseData>();
    h->Id = item["Id"];
    h->TotalWinCount = item["TotalWinCount"];
    h->TotalMatchCount = item["TotalMatchCount"];
    h->TotalThrowCount = item["TotalThrowCount"];
    h->Levels = item["Levels"].get<std::vector<int>>();
    out.push_back(h);
  }
  return out;
}

// One set of remote values with what must follow from it: the messages, the analytics event and
// the settings afterwards. The refused cases usually carry a valid value beside the bad one, to
// show that the valid one is held back too.
struct CopyCase {
  const char* name;
  nlohmann::json remote;
  bool expectAnalyticsEvent;
  int corruptLines;
  int levelOrderLines;
  // A value below -1000, such as the -10000 used in the cases, means that the authored interval
  // must remain.
  int worldChangeInterval;  // expected after the copy
  // Compared directly with the setting after the copy, so false means that the theme switch must
  // still be off, even where the remote values ask for it.
  bool colaCopied;
  bool housesReplaced;
  const char* corruptDetail = "";  // what the corrupt line says after the prefix
};

constexpr const char* kCorrupt = "ERROR - remote config data is corrupt";

class RemoteCopyTest : public BootTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(RemoteCopyTest, CopiesOrStopsAsTheValuesAllow) {
  const CopyCase& c = GetParam();
  BootOptions options;
  options.remoteConfigUrl = RemoteSource(c.remote);
  GameBoot::Start(*rt, options);
  auto authoredHouses = Assets().Levels->Houses;
  int authoredInterval = Assets().Settings->WorldChangeInterval;
  // Copied by value, because the loader writes into the same settings objects: a pointer would
  // show the changed values and the comparison at the end would prove nothing.
  const Core::Data::RewardSettings authoredRewards = *Assets().Rewards;
  const Core::Data::AiSettings authoredAi = *Assets().Ai;
  // Consent is held back until the fetch has ended, so the copy happens after the log capture
  // opens. The capture therefore holds the messages of the copy and not those of the fetch.
  ASSERT_TRUE(FramesUntil([&] { return Loader()->isFetched(); }));
  Engine::LogCapture log;
  consent.Confirm();
  Frames(3);
  ASSERT_TRUE(Loader()->isCompleted());
  // The event marks a copy that went through. In the refused cases it must be missing, although
  // the values did arrive.
  EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count("remote_config_activated"),
            c.expectAnalyticsEvent ? 1u : 0u);
  auto errors = log.Lines(Engine::LogLevel::Error);
  auto isCorrupt = [](const std::string& line) { return line.rfind(kCorrupt, 0) == 0; };
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(), isCorrupt), c.corruptLines);
  if (c.corruptLines) {
    auto line = std::find_if(errors.begin(), errors.end(), isCorrupt);
    // The whole line is compared, so the key and the offending value in the message are part of
    // what is promised, including the shortened text for very long input.
    EXPECT_EQ(*line, std::string(kCorrupt) + ": " + c.corruptDetail);
  }
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "ERROR - Level Order Data from Remote Config is corrupt"),
            c.levelOrderLines);
  if (c.levelOrderLines) {
    // Bad house data gives two lines, and the specific one about the level order must come before
    // the general one.
    EXPECT_LT(std::find(errors.begin(), errors.end(), "ERROR - Level Order Data from Remote Config is corrupt"),
              std::find_if(errors.begin(), errors.end(), isCorrupt));
  }
  EXPECT_EQ(Assets().Settings->WorldChangeInterval,
            c.worldChangeInterval < -1000 ? authoredInterval : c.worldChangeInterval);
  EXPECT_EQ(Assets().Settings->IsColaThemeEnabled, c.colaCopied);
  // Flattens the houses to plain numbers, since comparing the shared pointers would compare
  // addresses. The second house of the test data becomes 1, 2, 3, 4, 601: its id, the three counts
  // and then its levels.
  auto ids = [](const std::vector<std::shared_ptr<Core::Data::HouseData>>& houses) {
    std::vector<std::vector<int>> out;
    for (auto& h : houses) {
      out.push_back({h->Id, h->TotalWinCount, h->TotalMatchCount, h->TotalThrowCount});
      out.back().insert(out.back().end(), h->Levels.begin(), h->Levels.end());
    }
    return out;
  };
  if (c.housesReplaced) {
    EXPECT_EQ(ids(Assets().Levels->Houses), ids(ReadHousesForTest(kHouses)));
  } else {
    EXPECT_EQ(ids(Assets().Levels->Houses), ids(authoredHouses));
  }
  if (c.corruptLines) {
    // A refused copy writes nothing anywhere.
    EXPECT_EQ(Assets().Rewards->GiftFormationIds, authoredRewards.GiftFormationIds);
    EXPECT_EQ(Assets().Rewards->GiftCupPercentage, authoredRewards.GiftCupPercentage);
    EXPECT_EQ(Assets().Ai->PointIncreaseAmountAtWin, authoredAi.PointIncreaseAmountAtWin);
  }
  EXPECT_TRUE(log.Contains("Scene Changed"));
  Frames(2);
  EXPECT_NE(rt->Scenes().GetSceneByName(SceneNames::Main), nullptr) << "Main loads in every case";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteCopyTest,
    ::testing::Values(
        CopyCase{"AllGood",
                 {{"is_cola_theme_enabled", true}, {"world_change_interval", "2"}, {"house_info", kHouses.dump()}},
                 true,
                 0,
                 0,
                 2,
                 true,
                 true},
        CopyCase{"BadIntegerRefusesTheWholeCopy",
                 {{"is_cola_theme_enabled", "true"}, {"world_change_interval", "abc"}},
                 false,
                 1,
                 0,
                 -10000,
                 false,
                 false,
                 "world_change_interval: \"abc\" is not a 32-bit integer"},
        CopyCase{"HouseInfoNotAnArray",
                 {{"world_change_interval", "5"}, {"house_info", "{\"Id\": 1}"}},
                 false,
                 1,
                 1,
                 -10000,
                 false,
                 false,
                 "house_info: not a JSON array of houses"},
        // Nesting a server could use to overflow the stack while the houses are read or written back.
        CopyCase{"HouseInfoNestedTooDeep",
                 {{"world_change_interval", "5"}, {"house_info", std::string(100000, '[') + std::string(100000, ']')}},
                 false,
                 1,
                 1,
                 -10000,
                 false,
                 false,
                 "house_info: \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[...\" is not JSON"},
        CopyCase{"HouseInfoEmpty",
                 {{"world_change_interval", "5"}, {"house_info", "[]"}},
                 false,
                 1,
                 1,
                 -10000,
                 false,
                 false,
                 "house_info: the house list is empty"},
        CopyCase{
            "HouseWithoutLevels",
            {{"house_info", R"([{"Id":0,"TotalWinCount":1,"TotalMatchCount":1,"TotalThrowCount":1,"Levels":[]}])"}},
            false,
            1,
            1,
            -10000,
            false,
            false,
            "house_info: house 0 has no levels"},
        CopyCase{"HouseMemberNotAnInteger",
                 {{"is_cola_theme_enabled", true},
                  {"house_info",
                   R"([{"Id":0.5,"TotalWinCount":1,"TotalMatchCount":1,"TotalThrowCount":1,"Levels":[301]}])"}},
                 false,
                 1,
                 1,
                 -10000,
                 false,
                 false,
                 "house_info: house 0 \"Id\" 0.5 is not a 32-bit integer"},
        CopyCase{
            "HouseLevelNotInTheCatalogue",
            {{"house_info", R"([{"Id":0,"TotalWinCount":1,"TotalMatchCount":1,"TotalThrowCount":1,"Levels":[7]}])"}},
            false,
            1,
            1,
            -10000,
            false,
            false,
            "house_info: house 0 level 7 is not in the level catalogue"},
        // The asset needs at least 1: a remote value keeps the same rule.
        CopyCase{"ZeroIntervalRefusesTheWholeCopy",
                 {{"is_cola_theme_enabled", "true"}, {"world_change_interval", "0"}},
                 false,
                 1,
                 0,
                 -10000,
                 false,
                 false,
                 "world_change_interval: \"0\" is out of range: it must be at least 1"},
        CopyCase{"BadFormationIds",
                 {{"world_change_interval", "3"}, {"gift_formation_ids", "{}"}},
                 false,
                 1,
                 0,
                 -10000,
                 false,
                 false,
                 "gift_formation_ids: \"{}\" is not a JSON array of integers"},
        CopyCase{"BooleanKeyTakesOnlyBooleans",
                 {{"world_change_interval", "3"}, {"is_cola_theme_enabled", "yes"}},
                 false,
                 1,
                 0,
                 -10000,
                 false,
                 false,
                 "is_cola_theme_enabled: \"yes\" is not a boolean"},
        CopyCase{"NegativeCountRefused",
                 {{"is_cola_theme_enabled", true}, {"ai_point_increase_amount_at_win", "-5"}},
                 false,
                 1,
                 0,
                 -10000,
                 false,
                 false,
                 "ai_point_increase_amount_at_win: \"-5\" is negative"},
        CopyCase{"NegativePercentageRefused",
                 {{"world_change_interval", "3"}, {"gift_cup_percentage", -0.25}},
                 false,
                 1,
                 0,
                 -10000,
                 false,
                 false,
                 "gift_cup_percentage: \"-0.25\" is negative"}),
    [](const ::testing::TestParamInfo<CopyCase>& param) { return std::string(param.param.name); });

// ---- the fetch outcome and the 7 s rule -------------------------------------------------------

struct OutcomeCase {
  // Serves as the trace text, so a failure in the loop says which outcome it belongs to.
  const char* name;
  Platform::FetchOutcome outcome;
  // The complete log expected from one outcome. "Completed" appears when the first member of the
  // outcome is true, followed by the status or the failure reason; an unknown reason adds no line.
  std::vector<std::string> lines;
  // Follows from the status being a success, whatever the first member says: the faulted success
  // counts as fetched from remote, while the completed failures do not.
  bool remoteFetched;
};

TEST(LoaderFetchOutcome, LogsWhatTheFetchEndedWith) {
  using Platform::FetchFailureReason;
  using Platform::LastFetchStatus;
  const OutcomeCase cases[] = {
      {"success", {true, LastFetchStatus::Success, FetchFailureReason::Unknown}, {"Completed", "Success"}, true},
      {"throttled", {true, LastFetchStatus::Failure, FetchFailureReason::Throttled}, {"Completed", "Throttled"}, false},
      {"error", {true, LastFetchStatus::Failure, FetchFailureReason::Error}, {"Completed", "Error"}, false},
      {"other failure", {true, LastFetchStatus::Failure, FetchFailureReason::Unknown}, {"Completed"}, false},
      {"pending", {true, LastFetchStatus::Pending, FetchFailureReason::Unknown}, {"Completed", "Pending"}, false},
      {"faulted error", {false, LastFetchStatus::Failure, FetchFailureReason::Error}, {"Error"}, false},
      {"faulted success", {false, LastFetchStatus::Success, FetchFailureReason::Unknown}, {"Success"}, true},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Runtime runtime(Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()});
    // Inactive, so the start-up routine does not run: only the outcome under test is fed.
    auto* holder = Engine::GameObject::Create("SceneLoader");
    // Must come before the component is added, as a component added to an active object would
    // begin its start-up.
    holder->SetActive(false);
    auto* loader = holder->AddComponent<SceneLoader>(SceneLoader::Config{});
    Engine::LogCapture log;
    loader->FetchComplete(c.outcome);
    EXPECT_EQ(log.Lines(), c.lines);
    // True in each case, failures included: it says that the fetch is over, so the loader can stop
    // waiting, and not that values arrived.
    EXPECT_TRUE(loader->isFetched());
    EXPECT_EQ(loader->isRemoteFetched(), c.remoteFetched);
  }
}

TEST_F(BootTest, ALateSuccessAfterTheSceneChangeIsIgnored) {
  GameBoot::Start(*rt, {});
  GiveConsent();
  ASSERT_TRUE(FramesUntil([&] { return Loader()->isCompleted(); }, 600));
  Frames(2);
  int interval = Assets().Settings->WorldChangeInterval;
  Engine::LogCapture log;
  // Hands the loader a success by hand, after it has already gone on to Main. Nothing may come of
  // it: no log line, no remote flag, no copied value and no second event.
  Loader()->FetchComplete({true, Platform::LastFetchStatus::Success, Platform::FetchFailureReason::Unknown});
  Frames(5);
  EXPECT_FALSE(log.Contains("Completed"));
  EXPECT_FALSE(log.Contains("Success"));
  EXPECT_FALSE(Loader()->isRemoteFetched());
  EXPECT_EQ(Assets().Settings->WorldChangeInterval, interval);
  EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count("remote_config_activated"), 1u);
  EXPECT_FALSE(log.Contains("Scene Changed")) << "the scene changes once";
}

// The loader needs both consent and an end to the fetch wait, so with a silent server it proceeds
// at the later of the consent time and 7 s: consent at 1 s or 6 s gives 7 s, and consent at 9 s
// gives 9 s.
struct DeadlineCase {
  const char* name;
  double consentAt;     // seconds since start
  double proceedsFrom;  // the loader goes on in the first frame at or after this time
};

class LoaderDeadline : public BootTest, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(LoaderDeadline, TheFetchWaitEndsSevenSecondsAfterStart) {
  const DeadlineCase& c = GetParam();
  // Accepts the connection and never answers.
  Platform::Testing::LoopbackHttpServer silent("");
  BootOptions options;
  options.remoteConfigUrl = "https://127.0.0.1:" + std::to_string(silent.Port()) + "/remote.json";
  options.remoteConfigTimeout = std::chrono::milliseconds(20000);
  GameBoot::Start(*rt, options);
  const double frame = 1.0 / 60.0;
  std::optional<double> completedAt;
  bool consented = false;
  // The limit of 720 frames is 12 s, beyond the latest expected time of 9 s, so a loader that
  // hangs ends the loop and fails the check after it.
  for (int i = 0; i < 60 * 12 && !completedAt; ++i) {
    Frames(1);
    double now = Engine::Time::realtimeSinceStartup();
    // Consent is given after a frame has run, so the loader can react in the next one at the
    // earliest.
    if (!consented && now >= c.consentAt) {
      ASSERT_TRUE(consent.pending);
      consent.Confirm();
      consented = true;
    }
    if (Loader()->isCompleted()) completedAt = now;
  }
  ASSERT_TRUE(completedAt.has_value());
  EXPECT_FALSE(Loader()->isFetched()) << "the fetch never answered";
  EXPECT_GE(*completedAt, c.proceedsFrom - 1e-6);
  // Two frames of slack: one if rounding in the summed clock makes the target time count a frame
  // late, and one for the loader to see the consent. For consent at 9 s that allows up to about
  // 9.033 s.
  EXPECT_LE(*completedAt, c.proceedsFrom + 2 * frame + 1e-6);
  EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count("remote_config_activated"), 1u);
  Frames(2);
  EXPECT_NE(rt->Scenes().GetSceneByName(SceneNames::Main), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderDeadline,
                         ::testing::Values(DeadlineCase{"ConsentEarly", 1.0, 7.0},
                                           DeadlineCase{"ConsentAtSix", 6.0, 7.0},
                                           DeadlineCase{"ConsentAfterTheLimit", 9.0, 9.0}),
                         [](const ::testing::TestParamInfo<DeadlineCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(InvariantParsing, IgnoresTheDeviceCulture) {
  // A null locale only asks for the current one. The text is copied at once, because the next
  // setlocale call may overwrite the buffer behind the pointer.
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  // German number format uses a decimal comma, so a parser that follows the locale would stop at
  // the point in "0.35" and accept "0,35", the opposite of what the cases ask.
  setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the parse must not care either way
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  // Spaces around the number and a leading plus are accepted; a comma, empty text, words and "nan"
  // are refused.
  for (Case c : {Case{"0.35", true, 0.35f}, Case{" 1.5 ", true, 1.5f}, Case{"0,35", false, 0}, Case{"abc", false, 0},
                 Case{"", false, 0}, Case{"nan", false, 0}, Case{"+2", true, 2.0f}}) {
    float v = -1;
    EXPECT_EQ(ParseInvariantFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  int i = 0;
  EXPECT_TRUE(ParseInvariantInt("42", i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(ParseInvariantInt("4.2", i));
  // The value does not fit in 32 bits, whose largest signed number is 2147483647, so it has to be
  // refused and not cut down.
  EXPECT_FALSE(ParseInvariantInt("99999999999", i));
  // The locale belongs to the whole process, so tests that run later would otherwise inherit the
  // German one.
  setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
