/*
 * Checks when routines resume and what ends them, on a simulated runtime that moves 0.125 s per
 * frame. Small coroutines record their progress in logs and flags owned by the test, and Frames(n)
 * drives the scheduler between the checks. Because the step is fixed, waits are asserted as exact
 * frame counts rather than with tolerances.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/testing/simulated_runtime.h"
#include "engine/routines/routine.h"
#include "engine/routines/routine_scheduler.h"

using namespace Engine;

namespace {

struct Host : Component {};

Routine Steps(std::vector<std::string>* log, Routine::Wait* unused = nullptr) {
  (void)unused;
  log->push_back("step1");
  co_yield nullptr;
  log->push_back("step2");
  co_yield WaitForSecondsRealtime{1.0f};
  log->push_back("step3");
}

Routine WaitGame(float seconds, bool* done) {
  co_yield WaitForSeconds{seconds};
  *done = true;
}

Routine WaitReal(float seconds, int64_t* resumedFrame) {
  co_yield WaitForSecondsRealtime{seconds};
  *resumedFrame = Time::frameCount();
}

Routine Until(const bool* flag, bool* done) {
  WaitUntil until{[flag] { return *flag; }};
  co_yield until;
  *done = true;
}

Routine Child(std::vector<std::string>* log) {
  log->push_back("child start");
  co_yield nullptr;
  co_yield nullptr;
  log->push_back("child end");
}

Routine Parent(std::vector<std::string>* log) {
  log->push_back("parent start");
  co_yield Child(log);
  log->push_back("parent end");
}

Routine Throws() {
  co_yield nullptr;
  throw std::runtime_error("routine failed");
}

// Its destructor runs when the coroutine frame is freed, which lets a test tell a freed routine
// from one merely marked as finished.
struct Tracker {
  bool* destroyed;
  ~Tracker() { *destroyed = true; }
};
Routine HoldsLocal(bool* destroyed) {
  Tracker t{destroyed};
  // Never ends by itself, so the flag can only be set by a stop, the host's end or the scheduler's
  // teardown.
  for (;;) co_yield nullptr;
}

class RoutineTest : public ::testing::Test, protected Engine::Testing::SimulatedRuntime {
 protected:
  RoutineTest() : SimulatedRuntime(0.125) {}  // exact in binary
  Host* host = GameObject::Create("host")->AddComponent<Host>();
};

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOncePerWait) {
  std::vector<std::string> log;
  auto h = StartRoutine(host, Steps(&log));
  EXPECT_EQ(log, std::vector<std::string>{"step1"});
  EXPECT_TRUE(h.IsRunning());
  Frames(1);
  EXPECT_EQ(log.size(), 2u);
  Frames(7);  // 0.875 s after the real wait began
  EXPECT_EQ(log.size(), 2u);
  // The eighth frame completes the wait: 8 x 0.125 = 1.0 s, and a deadline met exactly counts as
  // reached.
  Frames(1);
  EXPECT_EQ(log.size(), 3u);
  EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, RealSecondsIgnoreTimeScaleAndNeverResumeInStartingFrame) {
  struct Case {
    double timeScale;
    float wait;
  };
  // Real waits must take the same time with game time sped up or frozen, and waits of zero or less
  // must still take one frame.
  for (Case c : {Case{1.75, 1.0f}, Case{0.0, 1.0f}, Case{1.0, 0.0f}, Case{1.0, -1.0f}}) {
    rt.TimeData().timeScale = c.timeScale;
    int64_t resumed = -1;
    int64_t startFrame = Time::frameCount();
    StartRoutine(host, WaitReal(c.wait, &resumed));
    EXPECT_EQ(resumed, -1) << "never inside the start call";
    int frames = 0;
    // The cap makes a routine that never resumes fail the frame count below instead of hanging the
    // test.
    while (resumed < 0 && frames < 100) {
      Frames(1);
      ++frames;
    }
    EXPECT_GE(resumed, startFrame);
    // A wait of 1.0 gives 1.0 / 0.125 = 8 frames at any scale; 0 and -1 give 1.
    int expectedFrames = c.wait <= 0 ? 1 : static_cast<int>(c.wait / 0.125f);
    EXPECT_EQ(frames, expectedFrames) << "scale " << c.timeScale << " wait " << c.wait;
  }
}

TEST_F(RoutineTest, ZeroWaitStartedInsideAFrameResumesInTheNextOne) {
  struct Starter : Component {
    int64_t resumed = -1;
    int64_t startedIn = -1;
    void Update() override {
      // Update runs every frame, so this starts the routine only once and keeps startedIn at the
      // first frame.
      if (startedIn >= 0) return;
      startedIn = Time::frameCount();
      StartRoutine(this, WaitReal(0.0f, &resumed));
    }
  };
  auto* s = GameObject::Create("starter")->AddComponent<Starter>();
  Frames(1);
  EXPECT_EQ(s->resumed, -1);
  Frames(1);
  EXPECT_EQ(s->resumed, s->startedIn + 1);
}

TEST_F(RoutineTest, GameSecondsFollowTimeScale) {
  rt.TimeData().timeScale = 2.0;
  bool done = false;
  StartRoutine(host, WaitGame(1.0f, &done));
  Frames(3);  // 0.75 game seconds
  EXPECT_FALSE(done);
  // At scale 2 a frame adds 0.25 game seconds, so the fourth one reaches 1.0.
  Frames(1);
  EXPECT_TRUE(done);
}

TEST_F(RoutineTest, WaitUntilAndNestedRoutines) {
  bool flag = false;
  bool done = false;
  StartRoutine(host, Until(&flag, &done));
  Frames(3);
  EXPECT_FALSE(done);
  flag = true;
  Frames(1);
  EXPECT_TRUE(done);

  std::vector<std::string> log;
  auto h = StartRoutine(host, Parent(&log));
  // Both entries are there before any frame has run, since the child starts inside the parent's
  // first step.
  EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
  Frames(2);
  EXPECT_EQ(log.back(), "child end");
  // The parent is checked before its child in each pass, so it sees the child's end one frame
  // late.
  Frames(1);
  EXPECT_EQ(log.back(), "parent end");
  EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, StopHandlesAreSafeAndCopiesShareState) {
  bool destroyed = false;
  auto h = StartRoutine(host, HoldsLocal(&destroyed));
  RoutineHandle copy = h;
  copy.Stop();
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(destroyed) << "stopping frees the routine's locals";
  h.Stop();
  RoutineHandle none;
  none.Stop();
  StopRoutine(none);
  // Runs a pass over the stopped routine's leftover entry, which must be swept without being
  // resumed.
  Frames(1);
}

TEST_F(RoutineTest, RoutinesEndWithHostDeactivationOrDestruction) {
  bool destroyedA = false;
  bool destroyedB = false;
  auto a = StartRoutine(host, HoldsLocal(&destroyedA));
  host->gameObject()->SetActive(false);
  EXPECT_FALSE(a.IsRunning());
  EXPECT_TRUE(destroyedA);
  // Reactivated so that the next start is accepted; the routine that already ended does not come
  // back.
  host->gameObject()->SetActive(true);

  auto b = StartRoutine(host, HoldsLocal(&destroyedB));
  Destroy(host->gameObject());
  EXPECT_TRUE(b.IsRunning()) << "intact until the end of the frame";
  Frames(1);
  EXPECT_FALSE(b.IsRunning());
  EXPECT_TRUE(destroyedB);
}

TEST_F(RoutineTest, InactiveHostStartsNothingAndExceptionsEndTheRoutine) {
  LogCapture log;
  host->gameObject()->SetActive(false);
  std::vector<std::string> steps;
  auto h = StartRoutine(host, Steps(&steps));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "inactive"));
  host->gameObject()->SetActive(true);

  auto t = StartRoutine(host, Throws());
  // The first step only reaches the yield, so the throw happens in this frame, inside Tick, and
  // must not escape from it.
  Frames(1);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "routine failed"));
}

TEST_F(RoutineTest, StopByNameStopsOnlyThoseRoutines) {
  bool d1 = false, d2 = false;
  auto named = StartRoutine(host, HoldsLocal(&d1), "Blink");
  auto other = StartRoutine(host, HoldsLocal(&d2), "Other");
  StopRoutines(host, "Blink");
  EXPECT_FALSE(named.IsRunning());
  EXPECT_TRUE(other.IsRunning());
  StopAllRoutines(host);
  EXPECT_FALSE(other.IsRunning());
}

}  // namespace
