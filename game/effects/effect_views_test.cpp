/*
 * Drives the pooled line and marker views, the confetti, the cola text and the search stage props
 * on a fake clock, so seconds of effect time pass without waiting. The scene views get the
 * fixture's bus or a settings object through a direct Construct call, while the two pool tests
 * build a small container of their own. Signals are fired by hand and their immediate effects are
 * checked before the next frame; delayed hides and tweens show after Frames has moved the clock.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "game/effects/effect_views.h"
#include "game/presentation/presentation_pool_views.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Core::View;
using namespace Signals::Logic;
using Signals::Level::LevelEndedSignal;

namespace {

class EffectViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus.DeclareSignal<LevelEndedSignal>();
    bus.DeclareSignal<MatchUpSearchStartedSignal>();
    bus.DeclareSignal<MatchUpFoundSignal>();
    bus.DeclareSignal<MatchUpSearchEndedSignal>();
  }
  void Frames(double seconds) {
    // The slack of 1e-9 keeps rounding in t from adding a frame: Frames(0.05) steps at t = 0 to
    // 0.04 and stops near 0.05, five frames in all.
    for (double t = 0; t < seconds - 1e-9; t += 0.01) {
      clock->Advance(0.01);
      rt.Frame();
    }
  }
  void Found() { bus.Fire(MatchUpFoundSignal(std::make_shared<Core::Data::CompetitorData>("Op"))); }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Members are built in order of declaration, so the clock has to stand above the runtime that
  // receives it.
  Runtime rt{RuntimeOptions{clock}};
  SignalBus bus;
};

TEST_F(EffectViewsTest, APreviewLineIsEmptiedOnReturnAndHiddenAStepLater) {
  RegisterPooledViewTemplates(rt.Templates());
  DiContainer c(nullptr, "Game");
  c.BindMemoryPool<LineView, LineView::Pool>()
      .WithInitialSize(1)
      .FromTemplate(LineView::TemplatePath)
      .UnderGroup(LineView::Pool::GroupName);
  c.Build();
  auto& pool = c.Resolve<LineView::Pool>();
  LineView* line = pool.Spawn();
  ASSERT_NE(line, nullptr);
  line->SetPositionCount(3);
  line->SetPosition(2, {1, 2, 3});
  ASSERT_NE(line->LineRenderer(), nullptr);
  EXPECT_EQ(line->LineRenderer()->positionCount(), 3);
  pool.Despawn(line);
  EXPECT_EQ(line->LineRenderer()->positionCount(), 0) << "emptied at once";
  line->gameObject()->SetActive(true);  // whatever happens in between, the step hides it
  Frames(0.05);
  EXPECT_FALSE(line->gameObject()->activeSelf());
}

TEST_F(EffectViewsTest, AMarkerComesBackToItsPoolAtTheScaleItWasTakenAt) {
  RegisterPooledViewTemplates(rt.Templates());
  DiContainer c(nullptr, "Game");
  c.BindMemoryPool<MeshPathPointView, MeshPathPointView::Pool>()
      .WithInitialSize(1)
      .FromTemplate(MeshPathPointView::TemplatePath)
      .UnderGroup(MeshPathPointView::Pool::GroupName);
  c.Build();
  auto& pool = c.Resolve<MeshPathPointView::Pool>();
  MeshPathPointView* marker = pool.Spawn();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->gameObject()->activeSelf());
  Vector3 taken = marker->transform()->localScale();
  // The view notes its scale at the spawn; the return to the pool below is expected to restore
  // this value.
  EXPECT_EQ(marker->InitialScale, taken);
  marker->transform()->SetLocalScale(taken * 0.25f);  // its user shrinks it along the path
  pool.Despawn(marker);
  EXPECT_FALSE(marker->gameObject()->activeSelf());
  EXPECT_EQ(marker->transform()->localScale(), taken) << "the scale it had when taken";
}

TEST_F(EffectViewsTest, ConfettiShowsThreeSecondsAfterAWinOnly) {
  auto* go = GameObject::Create("Confetti");
  auto* confetti = go->AddComponent<ConfettiEffectView>();
  confetti->Construct(bus);
  // The view is on an active object at first and has to hide it by itself within these two frames.
  Frames(0.02);
  EXPECT_FALSE(go->activeSelf());
  // The first argument tells whether the level was won: this lost level must leave the confetti
  // hidden.
  bus.Fire(LevelEndedSignal(false, 300, Core::Data::GameMode::QuickMatch));
  EXPECT_FALSE(go->activeSelf());
  bus.Fire(LevelEndedSignal(true, 300, Core::Data::GameMode::QuickMatch));
  EXPECT_TRUE(go->activeSelf());
  // The two waits bracket the three seconds: 2.9 s after the win the confetti still shows, at 3.1
  // s it is gone.
  Frames(2.9);
  EXPECT_TRUE(go->activeSelf());
  Frames(0.2);
  EXPECT_FALSE(go->activeSelf());
}

TEST_F(EffectViewsTest, ConfettiHiddenAfterDestroyDoesNotRunItsHide) {
  auto* go = GameObject::Create("Confetti");
  auto* confetti = go->AddComponent<ConfettiEffectView>();
  confetti->Construct(bus);
  Frames(0.02);
  bus.Fire(LevelEndedSignal(true, 300, Core::Data::GameMode::QuickMatch));
  Destroy(go);
  // Runs past the moment, three seconds after the win, at which the hide would have come due on
  // the destroyed object.
  Frames(3.5);
  EXPECT_EQ(bus.SubscriberCount<LevelEndedSignal>(), 0);
}

TEST_F(EffectViewsTest, ColaTextFollowsTheThemeOnce) {
  for (bool cola : {false, true}) {
    Core::Data::GameSettings settings;
    settings.IsColaThemeEnabled = cola;
    auto* go = GameObject::Create("ColaText");
    go->AddComponent<ColaTextView>()->Construct(settings);
    EXPECT_EQ(go->activeSelf(), cola);
    // The setting is flipped after Construct, so an object that keeps its state shows that the
    // setting was read once and is not polled.
    settings.IsColaThemeEnabled = !cola;
    Frames(0.05);
    EXPECT_EQ(go->activeSelf(), cola);
  }
}

TEST_F(EffectViewsTest, SearchStagePropsMoveThroughTheSearch) {
  auto* activated = GameObject::Create("Activated");
  activated->AddComponent<MatchUpActivater>()->Construct(bus);
  auto* moved = GameObject::Create("Moved");
  // Set before Construct because this is the place the prop must return to when the search ends.
  // It differs from both search positions, so the three stages can be told apart.
  moved->transform()->SetPosition({1, 2, 3});
  auto* mover = moved->AddComponent<MatchUpMover>();
  mover->_matchUpStartPosition = {0, 0, -5};
  mover->_matchUpFoundPosition = {0, 0, 5};
  mover->Construct(bus);
  auto* rotated = GameObject::Create("Rotated");
  rotated->transform()->SetEulerAngles({0, 30, 0});
  auto* rotater = rotated->AddComponent<MatchUpRotater>();
  rotater->_matchUpStartRotation = {0, 90, 0};
  rotater->_matchUpFoundRotation = {0, 180, 0};
  rotater->Construct(bus);
  Frames(0.02);
  EXPECT_FALSE(activated->activeSelf());

  bus.Fire(MatchUpSearchStartedSignal());
  EXPECT_FALSE(activated->activeSelf());
  // No frame has run since the signal: the start pose is taken at once, while the found pose below
  // is reached over time.
  EXPECT_EQ(moved->transform()->position(), Vector3(0, 0, -5));
  EXPECT_NEAR(rotated->transform()->eulerAngles().y, 90, 1e-3);

  Found();
  EXPECT_TRUE(activated->activeSelf());
  Frames(0.6);
  EXPECT_NEAR(moved->transform()->position().z, 5, 1e-4);
  EXPECT_NEAR(rotated->transform()->eulerAngles().y, 180, 1e-2);

  bus.Fire(MatchUpSearchEndedSignal());
  EXPECT_TRUE(activated->activeSelf());  // stays until the next search
  EXPECT_EQ(moved->transform()->position(), Vector3(1, 2, 3));
  EXPECT_NEAR(rotated->transform()->eulerAngles().y, 30, 1e-3);

  bus.Fire(MatchUpSearchStartedSignal());
  EXPECT_FALSE(activated->activeSelf());
}

// The search ends 0.2 s into the move. A tween still alive would carry the object on towards z = 5
// during the next 0.5 s, so resting at the origin, where it was created, shows that the tween was
// stopped and the position put back.
TEST_F(EffectViewsTest, SearchEndingMidMoveStopsTheTween) {
  auto* moved = GameObject::Create("Moved");
  auto* mover = moved->AddComponent<MatchUpMover>();
  mover->_matchUpFoundPosition = {0, 0, 5};
  mover->Construct(bus);
  Frames(0.02);
  Found();
  Frames(0.2);
  bus.Fire(MatchUpSearchEndedSignal());
  Frames(0.5);
  EXPECT_EQ(moved->transform()->position(), Vector3(0, 0, 0));
}

}  // namespace
