/*
 * Builds cups through the same BuildCup that racks use and checks what a ball's entry or touch
 * sets off: signals, vibration, scale and rotation tweens, and the pooled splash. The fixture runs
 * the engine on a fake clock, so time passes only through Frames and a delay can be pinned down to
 * a few frames. Balls are not simulated into the opening; a test passes a ball's collider straight
 * to HandleBallEntry. Fired signals are logged as text with the cup's name, so their order and
 * sender are compared together. The tests let one frame pass between making a cup and hitting it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/di/di_container.h"
#include "engine/physics/collider.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "framework/vibration/vibration.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/cups/rack.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Logic;
using Core::Cups::CupData;
using Core::Cups::CupKind;

namespace {

// A blocker's or time toggle's timers: its first wait, each move's length and its waits.
CupData TimedCup(CupKind kind, float delay, float duration, float waitTimeAtTop, float waitTimeAtBottom) {
  CupData data;
  data.Kind = kind;
  data.Delay = delay;
  data.Duration = duration;
  data.WaitTimeAtTop = waitTimeAtTop;
  data.WaitTimeAtBottom = waitTimeAtBottom;
  return data;
}

class CupTest : public ::testing::Test {
 protected:
  // Must stay declared before rt, because members are initialised in declaration order and rt
  // takes this clock.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  // Handed to the static Vibration class in SetUp, which is why TearDown has to take it out again.
  std::shared_ptr<Vennik::RecordingVibrator> vibrator = std::make_shared<Vennik::RecordingVibrator>();
  std::vector<std::string> signals;  // what fired, in order, with the cup's name
  Core::Cups::CupShape shape;
  SignalBus* bus = nullptr;

  // The order counts: the splash template is registered before the pool that names its path, the
  // signals are declared before Build, and the bus is fetched afterwards so the subscriptions
  // below have something to attach to.
  void SetUp() override {
    rt.Tags().DefineTag("Ball");
    rt.Tags().DefineTag("Cup");
    vibrator->SetHasVibrator(true);
    Vennik::Vibration::SetVibrator(vibrator);
    Vennik::Vibration::Enable(true);
    Core::View::RegisterPooledViewTemplates(rt.Templates());
    c->InstallSignalBus();
    c->DeclareSignal<BallPerfectCollectSignal>();
    c->DeclareSignal<BounceShotOccuredSignal>();
    c->DeclareSignal<BallEnteredToCupSignal>();
    c->DeclareSignal<BallThrewSignal>();
    c->DeclareSignal<BallMissedSignal>();
    c->BindMemoryPool<Core::View::SplashParticleView, Core::View::SplashParticleView::Pool>()
        .WithInitialSize(1)
        .FromTemplate(Core::View::SplashParticleView::TemplatePath)
        .UnderGroup(Core::View::SplashParticleView::Pool::GroupName);
    c->Build();
    bus = c->signalBus();
    // Three of the five declared signals are logged. Throws and misses are left out, because the
    // tests fire those themselves and would otherwise find them in the expected lists.
    bus->Subscribe<BallPerfectCollectSignal>(
        [this](const BallPerfectCollectSignal& s) { Note("perfect", s.Cup.Get()); });
    bus->Subscribe<BounceShotOccuredSignal>(
        [this](const BounceShotOccuredSignal& s) { Note("bounce", s.EnteredCup.Get()); });
    bus->Subscribe<BallEnteredToCupSignal>([this](const BallEnteredToCupSignal& s) { Note("entered", s.Cup.Get()); });
    // BuildBody gives this material to the wall and base colliders; the other measures stay at the
    // defaults of CupShape.
    shape.Material = std::make_shared<PhysicMaterial>();
  }
  void TearDown() override { Vennik::Vibration::SetVibrator(nullptr); }

  void Note(const char* what, Cup* cup) { signals.push_back(std::string(what) + ":" + (cup ? cup->name() : "?")); }

  // At the default step 10 frames are 0.2 s, which is how the frame counts in the tests turn into
  // times.
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  // The cast yields null when data.Kind builds a class other than T, so the two must agree. The
  // name is set before anything can fire, since Note reads it from the cup.
  template <class T = Cup>
  T* MakeCup(CupData data, const std::string& name) {
    GameObject* go = Core::Cups::BuildCup(shape, data, nullptr);
    go->SetName(name);
    c->InjectGameObject(go);
    return dynamic_cast<T*>(go->GetComponent<Cup>());
  }
  // A blocker and a time toggle that sinks 1 down, each on its timers, and the toggle's moving part.
  struct TimedPair {
    BlockerCup* blocker;
    TimeToggleCup* toggle;
    Transform* toggleMain;
  };
  TimedPair MakeTimedPair(CupData blockerData, CupData toggleData) {
    auto* blocker = MakeCup<BlockerCup>(blockerData, "Blocker");
    // The offset is overwritten on this function's own copy, so the caller's timers pass through
    // and the caller's data stays as it was.
    toggleData.ToggleOffset = {0, -1, 0};
    auto* toggle = MakeCup<TimeToggleCup>(toggleData, "Toggle");
    return {blocker, toggle, toggle->transform()->Find("Main")};
  }
  // A ball object as the cup's trigger sees it.
  struct FakeBall {
    GameObject* go;
    Ball* ball;
    SphereCollider* collider;
  };
  // The ground flag stands for a bounce off the table before the entry; with it set, the tests
  // expect a "bounce" signal as well.
  FakeBall MakeBall(bool touchedTable) {
    GameObject* go = GameObject::Create("Ball");
    go->SetTag("Ball");
    auto* collider = go->AddComponent<SphereCollider>();
    auto* ball = go->AddComponent<Ball>();
    ball->SetVelocity({0, 0, 1});
    ball->IsCollidedWithGround = touchedTable;
    return {go, ball, collider};
  }
  int Vibrations() const { return static_cast<int>(vibrator->Pulses().size()); }
};

// One row of the entry test. The steps run in the order of the fields: rim touch, then a new
// throw, then the ball's entry.
struct EntryCase {
  const char* name;
  bool touchedRim;
  bool thrownAfterTouch;
  bool touchedTable;
  std::vector<std::string> expected;
};

// A touched rim costs the perfect signal until the next throw, and a table bounce adds its own
// signal between perfect and entered. With no rim touch and a bounce, the log reads perfect,
// bounce, entered.
TEST_F(CupTest, EntrySignalsComeInOrderPerfectBounceEntered) {
  const EntryCase cases[] = {
      {"clean", false, false, false, {"perfect:A", "entered:A"}},
      {"bounced in clean", false, false, true, {"perfect:A", "bounce:A", "entered:A"}},
      {"off the rim", true, false, false, {"entered:A"}},
      {"off the rim, then a new throw", true, true, true, {"perfect:A", "bounce:A", "entered:A"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    signals.clear();
    vibrator->ClearPulses();
    Cup* cup = MakeCup({}, "A");
    Frames(1);
    if (tc.touchedRim) cup->HandleBodyContact(Vector3::up());
    // Fired after the touch on purpose: the throw clears the touch, so the last row counts as
    // perfect again although the rim was hit.
    if (tc.thrownAfterTouch) bus->Fire(BallThrewSignal(nullptr, nullptr));
    FakeBall ball = MakeBall(tc.touchedTable);
    cup->HandleBallEntry(*ball.collider);
    EXPECT_EQ(signals, tc.expected);
    EXPECT_TRUE(cup->IsCollected);
    EXPECT_FALSE(ball.go->activeSelf()) << "the cup takes the ball out of play";
    // Has to be an ASSERT, because the next check indexes the first pulse and would read past the
    // end of an empty list.
    ASSERT_EQ(Vibrations(), 1);
    EXPECT_EQ(vibrator->Pulses()[0].milliseconds, 8);
    DestroyImmediate(cup->gameObject());
  }
}

TEST_F(CupTest, RimTouchShakesTheCupAndSettlesExactlyBack) {
  Cup* cup = MakeCup({}, "A");
  // Turned before the first frame, so that 30 degrees about y is the pose the shake must return
  // to, and not the identity.
  cup->transform()->SetEulerAngles({0, 30, 0});
  Frames(1);
  Quaternion initial = cup->transform()->rotation();
  cup->HandleBodyContact(Vector3{1, 1, 0});
  EXPECT_TRUE(cup->IsCollidedWithBall);
  Frames(5);
  EXPECT_GT(Quaternion::Angle(cup->transform()->rotation(), initial), 0.05f) << "tilted toward the touch";
  cup->HandleBodyContact(Vector3{0, 1, 1});  // a second touch restarts from the initial pose
  // 30 frames are 0.6 s, enough for the restarted shake to end. Had the second touch taken the
  // tilted pose as its start, the cup would settle at an angle.
  Frames(30);
  EXPECT_NEAR(Quaternion::Angle(cup->transform()->rotation(), initial), 0.0f, 1e-3f);
  EXPECT_FALSE(Tweens::IsTweening(cup->transform()));
  EXPECT_FALSE(Tweens::IsTweening(cup->gameObject()));
  bus->Fire(BallThrewSignal(nullptr, nullptr));
  EXPECT_FALSE(cup->IsCollidedWithBall) << "every throw clears the touch";
}

TEST_F(CupTest, ARimTouchLeavesTheCollectionTweensRunning) {
  // A bonus cup scales down over 0.35 s after a hit; a touch of its body meanwhile shakes it
  // without finishing that scale-down at once.
  CupData data;
  data.Kind = CupKind::Bonus;
  data.MinScale = 0.5f;
  data.MaxScale = 1.0f;
  auto* bonus = MakeCup<BonusCup>(data, "B");
  Frames(1);
  FakeBall ball = MakeBall(false);
  bonus->HandleBallEntry(*ball.collider);
  // Three frames plus the one after the touch make 0.08 s of the 0.35 s scale-down, so the scale
  // must still be clearly above its goal. The 20 frames that follow bring it to 0.48 s, past the
  // end.
  Frames(3);
  bonus->HandleBodyContact(Vector3{1, 1, 0});
  Frames(1);
  EXPECT_GT(bonus->transform()->localScale().x, 0.875f + 1e-3f) << "still scaling down";
  Frames(20);
  EXPECT_NEAR(bonus->transform()->localScale().x, 0.875f, 1e-3f);

  // An ordinary cup's collection runs its whole course: a touch 0.3 s in does not end it early.
  auto* cup = MakeCup<DefaultCup>({}, "A");
  Frames(1);
  // A handle turns false once its object is destroyed, so it can still be asked after the removal,
  // when the raw pointer can't be used.
  Handle<Cup> handle(cup);
  FakeBall other = MakeBall(false);
  cup->HandleBallEntry(*other.collider);
  Frames(15);  // 0.3 s: stretching
  cup->HandleBodyContact(Vector3{0, 1, 1});
  Frames(1);
  EXPECT_FLOAT_EQ(cup->transform()->localScale().x, cup->InitialScale.x) << "not yet shrinking";
  Frames(10);
  EXPECT_TRUE(handle) << "still there 0.52 s after the hit";
  // This brings the time to 46 frames, 0.92 s after the hit, past the removal.
  Frames(20);
  EXPECT_FALSE(handle);
}

TEST_F(CupTest, OrdinaryCupIgnoresLaterBallsAndIsRemovedAfterItsCollection) {
  auto* cup = MakeCup<DefaultCup>({}, "A");
  Frames(1);
  Handle<Cup> handle(cup);
  FakeBall first = MakeBall(false);
  FakeBall second = MakeBall(false);
  GameObject* notABall = GameObject::Create("Stone");
  auto* stone = notABall->AddComponent<SphereCollider>();
  cup->HandleBallEntry(*stone);
  EXPECT_FALSE(cup->IsCollected) << "only balls count";
  cup->HandleBallEntry(*first.collider);
  // The same ball and then another one enter while the cup is already collected. Neither may fire
  // signals, vibrate or take the second ball out of play.
  cup->HandleBallEntry(*first.collider);
  cup->HandleBallEntry(*second.collider);
  EXPECT_EQ(signals, (std::vector<std::string>{"perfect:A", "entered:A"}));
  EXPECT_EQ(Vibrations(), 1);
  EXPECT_TRUE(second.go->activeSelf());

  Frames(2);
  // Checked after two frames, while the splash is playing; the pool count at the end shows that it
  // was returned.
  ASSERT_NE(cup->ActiveSplash(), nullptr) << "the splash starts with the collection";
  Vector3 initial = cup->InitialScale;
  Frames(10);  // 0.24 s after the hit: not yet stretching
  EXPECT_EQ(cup->transform()->localScale(), initial);
  Frames(4);  // 0.32 s: stretched in depth and height
  EXPECT_GT(cup->transform()->localScale().y, initial.y * 1.2f);
  EXPECT_GT(cup->transform()->localScale().z, initial.z * 1.2f);
  EXPECT_FLOAT_EQ(cup->transform()->localScale().x, initial.x);
  Frames(10);  // 0.52 s: shrinking, still there
  ASSERT_TRUE(handle);
  EXPECT_LT(cup->transform()->localScale().x, initial.x);
  Frames(15);  // 0.82 s: gone, splash back in its pool
  EXPECT_FALSE(handle);
  EXPECT_EQ(c->Resolve<Core::View::SplashParticleView::Pool>().NumActive(), 0);
}

TEST_F(CupTest, CollectionNeverTouchesACupDestroyedMeanwhile) {
  // Destroys the cup right at the hit, around the stretch, and later in the collection; 0.5 s is
  // 25 frames.
  const double destroyAfter[] = {0.0, 0.3, 0.5};
  for (double after : destroyAfter) {
    SCOPED_TRACE(after);
    signals.clear();
    Cup* cup = MakeCup({}, "A");
    Frames(1);
    FakeBall ball = MakeBall(false);
    cup->HandleBallEntry(*ball.collider);
    Frames(static_cast<int>(after / 0.02));
    Destroy(cup->gameObject());
    // 90 frames are 1.8 s, longer than the 1.5 s of SplashReturnDelay, so the splash must be back
    // even though its cup died early.
    Frames(90);  // every pending delay and tween runs out on a dead cup
    EXPECT_EQ(signals.size(), 2u);
    EXPECT_EQ(c->Resolve<Core::View::SplashParticleView::Pool>().NumActive(), 0) << "the splash went back";
  }
}

TEST_F(CupTest, BonusCupShrinksPerHitTakesBallsAgainAndGrowsBackOnAMiss) {
  CupData data;
  data.Kind = CupKind::Bonus;
  data.MinScale = 0.5f;
  data.MaxScale = 1.0f;
  auto* cup = MakeCup<BonusCup>(data, "B");
  Frames(1);
  // Each hit takes a quarter of the range, (1.0 - 0.5) / 4 = 0.125, until MinScale is reached. The
  // fifth hit finds the cup at 0.5 and leaves it there.
  const float expected[] = {0.875f, 0.75f, 0.625f, 0.5f, 0.5f};
  for (float scale : expected) {
    SCOPED_TRACE(scale);
    FakeBall ball = MakeBall(false);
    FakeBall quick = MakeBall(false);
    size_t before = signals.size();
    cup->HandleBallEntry(*ball.collider);
    Frames(10);
    cup->HandleBallEntry(*quick.collider);  // within 0.5 s: ignored
    EXPECT_EQ(signals.size(), before + 2);
    // The round is now 0.6 s old, past both the 0.35 s scale-down and the 0.5 s in which a new
    // ball is ignored, so the next round starts from rest.
    Frames(20);
    EXPECT_NEAR(cup->transform()->localScale().x, scale, 1e-3f);
    EXPECT_FALSE(cup->IsCollected) << "takes balls again";
    ASSERT_NE(cup->CoinEffect(), nullptr);
    EXPECT_TRUE(cup->CoinEffect()->isPlaying());
  }
  // BuildCup sets a burst of 10 and sizes up to 0.16. At scale 0.5 the count is divided by the
  // scale, 10 / 0.5 = 20, while the size is multiplied by it, giving 0.08.
  EXPECT_NEAR(cup->CoinEffect()->emission().GetBurst(0).count.constant(), 20.0f, 1e-3f)
      << "a small cup gives more coins";
  EXPECT_NEAR(cup->CoinEffect()->main().startSize.constantMax, 0.16f * 0.5f, 1e-4f) << "and smaller ones";
  LogCapture capture;
  bus->Fire(BallMissedSignal(nullptr));
  Frames(25);
  EXPECT_NEAR(cup->transform()->localScale().x, 1.0f, 1e-3f);
}

TEST_F(CupTest, LinkedCupOpensOnlyWhenItsLinkIsHit) {
  auto* link = MakeCup<DefaultCup>({}, "Link");
  auto* other = MakeCup<DefaultCup>({}, "Other");
  CupData data;
  data.Kind = CupKind::Linked;
  auto* linked = MakeCup<LinkedCup>(data, "Linked");
  // BuildCup does not connect cups, which BuildRack does once all of them exist, so the test sets
  // the link by hand before the first frame.
  linked->SetLinkedCup(link);
  Frames(1);
  EXPECT_FALSE(linked->IsOpen());
  FakeBall a = MakeBall(false);
  other->HandleBallEntry(*a.collider);
  EXPECT_FALSE(linked->IsOpen());
  FakeBall b = MakeBall(false);
  link->HandleBallEntry(*b.collider);
  // No frame passes after the hit, so the opening must follow from the entered signal itself and
  // not from a later update.
  EXPECT_TRUE(linked->IsOpen());
}

TEST_F(CupTest, BlockerAndToggleCupsMoveOnTheirTimers) {
  auto [blocker, toggle, main] = MakeTimedPair(TimedCup(CupKind::Blocker, 0.2f, 0.2f, 0.4f, 0.2f),
                                               TimedCup(CupKind::TimeToggle, 0.0f, 0.2f, 0.5f, 0.5f));
  Frames(1);
  // Toggle: down over 0.2 s, waits 0.5 s there, back up over 0.2 s and waits 0.7 s on top.
  // Blocker: waits 0.2 s, stays down for 0.4 s, then turns up to 180 over 0.2 s.
  Frames(20);  // 0.4 s
  EXPECT_NEAR(main->localPosition().y, -1.0f, 1e-3f);
  EXPECT_FALSE(blocker->IsAtTop());
  EXPECT_NEAR(Quaternion::Angle(blocker->Blocker()->localRotation(), Quaternion::identity()), 0.0f, 1.0f);
  Frames(25);  // 0.9 s
  EXPECT_TRUE(blocker->IsAtTop());
  EXPECT_NEAR(Quaternion::Angle(blocker->Blocker()->localRotation(), Quaternion::Euler(180, 0, 0)), 0.0f, 1.0f);
  EXPECT_NEAR(main->localPosition().y, 0.0f, 1e-3f);
  Frames(10);  // 1.1 s: still on top
  EXPECT_NEAR(main->localPosition().y, 0.0f, 1e-3f);
  toggle->gameObject()->SetActive(false);
  blocker->gameObject()->SetActive(false);
  // One second more would carry a running toggle past its wait on top and down again, so a height
  // of 0 shows that its routine really stopped.
  Frames(50);
  EXPECT_NEAR(main->localPosition().y, 0.0f, 1e-3f) << "an inactive toggle stays put";
}

// What the timed cups tell of the time to come must hold: a blocker said open through a span
// lies folded away all through it, a toggle said at rest stays at its first place, and each says
// so at times during its cycle. Checked at real-time speed and with game time running fast.
TEST_F(CupTest, TimedCupsTellWhenTheyTakeABall) {
  for (float timeScale : {1.0f, 1.75f}) {
    SCOPED_TRACE(timeScale);
    Time::SetTimeScale(timeScale);
    // Tweens get the inverse of the game's scale, about 0.57 for 1.75, while the spans asked of
    // the cups stay in real seconds.
    Tweens::SetTimeScale(1.0f / timeScale);
    auto [blocker, toggle, main] = MakeTimedPair(TimedCup(CupKind::Blocker, 0.3f, 0.2f, 1.2f, 0.6f),
                                                 TimedCup(CupKind::TimeToggle, 0.4f, 0.2f, 1.0f, 0.8f));
    Frames(1);
    const float span = 0.3f;
    int open = 0, closed = 0, rest = 0, away = 0;
    // Counts frames, not rounds: a round whose prediction was followed through has used 15 frames
    // more, which are added to the counter below.
    for (int frame = 0; frame < 400; ++frame) {
      bool blockerOpen = blocker->OpenThrough(0.0f, span);
      bool toggleRests = toggle->AtRestThrough(0.0f, span);
      (blockerOpen ? open : closed)++;
      (toggleRests ? rest : away)++;
      // Over the span (15 frames of 0.02 s) the state told holds at every frame.
      for (int f = 0; f < 15 && (blockerOpen || toggleRests); ++f) {
        Frames(1);
        if (blockerOpen) {
          EXPECT_NEAR(Quaternion::Angle(blocker->Blocker()->localRotation(), Quaternion::Euler(180, 0, 0)), 0.0f, 1.0f)
              << "frame " << frame << "+" << f;
        }
        if (toggleRests) {
          EXPECT_NEAR(main->localPosition().y, 0.0f, 1e-3f) << "frame " << frame << "+" << f;
        }
      }
      frame += (blockerOpen || toggleRests) ? 15 : 0;
      Frames(1);
    }
    // Without these counts a cup that answered no to each question would pass, since the checks
    // above run just for a yes.
    EXPECT_GT(open, 5);
    EXPECT_GT(closed, 5);
    EXPECT_GT(rest, 5);
    EXPECT_GT(away, 5);
    DestroyImmediate(blocker->gameObject());
    DestroyImmediate(toggle->gameObject());
    // Both scales are static and would carry over into whatever test runs next.
    Time::SetTimeScale(1.0f);
    Tweens::SetTimeScale(1.0f);
  }
}

}  // namespace
