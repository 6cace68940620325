/*
 * Runs the controller against the real level flow and signal bus, with a scripted ad SDK, a
 * recording analytics sink and a small AI in place of the services, and checks what was logged.
 * Most cases call Make, then either play whole levels or fire a bare load signal. The cases
 * without an AI and with a container need other wiring and build their own. The fixture's AI
 * subscribes to the level end before the controller that Make creates, so its points are already
 * updated when an event is logged.
 */
#include "meta/analytics_glue/analytic_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/di/di_container.h"
#include "engine/ui/ui.h"
#include "framework/popups/popup_manager.h"
#include "game/flow/level_controller.h"
#include "meta/ads_glue/ads_controller.h"
#include "meta/progression/meta_test_world.h"

namespace {

using Core::Controller::Game::AdsController;
using Core::Controller::Game::AnalyticController;
using Core::Controller::Game::LevelController;
using Core::Services::LevelExtraParameters;
using Core::Services::LevelStatus;

// One LogLevelEvent call, copied by value so that the parameters can still be examined after the
// handler has returned.
struct LoggedLevel {
  int32_t progress;
  int32_t level;
  LevelStatus status;
  double duration;
  LevelExtraParameters extra;
};

class RecordingAnalytics : public Core::Services::ILevelAnalytics {
 public:
  void LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, double duration,
                     const LevelExtraParameters& extra) override {
    logged.push_back({progress, level, status, duration, extra});
  }
  std::vector<LoggedLevel> logged;
};

class ScriptedAds : public Core::Services::IAdsSdk {
 public:
  void ShowInterstitial(bool) override {}
  // Answers inside the call, so no frames are needed between watching a video and ending the
  // level. payOut is read at that moment and has to be set beforehand.
  void ShowRewardedVideo(const std::string&, std::function<void(bool)> onCompleted) override { onCompleted(payOut); }
  int AddCrossPromotionReadyHandler(std::function<void()>) override { return 1; }
  void RemoveCrossPromotionReadyHandler(int) override {}
  void ShowCrossPromotionPanel() override {}
  bool payOut = true;
};

// An opponent AI that, like the real one, updates its points in its own level-end handler.
class PointsAi : public IEnemyAiStrategy {
 public:
  using Inject = Engine::Deps<Engine::SignalBus>;
  explicit PointsAi(Engine::SignalBus& bus) : _bus(bus) {
    _bus.Subscribe<Signals::Level::LevelEndedSignal>(this, &PointsAi::OnLevelEnded);
  }
  ~PointsAi() override { _bus.UnsubscribeAll(this); }
  int GetTotalAiPoint() override { return points; }
  float GetAiPointPercentage() override { return 0; }
  float GetThrowTime() override { return 1; }
  Engine::Vector3 GetThrowForce(Engine::Vector3) override { return {}; }
  // The starting total from which the tests count: one win makes it 47, one loss 33.
  int points = 40;

 private:
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& s) { points += s.IsSuccessful ? 7 : -7; }
  Engine::SignalBus& _bus;
};

class AnalyticControllerTest : public ::testing::Test {
 protected:
  AnalyticControllerTest() {
    world.rt.Scenes().CreateScene("Game");
    popups = Engine::UI::CreateUIObject("PopupManager")->AddComponent<Vennik::PopupSystem::Scripts::PopupManager>();
    // The six tuning values all differ, so two swapped parameters fail the comparison. Each is
    // exact in binary, which makes plain equality on floats sound.
    ai.MinAimMarginOfError = 0.25f;
    ai.MaxAimMarginOfError = 1.5f;
    force.MaxForceSnapValueByX = 2.5f;
    force.MinForceSnapValueByX = 0.5f;
    force.MaxForceSnapValueByZ = 3.25f;
    force.MinForceSnapValueByZ = 0.75f;
  }
  void Make(int house = 0, int level = 0) {
    // The analytics controller holds a reference to the ads controller, so it is released first,
    // and both are gone before the world is built again.
    analytic.reset();
    ads.reset();
    world.Build(house, level);
    ads = std::make_unique<AdsController>(world.bus, *popups, &sdk);
    analytic = std::make_unique<AnalyticController>(world.bus, *world.level, *ads, &points, ai, force, &recorder);
  }
  // Loads, starts and ends the current quick match after `seconds` of real time.
  void Play(bool won, double seconds = 1.0) {
    world.level->LoadQuickMatchLevel();
    world.level->StartLevel();
    world.Frames(seconds, 0.25);
    world.level->EndLevel(won);
  }
  // Fires the load signal alone, without the level flow, so any pair of rack ids can be tried. An
  // id of 0 becomes a null pointer and so takes the controller's missing-rack branch.
  void Loaded(int playerId, int enemyId) {
    using Core::Data::LevelData;
    auto player = playerId ? std::make_shared<LevelData>(LevelData{playerId, "p"}) : nullptr;
    auto enemy = enemyId ? std::make_shared<LevelData>(LevelData{enemyId, "e"}) : nullptr;
    world.bus.Fire(Signals::Level::LevelLoadedSignal(enemyId, Core::Data::GameMode::QuickMatch, player, enemy));
  }
  // A missing name records a failure and returns T's default so the test can go on. A parameter of
  // another type makes std::get throw, which fails the test too.
  template <class T>
  static T Value(const LevelExtraParameters& extra, const std::string& name) {
    for (auto& [key, value] : extra)
      if (key == name) return std::get<T>(value);
    ADD_FAILURE() << "no parameter " << name;
    return T{};
  }

  MetaTest::World world;
  Vennik::PopupSystem::Scripts::PopupManager* popups = nullptr;
  Core::Data::AiSettings ai;
  Core::Data::ForceCalculationSettings force;
  ScriptedAds sdk;
  RecordingAnalytics recorder;
  // Declared after world because it subscribes to world's bus on construction. Members are
  // destroyed in reverse, so the bus is still there when it unsubscribes.
  PointsAi points{world.bus};
  // Stays above analytic, so that the controller is destroyed before the ads controller it refers
  // to.
  std::unique_ptr<AdsController> ads;
  std::unique_ptr<AnalyticController> analytic;
};

TEST_F(AnalyticControllerTest, ElevenParametersInOrderWithTheirTypes) {
  Make();
  // No LoadQuickMatchLevel follows, which would replace these racks with those of a real level.
  Loaded(1003, 604);
  // The video pays out before the level starts, and the expected true below shows that starting a
  // level does not clear the flag.
  ads->ShowRewardedAd("Revive Screen - Revive", nullptr);
  world.level->StartLevel();
  world.level->EndLevel(false);
  ASSERT_EQ(recorder.logged.size(), 1u);
  const LevelExtraParameters& extra = recorder.logged[0].extra;
  using V = Core::Services::LevelExtraValue;
  const LevelExtraParameters expected = {
      {"ai_point", V{int32_t{33}}},  // 40 less the AI's own loss update
      {"min_aim_margin_of_error", V{0.25f}},
      {"max_aim_margin_of_error", V{1.5f}},
      {"max_force_snap_x", V{2.5f}},
      {"min_force_snap_x", V{0.5f}},
      {"max_force_snap_z", V{3.25f}},
      {"min_force_snap_z", V{0.75f}},
      {"player_formation_id", V{int32_t{1003}}},
      {"player_cup_count", V{int32_t{10}}},
      {"enemy_cup_count", V{int32_t{6}}},
      {"rewarded_used", V{true}},
  };
  // Asserted rather than expected, because the loop indexes extra up to the expected size.
  ASSERT_EQ(extra.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(extra[i].first, expected[i].first) << "position " << i;
    // Same alternative and same value: an int reported as a float is a fault.
    EXPECT_EQ(extra[i].second.index(), expected[i].second.index()) << expected[i].first;
    EXPECT_EQ(extra[i].second, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(recorder.logged[0].status, LevelStatus::Fail);
}

TEST_F(AnalyticControllerTest, RackIdsGiveFormationAndCupCounts) {
  Make();
  struct Case {
    int playerId, enemyId;
    int formation, playerCups, enemyCups;
  };
  // The rows cover the division's edges: 1099 still gives 10 cups, 99 gives 0 although a rack is
  // present, and 0/0 stands for two missing racks.
  for (const Case& c :
       {Case{1003, 604, 1003, 10, 6}, Case{300, 1099, 300, 3, 10}, Case{99, 601, 99, 0, 6}, Case{0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.playerId) + "/" + std::to_string(c.enemyId));
    Loaded(c.playerId, c.enemyId);
    LevelExtraParameters extra = analytic->BuildExtraParameters();
    EXPECT_EQ(Value<int32_t>(extra, "player_formation_id"), c.formation);
    EXPECT_EQ(Value<int32_t>(extra, "player_cup_count"), c.playerCups);
    EXPECT_EQ(Value<int32_t>(extra, "enemy_cup_count"), c.enemyCups);
  }
}

// The third win finishes house 2 and moves the flow to house 3. Its event must still say progress
// 3; reading the index after the move would give 4.
TEST_F(AnalyticControllerTest, ProgressIsTheEndedLevelsHouseCountedFromOne) {
  Make(2, 0);  // houses of three levels; all three must be won
  const std::vector<int> expectedLevels = {300, 301, 302};
  // The durations 2.5, 3.5 and 4.5 show that each event carries its own level's time and not a
  // running total.
  for (int k = 0; k < 3; ++k) Play(true, 2.5 + k);
  ASSERT_EQ(recorder.logged.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(recorder.logged[k].progress, 3);
    EXPECT_EQ(recorder.logged[k].level, expectedLevels[k]);
    EXPECT_EQ(recorder.logged[k].status, LevelStatus::Success);
    EXPECT_NEAR(recorder.logged[k].duration, 2.5 + k, 1e-4);
  }
  EXPECT_EQ(world.level->CurrentHouseIndex(), 3) << "the flow moved on right after the last report";
  // Now the level belongs to house index 3, so it is reported as progress 4 even though it is
  // lost.
  Play(false);
  EXPECT_EQ(recorder.logged.back().progress, 4);
  EXPECT_EQ(recorder.logged.back().status, LevelStatus::Fail);
}

TEST_F(AnalyticControllerTest, RewardedUsedCoversOnlyTheLevelWhoseVideoPaidOut) {
  Make(1, 0);
  struct Step {
    bool watch;
    bool payOut;
    bool reported;
  };
  // The second step follows a paid level and must read false, so the flag does not leak into the
  // next one. The third watches a video that does not pay, and the fourth shows that the flag can
  // be set again.
  for (const Step& s :
       {Step{true, true, true}, Step{false, false, false}, Step{true, false, false}, Step{true, true, true}}) {
    world.level->LoadQuickMatchLevel();
    world.level->StartLevel();
    sdk.payOut = s.payOut;
    if (s.watch) ads->ShowRewardedAd("Revive Screen - Revive", nullptr);
    world.level->EndLevel(false);
    EXPECT_EQ(Value<bool>(recorder.logged.back().extra, "rewarded_used"), s.reported)
        << "level " << recorder.logged.size();
  }
}

TEST_F(AnalyticControllerTest, NoEventWithoutAnAnalyticsService) {
  world.Build();
  ads = std::make_unique<AdsController>(world.bus, *popups, &sdk);
  // Both optional dependencies are null here, so a whole level has to run through the controller's
  // null checks.
  AnalyticController silent(world.bus, *world.level, *ads, nullptr, ai, force, nullptr);
  Play(true);
  EXPECT_TRUE(recorder.logged.empty());
  EXPECT_EQ(Value<int32_t>(silent.BuildExtraParameters(), "ai_point"), 0) << "no AI reads as 0 points";
}

// The container builds a dependency before its dependant, so the AI (bound later) subscribes to
// the level end first and the event carries the points after the AI's own update.
TEST_F(AnalyticControllerTest, AiPointIsReadAfterTheAisLevelEndUpdate) {
  world.Build();
  ads = std::make_unique<AdsController>(world.bus, *popups, &sdk);
  Engine::DiContainer c;
  c.Bind<Engine::SignalBus>().FromInstance(world.bus);
  c.Bind<LevelController>().FromInstance(*world.level);
  c.Bind<AdsController>().FromInstance(*ads);
  c.Bind<Core::Data::AiSettings>().FromInstance(ai);
  c.Bind<Core::Data::ForceCalculationSettings>().FromInstance(force);
  c.Bind<Core::Services::ILevelAnalytics>().FromInstance(recorder);
  // The controller is bound before the AI, so binding order alone would let it subscribe first.
  // Its Inject list is what gets the AI built earlier.
  c.Bind<AnalyticController>().AsSingle().NonLazy();
  c.Bind<IEnemyAiStrategy>().To<PointsAi>().AsSingle().NonLazy();
  c.Build();
  auto& containerAi = static_cast<PointsAi&>(c.Resolve<IEnemyAiStrategy>());

  struct Case {
    bool won;
    int reported;
  };
  // The points add up over the three levels: 40 + 7 = 47, 47 + 7 = 54, 54 - 7 = 47.
  for (const Case& k : {Case{true, 47}, Case{true, 54}, Case{false, 47}}) {
    Play(k.won);
    EXPECT_EQ(Value<int32_t>(recorder.logged.back().extra, "ai_point"), k.reported);
    EXPECT_EQ(containerAi.points, k.reported);
  }

  // The other order reports the points from before the level end: the pin above is not vacuous.
  recorder.logged.clear();
  // Keeps this controller's events apart from those that the container's controller goes on
  // sending to recorder.
  RecordingAnalytics early;
  // Lets the controller be built, and subscribed, before the AI whose points it reads. The target
  // has to be set before a level ends, since GetTotalAiPoint dereferences it.
  struct Holder : IEnemyAiStrategy {
    PointsAi* target = nullptr;
    int GetTotalAiPoint() override { return target->points; }
    float GetAiPointPercentage() override { return 0; }
    float GetThrowTime() override { return 0; }
    Engine::Vector3 GetThrowForce(Engine::Vector3) override { return {}; }
  } holder;
  AnalyticController first(world.bus, *world.level, *ads, &holder, ai, force, &early);
  PointsAi later(world.bus);
  holder.target = &later;
  // The bus calls first before later, so the event carries 40 while the AI itself goes on to 47.
  Play(true);
  EXPECT_EQ(Value<int32_t>(early.logged.back().extra, "ai_point"), 40);
  EXPECT_EQ(later.points, 47);
}

}  // namespace
