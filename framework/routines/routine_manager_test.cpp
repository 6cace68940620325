/*
 * Drives the delay service and its singleton base with simulated frames, so elapsed time is exact
 * and no test really waits. Delays are checked just before and at their due time, and the
 * singleton tests follow how an instance is found, created, reused and replaced after its scene
 * unloads.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/testing/simulated_runtime.h"
#include "framework/routines/routine_manager.h"

using namespace Engine;
using Vennik::RoutineManager;

namespace {

class RoutineManagerTest : public ::testing::Test, protected Engine::Testing::SimulatedRuntime {
 protected:
  // Frames(n) advances n steps of 0.125 s unless a step is given, so 8 frames make one second.
  RoutineManagerTest() : SimulatedRuntime(0.125) {}
};

// Wait yields even for zero seconds, so the action runs in a later frame and then only once.
TEST_F(RoutineManagerTest, ZeroDelayNeverRunsInsideTheCall) {
  int runs = 0;
  RoutineManager::DoAfterGivenTime(0.0f, [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  Frames(1);
  EXPECT_EQ(runs, 1);
  Frames(3);
  EXPECT_EQ(runs, 1);
}

TEST_F(RoutineManagerTest, DelaysCountRealTimeWhateverTheTimeScale) {
  // Scale 0 is the telling case: a wait in scaled time would not end at all.
  for (double scale : {1.0, 1.75, 0.0}) {
    rt.TimeData().timeScale = scale;
    bool ran = false;
    RoutineManager::DoAfterGivenTime(1.0f, [&] { ran = true; });
    Frames(7);  // 0.875 s
    EXPECT_FALSE(ran) << "scale " << scale;
    Frames(1);  // 1.0 s
    EXPECT_TRUE(ran) << "scale " << scale;
  }
}

TEST_F(RoutineManagerTest, FixedStepDelayWaitsTheIntervalInRealTime) {
  rt.TimeData().timeScale = 0.0;  // no physics step will happen
  bool ran = false;
  RoutineManager::DoAfterFixedStep([&] { ran = true; });
  // 0.015 s must fall short and the further 0.005 s, 0.02 s in total, must suffice, so the test
  // relies on a fixed interval between those two.
  Frames(1, 0.015);
  EXPECT_FALSE(ran);
  Frames(1, 0.005);
  EXPECT_TRUE(ran);
}

TEST_F(RoutineManagerTest, StopBeforeAndAfterTheDelay) {
  int runs = 0;
  auto h = RoutineManager::DoAfterGivenTime(0.5f, [&] { ++runs; });
  RoutineManager::StopChildRoutine(h);
  // Eight frames are 1 s, well past the 0.5 s delay that was stopped.
  Frames(8);
  EXPECT_EQ(runs, 0);
  auto h2 = RoutineManager::DoAfterGivenTime(0.0f, [&] { ++runs; });
  Frames(1);
  EXPECT_EQ(runs, 1);
  // Stopping a finished routine, or passing an empty handle, must do nothing.
  RoutineManager::StopChildRoutine(h2);
  RoutineManager::StopChildRoutine(RoutineHandle{});
  Frames(1);
  EXPECT_EQ(runs, 1);
}

// Counts Init calls on instances the singleton acquires.
class CountingSingleton : public Vennik::ComponentSingleton<CountingSingleton> {
 public:
  static inline int inits = 0;

 protected:
  void Init() override { ++inits; }
};

TEST_F(RoutineManagerTest, FirstUseCreatesNamedObjectInActiveSceneAndReusesIt) {
  Scene* active = rt.Scenes().GetActiveScene();
  RoutineManager* first = RoutineManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject()->name(), "~RoutineManager");
  EXPECT_EQ(first->gameObject()->scene(), active);
  EXPECT_EQ(RoutineManager::Instance(), first);

  // The counter is static and carries over between tests, so it is cleared before counting.
  CountingSingleton::inits = 0;
  CountingSingleton* c = CountingSingleton::Instance();
  CountingSingleton::Instance();
  EXPECT_EQ(CountingSingleton::inits, 1) << "Init runs once per acquired instance";
  EXPECT_EQ(c->gameObject()->name(), "~CountingSingleton");
}

// Instance() searches the scenes before it creates anything. The cached handle is static too, so
// this relies on an instance from an earlier test no longer resolving.
TEST_F(RoutineManagerTest, ExistingComponentIsFoundInsteadOfCreated) {
  auto* placed = GameObject::Create("Managers")->AddComponent<CountingSingleton>();
  EXPECT_EQ(CountingSingleton::Instance(), placed);
}

TEST_F(RoutineManagerTest, SceneUnloadDropsPendingDelaysAndNextUseMakesAFreshManager) {
  rt.Scenes().RegisterScene("Loader", [](Scene&) {});
  Scene* loader = rt.Scenes().LoadScene("Loader");
  // A new manager's object goes into the active scene, which ties the manager and its pending
  // delay to loader.
  rt.Scenes().SetActiveScene(loader);
  bool ran = false;
  RoutineManager::DoAfterGivenTime(0.5f, [&] { ran = true; });
  Handle<RoutineManager> old(RoutineManager::Instance());
  EXPECT_EQ(old->gameObject()->scene(), loader);

  Scene* other = rt.Scenes().CreateScene("Main");
  // Switched before the unload, so the next manager is created in a scene that stays.
  rt.Scenes().SetActiveScene(other);
  rt.Scenes().UnloadSceneAsync(loader);
  // 1 s passes, so the 0.5 s action would have run if its host had survived.
  Frames(8);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(old);
  RoutineManager* fresh = RoutineManager::Instance();
  EXPECT_EQ(fresh->gameObject()->scene(), other);
}

// Logs its id when started and ten times the id after one yield, so the log shows how steps
// interleave.
Routine Step(std::vector<int>* log, int id) {
  log->push_back(id);
  co_yield nullptr;
  log->push_back(id * 10);
}

TEST_F(RoutineManagerTest, ProcessMultipleRoutinesRunsEachInOrderThenTheAction) {
  std::vector<int> log;
  std::vector<Routine> routines;
  routines.push_back(Step(&log, 1));
  routines.push_back(Step(&log, 2));
  bool done = false;
  auto h = RoutineManager::StartChildRoutine(
      RoutineManager::Instance()->ProcessMultipleRoutines(std::move(routines), [&] { done = true; }));
  // The first routine has run to its yield inside the start call, while the second has not begun.
  // Side by side, the log would already hold 1 and 2.
  EXPECT_EQ(log, std::vector<int>{1});
  Frames(6);
  EXPECT_EQ(log, (std::vector<int>{1, 10, 2, 20}));
  EXPECT_TRUE(done);
  EXPECT_FALSE(h.IsRunning());

  // With no routines the loop does not yield, and the null action must not be called.
  std::vector<Routine> none;
  auto h2 =
      RoutineManager::StartChildRoutine(RoutineManager::Instance()->ProcessMultipleRoutines(std::move(none), nullptr));
  Frames(1);
  EXPECT_FALSE(h2.IsRunning()) << "a missing action is skipped";
}

TEST_F(RoutineManagerTest, StartByUnknownNameStartsNothingAndLogs) {
  LogCapture log;
  RoutineManager::StartChildRoutine(std::string("NoSuchRoutine"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchRoutine"));
  RoutineManager::StopChildRoutine(std::string("NoSuchRoutine"));
}

}  // namespace
