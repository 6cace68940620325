/*
 * Checks movers, rotaters, scalers, a follower and the force volumes by running a whole runtime on
 * a fake clock. Time passes only through Frames, 0.02 s a frame by default, so waits are written
 * as frame counts and 50 frames make a second. Timed components are configured on an inactive
 * object and begin when it is activated. The force volume tests switch gravity off and call the
 * trigger methods themselves, so a velocity can be traced to the volume under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/tween.h"
#include "game/level_elements/force_volumes.h"
#include "game/level_elements/motion_elements.h"

using namespace Engine;
using namespace LevelElements;

namespace {

class LevelElementsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Initialised from clock, so it has to stay declared below it.
  Runtime rt{RuntimeOptions{clock}};

  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  // An inactive object, so the component is configured before it starts.
  GameObject* Inactive(const char* name) {
    GameObject* go = GameObject::Create(name);
    go->SetActive(false);
    return go;
  }
};

// ---- movers ----------------------------------------------------------------------------------

struct MoverCase {
  const char* name;
  bool shouldReturnAtEnd;
  std::vector<int> visits;  // way-point indices moved to, in order
};

TEST_F(LevelElementsTest, MoversVisitTheirWayPointsInLoopOrBackAndForth) {
  // Looping goes from the last way point straight to the first; returning turns round at either
  // end without visiting that end twice.
  const MoverCase cases[] = {
      {"looping", false, {0, 1, 2, 0, 1, 2, 0}},
      {"returning", true, {0, 1, 2, 1, 0, 1, 2}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    GameObject* go = Inactive(tc.name);
    go->transform()->SetLocalPosition({1, 0, 0});
    Mover::Config config;
    config.delay = 0.1f;
    config.speed = 10.0f;
    config.shouldReturnAtEnd = tc.shouldReturnAtEnd;
    config.wayPoints = {{{0, 0, 2}, 0.1f}, {{2, 0, 2}, 0.1f}, {{2, 0, 0}, 0.1f}};
    auto* mover = go->AddComponent<Mover>(config);
    go->SetActive(true);

    std::vector<int> visits;
    // Lies at no way point, so the first arrival is counted.
    Vector3 lastTarget{-99, -99, -99};
    // The limit of 400 frames, 8 s, ends the loop if the mover gets stuck; otherwise it stops once
    // enough visits are seen.
    for (int frame = 0; frame < 400 && visits.size() < tc.visits.size(); ++frame) {
      Frames(1);
      // Way points are offsets from the start position: the second one, {2, 0, 2}, is reached at
      // (3, 0, 2).
      Vector3 target = Vector3{1, 0, 0} + config.wayPoints[mover->CurrentIndex()].Position;
      // The mover rests at a way point for several frames; comparing with the last target counts
      // that stay once.
      if (Vector3::Distance(go->transform()->localPosition(), target) < 1e-3f && !(target == lastTarget)) {
        visits.push_back(mover->CurrentIndex());
        lastTarget = target;
      }
    }
    EXPECT_EQ(visits, tc.visits);
    go->SetActive(false);
    EXPECT_EQ(mover->CurrentIndex(), 0);
  }
}

// With a zero offset and no second way point there is nowhere to go. After 4 s the position must
// be exactly the start, with no tween left running.
TEST_F(LevelElementsTest, MoverWithOneWayPointAtItsStartWaitsForeverInPlace) {
  GameObject* go = Inactive("Still");
  go->transform()->SetLocalPosition({3, 1, 2});
  Mover::Config config;
  config.delay = 0.0f;
  config.wayPoints = {{{0, 0, 0}, 0.25f}};
  go->AddComponent<Mover>(config);
  go->SetActive(true);
  Frames(200);
  EXPECT_EQ(go->transform()->localPosition(), (Vector3{3, 1, 2}));
  EXPECT_FALSE(Tweens::IsTweening(go->transform()));
}

TEST_F(LevelElementsTest, DeactivatedMoverStopsAndRestartsFromWhereItStands) {
  GameObject* go = Inactive("Mover");
  Mover::Config config;
  config.delay = 0.0f;
  config.speed = 1.0f;
  config.wayPoints = {{{0, 0, 4}, 0.0f}};
  go->AddComponent<Mover>(config);
  go->SetActive(true);
  Frames(50);  // one second into a four-second move
  go->SetActive(false);
  Vector3 stopped = go->transform()->localPosition();
  EXPECT_NEAR(stopped.z, 4.0f, 1e-4f) << "deactivation completes the running move";
  Frames(50);
  EXPECT_EQ(go->transform()->localPosition(), stopped);
  go->SetActive(true);
  // The second run starts at z = 4 and heads for 8; 1.2 s at speed 1 brings it to about 5.2, past
  // the 4.5 checked.
  Frames(60);
  EXPECT_GT(go->transform()->localPosition().z, 4.5f) << "offsets count from the new start";
}

// What StillFor tells must hold: the mover stays put that long, and moves soon after when it
// said it would.
TEST_F(LevelElementsTest, MoverTellsHowLongItHoldsStill) {
  struct Case {
    const char* name;
    bool shouldReturnAtEnd;
    float timeScale;
  };
  const Case cases[] = {{"looping", false, 1.0f}, {"returning", true, 1.0f}, {"looping, game time fast", false, 1.75f}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The frame counts below are in clock time and ignore this scale, so StillFor has to answer in
    // clock seconds even when game time runs fast. The scale is set back at the end of each case.
    Time::SetTimeScale(tc.timeScale);
    GameObject* go = Inactive(tc.name);
    Mover::Config config;
    config.delay = 0.3f;
    config.speed = 2.0f;
    config.shouldReturnAtEnd = tc.shouldReturnAtEnd;
    // The first way point is where it starts, so the delay and that wait run together.
    config.wayPoints = {{{0, 0, 0}, 0.5f}, {{1, 0, 0}, 0.7f}, {{1, 0, 1}, 0.2f}};
    auto* mover = go->AddComponent<Mover>(config);
    go->SetActive(true);
    int checked = 0, moving = 0;
    for (int frame = 0; frame < 500; ++frame) {
      float still = mover->StillFor();
      ASSERT_TRUE(std::isfinite(still));
      Vector3 here = go->transform()->localPosition();
      if (still == 0.0f) ++moving;
      if (still > 0.06f) {
        // It stays until shortly before the time told, then it is off within a few frames.
        int frames = static_cast<int>((still - 0.05f) / 0.02f);
        Vector3 at = here;
        for (int f = 0; f < frames; ++f) Frames(1);
        ASSERT_LT(Vector3::Distance(go->transform()->localPosition(), at), 1e-4f) << "frame " << frame;
        Frames(6);
        EXPECT_GT(Vector3::Distance(go->transform()->localPosition(), at), 1e-3f) << "frame " << frame;
        // Counts the frames run inside this pass against the limit of 500.
        frame += frames + 6;
        ++checked;
        continue;
      }
      Frames(1);
    }
    // Without these two counts the test would pass even if StillFor never told a wait or never
    // returned zero.
    EXPECT_GT(checked, 5);
    EXPECT_GT(moving, 5);
    go->SetActive(false);
    EXPECT_TRUE(std::isinf(mover->StillFor())) << "a stopped mover never moves";
    Time::SetTimeScale(1.0f);
  }
}

// ---- rotaters and scalers --------------------------------------------------------------------

TEST_F(LevelElementsTest, RotaterStartsAfterItsDelayAndNeverWhenDeactivatedBefore) {
  GameObject* early = Inactive("Early");
  GameObject* late = Inactive("Late");
  Rotater::Config config;
  config.rotationSpeed = 90.0f;
  config.delay = 2.0f;
  config.direction = RotationDirection::Y;
  auto* turning = late->AddComponent<Rotater>(config);
  auto* stopped = early->AddComponent<Rotater>(config);
  early->SetActive(true);
  late->SetActive(true);
  Frames(50);  // 1 s
  early->SetActive(false);
  // 95 frames in all, still short of the 2 s delay.
  Frames(45);  // 1.9 s
  EXPECT_FALSE(turning->IsPlaying());
  EXPECT_NEAR(Quaternion::Angle(late->transform()->rotation(), Quaternion::identity()), 0.0f, 1e-3f);
  // Brings the total to 155 frames, 3.1 s. That leaves about 1.1 s of turning at 90 degrees a
  // second, some 99 degrees, inside the bounds of 70 and 110.
  Frames(60);  // past 2 s, then about a second of turning
  EXPECT_TRUE(turning->IsPlaying());
  float angle = late->transform()->localEulerAngles().y;
  EXPECT_GT(angle, 70.0f);
  EXPECT_LT(angle, 110.0f);
  // Switched on and off with no frame between. The 4 s that follow outlast the delay, so a start
  // left pending would show.
  early->SetActive(true);
  early->SetActive(false);
  Frames(200);
  EXPECT_FALSE(stopped->IsPlaying());
  EXPECT_NEAR(Quaternion::Angle(early->transform()->rotation(), Quaternion::identity()), 0.0f, 1e-3f);
}

TEST_F(LevelElementsTest, ScalerPulsesBackAndForthUntilDeactivated) {
  GameObject* go = Inactive("Pulse");
  Scaler::Config config;
  config.delay = 0.5f;
  config.duration = 1.0f;
  config.toScale = {2, 2, 2};
  go->AddComponent<Scaler>(config);
  go->SetActive(true);
  // 0.4 s, just short of the 0.5 s delay, so the scale must still be exactly one.
  Frames(20);
  EXPECT_EQ(go->transform()->localScale(), Vector3::one()) << "waits for its delay";
  Frames(55);  // 1.5 s: the first way done
  EXPECT_NEAR(go->transform()->localScale().x, 2.0f, 0.05f);
  Frames(50);  // 2.5 s: back at the start
  EXPECT_NEAR(go->transform()->localScale().x, 1.0f, 0.05f);
  go->SetActive(false);
  EXPECT_FALSE(Tweens::IsTweening(go->transform()));
}

TEST_F(LevelElementsTest, FollowerKeepsItsOffsetFromTheTarget) {
  GameObject* target = GameObject::Create("Target");
  GameObject* go = GameObject::Create("Follower");
  go->AddComponent<Follower>(target->transform(), Vector3{0, 1, 0});
  target->transform()->SetPosition({2, 0, 3});
  Frames(1);
  EXPECT_EQ(go->transform()->position(), (Vector3{2, 1, 3}));

  // Positions that are not finite never reach the scene.
  LogCapture capture;
  // The infinite offset makes the wanted position infinite, so the follower has to stay where the
  // last good one put it.
  go->GetComponent<Follower>()->SetTarget(target->transform(), Vector3{std::numeric_limits<float>::infinity(), 0, 0});
  Frames(1);
  EXPECT_EQ(go->transform()->position(), (Vector3{2, 1, 3}));
}

// ---- force volumes ---------------------------------------------------------------------------

class ForceVolumeTest : public LevelElementsTest {
 public:
  static constexpr int kCaughtLayer = 10;
  // Without this, falling would add to the velocities that the tests expect to be zero.
  ForceVolumeTest() { rt.Service<PhysicsWorld>().SetGravity(Vector3::zero()); }

  struct Body {
    GameObject* go;
    SphereCollider* collider;
    Rigidbody* body;
  };
  Body MakeBody(const char* name, Vector3 position, int layer = kCaughtLayer) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(position);
    auto* collider = go->AddComponent<SphereCollider>();
    collider->SetRadius(0.1f);
    auto* body = go->AddComponent<Rigidbody>();
    return {go, collider, body};
  }
  // The volume gets no collider, so it catches only what a test hands to OnTriggerEnter. It stands
  // at the origin, which is the centre a ForceField pulls toward.
  template <class T>
  T* MakeVolume() {
    GameObject* go = GameObject::Create("Volume");
    auto* volume = go->AddComponent<T>();
    volume->InteractionLayer = 1 << kCaughtLayer;
    volume->FieldStrength = 100.0f;
    return volume;
  }
};

// The ball enters twice but must get one entry and one marker. The other body is on layer 3, which
// the mask for layer 10 leaves out.
TEST_F(ForceVolumeTest, ForceFieldCatchesOnceOnlyTheInteractionLayersAndPullsToItsCentre) {
  auto* field = MakeVolume<ForceField>();
  Body ball = MakeBody("Ball", {2, 0, 0});
  Body other = MakeBody("Other", {0, 0, 2}, 3);
  field->OnTriggerEnter(*ball.collider);
  field->OnTriggerEnter(*ball.collider);
  field->OnTriggerEnter(*other.collider);
  EXPECT_EQ(field->CaughtCount(), 1);
  EXPECT_EQ(ball.go->GetComponents<CaughtObject>().size(), 1u);
  EXPECT_EQ(other.go->GetComponent<CaughtObject>(), nullptr);
  Frames(3);
  EXPECT_LT(ball.body->velocity().x, 0.0f) << "pulled toward the centre";
  EXPECT_NEAR(ball.body->velocity().z, 0.0f, 1e-5f);
  EXPECT_EQ(other.body->velocity(), Vector3::zero());

  field->OnTriggerExit(*ball.collider);
  // Clear removes the marker at the end of the frame, so one frame has to pass before it can be
  // looked for.
  Frames(1);
  EXPECT_EQ(field->CaughtCount(), 0);
  EXPECT_EQ(ball.go->GetComponent<CaughtObject>(), nullptr) << "the marker leaves with the body";
}

// A ball returned to its pool (deactivated, marker gone) is dropped at the next step; the others
// still get their push in that step. Both volumes behave alike.
template <class T>
void ExpectLostBodiesDropped(T* volume, ForceVolumeTest::Body gone, ForceVolumeTest::Body stays,
                             const std::function<void()>& step) {
  volume->OnTriggerEnter(*gone.collider);
  volume->OnTriggerEnter(*stays.collider);
  // No OnTriggerExit follows, so only DropLost can take the entry out.
  gone.go->SetActive(false);
  // Frames is a protected member of the fixture, so this free function gets it as a callback.
  step();
  EXPECT_EQ(volume->CaughtCount(), 1);
  EXPECT_FALSE(volume->IsCaught(gone.collider));
  EXPECT_GT(stays.body->velocity().magnitude(), 0.0f);
}

TEST_F(ForceVolumeTest, VolumesDropBodiesThatBecameInactive) {
  {
    SCOPED_TRACE("force field");
    auto* field = MakeVolume<ForceField>();
    // B stands one unit from the centre; right at the centre the pull would be zero and the
    // velocity check would fail.
    ExpectLostBodiesDropped(field, MakeBody("A", {1, 0, 0}), MakeBody("B", {0, 0, 1}), [&] { Frames(3); });
  }
  {
    SCOPED_TRACE("area effector");
    auto* effector = MakeVolume<AreaEffector>();
    effector->FieldDirection = {0, 0, 1};
    ExpectLostBodiesDropped(effector, MakeBody("C", {1, 0, 0}), MakeBody("D", {0, 0, 1}), [&] { Frames(3); });
  }
}

TEST_F(ForceVolumeTest, ForcesThatAreNotFiniteNeverReachTheBody) {
  Body ball = MakeBody("Ball", {0, 0, 0});
  // The marker is added by hand, with no volume, so these calls are the only forces on the body.
  auto* caught = ball.go->AddComponent<CaughtObject>();
  LogCapture capture;
  caught->AddForce({std::numeric_limits<float>::quiet_NaN(), 0, 0});
  caught->AddForce({0, std::numeric_limits<float>::infinity(), 0});
  Frames(3);
  EXPECT_EQ(ball.body->velocity(), Vector3::zero());
  // A finite force must still work, which shows that the zero velocity above came from the refusal
  // and not from a body that cannot move.
  caught->AddForce({1, 0, 0});
  Frames(3);
  EXPECT_GT(ball.body->velocity().x, 0.0f);
}

TEST_F(ForceVolumeTest, AreaEffectorPushesAlongItsDirectionAndForgetsDestroyedMarkers) {
  auto* effector = MakeVolume<AreaEffector>();
  effector->FieldDirection = {1, 0, 0};
  Body ball = MakeBody("Ball", {0, 0, 0});
  effector->OnTriggerEnter(*ball.collider);
  Frames(2);
  EXPECT_GT(ball.body->velocity().x, 0.0f);
  EXPECT_NEAR(ball.body->velocity().y, 0.0f, 1e-5f);

  // The marker is removed elsewhere (the ball was cleared); an exit then only forgets the pair.
  ball.go->GetComponent<CaughtObject>()->Clear();
  Frames(1);
  EXPECT_EQ(effector->CaughtCount(), 0) << "a destroyed marker is dropped";
  // Caught again, which works because the old entry was dropped in the frame before.
  effector->OnTriggerEnter(*ball.collider);
  // The marker goes at once and no frame runs before the exit, so DropLost cannot remove the entry
  // first. OnTriggerExit itself meets the empty handle and must still erase the pair.
  DestroyImmediate(ball.go->GetComponent<CaughtObject>());
  LogCapture capture;
  effector->OnTriggerExit(*ball.collider);
  EXPECT_EQ(effector->CaughtCount(), 0);
}

}  // namespace
