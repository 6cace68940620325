/*
 * Runs the coin burst, bounce mark and perfect shot controllers against real memory pools in a
 * container on a fake clock. A test triggers an effect, by a signal on the bus or by calling
 * Animate, then steps frames and checks which pooled views are active, where they are and when
 * they go back. The controllers are bound non-lazily so that Build creates them and they listen
 * before the first signal is fired. The random generator is seeded in SetUp, so scatter and flight
 * times repeat from run to run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component_template.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/rendering_system.h"
#include "engine/tween/tween.h"
#include "game/cups/cup.h"
#include "game/effects/bounce_mark_controller.h"
#include "game/effects/coin_effect_controller.h"
#include "game/effects/perfect_effect_controller.h"
#include "game/effects/pooled_coin_items.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Logic;
using namespace Core::Controller::Game;
using Core::Data::BindingIds;
using Core::View::BounceMarkParticleView;
using Core::View::RingWaveParticleView;

namespace {

// An empty component that gives the coin burst something to pool. Its Pool is declared inside but
// defined after the class, so that MemoryPool is instantiated with a complete type.
class TestCoinIcon : public Component {
 public:
  class Pool;
};
class TestCoinIcon::Pool : public MemoryPool<TestCoinIcon> {};

// Notes where and when each icon came back.
class RecordingCoinItems : public PooledCoinItems<TestCoinIcon> {
 public:
  using PooledCoinItems::PooledCoinItems;
  struct Returned {
    Vector3 position;
    double time;
  };
  std::vector<Returned> returned;
  // Notes position and time before handing the icon on, so the record holds the place where it
  // landed whatever the pool then does to it. A null item leaves no record but is still passed to
  // the base class, which ignores it.
  void Despawn(Transform* item) override {
    if (item) returned.push_back({item->position(), Time::realtimeSinceStartup()});
    PooledCoinItems::Despawn(item);
  }
};

class EffectsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  // Declared after the runtime, so the fixture lets go of the container and its controllers while
  // the runtime still exists.
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  // Capturing begins before SetUp, so errors raised while the container is built also count in the
  // tests that expect none.
  LogCapture log;
  GameObject* cameraObject = nullptr;
  GameObject* lastInHierarchy = nullptr;
  // Borrowed from the container and null until the end of SetUp.
  SignalBus* bus = nullptr;

  void SetUp() override {
    Random::InitState(7);
    // The templates have to be registered before Build, since the pools below name them by path
    // and start with instances of them.
    Core::View::RegisterPooledViewTemplates(rt.Templates());
    RegisterComponentTemplate<TestCoinIcon>(rt.Templates(), "Test/CoinIcon", "CoinIcon");
    cameraObject = GameObject::Create("Main Camera");
    cameraObject->transform()->SetPosition({0, 3, -6});
    auto* camera = cameraObject->AddComponent<Camera>();
    lastInHierarchy = GameObject::Create("LastInHierarchyUi");
    c->InstallSignalBus();
    c->DeclareSignal<BallCollidedWithGroundSignal>();
    c->DeclareSignal<BallPerfectCollectSignal>();
    c->BindMemoryPool<BounceMarkParticleView, BounceMarkParticleView::Pool>()
        .WithInitialSize(BounceMarkParticleView::Pool::Size)
        .FromTemplate(BounceMarkParticleView::TemplatePath)
        .UnderGroup(BounceMarkParticleView::Pool::GroupName);
    c->BindMemoryPool<RingWaveParticleView, RingWaveParticleView::Pool>()
        .WithInitialSize(RingWaveParticleView::Pool::Size)
        .FromTemplate(RingWaveParticleView::TemplatePath)
        .UnderGroup(RingWaveParticleView::Pool::GroupName);
    c->BindMemoryPool<TestCoinIcon, TestCoinIcon::Pool>()
        .WithInitialSize(10)
        .FromTemplate("Test/CoinIcon")
        .UnderGroup("Pool-CoinItem");
    // The id must be the one in PerfectEffectController's Inject list, which asks for the camera
    // by type and id.
    c->Bind<Camera>().FromInstance(*camera).WithId(BindingIds::GameCamera).AsSingle().NonLazy();
    c->Bind<Transform>().FromInstance(*lastInHierarchy->transform()).WithId(BindingIds::LastInHierarchyUi);
    // Puts the recording pool where the coin burst asks for its icons. The cast in coinItems()
    // depends on this binding.
    c->Bind<Core::Services::ICoinItemPool>().To<RecordingCoinItems>().AsSingle().NonLazy();
    c->Bind<CoinEffectController>().AsSingle().NonLazy();
    c->Bind<PerfectEffectController>().AsSingle().NonLazy();
    c->Bind<BounceMarkController>().AsSingle().NonLazy();
    c->Build();
    bus = c->signalBus();
  }

  // At the default step of 0.02 s, Frames(30) covers 0.6 s and Frames(400) covers 8 s.
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  // Runs frames until `seconds` of real time have passed since `from`.
  void RunUntil(double from, double seconds) {
    while (Time::realtimeSinceStartup() < from + seconds - 1e-9) Frames(1, 0.01);
  }
  double Now() const { return Time::realtimeSinceStartup(); }

  RecordingCoinItems& coinItems() {
    // A cast to a reference throws when the type does not match, so a changed binding fails here
    // instead of yielding a null pointer.
    return dynamic_cast<RecordingCoinItems&>(c->Resolve<Core::Services::ICoinItemPool>());
  }
  TestCoinIcon::Pool& coinPool() { return c->Resolve<TestCoinIcon::Pool>(); }
  BounceMarkParticleView::Pool& markPool() { return c->Resolve<BounceMarkParticleView::Pool>(); }
  RingWaveParticleView::Pool& ringPool() { return c->Resolve<RingWaveParticleView::Pool>(); }
  CoinEffectController& coins() { return c->Resolve<CoinEffectController>(); }

  // Makes a cup whose x scale sets the ring size. The anchor is a child, so anchorOffset is in the
  // cup's local space; it is passed as the third part and read back through SplashContainer().
  DefaultCup* MakeCup(Vector3 position, float scaleX, Vector3 anchorOffset) {
    GameObject* go = GameObject::Create("Cup");
    go->transform()->SetPosition(position);
    go->transform()->SetLocalScale({scaleX, 1, 1});
    auto* anchor = GameObject::Create("SplashContainer", go->transform());
    anchor->transform()->SetLocalPosition(anchorOffset);
    auto* cup = go->AddComponent<DefaultCup>();
    cup->SetParts(nullptr, nullptr, anchor->transform());
    return cup;
  }
};

// ---- coin burst ------------------------------------------------------------------------------

TEST_F(EffectsTest, ACoinGainShowsOneIconForEveryTwoCoins) {
  struct Case {
    int coins;
    int icons;
  };
  // Half the coins, rounded down, with nothing for a loss: 7 coins give 3 icons and -4 give none.
  // The 20 icons of the last case go beyond the pool's initial ten, so the pool has to grow.
  const Case cases[] = {{-4, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}, {7, 3}, {40, 20}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.coins);
    EXPECT_EQ(CoinEffectController::IconCount(tc.coins), tc.icons);
    coinItems().returned.clear();
    int before = coinPool().NumActive();
    coins().Animate(tc.coins, 1000, {500, 900}, {100, 1800});
    EXPECT_EQ(coinPool().NumActive() - before, tc.icons) << "icons taken from the pool";
    EXPECT_EQ(coins().ActiveCoinItemCount(), tc.icons);
    // The longest flight: 0.5 s burst, 1 s delay, 2 s move, 0.25 s before the return.
    Frames(400);
    EXPECT_EQ(coinPool().NumActive(), 0) << "every icon went back";
    EXPECT_EQ(static_cast<int>(coinItems().returned.size()), tc.icons);
    EXPECT_EQ(coins().ActiveCoinItemCount(), 0);
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(EffectsTest, IconsBurstAroundTheStartThenFlyToTheEndAndReturnAfterAQuarterSecond) {
  const Vector2 start{500, 900};
  const Vector2 end{100, 1800};
  double t0 = Now();
  // Twelve coins make the six icons expected below.
  coins().Animate(12, 0, start, end);
  ASSERT_EQ(coinPool().NumActive(), 6);
  std::vector<Transform*> icons;
  // Nothing else in this test is parented to that layer, so its children are exactly the icons of
  // this burst.
  for (int i = 0; i < lastInHierarchy->transform()->childCount(); ++i)
    icons.push_back(lastInHierarchy->transform()->GetChild(i));
  ASSERT_EQ(icons.size(), 6u) << "the icons fly on the topmost UI layer";
  for (Transform* icon : icons) {
    // Checked before the first frame, when each icon still has zero scale and sits on the start
    // point.
    EXPECT_NEAR(icon->localScale().x, 0.0f, 1e-5f) << "each icon grows from nothing";
    EXPECT_NEAR(icon->position().x, start.x, 1e-3f);
    EXPECT_NEAR(icon->position().y, start.y, 1e-3f);
  }
  // One step past the 0.5 s burst, so growing and scattering are over. The final scale is drawn
  // per icon between 0.75 and 1.25, the offset lies within 50 units on each axis.
  RunUntil(t0, 0.51);
  for (Transform* icon : icons) {
    float s = icon->localScale().x;
    EXPECT_GE(s, 0.75f - 1e-4f);
    EXPECT_LE(s, 1.25f + 1e-4f);
    EXPECT_FLOAT_EQ(icon->localScale().y, s) << "a uniform scale";
    EXPECT_LE(std::abs(icon->position().x - start.x), 50.0f + 1e-3f);
    EXPECT_LE(std::abs(icon->position().y - start.y), 50.0f + 1e-3f);
    EXPECT_FLOAT_EQ(icon->position().z, 0.0f);
  }
  // Arrival no earlier than 0.5 + 0.5 + 1.5 s, return 0.25 s after it.
  RunUntil(t0, 2.74);
  // 2.74 s is one step short of the earliest return at 2.5 + 0.25 = 2.75 s.
  EXPECT_TRUE(coinItems().returned.empty()) << "no icon is back before its earliest arrival";
  // The slowest icon needs 0.5 + 1 + 2 + 0.25 = 3.75 s, so all six are back by 3.80 s.
  RunUntil(t0, 3.80);
  ASSERT_EQ(coinItems().returned.size(), 6u);
  for (const auto& r : coinItems().returned) {
    EXPECT_NEAR(r.position.x, end.x, 1e-3f) << "returned where it landed";
    EXPECT_NEAR(r.position.y, end.y, 1e-3f);
    // The slack of 0.02 s is two of RunUntil's 0.01 s steps, because a return can happen on a
    // frame only.
    EXPECT_GE(r.time - t0, 2.75 - 0.02);
    EXPECT_LE(r.time - t0, 3.75 + 0.02);
  }
}

TEST_F(EffectsTest, ClearReturnsEveryIconInFlightOnceAndTheFlightsDoNotReturnThemAgain) {
  coins().Animate(10, 0, {300, 300}, {900, 1700});
  // 0.6 s is past the burst and well before any landing, so all five icons of the ten coins are
  // still out.
  Frames(30);
  ASSERT_EQ(coinPool().NumActive(), 5);
  coins().Clear();
  EXPECT_EQ(coinPool().NumActive(), 0);
  EXPECT_EQ(coins().ActiveCoinItemCount(), 0);
  // A new burst may reuse the same icons; the cleared flights must leave them alone.
  coins().Animate(4, 0, {300, 300}, {900, 1700});
  double t1 = Now();
  ASSERT_EQ(coinPool().NumActive(), 2);
  // Drops what Clear recorded, so that the two returns counted at the end belong to the new burst.
  coinItems().returned.clear();
  // The cleared flights began 0.6 s before t1, so their returns would fall between 2.15 and 3.15 s
  // from here. The new icons come back no earlier than 2.75 s, so a count of two at 2.7 s already
  // rules out an early return by an old flight.
  RunUntil(t1, 2.7);
  EXPECT_EQ(coinPool().NumActive(), 2) << "the new icons are still flying";
  Frames(400);
  EXPECT_EQ(coinItems().returned.size(), 2u);
  EXPECT_EQ(coinPool().NumActive(), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "no icon went back twice";
}

// ---- bounce marks ----------------------------------------------------------------------------

TEST_F(EffectsTest, EachBounceLeavesAMarkAboveTheContactForTwoSeconds) {
  double t0 = Now();
  bus->Fire(BallCollidedWithGroundSignal(nullptr, {1, 0.15f, 2}));
  // The half second between the bounces makes the marks overlap yet expire apart, so each must be
  // timed from its own bounce.
  RunUntil(t0, 0.5);
  double t1 = Now();
  bus->Fire(BallCollidedWithGroundSignal(nullptr, {-1, 0.15f, 3}));
  bus->Fire(BallCollidedWithGroundSignal(nullptr, {0, 0.15f, 4}));
  EXPECT_EQ(markPool().NumActive(), 3) << "the pool of two grows for a third mark";
  std::vector<Vector3> positions;
  // Idle pooled marks and rings have particle systems too, so the list is narrowed to active
  // objects that carry the mark view.
  for (auto* p : rt.Service<RenderingSystem>().ParticleSystems())
    if (p->gameObject()->activeInHierarchy() && p->GetComponent<BounceMarkParticleView>())
      positions.push_back(p->transform()->position());
  ASSERT_EQ(positions.size(), 3u);
  // Looks for a position in any order and within a small distance, since the order of the particle
  // systems is not part of the test.
  auto has = [&](Vector3 v) {
    for (auto& p : positions)
      if ((p - v).magnitude() < 1e-4f) return true;
    return false;
  };
  // The mark sits 0.1 above the contact point: 0.15 + 0.1 = 0.25.
  EXPECT_TRUE(has({1, 0.25f, 2}));
  EXPECT_TRUE(has({-1, 0.25f, 3}));
  EXPECT_TRUE(has({0, 0.25f, 4}));
  RunUntil(t0, 1.98);
  EXPECT_EQ(markPool().NumActive(), 3);
  // 1.98 and 2.02 s lie two steps to either side of the mark's two seconds.
  RunUntil(t0, 2.02);
  EXPECT_EQ(markPool().NumActive(), 2) << "the first mark is gone 2 s after its own bounce";
  RunUntil(t1, 1.98);
  EXPECT_EQ(markPool().NumActive(), 2);
  RunUntil(t1, 2.02);
  EXPECT_EQ(markPool().NumActive(), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// ---- perfect shots ---------------------------------------------------------------------------

TEST_F(EffectsTest, APerfectShotSizesTheRingByTheCupScaleAndPlacesItOnTheSplashAnchor) {
  struct Case {
    float scaleX;
    float size;
  };
  // The size is proportional to the scale, with 4 at the reference scale of 0.8: a scale of 1.2
  // gives 4 * 1.2 / 0.8 = 6.
  const Case cases[] = {{0.8f, 4.0f}, {1.2f, 6.0f}, {0.4f, 2.0f}, {1.0f, 5.0f}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.scaleX);
    EXPECT_FLOAT_EQ(PerfectEffectController::RingStartSize(tc.scaleX), tc.size);
    DefaultCup* cup = MakeCup({1, 0, 3}, tc.scaleX, {0, 0.5f, 0});
    Frames(1);
    double t0 = Now();
    bus->Fire(BallPerfectCollectSignal(Handle<Cup>(cup)));
    ASSERT_EQ(ringPool().NumActive(), 1);
    RingWaveParticleView* ring = nullptr;
    // The pool may hold idle rings as well; the active one is the ring just spawned.
    for (auto* p : rt.Service<RenderingSystem>().ParticleSystems())
      if (p->gameObject()->activeInHierarchy() && p->GetComponent<RingWaveParticleView>())
        ring = p->GetComponent<RingWaveParticleView>();
    ASSERT_NE(ring, nullptr);
    EXPECT_FLOAT_EQ(ring->ParticleSystem()->main().startSize.constant(), tc.size);
    Vector3 anchor = cup->SplashContainer()->position();
    EXPECT_LT((ring->transform()->position() - anchor).magnitude(), 1e-4f);
    RunUntil(t0, 1.98);
    EXPECT_EQ(ringPool().NumActive(), 1);
    RunUntil(t0, 2.02);
    EXPECT_EQ(ringPool().NumActive(), 0) << "the ring goes back 2 s later";
    // By now the ring is back in the pool, so the cup can go and the next case starts with one
    // cup.
    DestroyImmediate(cup->gameObject());
  }
}

TEST_F(EffectsTest, APerfectShotShakesTheCameraForHalfASecondAndLeavesItWhereItWas) {
  DefaultCup* cup = MakeCup({0, 0, 3}, 0.8f, {});
  Frames(1);
  Vector3 before = cameraObject->transform()->position();
  double t0 = Now();
  bus->Fire(BallPerfectCollectSignal(Handle<Cup>(cup)));
  // Keeps the largest offset over the shake, because at a single frame the camera may happen to be
  // near its resting place.
  float largest = 0.0f;
  while (Now() < t0 + 0.45) {
    Frames(1, 0.01);
    Vector3 offset = cameraObject->transform()->position() - before;
    largest = std::max(largest, offset.magnitude());
    // The strength of 0.15 bounds each axis separately, so the length of the offset may be larger
    // than that.
    EXPECT_LE(std::abs(offset.x), 0.15f + 1e-4f);
    EXPECT_LE(std::abs(offset.y), 0.15f + 1e-4f);
    EXPECT_LE(std::abs(offset.z), 0.15f + 1e-4f);
  }
  EXPECT_GT(largest, 0.01f) << "the camera shook";
  // 0.1 s after the shake's end the camera must be back, with no drift left over.
  RunUntil(t0, 0.6);
  EXPECT_LT((cameraObject->transform()->position() - before).magnitude(), 1e-5f);
}

TEST_F(EffectsTest, APerfectShotIntoADestroyedCupStillShakesButShowsNoRing) {
  DefaultCup* cup = MakeCup({0, 0, 3}, 0.8f, {});
  Frames(1);
  // Taken while the cup lives, so the signal later carries a handle whose cup is gone, as when a
  // cup is removed before its signal arrives.
  Handle<Cup> handle(cup);
  DestroyImmediate(cup->gameObject());
  bus->Fire(BallPerfectCollectSignal(handle));
  EXPECT_EQ(ringPool().NumActive(), 0);
  // The shake starts before the cup is looked at, so the camera moves even when there is no cup
  // for the ring.
  EXPECT_TRUE(Tweens::IsTweening(cameraObject->transform()));
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
