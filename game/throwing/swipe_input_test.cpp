#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/input/touch_input.h"
#include "engine/ui/event_system.h"
#include "game/signals/signals.h"
#include "game/throwing/hold_input.h"
#include "game/throwing/swipe_input.h"

using Core::Throwing::SwipeInput;
using Engine::Vector2;

namespace {

class SwipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Service<Engine::UI::EventSystem>().SetScreenSize({1080, 1920});
    bus.DeclareSignal<Signals::Level::LevelStartedSignal>();
    bus.DeclareSignal<Signals::Level::LevelQuitSignal>();
    bus.DeclareSignal<Signals::Level::LevelEndedSignal>();
    bus.DeclareSignal<Signals::Logic::BounceShotOccuredSignal>();
    input = std::make_unique<SwipeInput>(bus);
    input->OnDragStarted.Add([this] { ++started; });
    input->OnDragEnded.Add([this] {
      ++ended;
      endTime = rt.TimeData().unscaledTime;
    });
    Frame();
    bus.Fire(Signals::Level::LevelStartedSignal(301));
  }
  void TearDown() override { input.reset(); }
  void Frame(double dt = 0.05) {
    clock->Advance(dt);
    rt.Frame();
  }
  Engine::TouchInput& touch() { return Engine::TouchInput::Current(); }
  // Puts the finger down at `from` and moves it by `step` per 0.04 s frame for `frames` frames.
  void Drag(Vector2 from, Vector2 step, int frames, bool lift) {
    touch().InjectFingerDown(1, from);
    Frame(kStep);
    downTime = rt.TimeData().unscaledTime;
    Vector2 p = from;
    for (int i = 0; i < frames; ++i) {
      p = p + step;
      touch().InjectFingerMove(1, p);
      Frame(kStep);
    }
    if (lift) {
      touch().InjectFingerUp(1, p);
      Frame(kStep);
    }
  }
  static constexpr double kStep = 0.04;

  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::SignalBus bus;
  std::unique_ptr<SwipeInput> input;
  int started = 0, ended = 0;
  double endTime = -1, downTime = -1;
};

TEST_F(SwipeTest, SwipesEndByLiftStallTimeOrTheBottomMargin) {
  struct Case {
    const char* name;
    Vector2 from, step;
    int frames;
    bool lift;
    double endAfterDown;  // seconds from the down frame to the end; <0: not ended before the lift
    Vector2 end;
  } cases[] = {
      {"tap", {500, 600}, {0, 0}, 0, true, 0.04, {500, 600}},
      {"climbing swipe lifted", {500, 300}, {0, 60}, 6, true, 0.28, {500, 660}},
      // Held still: the next settlement check falls due 0.35 s after the one at the down frame.
      {"held still", {500, 600}, {0, 0}, 12, false, 0.36, {500, 600}},
      // Climbing 5 units a frame is 43.75 per 0.35 s: it never stalls and ends after 3.5 s.
      {"slow climb", {500, 100}, {0, 5}, 95, false, 3.52, {500, 100 + 5 * 88}},
      {"within the bottom margin", {500, 15}, {0, 40}, 5, false, 0.0, {500, 15}},
      {"sideways", {300, 800}, {40, 0}, 20, false, 0.36, {300 + 9 * 40, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    started = ended = 0;
    endTime = -1;
    clock->Advance(1.0);  // apart from the last check
    Frame();
    Drag(c.from, c.step, c.frames, c.lift);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_NEAR(endTime - downTime, c.endAfterDown, 1e-3);
    EXPECT_NEAR(input->DragEndScreenPosition().x, c.end.x, 1e-3);
    EXPECT_NEAR(input->DragEndScreenPosition().y, c.end.y, 1e-3);
    EXPECT_FALSE(input->IsDuringInteraction());
    if (!c.lift) {
      touch().InjectFingerUp(1, c.from);
      Frame();
    }
    EXPECT_EQ(ended, 1) << "one end per swipe";
  }
  EXPECT_EQ(input->Horizontal(), 0);
  EXPECT_EQ(input->Vertical(), 0);
}

TEST_F(SwipeTest, PositionsScaleEachAxisToTheReferenceResolution) {
  struct Case {
    Vector2 screen;
    float units;
  } cases[] = {{{540, 960}, 200}, {{1440, 2560}, 75}, {{1080, 1920}, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen.x);
    rt.Service<Engine::UI::EventSystem>().SetScreenSize(c.screen);
    clock->Advance(1.0);
    Frame();
    Drag({100, 200}, {0, 50}, 2, true);
    Vector2 d = input->DragEndScreenPosition() - input->DragStartScreenPosition();
    EXPECT_NEAR(d.y, c.units, 1e-3);
    EXPECT_NEAR(input->DragStartScreenPosition().x, 100 * 1080 / c.screen.x, 1e-3);
  }
}

TEST_F(SwipeTest, InactiveInputAndASecondFingerAreIgnored) {
  // The current position of the last swipe stays until the next one's first held frame.
  Drag({500, 300}, {0, 60}, 3, true);
  Vector2 last = input->DragCurrentScreenPosition();
  touch().InjectFingerDown(1, {200, 300});
  EXPECT_EQ(input->DragCurrentScreenPosition(), last);
  Frame();
  touch().InjectFingerDown(2, {900, 900});
  Frame();
  EXPECT_EQ(started, 2);
  EXPECT_EQ(input->DragStartScreenPosition(), (Vector2{200, 300}));
  // Switched off mid-swipe: it stays in progress until the input is active again.
  input->SetActive(false);
  touch().InjectFingerUp(1, {200, 500});
  touch().InjectFingerUp(2, {900, 900});
  Frame();
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(input->IsDuringInteraction());
  touch().InjectFingerDown(3, {400, 400});
  Frame();
  input->SetActive(true);
  touch().InjectFingerUp(3, {400, 700});
  Frame();
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(input->DragEndScreenPosition(), (Vector2{400, 700}));
  // Level signals switch it.
  input->SetActive(false);
  bus.Fire(Signals::Logic::BounceShotOccuredSignal(nullptr, nullptr));
  EXPECT_TRUE(input->IsActive()) << "a bounce shot's extra ball";
  bus.Fire(Signals::Level::LevelEndedSignal(true, 301, Core::Data::GameMode::QuickMatch));
  // A ball that bounces into a cup after the end wakes nothing: no swipe after the level ended.
  bus.Fire(Signals::Logic::BounceShotOccuredSignal(nullptr, nullptr));
  EXPECT_FALSE(input->IsActive());
  Drag({500, 300}, {0, 60}, 3, true);
  EXPECT_EQ(started, 2);
  bus.Fire(Signals::Level::LevelStartedSignal(302));
  EXPECT_TRUE(input->IsActive());
  bus.Fire(Signals::Level::LevelQuitSignal(302));
  EXPECT_FALSE(input->IsActive());
}

TEST_F(SwipeTest, HoldInputFollowsThePrimaryPointerInPixels) {
  rt.Service<Engine::UI::EventSystem>().SetScreenSize({540, 960});
  Core::Throwing::HoldInput hold(bus);
  int holdStarted = 0, holdEnded = 0;
  hold.OnDragStarted.Add([&] { ++holdStarted; });
  hold.OnDragEnded.Add([&] { ++holdEnded; });
  auto step = [&] {
    Frame();
    hold.Tick();
  };
  touch().InjectFingerDown(1, {100, 100});
  step();
  EXPECT_EQ(holdStarted, 0) << "inactive until a level starts";
  touch().InjectFingerUp(1, {100, 100});
  step();
  bus.Fire(Signals::Level::LevelStartedSignal(301));
  touch().InjectFingerDown(1, {100, 100});
  step();
  EXPECT_TRUE(hold.IsDuringInteraction());
  // Held far past any swipe limit and without climbing: still one drag.
  for (int i = 0; i < 100; ++i) {
    touch().InjectFingerMove(1, {100.0f + i, 100});
    step();
  }
  EXPECT_EQ(holdEnded, 0);
  EXPECT_EQ(hold.DragScreenVector(), (Vector2{99, 0}));
  touch().InjectFingerUp(1, {300, 400});
  step();
  EXPECT_EQ(holdStarted, 1);
  EXPECT_EQ(holdEnded, 1);
  EXPECT_EQ(hold.DragEndScreenPosition(), (Vector2{300, 400})) << "raw pixels";
  EXPECT_FALSE(hold.IsDuringInteraction());
}

}  // namespace
