/*
 * Checks the swipe-to-velocity calculators against tables of drags with hand-worked forces, angles
 * and snap results, then checks which calculator the factory builds for each input type. The
 * fixture supplies one launcher, signal bus, settings object and scripted opponent rating, and
 * each test builds its calculator from these. Tests that need cups build a rack first, then the
 * calculator, then fire the level-spawned signal, which is how the calculator is handed the rack.
 * Calculators hold references into the fixture, so they live as locals inside the test body and
 * die before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/rendering/camera.h"
#include "engine/ui/canvas.h"
#include "framework/math/physics_helper.h"
#include "game/throwing/extra_force_calculators.h"
#include "game/throwing/force_calculators.h"

// The cup component as the rack finder sees it: a component of type Cup.
class Cup : public Engine::Component {};
// A subclass of Cup, so a rack search that matched only the exact type would miss half of the cups
// that MakeRack creates.
class DefaultCup : public Cup {};

using namespace Core::Throwing;
using Core::Data::ForceCalculationSettings;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// An opponent whose rating the test sets through percentage, which the reverse calculator uses to
// size its snap radii. The other answers are fixed fillers.
class FixedAi : public IEnemyAiStrategy {
 public:
  int GetTotalAiPoint() override { return 0; }
  float GetAiPointPercentage() override { return percentage; }
  float GetThrowTime() override { return 1; }
  Vector3 GetThrowForce(Vector3) override { return {}; }
  float percentage = 0;
};

// The launcher stands 1 unit above the table top and 2 units behind the origin, so an aim point on
// the table lies 1 unit below it. The scene is built in SetUp, after the runtime member exists.
class ForceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Tags().DefineLayer(8, "Table");
    rt.Tags().DefineLayer(9, "Wall");
    rt.Tags().DefineTag("Cup");
    // Both signals are declared before a test builds a calculator on this bus or fires anything
    // through it.
    bus.DeclareSignal<Signals::Level::LevelSpawnedSignal>();
    bus.DeclareSignal<Signals::Logic::BallEnteredToCupSignal>();
    launcher = Engine::GameObject::Create("Launcher")->transform();
    launcher->SetPosition({0, 1.0f, -2.0f});
  }

  // A table top at height 0 and a rack of cups on it.
  Engine::GameObject* MakeRack(const std::vector<Vector3>& cups) {
    auto* table = Engine::GameObject::Create("Table");
    table->SetLayer(8);
    // The box is 0.1 thick and centred at -0.05, which puts its top face exactly at height 0.
    // Along z it runs from -3 to 5, so the launcher is above it as well.
    table->transform()->SetPosition({0, -0.05f, 1.0f});
    table->AddComponent<Engine::BoxCollider>()->SetSize({4, 0.1f, 8});
    auto* rack = Engine::GameObject::Create("Rack");
    for (Vector3 p : cups) {
      auto* cup = Engine::GameObject::Create("Cup", rack->transform());
      cup->transform()->SetPosition(p);
      // Cups of every kind count.
      if (cupComponents.size() % 2 == 0)
        cupComponents.push_back(cup->AddComponent<Cup>());
      else
        cupComponents.push_back(cup->AddComponent<DefaultCup>());
    }
    // The colliders were moved after creation. This pushes their poses to the physics world before
    // a calculator probes for the table.
    Engine::Physics::SyncTransforms();
    return rack;
  }

  // Degrees above the horizontal. 57.29578 is 180 / pi, and atan2 with the horizontal length also
  // copes with a vertical launch, giving 90 without a division by zero.
  static float Elevation(Vector3 v) { return std::atan2(v.y, std::hypot(v.x, v.z)) * 57.29578f; }

  // Declared ahead of rt because members are initialised in declaration order and the runtime's
  // options take this clock.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::SignalBus bus;
  ForceCalculationSettings settings;
  FixedAi ai;
  Engine::Transform* launcher = nullptr;
  std::vector<Cup*> cupComponents;
};

TEST_F(ForceTest, ReverseSnapForceAndElevationFollowTheSwipe) {
  ReverseSnapForceCalculator calc(bus, settings, &ai, *launcher);
  // Force and elevation both run linearly over the first 400 units of upward drag and then hold:
  // force from 6.5 to 9.5, elevation from 85 down to 60. A drag of 50 is 0.125 of the way, so 6.5
  // + 0.375 = 6.875 and 85 - 3.125 = 81.875.
  struct Case {
    Vector2 drag;
    float force, elevation;
  } cases[] = {{{0, 400}, 9.5f, 60}, {{0, 2000}, 9.5f, 60}, {{0, 50}, 6.875f, 81.875f}, {{0, 0}, 6.5f, 85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag.y);
    EXPECT_FLOAT_EQ(calc.GetForceAmount(c.drag), c.force);
    // Nothing to hit: the lob aims at the origin at the swipe's elevation.
    Vector3 v = calc.GetForce({}, c.drag);
    ASSERT_TRUE(v.IsFinite());
    EXPECT_NEAR(Elevation(v), c.elevation, 0.01f);
    // The tolerance is zero, so this calculator must report exactly 0 for every swipe in the
    // table, however long.
    EXPECT_NEAR(calc.GetNormalizedForceAmount(c.drag), 0, 0);
  }
  // Angles are signed degrees, positive to the right. A 2D drag is measured from straight up and a
  // 3D vector from straight ahead along z.
  EXPECT_FLOAT_EQ(GetAngleByY(Vector2{100, 100}), 45);
  EXPECT_FLOAT_EQ(GetAngleByY(Vector2{-100, 100}), -45);
  EXPECT_FLOAT_EQ(GetAngleByY(Vector3{0, 0, 3}), 0);
}

// Repeats the calculator's steps by hand: probe where the plain throw lands, find the cup near
// that point, then lob at a spot slightly beyond the cup. The second half removes the snap and
// expects the landing point itself as the target.
TEST_F(ForceTest, ReverseSnapPullsANearMissOntoTheCup) {
  Engine::GameObject* rack = MakeRack({{0.3f, 0, 2.0f}});
  ReverseSnapForceCalculator calc(bus, settings, &ai, *launcher);
  bus.Fire(Signals::Level::LevelSpawnedSignal(301, rack, nullptr));
  Vector2 drag{0, 400};
  float F = calc.GetForceAmount(drag);
  Vector3 L = launcher->position();
  // The probe flies straight ahead at speed F with a lift of sqrt(F) times the multiplier. It
  // serves only to find the contact point and is not the velocity returned.
  Vector3 probe{0, std::sqrt(F) * settings.ForceAmountMultiplierByY, F};
  Vector3 H = calc.GetContactPoint(probe, L);
  // Guards the rest of the test: without a real landing point on the table, the comparisons below
  // would say nothing about snapping.
  ASSERT_GT(H.z, L.z) << "the probe lands on the table";
  EXPECT_NEAR(H.y, 0, 0.01f);
  Vector3 K{0.3f, 0, 2.0f};
  ASSERT_LT(Vector3::Distance(H, K), 1.0f) << "close enough to snap";
  Vector3 D = (K - L).normalized();
  // The target lies 0.5 beyond the cup along the launcher-to-cup direction, at the height of the
  // landing point. K - L is (0.3, -1, 4) with length about 4.134, so the target is roughly (0.336,
  // 0, 2.484). D keeps its downward part when normalised, which makes the horizontal shift
  // slightly less than 0.5.
  Vector3 aimed{K.x + 0.5f * D.x, H.y, K.z + 0.5f * D.z};
  Vector3 expected = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(L, aimed, 60);
  Vector3 v = calc.GetForce({}, drag);
  EXPECT_NEAR(v.x, expected.x, 1e-3f);
  EXPECT_NEAR(v.y, expected.y, 1e-3f);
  EXPECT_NEAR(v.z, expected.z, 1e-3f);
  // Radii of zero snap nothing: the ball goes where the probe landed.
  settings.MaxForceSnapValueByX = settings.MaxForceSnapValueByZ = 0;
  // The settings change after calc was built, so the result differs only because the calculator
  // reads the shared object on each call. Both ends of the range are zeroed, which makes the
  // radius zero at any opponent rating.
  settings.MinForceSnapValueByX = settings.MinForceSnapValueByZ = 0;
  Vector3 plain = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(L, H, 60);
  Vector3 unsnapped = calc.GetForce({}, drag);
  EXPECT_NEAR(unsnapped.x, plain.x, 1e-3f);
  EXPECT_NEAR(unsnapped.z, plain.z, 1e-3f);
}

TEST_F(ForceTest, SnapRadiiNarrowAsTheOpponentsRatingRises) {
  settings.MaxForceSnapValueByX = 2;
  settings.MinForceSnapValueByX = 0.5f;
  settings.MaxForceSnapValueByZ = 3;
  settings.MinForceSnapValueByZ = 1;
  ReverseSnapForceCalculator calc(bus, settings, &ai, *launcher);
  // Each radius goes linearly from its Max at rating 0 to its Min at rating 1. At 0.5, x is (2 +
  // 0.5) / 2 = 1.25 and z is (3 + 1) / 2 = 2. Ratings of 1.5 and -1 are held to the nearest end.
  struct Case {
    float percentage, x, z;
  } cases[] = {{0, 2, 3}, {0.5f, 1.25f, 2}, {1, 0.5f, 1}, {1.5f, 0.5f, 1}, {-1, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percentage);
    ai.percentage = c.percentage;
    EXPECT_FLOAT_EQ(calc.GetNormalizedSnapValueByX(), c.x);
    EXPECT_FLOAT_EQ(calc.GetNormalizedSnapValueByZ(), c.z);
  }
}

TEST_F(ForceTest, SidewaysAndDownwardSwipesNeverGiveAHugeOrNonFiniteLaunch) {
  Engine::GameObject* rack = MakeRack({{0, 0, 2.0f}});
  ReverseSnapForceCalculator reverse(bus, settings, &ai, *launcher);
  bus.Fire(Signals::Level::LevelSpawnedSignal(301, rack, nullptr));
  // Covers drags with no upward part: level both ways, slightly and steeply downward, none at all,
  // and one so small that dividing by its length could blow up.
  Vector2 drags[] = {{300, 0}, {-300, 0}, {300, -1}, {0, -2000}, {0, 0}, {1e-3f, 0}};
  for (Vector2 d : drags) {
    SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
    // A new capture for each drag, so an error logged by one drag is not counted against the next.
    Engine::LogCapture log;
    Vector3 v = reverse.GetForce({}, d);
    EXPECT_TRUE(v.IsFinite());
    EXPECT_LT(v.magnitude(), 50.0f);
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
  }
}

// Adds the camera and canvas that the snap calculator's constructor requires.
class SnapTest : public ForceTest {
 protected:
  void SetUp() override {
    // The base step must run first: it defines the layers and signals and creates the launcher
    // that the tests pass on.
    ForceTest::SetUp();
    auto* cam = Engine::GameObject::Create("Camera");
    cam->transform()->SetPosition({0, 3, -4});
    cam->transform()->SetLocalEulerAngles({30, 0, 0});
    camera = cam->AddComponent<Engine::Camera>();
    canvas = Engine::GameObject::Create("Canvas")->AddComponent<Engine::UI::Canvas>();
  }
  Engine::Camera* camera = nullptr;
  Engine::UI::Canvas* canvas = nullptr;
};

TEST_F(SnapTest, ForceStepsAndNormalisedAmount) {
  SnapForceCalculator calc(bus, *camera, *canvas, *launcher, settings);
  // Force is 6.5 + 3 times the normalised amount. A drag of 200 gives 0.15, not the plain 200 /
  // 1200 = 0.167, so the amount moves in steps, and 6.5 + 0.45 = 6.95. Just below the full 1200
  // the plain ratio is kept: 1199.8 gives 0.99983 and 9.4995.
  struct Case {
    float dragY, force, normalized;
  } cases[] = {{200, 6.95f, 0.15f}, {1200, 9.5f, 1}, {5000, 9.5f, 1}, {1199.8f, 9.4995f, 0.99983f}, {0, 6.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dragY);
    EXPECT_NEAR(calc.GetForceAmount({0, c.dragY}), c.force, 1e-4f);
    EXPECT_NEAR(calc.GetNormalizedForceAmount({0, c.dragY}), c.normalized, 1e-4f);
  }
}

TEST_F(SnapTest, ASwipeNearACupTurnsHalfwayTowardIt) {
  Engine::GameObject* rack = MakeRack({{0.6f, 0, 2.0f}, {-0.8f, 0, 2.5f}});
  SnapForceCalculator calc(bus, *camera, *canvas, *launcher, settings);
  bus.Fire(Signals::Level::LevelSpawnedSignal(302, rack, nullptr));
  // The first cup is (0.6, -1, 4) from the launcher, so phi is about 8.5 degrees. The other cup
  // lies near -10 degrees, too far round to be the closest for any swipe in the table.
  float phi = GetAngleByY(Vector3{0.6f, 0, 2.0f} - launcher->position());
  ASSERT_FLOAT_EQ(calc.GetClosestCupAngle(phi + 0.1f), phi);
  auto heading = [](Vector3 v) { return std::atan2(v.x, v.z) * 57.29578f; };
  // Builds a 600-unit drag whose angle from straight up is the given number of degrees, so one
  // length serves for every heading.
  auto swipe = [](float degrees) {
    float r = degrees / 57.29578f;
    return Vector2{600 * std::sin(r), 600 * std::cos(r)};
  };
  // Offsets are degrees away from the cup. At 1.4 the swipe is pulled half of the way and ends 0.7
  // off, while at 1.6 it is outside the pull and stays as swiped.
  struct Case {
    float offset, expected;
  } cases[] = {{1.4f, 0.7f}, {-1.4f, -0.7f}, {1.6f, 1.6f}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Vector3 v = calc.GetForce({}, swipe(phi + c.offset));
    EXPECT_NEAR(heading(v), phi + c.expected, 0.01f);
    float F = calc.GetForceAmount(swipe(phi + c.offset));
    // The force is the forward component, not the length of the velocity. Sideways speed comes on
    // top of it, and the lift is then derived from the combined horizontal speed.
    EXPECT_FLOAT_EQ(v.z, F);
    EXPECT_NEAR(v.y, std::sqrt(std::hypot(v.x, v.z)) * settings.ForceAmountMultiplierByY, 1e-5f);
  }
  // Entered cups stop attracting; with none left the pull is toward straight ahead.
  bus.Fire(Signals::Logic::BallEnteredToCupSignal(nullptr, cupComponents[0]));
  // The swipe angle still points straight at the scored cup, yet the answer must be the angle of
  // the remaining one.
  EXPECT_FLOAT_EQ(calc.GetClosestCupAngle(phi), GetAngleByY(Vector3{-0.8f, 0, 2.5f} - launcher->position()));
  bus.Fire(Signals::Logic::BallEnteredToCupSignal(nullptr, cupComponents[1]));
  EXPECT_FLOAT_EQ(calc.GetClosestCupAngle(phi), 0);
  // With 0 as the target angle, a swipe at 1 degree is within the pull and is halved to 0.5.
  EXPECT_NEAR(heading(calc.GetForce({}, swipe(1.0f))), 0.5f, 0.01f);
}

// A level drag has no forward part and {10, -400} points almost backwards, at about 179 degrees,
// so the heading has to be limited before it becomes a launch direction.
TEST_F(SnapTest, SidewaysSwipesAreHeldToAFiniteHeading) {
  SnapForceCalculator calc(bus, *camera, *canvas, *launcher, settings);
  for (Vector2 d : {Vector2{300, 0}, Vector2{-300, 0}, Vector2{10, -400}, Vector2{0, 0}}) {
    SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
    Vector3 v = calc.GetForce({}, d);
    ASSERT_TRUE(v.IsFinite());
    EXPECT_LE(std::fabs(std::atan2(v.x, v.z) * 57.29578f), MaxSwipeHeading + 0.01f);
    EXPECT_LT(v.magnitude(), 50.0f);
  }
}

TEST_F(ForceTest, TheUnboundStrategies) {
  BasicForceCalculator basic;
  Vector3 b = basic.GetForce({}, {100, 200});
  EXPECT_FLOAT_EQ(b.x, -1.5f);
  EXPECT_FLOAT_EQ(b.y, 0);
  EXPECT_FLOAT_EQ(b.z, -3.0f);
  // This strategy has no normalised amount: asking for one throws instead of returning a number.
  EXPECT_THROW(basic.GetNormalizedForceAmount({0, 1}), std::logic_error);

  SwipeForceCalculator swipe(settings);
  // The expected headings fit a drag whose x is taken less one: 401 and 400 make 45 degrees, -399
  // and 400 make -45, and an x of 1 is straight ahead. Force again reaches 9.5 at 400, so 200
  // gives 6.5 + 1.5 = 8.
  struct Case {
    Vector2 drag;
    float heading, force;
  } cases[] = {{{1, 400}, 0, 9.5f}, {{401, 400}, 45, 9.5f}, {{1, 200}, 0, 8.0f}, {{-399, 400}, -45, 9.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag.x);
    EXPECT_NEAR(swipe.GetHeading(c.drag), c.heading, 1e-3f);
    EXPECT_NEAR(swipe.GetForceAmount(c.drag), c.force, 1e-3f);
    Vector3 v = swipe.GetForce(Vector3::forward(), c.drag);
    // Here the force is the length of the whole velocity, unlike the snap calculator, where it is
    // only the forward part.
    EXPECT_NEAR(v.magnitude(), c.force, 1e-3f);
    EXPECT_NEAR(std::fabs(Elevation(v)), settings.MinForceAngleByX, 1e-2f);
  }
  EXPECT_NEAR(swipe.GetNormalizedForceAmount({1, 200}), 0.5f, 1e-4f);
}

TEST_F(ForceTest, TheFactoryMakesWhatTheInstallerBinds) {
  auto container = std::make_shared<Engine::DiContainer>();
  container->Bind<Engine::SignalBus>().FromInstance(bus);
  container->Bind<ForceCalculationSettings>().FromInstance(settings);
  // The transform, camera and canvas are bound under ids, and the factory must find them under the
  // same ids.
  container->Bind<Engine::Transform>().FromInstance(*launcher).WithId(Core::Data::BindingIds::BallLauncherTransform);
  auto* cam = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
  auto* canvas = Engine::GameObject::Create("Canvas")->AddComponent<Engine::UI::Canvas>();
  container->Bind<Engine::Camera>().FromInstance(*cam).WithId(Core::Data::BindingIds::GameCamera);
  container->Bind<Engine::UI::Canvas>().FromInstance(*canvas).WithId(Core::Data::BindingIds::GameCanvas);
  Core::Data::GameSettings game;
  // No opponent strategy is bound in this container, so the factory has to build the reverse
  // calculator without one.
  ForceCalculatorStrategyFactory factory(game, *container);
  for (int type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    // Changed after the factory was built: the type is read at Create, so one factory follows
    // later changes. Types 1 and 2 give the snap calculator, 0 and 3 the reverse one.
    game.InputType = type;
    auto made = factory.Create();
    bool snap = type == 1 || type == 2;
    EXPECT_EQ(dynamic_cast<SnapForceCalculator*>(made.get()) != nullptr, snap);
    EXPECT_EQ(dynamic_cast<ReverseSnapForceCalculator*>(made.get()) != nullptr, !snap);
  }
}

}  // namespace
