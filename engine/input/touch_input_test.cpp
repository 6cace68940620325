/*
 * Runs touch input inside a Runtime on a fake clock and compares what each frame reports with
 * lists of expected text lines. Injections are made first and show no effect until Step advances
 * the clock, runs one frame and returns the lines logged during it. Record has to subscribe before
 * the first frame whose events a test wants to see. The scripted sequences play several frames
 * through the same path, while the separate tests look at age, listener changes, refused
 * positions, pausing and the input's lifetime.
 */
#include "engine/input/touch_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/ui/event_system.h"

using namespace Engine;

namespace {

// The switch has no default, so a value outside the enumerators falls through to the question mark
// after it.
const char* PhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began: return "Began";
    case TouchPhase::Moved: return "Moved";
    case TouchPhase::Stationary: return "Stationary";
    case TouchPhase::Ended: return "Ended";
    case TouchPhase::Canceled: return "Canceled";
  }
  return "?";
}

// Coordinates are cut to whole numbers, so 12.9 would read as 12 and a fractional difference would
// go unnoticed; the scripts therefore use whole pixels. The position must be finite, because
// converting NaN or infinity to int is undefined.
std::string Describe(const char* event, const Finger& f) {
  return std::string(event) + " " + std::to_string(f.id) + " " + PhaseName(f.phase) + " " +
         std::to_string(static_cast<int>(f.screenPosition.x)) + "," +
         std::to_string(static_cast<int>(f.screenPosition.y));
}

// Members are destroyed in reverse order of declaration: the subscriptions go first, while the log
// their lambdas write to and the runtime that owns the events still exist.
class TouchInputTest : public ::testing::Test {
 protected:
  TouchInputTest() {
    RuntimeOptions options;
    options.clock = clock;
    runtime = std::make_unique<Runtime>(options);
    // Borrowed from the runtime, so this pointer dangles once the runtime is reset.
    input = &runtime->Service<TouchInput>();
  }

  // Each lambda listens to a different event, so the order of the lines in the log comes from the
  // order in which the input raises its events, not from the order of these three calls.
  void Record() {
    subscriptions.push_back(
        input->FingerDown.Subscribe([this](const Finger& f) { log.push_back(Describe("down", f)); }));
    subscriptions.push_back(
        input->FingerUpdate.Subscribe([this](const Finger& f) { log.push_back(Describe("update", f)); }));
    subscriptions.push_back(input->FingerUp.Subscribe([this](const Finger& f) { log.push_back(Describe("up", f)); }));
  }

  // One frame; returns what the events reported in it.
  std::vector<std::string> Step(double seconds = 1.0 / 60.0) {
    // Cleared first so that the result holds this frame's lines alone; the clock moves before the
    // frame so that the frame sees the elapsed time.
    log.clear();
    clock->Advance(seconds);
    runtime->Frame();
    return log;
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<Runtime> runtime;
  TouchInput* input = nullptr;
  std::vector<std::string> log;
  std::vector<Subscription> subscriptions;
};

using Strings = std::vector<std::string>;

TEST_F(TouchInputTest, InjectionsTakeEffectInTheNextFrame) {
  Record();
  input->InjectFingerDown(1, {100, 200});
  input->InjectKeyDown(KeyCode::Space);
  // The injections are only queued at this point, so neither the finger list nor the key state may
  // have changed yet.
  EXPECT_TRUE(input->Fingers().empty());
  EXPECT_FALSE(input->GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(log.empty());

  EXPECT_EQ(Step(), (Strings{"down 1 Began 100,200", "update 1 Began 100,200"}));
  ASSERT_EQ(input->Fingers().size(), 1u);
  EXPECT_TRUE(input->GetKeyDown(KeyCode::Space));
  EXPECT_FALSE(input->GetKeyDown(KeyCode::Escape));

  Step();
  EXPECT_FALSE(input->GetKeyDown(KeyCode::Space)) << "a key-down lasts one frame";
}

// One scripted touch sequence: what is injected before each frame, and what that frame reports.
struct Script {
  const char* name;
  bool multiTouch;
  // Must have as many entries as the expected list, since both are indexed by frame; the test
  // asserts this before it runs the script.
  std::vector<std::function<void(TouchInput&)>> before;  // one per frame
  std::vector<Strings> expected;                         // one per frame
};

class TouchSequences : public TouchInputTest, public ::testing::WithParamInterface<Script> {};

TEST_P(TouchSequences, RaiseTheEventsOfEachFrame) {
  const Script& script = GetParam();
  input->SetMultiTouchEnabled(script.multiTouch);
  Record();
  ASSERT_EQ(script.before.size(), script.expected.size());
  for (size_t frame = 0; frame < script.before.size(); ++frame) {
    // Puts the frame index into a failure message, as one script makes several comparisons on the
    // same source line.
    SCOPED_TRACE("frame " + std::to_string(frame));
    script.before[frame](*input);
    // An EXPECT rather than an ASSERT, so a mismatch in one frame still lets the later frames run
    // and report.
    EXPECT_EQ(Step(), script.expected[frame]);
  }
}

auto Nothing = [](TouchInput&) {};

// The last argument turns each script's name into the test's name, so names must be unique and
// made of letters and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TouchSequences,
    ::testing::Values(Script{"DragAcrossFrames",
                             true,
                             {[](TouchInput& in) {
                                in.InjectFingerDown(1, {10, 20});
                              },
                              [](TouchInput& in) {
                                in.InjectFingerMove(1, {10, 80});
                              },
                              Nothing,
                              [](TouchInput& in) {
                                // The lift brings its own position: the finger jumps from 10,80 to
                                // 12,90 without a move, and FingerUp reports the new place. No
                                // update is expected on that frame.
                                in.InjectFingerUp(1, {12, 90});
                              },
                              Nothing},
                             {{"down 1 Began 10,20", "update 1 Began 10,20"},
                              {"update 1 Moved 10,80"},
                              {"update 1 Stationary 10,80"},
                              {"up 1 Ended 12,90"},
                              {}}},
                      Script{"TapBetweenTwoFrames",
                             true,
                             {[](TouchInput& in) {
                                // Both commands apply in one frame. The down line still shows the
                                // start, 5,5, although the finger has already ended at 6,6, and no
                                // update comes between them.
                                in.InjectFingerDown(3, {5, 5});
                                in.InjectFingerUp(3, {6, 6});
                              },
                              Nothing},
                             {{"down 3 Began 5,5", "up 3 Ended 6,6"}, {}}},
                      Script{"SecondTapOfOneIdWaitsForTheNextFrame",
                             true,
                             {[](TouchInput& in) {
                                in.InjectFingerDown(1, {1, 1});
                                in.InjectFingerUp(1, {1, 1});
                                // Id 1 has already lifted in this frame, so its second down has to
                                // wait, and the move behind it waits too. In the next frame the
                                // down reports the start, 2,2, and the update reports 3,3, still
                                // as Began.
                                in.InjectFingerDown(1, {2, 2});
                                in.InjectFingerMove(1, {3, 3});
                              },
                              Nothing},
                             {{"down 1 Began 1,1", "up 1 Ended 1,1"}, {"down 1 Began 2,2", "update 1 Began 3,3"}}},
                      Script{"MovedBackToWhereItWasIsStationary",
                             true,
                             {[](TouchInput& in) {
                                in.InjectFingerDown(1, {50, 50});
                              },
                              [](TouchInput& in) {
                                // The phase follows the net movement over the frame, not the
                                // number of moves: 50 to 70 and back to 50 leaves a delta of zero,
                                // hence Stationary.
                                in.InjectFingerMove(1, {70, 70});
                                in.InjectFingerMove(1, {50, 50});
                              }},
                             {{"down 1 Began 50,50", "update 1 Began 50,50"}, {"update 1 Stationary 50,50"}}},
                      Script{"UnknownAndRepeatedIdsAreIgnored",
                             true,
                             {[](TouchInput& in) {
                                in.InjectFingerMove(9, {1, 1});
                                in.InjectFingerUp(9, {1, 1});
                                in.InjectFingerDown(1, {10, 10});
                              },
                              [](TouchInput& in) {
                                // Finger 1 is still touching, so this down is dropped whole: it
                                // raises no event and the position stays 10,10 instead of becoming
                                // 40,40.
                                in.InjectFingerDown(1, {40, 40});
                              }},
                             {{"down 1 Began 10,10", "update 1 Began 10,10"}, {"update 1 Stationary 10,10"}}},
                      Script{"TwoFingersInTheOrderTheyWentDown",
                             true,
                             {[](TouchInput& in) {
                                // The larger id goes down first to show that order follows the
                                // downs and not the ids. Events are also grouped by finger: down
                                // and update of 7 come before the down of 2.
                                in.InjectFingerDown(7, {1, 1});
                                in.InjectFingerDown(2, {2, 2});
                              },
                              [](TouchInput& in) {
                                in.InjectFingerUp(7, {1, 1});
                              }},
                             {{"down 7 Began 1,1", "update 7 Began 1,1", "down 2 Began 2,2", "update 2 Began 2,2"},
                              {"up 7 Ended 1,1", "update 2 Stationary 2,2"}}},
                      Script{"SingleTouchIgnoresASecondFingerUntilItLifts",
                             false,
                             {[](TouchInput& in) {
                                in.InjectFingerDown(1, {1, 1});
                                in.InjectFingerDown(2, {2, 2});
                              },
                              [](TouchInput& in) {
                                // Finger 2 remains ignored even after finger 1 lifts in this same
                                // frame. Its own lift in the next frame raises nothing, but from
                                // then on the new finger 4 is accepted.
                                in.InjectFingerMove(2, {9, 9});
                                in.InjectFingerUp(1, {1, 1});
                              },
                              [](TouchInput& in) {
                                in.InjectFingerUp(2, {9, 9});
                                in.InjectFingerDown(4, {4, 4});
                              }},
                             {{"down 1 Began 1,1", "update 1 Began 1,1"},
                              {"up 1 Ended 1,1"},
                              {"down 4 Began 4,4", "update 4 Began 4,4"}}},
                      Script{"CancelEndsEveryTouchingFinger",
                             true,
                             {[](TouchInput& in) {
                                in.InjectFingerDown(1, {1, 1});
                                in.InjectFingerDown(2, {2, 2});
                              },
                              [](TouchInput& in) {
                                // The cancel applies first, so the lift behind it finds no
                                // touching finger 1. That is why the line reads Canceled at 1,1
                                // and not Ended at 5,5.
                                in.InjectCancelAll();
                                in.InjectFingerUp(1, {5, 5});
                              },
                              Nothing},
                             {{"down 1 Began 1,1", "update 1 Began 1,1", "down 2 Began 2,2", "update 2 Began 2,2"},
                              {"up 1 Canceled 1,1", "up 2 Canceled 2,2"},
                              {}}}),
    [](const ::testing::TestParamInfo<Script>& param) { return std::string(param.param.name); });

TEST_F(TouchInputTest, FingerKeepsWhereItStartedWhereItWasAndItsRealAge) {
  // A doubled scale separates the two kinds of time: the second step of 0.25 seconds would add 0.5
  // if age used scaled time. The first step adds nothing, since age starts at zero on the down
  // frame.
  Time::SetTimeScale(2.0f);
  input->InjectFingerDown(1, {100, 100});
  Step(0.25);
  input->InjectFingerMove(1, {130, 140});
  Step(0.25);
  ASSERT_EQ(input->Fingers().size(), 1u);
  // Refers into the input's own list, so it is read only until the next Step, which may change or
  // remove the finger.
  const Finger& f = input->Fingers()[0];
  EXPECT_EQ(f.startScreenPosition, (Vector2{100, 100}));
  EXPECT_EQ(f.lastScreenPosition, (Vector2{100, 100}));
  EXPECT_EQ(f.screenDelta(), (Vector2{30, 40}));
  EXPECT_FLOAT_EQ(f.age, 0.25f) << "age counts unscaled seconds from the down frame";
  EXPECT_TRUE(f.isTouching());

  input->InjectFingerUp(1, {130, 140});
  Step();
  ASSERT_EQ(input->Fingers().size(), 1u) << "a lifted finger is listed on its lift frame";
  EXPECT_FALSE(input->Fingers()[0].isTouching());
  Step();
  EXPECT_TRUE(input->Fingers().empty());
}

TEST_F(TouchInputTest, ListenerChangesDuringARaiseFollowOneRule) {
  std::vector<std::string> calls;
  // Declared ahead of the first listener because its lambda captures both by reference and changes
  // them while the event is being raised.
  Subscription second, added;
  Subscription first = input->FingerDown.Subscribe([&](const Finger&) {
    calls.push_back("first");
    second.Reset();
    // The check keeps the second raise from subscribing again, which would replace the listener
    // that raise is meant to reach.
    if (!added.Active()) added = input->FingerDown.Subscribe([&](const Finger&) { calls.push_back("added"); });
  });
  second = input->FingerDown.Subscribe([&](const Finger&) { calls.push_back("second"); });
  // Placed before the last listener, so that hearing from the last one proves a thrown exception
  // does not stop the raise.
  Subscription throwing =
      input->FingerDown.Subscribe([&](const Finger&) { throw std::runtime_error("listener failed"); });
  Subscription last = input->FingerDown.Subscribe([&](const Finger&) { calls.push_back("last"); });

  LogCapture capture;
  input->InjectFingerDown(1, {0, 0});
  Step();
  EXPECT_EQ(calls, (Strings{"first", "last"}));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "TouchInput.FingerDown: listener failed"));

  calls.clear();
  // Uses a new id because finger 1 still touches, and another down for it would be ignored. The
  // added listener now runs, after the older ones.
  input->InjectFingerDown(2, {0, 0});
  Step();
  EXPECT_EQ(calls, (Strings{"first", "last", "added"}));
}

TEST_F(TouchInputTest, ListenerRemovingItselfAndASubscriptionOutlivingTheInputAreSafe) {
  int calls = 0;
  Subscription self;
  // The finger touches in both of the following frames, so without the reset inside the callback
  // the count would reach 2.
  self = input->FingerUpdate.Subscribe([&](const Finger&) {
    ++calls;
    self.Reset();
  });
  input->InjectFingerDown(1, {0, 0});
  Step();
  Step();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(input->FingerUpdate.Count(), 0);

  Subscription outliving = input->FingerDown.Subscribe([&](const Finger&) { ++calls; });
  subscriptions.clear();
  // Destroys the events while a subscription to one is still held. Resetting it afterwards must
  // work without the input, and the input pointer must not be used from here on.
  runtime.reset();  // the input goes with its runtime
  outliving.Reset();
  EXPECT_EQ(calls, 1);
}

TEST_F(TouchInputTest, InjectionsFromListenersWaitForTheNextFrame) {
  Record();
  // The lift is injected in the middle of the Input phase. The finger still gets its update in
  // that frame, and the lift shows up in the next one.
  subscriptions.push_back(
      input->FingerDown.Subscribe([this](const Finger& f) { input->InjectFingerUp(f.id, f.screenPosition); }));
  input->InjectFingerDown(1, {8, 8});
  EXPECT_EQ(Step(), (Strings{"down 1 Began 8,8", "update 1 Began 8,8"}));
  EXPECT_EQ(Step(), (Strings{"up 1 Ended 8,8"}));
}

TEST_F(TouchInputTest, NonFinitePositionsAreRefused) {
  Record();
  LogCapture capture;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  input->InjectFingerDown(1, {nan, 0});
  input->InjectFingerDown(2, {0, inf});
  input->InjectFingerDown(3, {1, 1});
  // Refusing this move leaves finger 3 at 1,1. Together with the two refused downs it makes the
  // three warnings counted below.
  input->InjectFingerMove(3, {-inf, 1});
  EXPECT_EQ(Step(), (Strings{"down 3 Began 1,1", "update 3 Began 1,1"}));
  EXPECT_EQ(capture.Count(LogLevel::Warning), 3u);
}

TEST_F(TouchInputTest, PausingTheApplicationCancelsTouches) {
  Record();
  input->InjectFingerDown(1, {3, 3});
  Step();
  // The touch ends in the next frame's Input phase, not inside this call, and that frame must
  // still raise FingerUp although the application is paused.
  runtime->SetApplicationPaused(true);
  EXPECT_EQ(Step(), (Strings{"up 1 Canceled 3,3"}));
}

TEST_F(TouchInputTest, ScreenSizeIsTheUisAndTheServiceIsTheRuntimes) {
  runtime->Service<UI::EventSystem>().SetScreenSize({540, 960});
  EXPECT_EQ(input->ScreenSize(), (Vector2{540, 960}));
  // Compares addresses: both ways of reaching the input must lead to the same object.
  EXPECT_EQ(&TouchInput::Current(), input);
}

TEST_F(TouchInputTest, EachRuntimeStartsWithoutFingers) {
  input->InjectFingerDown(1, {0, 0});
  Step();
  ASSERT_EQ(input->Fingers().size(), 1u);
  input = nullptr;
  // Reset explicitly because a plain assignment would build the new runtime before destroying the
  // old one, leaving both alive for a moment.
  runtime.reset();
  RuntimeOptions options;
  options.clock = clock;
  runtime = std::make_unique<Runtime>(options);
  EXPECT_TRUE(runtime->Service<TouchInput>().Fingers().empty());
}

}  // namespace
