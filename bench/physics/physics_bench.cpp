// Cost of one fixed step of a match-sized scene: a table, 20 cups of 13 colliders each (a ring of
// 11 thin walls, a base and the trigger inside) and 6 balls in flight, relaunched at the cups in
// turn. Stepped through the engine's physics world, and the same scene stepped by bare Bullet
// calls with the engine's settings (materials, damping, split impulse, bounds refreshed only for
// what moves, resting cups asleep):
//   /0 one Bullet step per fixed step (Bullet's own swept spheres only),
//   /1 the sub-steps the engine took, step by step, recorded from the engine on the same scene:
//      the same work the engine asks of Bullet,
//   /2 sub-stepped whenever a ball is fast.
//
// The engine's overhead on the same work: BM_EngineWorldStep / BM_BareBulletStep/1 (compare the
// substeps counters); what sub-stepping costs: BM_BareBulletStep/1 / BM_BareBulletStep/0. The
// game's own match scene is measured in bench/match (BM_MatchScenePhysics), which has the game.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "framework/math/physics_helper.h"

namespace {

using Engine::Quaternion;
using Engine::Vector3;
using Vennik::Utilities::PhysicsHelper;

constexpr int kCups = 20;
constexpr int kWalls = 11;
constexpr int kBalls = 6;
constexpr float kCupRadius = 0.2f;
constexpr float kCupHeight = 0.3f;
constexpr float kWall = 0.02f;
constexpr float kBallRadius = 0.1f;
constexpr float kTableTop = 0.8f;
constexpr int kFlightSteps = 60;
const Vector3 kGravity{0, -9.81f, 0};

// Cups in two triangles of ten, one at each end of the table.
std::vector<Vector3> CupPlaces() {
  std::vector<Vector3> places;
  for (int side = 0; side < 2; ++side) {
    float z = side == 0 ? 2.5f : -2.5f;
    float dir = side == 0 ? 1.0f : -1.0f;
    for (int row = 0; row < 4; ++row)
      for (int i = 0; i <= row; ++i)
        places.push_back({(static_cast<float>(i) - static_cast<float>(row) * 0.5f) * 0.45f, kTableTop,
                          z + dir * static_cast<float>(row) * 0.4f});
  }
  return places;
}

// Launch point and aim of ball b's n-th throw: alternate ends, cups in turn.
void Throw(int ball, int n, const std::vector<Vector3>& cups, Vector3& from, Vector3& velocity) {
  const Vector3& cup = cups[static_cast<size_t>((ball * 7 + n * 3) % kCups)];
  // From the far end, straight ahead of the cup, as the aim is tuned.
  from = {cup.x, 1.3f, cup.z > 0 ? -3.5f : 3.5f};
  Vector3 target = cup + Vector3{0, kCupHeight + 0.05f, 0};
  velocity = PhysicsHelper::GetTravelVelocity(from, target, 40.0f, kGravity);
}

// Which step a ball is thrown again at; staggered so balls are always in flight.
bool Relaunch(int ball, int step, int& n) {
  if ((step + ball * (kFlightSteps / kBalls)) % kFlightSteps != 0) return false;
  n = (step + ball * (kFlightSteps / kBalls)) / kFlightSteps;
  return true;
}

int SubstepsFor(float speed, float dt) {
  float travel = (speed + 9.81f * dt) * dt;
  return std::clamp(static_cast<int>(std::ceil(travel / (0.5f * kBallRadius))), 1, Engine::PhysicsWorld::kMaxSubsteps);
}

// ---- through the engine ----------------------------------------------------------------------

struct Launcher : Engine::Component {
  std::vector<Engine::Rigidbody*> balls;
  std::vector<Vector3> cups;
  int step = 0;
  void FixedUpdate() override {
    for (int b = 0; b < kBalls; ++b) {
      int n = 0;
      if (!Relaunch(b, step, n)) continue;
      Vector3 from, v;
      Throw(b, n, cups, from, v);
      balls[static_cast<size_t>(b)]->SetPosition(from);
      balls[static_cast<size_t>(b)]->SetVelocity(v);
    }
    ++step;
  }
};

void BuildEngineScene(Launcher& launcher) {
  using namespace Engine;
  constexpr int kTable = 8, kBall = 9, kCup = 10;
  Physics::IgnoreLayerCollision(kBall, kBall);
  GameObject* table = GameObject::Create("Table");
  table->SetLayer(kTable);
  table->transform()->SetPosition({0, kTableTop - 0.5f, 0});
  table->AddComponent<BoxCollider>()->SetSize({4, 1, 10});
  launcher.cups = CupPlaces();
  for (const Vector3& place : launcher.cups) {
    GameObject* cup = GameObject::Create("Cup");
    cup->SetLayer(kCup);
    cup->transform()->SetPosition(place);
    cup->AddComponent<Rigidbody>()->SetIsKinematic(true);
    for (int i = 0; i < kWalls; ++i) {
      float angle = 360.0f * static_cast<float>(i) / kWalls;
      GameObject* wall = GameObject::Create("Wall", cup->transform());
      wall->SetLayer(kCup);
      wall->transform()->SetLocalRotation(Quaternion::Euler(0, angle, 0));
      wall->transform()->SetLocalPosition(Quaternion::Euler(0, angle, 0) * Vector3{0, kCupHeight * 0.5f, kCupRadius});
      wall->AddComponent<BoxCollider>()->SetSize(
          {2.0f * kCupRadius * std::tan(Mathf::PI / kWalls) + kWall, kCupHeight, kWall});
    }
    GameObject* floor = GameObject::Create("Base", cup->transform());
    floor->transform()->SetLocalPosition({0, kWall * 0.5f, 0});
    auto* base = floor->AddComponent<CylinderCollider>();
    base->SetRadius(kCupRadius);
    base->SetHeight(kWall);
    GameObject* inside = GameObject::Create("Inside", cup->transform());
    inside->transform()->SetLocalPosition({0, kCupHeight * 0.5f, 0});
    auto* trigger = inside->AddComponent<CylinderCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetRadius(kCupRadius - kWall);
    trigger->SetHeight(kCupHeight - 2 * kWall);
  }
  for (int b = 0; b < kBalls; ++b) {
    GameObject* ball = GameObject::Create("Ball");
    ball->SetLayer(kBall);
    ball->transform()->SetPosition({0, 5, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(kBallRadius);
    auto* rb = ball->AddComponent<Rigidbody>();
    launcher.balls.push_back(rb);
  }
}

void BM_EngineFixedStep(benchmark::State& state) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  auto* launcher = Engine::GameObject::Create("Launcher")->AddComponent<Launcher>();
  BuildEngineScene(*launcher);
  auto frame = [&] {
    clock->Advance(0.02);
    rt.Frame();
  };
  for (int i = 0; i < 2 * kFlightSteps; ++i) frame();
  long substeps = 0;
  for (auto _ : state) {
    frame();
    substeps += rt.Service<Engine::PhysicsWorld>().stats().substepsLastStep;
  }
  state.counters["objects"] = rt.Service<Engine::PhysicsWorld>().stats().collisionObjects;
  state.counters["substeps"] = static_cast<double>(substeps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineFixedStep)->Unit(benchmark::kMicrosecond);

// The physics layer alone: the world's step and callbacks without the rest of the frame.
void BM_EngineWorldStep(benchmark::State& state) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  auto* launcher = Engine::GameObject::Create("Launcher")->AddComponent<Launcher>();
  BuildEngineScene(*launcher);
  Engine::PhysicsWorld& world = rt.Service<Engine::PhysicsWorld>();
  auto step = [&] {
    launcher->FixedUpdate();
    world.Simulate(0.02f);
  };
  for (int i = 0; i < 2 * kFlightSteps; ++i) step();
  for (auto _ : state) step();
  state.counters["objects"] = world.stats().collisionObjects;
}
BENCHMARK(BM_EngineWorldStep)->Unit(benchmark::kMicrosecond);

// The sub-steps the engine takes at each fixed step of the scene, after the same warm-up.
const std::vector<int>& EngineSubsteps() {
  static const std::vector<int> recorded = [] {
    auto clock = std::make_shared<Engine::FakeClock>();
    Engine::Runtime rt{Engine::RuntimeOptions{clock}};
    auto* launcher = Engine::GameObject::Create("Launcher")->AddComponent<Launcher>();
    BuildEngineScene(*launcher);
    Engine::PhysicsWorld& world = rt.Service<Engine::PhysicsWorld>();
    std::vector<int> out;
    for (int i = 0; i < 2 * kFlightSteps + 20 * kFlightSteps; ++i) {
      launcher->FixedUpdate();
      world.Simulate(0.02f);
      if (i >= 2 * kFlightSteps) out.push_back(world.stats().substepsLastStep);
    }
    return out;
  }();
  return recorded;
}

// ---- bare Bullet -----------------------------------------------------------------------------

// The engine's materials for colliders without one, and its conversion of the default drags.
bool DefaultMaterial(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                     int, int) {
  cp.m_combinedFriction = Engine::PhysicMaterial::CombinedFriction(nullptr, nullptr);
  cp.m_combinedRestitution = Engine::PhysicMaterial::CombinedBounciness(nullptr, nullptr);
  return true;
}
float Damping(float perStep) { return 1.0f - std::pow(1.0f - perStep * 0.02f, 1.0f / 0.02f); }

struct BareScene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btRigidBody*> balls;
  std::vector<Vector3> cups;
  int step = 0;

  static constexpr int kBallGroup = 1 << 6;

  template <class T, class... A>
  T* Shape(A&&... args) {
    shapes.push_back(std::make_unique<T>(std::forward<A>(args)...));
    return static_cast<T*>(shapes.back().get());
  }

  BareScene() {
    world.setGravity({0, -9.81f, 0});
    world.setForceUpdateAllAabbs(false);
    btContactSolverInfo& info = world.getSolverInfo();
    info.m_restitutionVelocityThreshold = 2.0f;
    info.m_splitImpulse = 1;
    info.m_splitImpulsePenetrationThreshold = BT_LARGE_FLOAT;
    world.getDispatchInfo().m_useContinuous = true;
    gContactAddedCallback = &DefaultMaterial;
    auto* tableShape = Shape<btBoxShape>(btVector3(2, 0.5f, 5));
    auto table = std::make_unique<btCollisionObject>();
    table->setCollisionShape(tableShape);
    table->setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, kTableTop - 0.5f, 0}));
    Resting(*table);
    world.addCollisionObject(table.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    objects.push_back(std::move(table));
    cups = CupPlaces();
    auto* wallShape = Shape<btBoxShape>(
        btVector3(kCupRadius * std::tan(SIMD_PI / kWalls) + kWall * 0.5f, kCupHeight * 0.5f, kWall * 0.5f));
    auto* baseShape = Shape<btCylinderShape>(btVector3(kCupRadius, kWall * 0.5f, kCupRadius));
    auto* insideShape =
        Shape<btCylinderShape>(btVector3(kCupRadius - kWall, kCupHeight * 0.5f - kWall, kCupRadius - kWall));
    for (const Vector3& place : cups) {
      auto* compound = Shape<btCompoundShape>(true, kWalls + 1);
      for (int i = 0; i < kWalls; ++i) {
        btQuaternion turn(btVector3(0, 1, 0), 2.0f * SIMD_PI * static_cast<float>(i) / kWalls);
        compound->addChildShape(btTransform(turn, quatRotate(turn, btVector3(0, kCupHeight * 0.5f, kCupRadius))),
                                wallShape);
      }
      compound->addChildShape(btTransform(btQuaternion::getIdentity(), {0, kWall * 0.5f, 0}), baseShape);
      btRigidBody::btRigidBodyConstructionInfo cupInfo(0, nullptr, compound);
      auto cup = std::make_unique<btRigidBody>(cupInfo);
      cup->setWorldTransform(btTransform(btQuaternion::getIdentity(), {place.x, place.y, place.z}));
      cup->setCollisionFlags(cup->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      Resting(*cup);
      world.addRigidBody(cup.get(), btBroadphaseProxy::StaticFilter,
                         btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      objects.push_back(std::move(cup));
      auto inside = std::make_unique<btCollisionObject>();
      inside->setCollisionShape(insideShape);
      inside->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      inside->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), {place.x, place.y + kCupHeight * 0.5f, place.z}));
      Resting(*inside);
      world.addCollisionObject(inside.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      objects.push_back(std::move(inside));
    }
    auto* ballShape = Shape<btSphereShape>(kBallRadius);
    btVector3 inertia;
    ballShape->calculateLocalInertia(1.0f, inertia);
    for (int b = 0; b < kBalls; ++b) {
      btRigidBody::btRigidBodyConstructionInfo ballInfo(1.0f, nullptr, ballShape, inertia);
      auto ball = std::make_unique<btRigidBody>(ballInfo);
      ball->setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, 5, 0}));
      ball->forceActivationState(DISABLE_DEACTIVATION);
      ball->setSleepingThresholds(0, 0);
      ball->setDamping(Damping(0.0f), Damping(0.05f));
      ball->setCollisionFlags(ball->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
      ball->setCcdMotionThreshold(kBallRadius);
      ball->setCcdSweptSphereRadius(kBallRadius * 0.9f);
      world.addRigidBody(ball.get(), kBallGroup, btBroadphaseProxy::AllFilter ^ kBallGroup);
      balls.push_back(ball.get());
      objects.push_back(std::move(ball));
    }
  }

  ~BareScene() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
    gContactAddedCallback = nullptr;
  }

  // What never moves sleeps, as the engine keeps it: Bullet neither refreshes its bounds nor tests
  // it against other resting things.
  static void Resting(btCollisionObject& object) {
    object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    object.forceActivationState(ISLAND_SLEEPING);
  }

  // What a contact report needs at the least: every touching point looked at once.
  int CountTouches() {
    int touching = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      for (int j = 0; j < m->getNumContacts(); ++j)
        if (m->getContactPoint(j).getDistance() <= 0.01f) {
          ++touching;
          break;
        }
    }
    return touching;
  }

  long substepsTaken = 0;

  // 0: one step; 1: the sub-steps the engine took at this step; 2: sub-steps for every fast ball.
  // Out of line so an instruction counter can single it out.
  [[gnu::noinline]] int Step(int substeps) {
    const std::vector<int>& engine = EngineSubsteps();
    // The recording starts after the same warm-up the benchmarks run.
    const size_t warmUp = static_cast<size_t>(2 * kFlightSteps) % engine.size();
    const int replayed = engine[(static_cast<size_t>(step) + engine.size() - warmUp) % engine.size()];
    for (int b = 0; b < kBalls; ++b) {
      int n = 0;
      if (!Relaunch(b, step, n)) continue;
      Vector3 from, v;
      Throw(b, n, cups, from, v);
      btRigidBody* ball = balls[static_cast<size_t>(b)];
      ball->setWorldTransform(btTransform(btQuaternion::getIdentity(), {from.x, from.y, from.z}));
      ball->setInterpolationWorldTransform(ball->getWorldTransform());
      ball->setLinearVelocity({v.x, v.y, v.z});
      ball->setAngularVelocity({0, 0, 0});
    }
    ++step;
    int n = substeps == 1 ? replayed : 1;
    for (btRigidBody* ball : balls) {
      if (substeps != 2) break;
      n = std::max(n, SubstepsFor(static_cast<float>(ball->getLinearVelocity().length()), 0.02f));
    }
    substepsTaken += n;
    int touching = 0;
    for (int i = 0; i < n; ++i) {
      world.stepSimulation(0.02f / static_cast<float>(n), 0, 0.02f / static_cast<float>(n));
      touching += CountTouches();
    }
    return touching;
  }
};

void BM_BareBulletStep(benchmark::State& state) {
  const int substeps = static_cast<int>(state.range(0));
  EngineSubsteps();  // recorded before the scene takes the contact callback
  BareScene scene;
  for (int i = 0; i < 2 * kFlightSteps; ++i) scene.Step(substeps);
  scene.substepsTaken = 0;
  for (auto _ : state) benchmark::DoNotOptimize(scene.Step(substeps));
  state.counters["objects"] = scene.world.getNumCollisionObjects();
  state.counters["substeps"] = static_cast<double>(scene.substepsTaken) / static_cast<double>(state.iterations());
  const char* labels[] = {"one step, Bullet's swept spheres", "the engine's sub-steps, replayed",
                          "sub-steps for every fast ball"};
  state.SetLabel(labels[substeps]);
}
BENCHMARK(BM_BareBulletStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
