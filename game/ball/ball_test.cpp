/*
 * Exercises the ball and its pool in a real runtime, with physics, rendering components, signals
 * and a container wired as in the game, while a fake clock is stepped by hand. Set-up defines
 * tags, layer and templates, binds settings and materials, and then builds the container, so a
 * test starts with a filled pool. Table contacts reach the tests as signals collected in a vector.
 * Between them the tests cover the look a ball has after its return, pool growth, contact
 * reporting, freezing and the refusal of numbers that are not finite.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/trail_renderer.h"
#include "game/ball/ball.h"
#include "game/level_elements/caught_object.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Logic;
using Core::View::FireParticleView;

namespace {

class BallTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the clock must exist before the
  // runtime's initializer copies it, and the fixture lets go of the container while the runtime is
  // still alive.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  std::shared_ptr<Core::Data::GameSettings> settings = std::make_shared<Core::Data::GameSettings>();
  std::shared_ptr<Core::Data::MaterialContainer> materials = std::make_shared<Core::Data::MaterialContainer>();
  std::vector<BallCollidedWithGroundSignal> groundHits;
  Ball::Pool* pool = nullptr;
  FireParticleView::Pool* firePool = nullptr;

  void SetUp() override {
    rt.Tags().DefineTag("Ball");
    rt.Tags().DefineTag("Table");
    Ball::DefineLayer(rt);
    Ball::RegisterTemplate(rt.Templates());
    Core::View::RegisterPooledViewTemplates(rt.Templates());
    // Set before the container is built, because the pool's balls already carry this size while
    // they wait unspawned.
    settings->BallRadius = 0.3f;
    // Four separate materials, so comparing pointers is enough to tell the ordinary look from the
    // extra ball's.
    for (auto* slot :
         {&materials->Ball, &materials->BallTrail, &materials->AdditionalBall, &materials->AdditionBallTrail})
      *slot = std::make_shared<Material>();
    c->InstallSignalBus();
    c->DeclareSignal<BounceShotOccuredSignal>();
    c->DeclareSignal<BallCollidedWithGroundSignal>();
    c->Bind<Core::Data::GameSettings>().FromInstance(settings).AsSingle();
    c->Bind<Core::Data::MaterialContainer>().FromInstance(materials).AsSingle();
    c->BindMemoryPool<FireParticleView, FireParticleView::Pool>().WithInitialSize(1).FromTemplate(
        FireParticleView::TemplatePath);
    c->BindMemoryPool<Ball, Ball::Pool>()
        .WithInitialSize(Ball::Pool::Size)
        .FromTemplate(Ball::TemplatePath)
        .UnderGroup(Ball::Pool::GroupName);
    c->Build();
    pool = &c->Resolve<Ball::Pool>();
    firePool = &c->Resolve<FireParticleView::Pool>();
    c->signalBus()->Subscribe<BallCollidedWithGroundSignal>(
        [this](const BallCollidedWithGroundSignal& s) { groundHits.push_back(s); });
  }

  // Time moves before the frame runs, so every frame sees dt seconds pass. At the default 0.02,
  // Frames(60) plays 1.2 seconds and Frames(400) plays 8.
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  GameObject* MakeTable() {
    GameObject* table = GameObject::Create("Table");
    table->SetTag("Table");
    auto* box = table->AddComponent<BoxCollider>();
    box->SetSize({10, 1, 10});
    // A box 1 high centred at -0.5 spans -1 to 0, which puts the table's surface at y = 0, the
    // height the contact points are checked against.
    box->SetCenter({0, -0.5f, 0});
    auto material = std::make_shared<PhysicMaterial>();
    // Combining by maximum makes the pair use the table's 1.0 whatever the ball's own bounciness
    // is, so bounces do not die out before the test has counted them.
    material->bounciness = 1.0f;
    material->bounceCombine = PhysicMaterialCombine::Maximum;
    box->SetSharedMaterial(material);
    return table;
  }
};

TEST_F(BallTest, PoolScalesBallsAndRestoresTheOrdinaryLookOnReturn) {
  Transform* group = pool->Group();
  ASSERT_EQ(group->childCount(), Ball::Pool::Size);
  for (int i = 0; i < group->childCount(); ++i) {
    GameObject* go = group->GetChild(i)->gameObject();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_NEAR(go->transform()->localScale().x, 0.3f, 1e-6f);
  }
  Ball* ball = pool->Spawn();
  // Leaves a rotation behind on purpose; the ball that comes back from the pool must have lost it.
  ball->transform()->SetEulerAngles({30, 40, 50});
  pool->Despawn(ball);
  Ball* again = pool->Spawn();
  ASSERT_EQ(again, ball);
  EXPECT_NEAR(ball->transform()->localScale().x, 0.3f, 1e-6f) << "spawning again keeps the size";
  EXPECT_NEAR(ball->transform()->localScale().y, 0.3f, 1e-6f);
  EXPECT_NEAR(Quaternion::Angle(ball->transform()->rotation(), Quaternion::identity()), 0.0f, 1e-3f);

  // A bounce shot dresses the last spawned ball as an extra ball; the pool undresses it.
  Ball* other = pool->Spawn();
  // The signal carries the first ball, yet the change lands on the other one: the pool goes by its
  // own record of the last spawn, not by the signal's content.
  c->signalBus()->Fire(BounceShotOccuredSignal(Handle<Ball>(ball), nullptr));
  EXPECT_EQ(other->MeshRenderer()->sharedMaterial(), materials->AdditionalBall);
  EXPECT_EQ(other->TrailRenderer()->sharedMaterial(), materials->AdditionBallTrail);
  EXPECT_NE(ball->MeshRenderer()->sharedMaterial(), materials->AdditionalBall);
  // Sets every kind of state a ball can pick up in play, so that the one Despawn below has to undo
  // it all.
  other->SetVelocity({0, 1, 0});
  other->IsCollidedWithGround = true;
  other->EnableComboEffect(true);
  ASSERT_NE(other->ActiveFireParticle(), nullptr);
  other->gameObject()->AddComponent<LevelElements::CaughtObject>();
  pool->Despawn(other);
  EXPECT_EQ(other->MeshRenderer()->sharedMaterial(), materials->Ball);
  EXPECT_EQ(other->TrailRenderer()->sharedMaterial(), materials->BallTrail);
  EXPECT_FALSE(other->IsThrown());
  EXPECT_FALSE(other->IsCollidedWithGround);
  EXPECT_EQ(other->ActiveFireParticle(), nullptr);
  EXPECT_EQ(firePool->NumActive(), 0) << "the fire effect went back to its pool";
  // The marker component is looked for after a frame, which leaves room for a removal that is
  // completed at the end of the frame.
  Frames(1);
  EXPECT_EQ(other->GetComponent<LevelElements::CaughtObject>(), nullptr);
}

TEST_F(BallTest, PoolGrowsPastItsInitialSize) {
  std::vector<Ball*> spawned;
  // Nothing is returned in between, so with a size of 6 the seventh and eighth spawns must create
  // new balls, and those need the same scaling as the first six.
  for (int i = 0; i < Ball::Pool::Size + 2; ++i) spawned.push_back(pool->Spawn());
  EXPECT_EQ(pool->NumTotal(), Ball::Pool::Size + 2);
  EXPECT_EQ(pool->LastSpawnedBall(), spawned.back());
  EXPECT_NEAR(spawned.back()->transform()->localScale().x, 0.3f, 1e-6f);
}

TEST_F(BallTest, ReportsItsFirstThreeTableContactsOnlyOnceThrown) {
  MakeTable();
  Ball* ball = pool->Spawn();
  // With a radius of 0.3 x 0.5 = 0.15 the ball starts 0.35 above the table, so it does land during
  // these frames; the silence is due to the missing throw.
  ball->transform()->SetPosition({0, 0.5f, 0});
  ball->EnableMovement(true);
  Frames(60);
  EXPECT_TRUE(groundHits.empty()) << "a ball not given a velocity reports nothing";
  EXPECT_FALSE(ball->IsCollidedWithGround);

  ball->Rigidbody()->SetPosition({0, 1.0f, 0});
  // A zero velocity is finite and therefore counts as a throw; from here on, contacts are
  // reported.
  ball->SetVelocity({0, 0, 0});
  Frames(400);  // bounces many times on the perfectly elastic table
  EXPECT_TRUE(ball->IsCollidedWithGround);
  ASSERT_EQ(groundHits.size(), 3u);
  EXPECT_EQ(ball->CollisionWithGroundCount(), 3);
  for (auto& hit : groundHits) {
    EXPECT_EQ(hit.Ball.Get(), ball);
    EXPECT_NEAR(hit.CollisionPoint.y, 0.0f, 0.03f);
  }

  // Deactivation (a cup took it) clears it; spawned again it starts afresh.
  ball->gameObject()->SetActive(false);
  // The reset comes through OnDisable, which calls Clear; the ball has not been handed back to the
  // pool here.
  EXPECT_FALSE(ball->IsCollidedWithGround);
  EXPECT_EQ(ball->CollisionWithGroundCount(), 0);
  EXPECT_FALSE(ball->IsThrown());
}

TEST_F(BallTest, FrozenBallStaysAndNonFiniteVelocityIsRefused) {
  Ball* ball = pool->Spawn();
  ball->transform()->SetPosition({0, 2, 0});
  ball->EnableMovement(false);
  Frames(30);
  EXPECT_NEAR(ball->transform()->position().y, 2.0f, 1e-4f);
  LogCapture capture;
  ball->SetVelocity({std::numeric_limits<float>::quiet_NaN(), 0, 1});
  EXPECT_FALSE(ball->IsThrown());
  // The refused vector must not have reached the body either, where it would spoil the position in
  // the next step.
  EXPECT_TRUE(ball->Rigidbody()->velocity().IsFinite());
  ball->Scale(std::numeric_limits<float>::infinity());
  EXPECT_NEAR(ball->transform()->localScale().x, 0.3f, 1e-6f);
  ball->EnableMovement(true);
  Frames(30);
  EXPECT_LT(ball->transform()->position().y, 1.9f) << "released, it falls";
}

}  // namespace
