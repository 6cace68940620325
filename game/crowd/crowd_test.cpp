/*
 * Plays supporter figures on a fake clock and checks which animator states they enter and when. A
 * test sets the idle share in the shared settings, makes figures through the fixture, steps frames
 * of 0.02 s, fires signals on the bus and reads each figure's state log. An idle share of 0 forces
 * dances and 1.01 forces idle poses, so a test can choose the behaviour it needs. Time moves in
 * whole frames, so the time bounds allow 0.021 s: one frame and a little for rounding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "game/crowd/supporter.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Data::GameMode;
using Core::Logic::Crowd::Supporter;

namespace {

// Notes every state the figure enters (a looping state entered again restarts its time).
class StateLog : public Component {
 public:
  struct Entry {
    std::string state;
    double time;
  };
  std::vector<Entry> entries;
  void LateUpdate() override {
    auto* animator = GetComponent<Animator>();
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo();
    const std::string& name = animator->currentStateName();
    // The same variant can be drawn twice running. The name then stays the same, and only the fall
    // in normalizedTime shows the new entry.
    if (name != _state || info.normalizedTime < _time - 1e-6f) entries.push_back({name, Time::realtimeSinceStartup()});
    _state = name;
    _time = info.normalizedTime;
  }
  // Strictly later than `t`: the small margin drops an entry made in the very frame in which `t`
  // was read.
  std::vector<Entry> Since(double t) const {
    std::vector<Entry> out;
    for (auto& e : entries)
      if (e.time > t + 1e-9) out.push_back(e);
    return out;
  }

 private:
  // A figure still in "Stand" has entered nothing yet, so beginning with that name keeps it out of
  // the log.
  std::string _state = "Stand";
  float _time = 0;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

class CrowdTest : public ::testing::Test {
 public:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  std::shared_ptr<Core::Data::GameSettings> settings = std::make_shared<Core::Data::GameSettings>();
  std::shared_ptr<const AnimatorController> graph;
  SignalBus* bus = nullptr;
  LogCapture log;

  void SetUp() override {
    // A fixed seed gives the same draws on each run, which the statistical bounds below rely on.
    Random::InitState(11);
    settings->SupporterCharEnabled = true;
    graph = AnimatorController::Load(Supporter::AnimatorGraphPath);
    c->InstallSignalBus();
    c->DeclareSignal<LevelLoadedSignal>();
    c->DeclareSignal<LevelEndedSignal>();
    c->DeclareSignal<BallEnteredToCupSignal>();
    c->Bind<Core::Data::GameSettings>().FromInstance(settings).AsSingle().NonLazy();
    c->Build();
    bus = c->signalBus();
  }

  struct Figure {
    Supporter* supporter;
    StateLog* states;
  };
  Figure Make(const std::string& name = "Supporter") {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<Animator>(graph);
    auto* supporter = go->AddComponent<Supporter>();
    auto* states = go->AddComponent<StateLog>();
    // Injection has to come before the first frame, because Start switches off a supporter that
    // has no settings.
    c->InjectGameObject(go);
    return {supporter, states};
  }
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so the frame already sees the new time.
      clock->Advance(dt);
      rt.Frame();
    }
  }
  // The added half rounds to the nearest frame: 2.1 s is 105 frames even when the division falls
  // just short of it.
  void Run(double seconds) { Frames(static_cast<int>(seconds / 0.02 + 0.5)); }
  double Now() const { return Time::realtimeSinceStartup(); }
  void LevelEnded(bool won) { bus->Fire(LevelEndedSignal(won, 1, GameMode::QuickMatch)); }
  void LevelLoaded() { bus->Fire(LevelLoadedSignal(1, GameMode::QuickMatch, nullptr, nullptr)); }
};

TEST_F(CrowdTest, TheIdleShareDecidesBetweenIdlePosesAndDancesAndTheirDurations) {
  struct Case {
    float idleShare;
    const char* pose;
    double minGap, maxGap;
  };
  // The gaps are the supporter's own duration ranges. A share of 1.01 lies above every draw, so
  // idle is chosen each time.
  const Case cases[] = {{0.0f, "Dance", 15.0, 20.0}, {1.01f, "Idle", 7.5, 10.0}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.pose);
    settings->SupporterCharIdlePercentage = tc.idleShare;
    double t0 = Now();
    Figure f = Make();
    Frames(1);  // Start
    // Start schedules the first pose with a delay of zero, and the pose shows one frame later.
    Frames(1);
    auto first = f.states->Since(t0);
    ASSERT_EQ(first.size(), 1u) << "the first pose in the frame after the start";
    Run(120);
    auto entries = f.states->Since(t0);
    // The longest dance is 20 s, so even the slowest cycle enters a pose at about 0, 20, 40, 60,
    // 80 and 100 s.
    ASSERT_GE(entries.size(), 6u);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_TRUE(StartsWith(entries[i].state, tc.pose)) << entries[i].state;
      if (i == 0) continue;
      double gap = entries[i].time - entries[i - 1].time;
      EXPECT_GE(gap, tc.minGap - 0.021) << i;
      EXPECT_LE(gap, tc.maxGap + 0.021) << i;
    }
    // The settings are shared, so this figure has to go before the next case changes the share.
    Destroy(f.supporter->gameObject());
    Frames(1);
  }
}

TEST_F(CrowdTest, HalfTheIdleShareGivesAboutHalfIdlePoses) {
  settings->SupporterCharIdlePercentage = 0.5f;
  std::vector<Figure> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back(Make("Supporter" + std::to_string(i)));
  Run(300);
  int idle = 0, total = 0;
  std::vector<std::string> variants;
  for (const Figure& f : crowd)
    for (const auto& e : f.states->entries) {
      ++total;
      if (StartsWith(e.state, "Idle")) ++idle;
      variants.push_back(e.state);
    }
  // At 20 s for each pose, a figure still enters 15 in 300 s, which makes 180 for the twelve.
  ASSERT_GE(total, 150);
  EXPECT_GT(idle, total * 3 / 10);
  EXPECT_LT(idle, total * 7 / 10);
  for (const char* v : {"Idle0", "Idle4", "Dance0", "Dance3"})
    EXPECT_NE(std::find(variants.begin(), variants.end(), v), variants.end()) << v << ": every variant is drawn";
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "the authored graph has every parameter the supporter sets";
}

TEST_F(CrowdTest, ACupEntryMakesAnIdleSupporterCheerAndChangePoseWithinTwoSeconds) {
  settings->SupporterCharIdlePercentage = 1.01f;  // always idle
  Figure f = Make();
  Frames(2);
  ASSERT_TRUE(f.supporter->IsInIdleState());
  // Together with the 2.1 s run below this stays under 7.5 s, the shortest idle pose, so a change
  // seen after the entry was caused by it.
  Run(3);
  double t = Now();
  bus->Fire(BallEnteredToCupSignal(nullptr, nullptr));
  Run(2.1);
  auto after = f.states->Since(t);
  // The cheer comes first, since its longest delay of 0.5 s is below the 1 s minimum for the pose
  // change.
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0].state, "Cheer");
  EXPECT_LE(after[0].time - t, 0.5 + 0.021);
  // The next pose change comes 1 to 2 s after the entry, not at the pose's scheduled end.
  auto next =
      std::find_if(after.begin(), after.end(), [](const StateLog::Entry& e) { return StartsWith(e.state, "Idle"); });
  ASSERT_NE(next, after.end());
  EXPECT_GE(next->time - t, 1.0 - 0.021);
  EXPECT_LE(next->time - t, 2.0 + 0.021);
}

TEST_F(CrowdTest, ACupEntryLeavesADancingSupporterDancing) {
  settings->SupporterCharIdlePercentage = 0.0f;
  Figure f = Make();
  Frames(2);
  double danceStart = f.states->entries.back().time;
  Run(3);
  double t = Now();
  bus->Fire(BallEnteredToCupSignal(nullptr, nullptr));
  // Only 8 s into the dance, well before its shortest end at 15 s.
  Run(5);
  EXPECT_TRUE(f.states->Since(t).empty()) << "no cheer and no early pose change";
  // Now 23 s have passed, more than the longest dance of 20 s, so the next pose must have come.
  Run(15);
  auto next = f.states->Since(t);
  ASSERT_FALSE(next.empty());
  EXPECT_GE(next[0].time - danceStart, 15.0 - 0.021) << "the dance runs its whole time";
}

TEST_F(CrowdTest, OnlyAWinMakesDancingSupportersGoCrazyAndTheCycleWaitsForTheNextLevel) {
  struct Case {
    const char* name;
    float idleShare;
    bool won;
    bool goesCrazy;
  };
  const Case cases[] = {{"won, dancing", 0.0f, true, true},
                        {"won, idle", 1.01f, true, false},
                        {"lost, dancing", 0.0f, false, false},
                        {"lost, idle", 1.01f, false, false}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    settings->SupporterCharIdlePercentage = tc.idleShare;
    Figure f = Make();
    Frames(2);
    Run(1);
    double t = Now();
    LevelEnded(tc.won);
    EXPECT_TRUE(f.supporter->IsLevelEnded());
    // Covers the longest wait of 2 s before going crazy. Only 3.1 s of the pose have run, so its
    // scheduled end cannot mix in.
    Run(2.1);
    auto after = f.states->Since(t);
    if (tc.goesCrazy) {
      ASSERT_EQ(after.size(), 1u);
      EXPECT_EQ(after[0].state, "GoCrazy");
      EXPECT_GE(after[0].time - t, 1.0 - 0.021);
      EXPECT_LE(after[0].time - t, 2.0 + 0.021);
    } else {
      EXPECT_TRUE(after.empty());
    }
    // The pose change already scheduled runs once, then nothing more until a level loads.
    Run(30);
    // Thirty seconds outlast any pose, so the one change left over from before the level's end has
    // already happened.
    size_t frozen = f.states->Since(t).size();
    EXPECT_LE(frozen, (tc.goesCrazy ? 1u : 0u) + 1u);
    Run(30);
    EXPECT_EQ(f.states->Since(t).size(), frozen) << "frozen until the next level";
    double loaded = Now();
    LevelLoaded();
    Frames(2);
    EXPECT_EQ(f.states->Since(loaded).size(), 1u) << "the cycle resumes at once";
    Destroy(f.supporter->gameObject());
    Frames(1);
  }
}

TEST_F(CrowdTest, ACupEntryAfterTheLevelEndedCheersNoMore) {
  settings->SupporterCharIdlePercentage = 1.01f;
  Figure f = Make();
  Frames(2);
  LevelEnded(false);
  double t = Now();
  // The figure is still idle, so the handler does plan a cheer. The check in PlayCheerAnimation
  // drops it when its time comes.
  bus->Fire(BallEnteredToCupSignal(nullptr, nullptr));
  Run(3);
  for (const auto& e : f.states->Since(t)) EXPECT_NE(e.state, "Cheer");
}

TEST_F(CrowdTest, WithTheCrowdSwitchedOffSupportersLeaveTheScene) {
  settings->SupporterCharEnabled = false;
  Figure f = Make();
  Frames(2);
  EXPECT_FALSE(f.supporter->gameObject()->activeSelf());
  // Start returned before it subscribed, so these signals find no handler in this figure.
  bus->Fire(BallEnteredToCupSignal(nullptr, nullptr));
  LevelLoaded();
  Run(25);
  EXPECT_TRUE(f.states->entries.empty());
}

TEST_F(CrowdTest, ADestroyedSupporterIgnoresItsPendingReactions) {
  struct Case {
    const char* name;
    float idleShare;
    // Leaves a delayed action waiting at the moment of destruction. A pose change is pending in
    // any case, so the first case adds nothing.
    std::function<void(CrowdTest&)> pending;
  };
  const Case cases[] = {
      {"pose change", 0.0f, [](CrowdTest&) {}},
      {"cheer", 1.01f, [](CrowdTest& t) { t.bus->Fire(BallEnteredToCupSignal(nullptr, nullptr)); }},
      {"go crazy", 0.0f, [](CrowdTest& t) { t.LevelEnded(true); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    settings->SupporterCharIdlePercentage = tc.idleShare;
    Figure f = Make();
    Frames(2);
    tc.pending(*this);
    Destroy(f.supporter->gameObject());
    // Longer than the longest pending delay, a dance of 20 s, so each action comes due after its
    // supporter is gone.
    Run(25);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The signals reach no destroyed supporter.
    bus->Fire(BallEnteredToCupSignal(nullptr, nullptr));
    LevelLoaded();
    Frames(2);
  }
}

}  // namespace
