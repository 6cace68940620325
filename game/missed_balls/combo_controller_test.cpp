/*
 * Runs ComboController on a signal bus and a runtime with a fake clock, firing throws and cup
 * entries by hand and collecting the announced misses. The clock advances only when a test steps
 * frames, so events can be placed on either side of the miss delay.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/di/signal_bus.h"
#include "game/missed_balls/combo_controller.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Level;
using namespace Signals::Logic;

// A bare component is enough here: the controller only stores, compares and passes on handles to a
// ball.
class Ball : public Engine::Component {};

namespace {

class MissedBallsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  SignalBus bus;
  std::unique_ptr<ComboController> combo;
  std::vector<Ball*> missed;  // in announcement order
  Ball* a = nullptr;
  Ball* b = nullptr;

  void SetUp() override {
    // The signals are declared before the controller is built, since its constructor subscribes to
    // three of them.
    for (auto declare :
         {&SignalBus::DeclareSignal<LevelStartedSignal>, &SignalBus::DeclareSignal<BallThrewSignal>,
          &SignalBus::DeclareSignal<BallEnteredToCupSignal>, &SignalBus::DeclareSignal<BallMissedSignal>})
      (bus.*declare)();
    combo = std::make_unique<ComboController>(bus);
    bus.Subscribe<BallMissedSignal>([this](const BallMissedSignal& s) { missed.push_back(s.Ball.Get()); });
    a = GameObject::Create("A")->AddComponent<Ball>();
    b = GameObject::Create("B")->AddComponent<Ball>();
    Frames(1);
  }
  // The controller goes while the bus and the runtime still exist, because its destructor
  // unsubscribes and stops routines.
  void TearDown() override { combo.reset(); }

  // Real seconds, frame by frame.
  void Wait(double seconds) { Frames(static_cast<int>(seconds / 0.02 + 0.5)); }
  // Steps are 0.02 s long: Wait(0.6) makes 30 of them, the added 0.5 rounding the quotient to the
  // nearest whole.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(0.02);
      rt.Frame();
    }
  }
  void Throw(Ball* ball) { bus.Fire(BallThrewSignal(Handle<Ball>(ball), nullptr)); }
  void Enter(Ball* ball) { bus.Fire(BallEnteredToCupSignal(Handle<Ball>(ball), nullptr)); }
};

TEST_F(MissedBallsTest, ALaterBallInFirstMakesTheEarlierOneMissedOnce) {
  Throw(a);
  Wait(0.6);
  Throw(b);
  Wait(0.4);
  EXPECT_TRUE(missed.empty());
  Enter(b);
  EXPECT_EQ(missed, (std::vector<Ball*>{a})) << "declared at B's entry";
  // Runs to 3.0 s, past A's timer at about 1.31 s and B's at about 1.91 s.
  Wait(2.0);
  EXPECT_EQ(missed, (std::vector<Ball*>{a})) << "A's own timer finds it settled";
  EXPECT_EQ(combo->LastCollectedBallIndex(), 1);
}

TEST_F(MissedBallsTest, TimerDeclaresALateBallWhoseEntryStillCounts) {
  Throw(a);
  // 1.2 s is short of the 1.31 s delay, and the 0.2 s added below passes it.
  Wait(1.2);
  EXPECT_TRUE(missed.empty());
  Wait(0.2);
  EXPECT_EQ(missed, (std::vector<Ball*>{a}));
  Enter(a);
  EXPECT_EQ(missed.size(), 1u);
  EXPECT_EQ(combo->LastCollectedBallIndex(), 0);
  EXPECT_EQ(combo->CollectedBallIndexes(), (std::vector<int>{0}));
}

TEST_F(MissedBallsTest, APooledBallThrownAgainIsTrackedAgain) {
  Throw(a);
  Wait(1.5);  // missed
  Throw(a);   // the same ball from the pool, a new throw
  Wait(0.3);
  // This entry, at 1.8 s, belongs to throw 1; the wait after it outlasts that throw's timer.
  Enter(a);
  Wait(2.0);
  EXPECT_EQ(missed, (std::vector<Ball*>{a})) << "only the first throw missed";
  EXPECT_EQ(combo->ThrowCount(), 2);
  EXPECT_EQ(combo->CollectedBallIndexes(), (std::vector<int>{1}));

  Throw(a);
  Wait(1.5);
  EXPECT_EQ(missed, (std::vector<Ball*>{a, a})) << "a third throw that goes nowhere misses again";
}

TEST_F(MissedBallsTest, LevelStartDropsThePreviousLevelsTimers) {
  Throw(a);
  Throw(b);
  Wait(0.5);
  bus.Fire(LevelStartedSignal(1));
  // Reaches 2.5 s, well past the point where the dropped timers would have fired.
  Wait(2.0);
  EXPECT_TRUE(missed.empty());
  EXPECT_EQ(combo->ThrowCount(), 0);
  EXPECT_EQ(combo->LastCollectedBallIndex(), -1);
  Throw(b);
  Wait(1.5);
  EXPECT_EQ(missed, (std::vector<Ball*>{b}));
}

}  // namespace
