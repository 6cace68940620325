/*
 * Checks rounding, launch velocities, sampled flight paths, box corners and polygon overlap
 * against hand-worked numbers, mostly in case tables whose failures are labelled by SCOPED_TRACE.
 * The first tests work on plain values, with gravity passed in or held in the body's settings. The
 * overlap tests follow the path of the data: box values give corners, the bottom corners give a
 * footprint, two footprints give sorted intersection points, and their signed area gives the
 * share. The fixture tests at the end repeat this through engine colliders and the physics world's
 * gravity, and fly a real ball at its target.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "framework/math/intersection_convex_polygon_algorithm.h"
#include "framework/math/physics_extension_methods.h"
#include "framework/math/physics_helper.h"
#include "framework/math/varek_mathf.h"

namespace {

using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;
using Vennik::Algorithms::IntersectionConvexPolygonAlgorithm;
using Vennik::Extensions::PhysicsExtensionMethods;
using Vennik::Utilities::BoxColliderValues;
using Vennik::Utilities::PhysicsHelper;
using Vennik::Utilities::Rigidbody2DValues;
using Vennik::Utilities::VarekMathf;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
// Half of 9.81 is the 4.905 in the expected parabolas below. The fixture tests also count on this
// being the gravity a new physics world starts with.
const Vector3 kGravity{0.0f, -9.81f, 0.0f};

// Compares axis by axis, so the tolerance bounds each component and not the length of the
// difference. A NaN component fails, and the whole vector is printed whichever axis is off.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << actual;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << actual;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << actual;
}

void ExpectNear(Vector2 actual, Vector2 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << actual;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << actual;
}

// Heading of a velocity seen from above, degrees from +z toward +x.
float HeadingOf(Vector3 v) { return std::atan2(v.x, v.z) * Engine::Mathf::Rad2Deg; }

// ---------------------------------------------------------------------------------------------
// VarekMathf

TEST(TruncateToInt32, TruncatesTowardZeroAndMapsUnrepresentableToIntMin) {
  struct Case {
    float value;
    std::int32_t expected;
  };
  // Floats are 128 apart just below 2^31 and 256 apart just above it, so 2147483520 is 2^31 - 128
  // and -2147483904 is the first float past the low end. Positive overflow must give INT32_MIN
  // too, not the nearest limit.
  const Case cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {3.9f, 3},
      {-3.9f, -3},
      {-0.5f, 0},
      {2147483520.0f, 2147483520},  // largest float below 2^31
      {-2147483648.0f, kIntMin},    // exactly -2^31 is representable
      {2147483648.0f, kIntMin},     // 2^31 is not
      {-2147483904.0f, kIntMin},
      {1e20f, kIntMin},
      {-1e20f, kIntMin},
      {kInf, kIntMin},
      {-kInf, kIntMin},
      {kNaN, kIntMin},
      {-kNaN, kIntMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(VarekMathf::TruncateToInt32(c.value), c.expected);
  }
  // No float equals INT32_MAX: the largest one that fits lies 127 below it. A conversion that
  // clamps to the upper limit instead of truncating would show up here.
  EXPECT_NE(VarekMathf::TruncateToInt32(2147483520.0f), kIntMax);
}

// The results fit min + k * step, with step = (max - min) / stepCount and k = (value - min) / step
// truncated toward zero. For 7.0 that is 0.5 / 0.15 = 3.33, so k = 3 and the result is 6.95.
// Truncation goes up below min: 6.4 gives k = 0 and 6.5, while 6.3 gives k = -1 and 6.35. Close to
// max the value comes back unchanged, which is why 9.4995 is expected and not 9.5.
TEST(VarekMathfStep, QuantisesDownOntoTheGrid) {
  struct Case {
    const char* name;
    float value, min, max;
    int stepCount;
    float expected;
  };
  // The grid 6.5 + k * 0.15 of the throw force settings.
  const Case cases[] = {
      {"between steps", 7.0f, 6.5f, 9.5f, 20, 6.95f},
      {"within tolerance of max", 9.4995f, 6.5f, 9.5f, 20, 9.4995f},
      {"at max", 9.5f, 6.5f, 9.5f, 20, 9.5f},
      {"below min by less than a step", 6.4f, 6.5f, 9.5f, 20, 6.5f},
      {"below min by more than a step", 6.3f, 6.5f, 9.5f, 20, 6.35f},
      {"at min", 6.5f, 6.5f, 9.5f, 20, 6.5f},
      {"on a step", 7.25f, 6.5f, 9.5f, 20, 7.25f},
      {"just below a step line in float", 7.1f, 6.5f, 9.5f, 20, 6.95f},
      {"last step below max", 9.4f, 6.5f, 9.5f, 20, 9.35f},
      {"just outside the max tolerance", 9.49f, 6.5f, 9.5f, 20, 9.35f},
      {"headings grid", 37.0f, 30.0f, 150.0f, 12, 30.0f},
      {"negative range", -3.3f, -10.0f, 0.0f, 10, -4.0f},
      {"empty range gives min", 7.0f, 5.0f, 5.0f, 10, 5.0f},
      // Unrepresentable step index: INT32_MIN steps below min.
      {"+inf value", kInf, 6.5f, 9.5f, 20, -322122560.0f},
      {"-inf value", -kInf, 6.5f, 9.5f, 20, -322122560.0f},
      {"NaN value", kNaN, 6.5f, 9.5f, 20, -322122560.0f},
      {"huge value", 1e10f, 6.5f, 9.5f, 20, -322122560.0f},
      {"huge negative value", -1e10f, 6.5f, 9.5f, 20, -322122560.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the unrepresentable cases k is INT32_MIN, and 2^31 * 0.15f is 322122560. Floats of that
    // size are 32 apart, so adding min = 6.5 is lost in rounding and the expected value shows no
    // trace of it.
    EXPECT_FLOAT_EQ(VarekMathf::Step(c.value, c.min, c.max, c.stepCount), c.expected);
  }
}

TEST(VarekMathfStep, NeverExceedsTheValueAtOrAboveMin) {
  // The increment of 0.0137 does not divide the 0.15 step, so the samples fall at varied places
  // between grid lines, about eleven to a step.
  for (float v = 6.5f; v < 9.5f; v += 0.0137f) {
    const float stepped = VarekMathf::Step(v, 6.5f, 9.5f, 20);
    EXPECT_LE(stepped, v);
    // A result may lie up to one step of 0.15 below the value; the extra 0.0000001 leaves room for
    // float rounding.
    EXPECT_GT(stepped, v - 0.1500001f) << v;
  }
}

// A step count of 0 makes the step infinite: 0.5 / infinity is 0, and 0 * infinity is NaN. At max
// the value is returned without using the step, so 9.5 still comes back intact.
TEST(VarekMathfStep, ZeroStepCountGivesNaNAwayFromMax) {
  EXPECT_TRUE(std::isnan(VarekMathf::Step(7.0f, 6.5f, 9.5f, 0)));
  EXPECT_FLOAT_EQ(VarekMathf::Step(9.5f, 6.5f, 9.5f, 0), 9.5f);
}

// Off the x axis the result has no sign: (-1, 1) gives 45 just as (1, 1) does, and both backward
// diagonals give 135. Only with no z offset does the side show, as -90 for negative x and 90
// otherwise, which includes two equal points.
TEST(VarekMathfAngle, HeadingFromForwardSeenFromAbove) {
  struct Case {
    Vector3 start, end;
    float expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 1}, 45.0f},
      {{0, 0, 0}, {-1, 0, 1}, 45.0f},
      {{0, 0, 0}, {-1, 0, -1}, 135.0f},
      {{0, 0, 0}, {1, 0, -1}, 135.0f},
      {{0, 0, 0}, {0, 0, -1}, 180.0f},
      {{0, 0, 0}, {0, 0, 1}, 0.0f},
      {{0, 0, 0}, {-1, 0, 0}, -90.0f},
      {{0, 0, 0}, {1, 0, 0}, 90.0f},
      {{0, 0, 0}, {0, 0, 0}, 90.0f},
      {{2, 0, 3}, {3, 0, 4}, 45.0f},
      {{0, 5, 0}, {1, -7, std::sqrt(3.0f)}, 30.0f},  // y is ignored
      {{0, 0, 0}, {-1, 0, std::sqrt(3.0f)}, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.end);
    EXPECT_NEAR(VarekMathf::Angle(c.start, c.end), c.expected, 1e-4f);
  }
}

// ---------------------------------------------------------------------------------------------
// PhysicsHelper::GetTravelVelocity

TEST(GetTravelVelocity, LobOntoATargetBelowAndAhead) {
  const Vector3 v = PhysicsHelper::GetTravelVelocity({0, 1, 0}, {0, 0, 4}, 45.0f, kGravity);
  const float s = std::sqrt(17.0f);
  // The 17 is 4 * 4 + 1 * 1, the squared straight-line distance with the drop included, not the
  // ground distance of 4. At 45 degrees the tangent is 1, so the divisor is the drop of 1 plus
  // that distance, 4.123. This gives 83.385 / 5.123 = 16.276, whose root 4.034 times the square
  // root of 2 is 5.705.
  const float speed = std::sqrt(2.0f) * std::sqrt(17.0f * 4.905f / (1.0f + s));
  ASSERT_TRUE(PhysicsHelper::IsFinite(v));
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_NEAR(v.y, speed * std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(v.z, speed * std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(v.magnitude(), 5.70548f, 1e-4f);
}

TEST(GetTravelVelocity, HeadingIsMeasuredFromTheUnitPointAhead) {
  struct Case {
    Vector3 start, end;
    float expectedHeading;
  };
  // The heading is taken after moving one unit along +z from the start. An offset of (3, 4) in x
  // and z becomes (3, 3) and so 45 degrees, where the direct line would be 36.87. With no x offset
  // the two agree, so only throws straight ahead head directly for their target.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 5}, 14.0362f},                                      // the angle of (1, 4), not 11.31 of (1, 5)
      {{0, 0, 0}, {-1, 0, 5}, -14.0362f}, {{2, 1, 3}, {3, 1, 8}, 14.0362f},  // only the offset matters
      {{0, 0, 0}, {3, 0, 4}, 45.0f},      {{0, 0, 0}, {0, 0, 5}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.end);
    const Vector3 v = PhysicsHelper::GetTravelVelocity(c.start, c.end, 45.0f, kGravity);
    ASSERT_TRUE(PhysicsHelper::IsFinite(v));
    EXPECT_NEAR(HeadingOf(v), c.expectedHeading, 1e-3f);
    // The elevation is the requested angle whatever the heading.
    EXPECT_NEAR(std::atan2(v.y, std::hypot(v.x, v.z)) * Engine::Mathf::Rad2Deg, 45.0f, 1e-3f);
  }
}

TEST(GetTravelVelocity, UnreachableTargetsGiveNaN) {
  struct Case {
    const char* name;
    Vector3 start, end;
    float degree;
  };
  // Gravity keeps the path below the line of aim. At 30 degrees that line climbs only 0.58 over
  // one unit of ground, far short of the 5 needed. A flat throw drops at once and cannot come back
  // to its own height, and a vertical one covers no ground.
  const Case cases[] = {
      {"target too high for the angle", {0, 0, 0}, {0, 5, 1}, 30.0f},
      {"flat throw to the same height", {0, 1, 0}, {0, 1, 4}, 0.0f},
      {"target equal to the start", {1, 2, 3}, {1, 2, 3}, 45.0f},
      {"straight up", {0, 0, 0}, {0, 0, 4}, 90.0f},
      {"NaN target", {0, 0, 0}, {kNaN, 0, 4}, 45.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3 v = PhysicsHelper::GetTravelVelocity(c.start, c.end, c.degree, kGravity);
    EXPECT_FALSE(PhysicsHelper::IsFinite(v));
    // IsFinite would also be false for an infinity or a single NaN component. This asks for more:
    // a failed throw is NaN on all three axes, so no half-usable velocity reaches a caller.
    EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z)) << v;
  }
  // A flat throw to a lower target is reachable.
  EXPECT_TRUE(PhysicsHelper::IsFinite(PhysicsHelper::GetTravelVelocity({0, 1, 0}, {0, 0, 4}, 0.0f, kGravity)));
}

TEST(GetTravelVelocity, IntegratedLaunchLandsOnTheTarget) {
  struct Case {
    Vector3 start, end;
    float degree;
  };
  // These throws have no x offset, because a sideways one would follow the heading from the unit
  // point ahead and pass wide of its target.
  const Case cases[] = {
      {{0, 1, 0}, {0, 0, 4}, 45.0f}, {{0, 1.2f, 0}, {0, 0.8f, 3}, 30.0f}, {{0, 0, 0}, {0, 0, 6}, 60.0f},
      {{0, 1, 0}, {0, 1, 5}, 45.0f}, {{0, 1, 0}, {0, 1.5f, 4}, 70.0f},    {{1, 1, -2}, {1, 0.9f, 2.5f}, 85.0f},
  };
  constexpr float dt = 0.02f;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.end << " at " << c.degree);
    Vector3 v = PhysicsHelper::GetTravelVelocity(c.start, c.end, c.degree, kGravity);
    ASSERT_TRUE(PhysicsHelper::IsFinite(v));
    // Step as the physics engine does (velocity first, then position) until the ball falls past
    // the target's height; keep the closest the path came to the target.
    Vector3 p = c.start;
    float closest = Vector3::Distance(p, c.end);
    bool rising = true;
    // The cap of 1000 steps is 20 seconds of flight, so a velocity that never brings the ball down
    // ends in a failed distance check and not in an endless loop.
    for (int i = 0; i < 1000; ++i) {
      v += kGravity * dt;
      const Vector3 next = p + v * dt;
      // Closest point on this step's segment.
      const Vector3 seg = next - p;
      // Projects the target onto the step's segment and clamps to its ends. At 5.7 units per
      // second a step is about 0.11 long, more than the allowed miss, so measuring to the step
      // ends alone could overstate the distance. The segment has length because these throws keep
      // a horizontal speed.
      const float t = Engine::Mathf::Clamp01(Vector3::Dot(c.end - p, seg) / seg.sqrMagnitude());
      closest = std::min(closest, Vector3::Distance(p + seg * t, c.end));
      p = next;
      if (v.y < 0.0f) rising = false;
      // The ball must be falling before height can end the loop; otherwise a throw starting more
      // than 1 below its target would stop on its first step.
      if (!rising && p.y < c.end.y - 1.0f) break;
    }
    // An exact hit cannot be expected. Updating velocity before position puts the ball about g * t
    // * dt / 2 below the true parabola, 0.098 after one second, and the speed formula works with
    // the straight-line distance instead of the ground distance.
    EXPECT_LT(closest, 0.1f);
  }
}

// ---------------------------------------------------------------------------------------------
// Sampled trajectories

TEST(Get3DTrajectoryPoints, FillsTheCallersArrayWithTheParabola) {
  const Vector3 start{1, 2, 3};
  const Vector3 velocity{2, 5, 4};
  // Starts with more points than requested, all filled with 99, to show that the array is cut to
  // the count and that old contents do not survive.
  std::vector<Vector3> points(40, Vector3{99, 99, 99});
  PhysicsExtensionMethods::Get3DTrajectoryPoints(points, start, velocity, 15, 0.25f, kGravity);
  ASSERT_EQ(points.size(), 15u);
  EXPECT_EQ(points[0], start);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Point i belongs to time i * 0.25, so the first point is the start itself and the last of 15
    // is at 3.5 s, not 3.75 s.
    const float t = static_cast<float>(i) * 0.25f;
    ExpectNear(points[i], {1 + 2 * t, 2 + 5 * t - 4.905f * t * t, 3 + 4 * t}, 1e-4f);
  }
  ExpectNear(points[14], {8.0f, -40.58625f, 17.0f}, 1e-4f);  // t = 3.5 s
}

TEST(Get3DTrajectoryPoints, AppliesOnlyVerticalGravity) {
  std::vector<Vector3> plain;
  std::vector<Vector3> sideways;
  PhysicsExtensionMethods::Get3DTrajectoryPoints(plain, {0, 0, 0}, {1, 1, 1}, 30, 0.1f, kGravity);
  PhysicsExtensionMethods::Get3DTrajectoryPoints(sideways, {0, 0, 0}, {1, 1, 1}, 30, 0.1f, {3, -9.81f, -7});
  // Exact equality is intended: the x and z parts of gravity must not enter the sum at all, so
  // both calls do the same arithmetic.
  EXPECT_EQ(plain, sideways);
  ExpectNear(plain[29], {2.9f, 2.9f - 4.905f * 2.9f * 2.9f, 2.9f}, 1e-4f);
}

TEST(Get3DTrajectoryPoints, ZeroAndNegativeCounts) {
  std::vector<Vector3> points(5);
  PhysicsExtensionMethods::Get3DTrajectoryPoints(points, {0, 0, 0}, {1, 1, 1}, 0, 0.1f, kGravity);
  EXPECT_TRUE(points.empty());
  points.resize(3);
  // A count of zero is valid and empties the array, but a negative one throws before the array is
  // touched, so the caller still has its 3 points afterwards.
  EXPECT_THROW(PhysicsExtensionMethods::Get3DTrajectoryPoints(points, {}, {}, -1, 0.1f, kGravity),
               std::invalid_argument);
  EXPECT_EQ(points.size(), 3u);
}

TEST(GetTrajectoryPoints, TwoDimensionalParabola) {
  const std::vector<Vector2> points = PhysicsHelper::GetTrajectoryPoints({0, 1}, {2, 4}, 3, 0.5f, {0, -10, 0});
  ASSERT_EQ(points.size(), 3u);
  ExpectNear(points[0], {0, 1}, 1e-6f);
  // At t = 0.5 the height is 1 + 4 * 0.5 - 5 * 0.25 = 1.75, and at t = 1 it is 1 + 4 - 5 = 0.
  ExpectNear(points[1], {1, 1.75f}, 1e-6f);
  ExpectNear(points[2], {2, 0}, 1e-6f);
  EXPECT_TRUE(PhysicsHelper::GetTrajectoryPoints({0, 1}, {2, 4}, 0, 0.5f, kGravity).empty());
  EXPECT_THROW(PhysicsHelper::GetTrajectoryPoints({}, {}, -2, 0.5f, kGravity), std::invalid_argument);
}

TEST(Plot, ReplaysTheTwoDimensionalIntegration) {
  // dt = 0.1, a = (0, -10) * 2 * 0.01, drag factor 1 - 0.1 * 5 = 0.5.
  Rigidbody2DValues body;
  body.fixedDeltaTime = 0.1f;
  body.velocityIterations = 1;
  body.gravity = {0, -10};
  body.gravityScale = 2.0f;
  body.drag = 5.0f;
  const std::vector<Vector2> points = PhysicsHelper::Plot(body, {0, 0}, {10, 0}, 3);
  ASSERT_EQ(points.size(), 3u);
  // Unlike the closed-form samplers, the first point is already one step on from the start. The
  // move per step begins as 10 * 0.1 = 1 along x; each step adds a, then halves the sum for drag.
  // So (1, -0.2) becomes (0.5, -0.1), then (0.5, -0.3) becomes (0.25, -0.15), which leads to
  // (0.75, -0.25).
  ExpectNear(points[0], {0.5f, -0.1f}, 1e-5f);
  ExpectNear(points[1], {0.75f, -0.25f}, 1e-5f);
  ExpectNear(points[2], {0.875f, -0.425f}, 1e-5f);
}

TEST(Plot, WithoutDragMatchesTheClosedForm) {
  const Rigidbody2DValues body;  // 0.02 s over 8 iterations, gravity (0, -9.81)
  const Vector2 start{1, 2};
  const Vector2 velocity{3, 4};
  const std::vector<Vector2> points = PhysicsHelper::Plot(body, start, velocity, 50);
  ASSERT_EQ(points.size(), 50u);
  // 0.02 s divided by 8 iterations; every plotted point is one such iteration, so 50 points cover
  // 0.125 s.
  const float dt = 0.0025f;
  const Vector2 a = body.gravity * dt * dt;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float n = static_cast<float>(i + 1);
    // Since a is added before each move, step k moves by velocity * dt + k * a, and the sum over n
    // steps holds a times 1 + 2 + ... + n = n * (n + 1) / 2. The index is shifted by one because
    // the first point comes after one step.
    ExpectNear(points[i], start + velocity * dt * n + a * (n * (n + 1) / 2), 1e-4f);
  }
  EXPECT_TRUE(PhysicsHelper::Plot(body, start, velocity, 0).empty());
  EXPECT_THROW(PhysicsHelper::Plot(body, start, velocity, -1), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Box corners

TEST(GetBoxColliderVertexPoints, BottomFaceFirstInCornerOrder) {
  BoxColliderValues box;
  box.center = {1, 2, 3};
  box.size = {2, 4, 6};
  const auto corners = PhysicsHelper::GetBoxColliderVertexPoints(box);
  // The size is the full extent, so corners lie half of it either side of the centre: x runs from
  // 1 - 1 to 1 + 1. Corner i + 4 sits above corner i. The footprint depends on this order, as it
  // expects the bottom face as a ring that can be walked edge by edge.
  const Vector3 expected[8] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 6}, {0, 0, 6}, {0, 4, 0}, {2, 4, 0}, {2, 4, 6}, {0, 4, 6}};
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(corners[i], expected[i], 1e-6f);
  }
}

TEST(GetBoxColliderVertexPoints, TransformsToWorldSpace) {
  // Scale, then a quarter turn from +z toward +x about up (+x goes to -z), then the position.
  BoxColliderValues box;
  box.center = {0, 0.5f, 0};
  box.size = {1, 1, 1};
  box.lossyScale = {2, 1, 1};
  box.rotation = Quaternion::AngleAxis(90.0f, Vector3::up());
  box.position = {10, 0, 0};
  const auto corners = PhysicsHelper::GetBoxColliderVertexPoints(box);
  // The turn maps (x, z) to (z, -x), so (-1, -0.5) becomes (-0.5, 1), and adding 10 to x gives
  // 9.5. Rotating before scaling would give (9, 0, 0.5) instead, so the uneven scale is what
  // exposes a wrong order.
  ExpectNear(corners[0], {9.5f, 0, 1}, 1e-5f);   // local (-0.5, 0, -0.5) scaled to (-1, 0, -0.5)
  ExpectNear(corners[1], {9.5f, 0, -1}, 1e-5f);  // (+1, 0, -0.5)
  ExpectNear(corners[6], {10.5f, 1, -1}, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Convex polygon overlap

const std::vector<Vector2> kUnitSquareCcw{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(IntersectionConvexPolygon, IsEqualUsesTheTolerance) {
  EXPECT_TRUE(IntersectionConvexPolygonAlgorithm::IsEqual(1.0f, 1.0009f));
  EXPECT_TRUE(IntersectionConvexPolygonAlgorithm::IsEqual(-1.0f, -1.0f));
  EXPECT_FALSE(IntersectionConvexPolygonAlgorithm::IsEqual(1.0f, 1.0011f));
  // NaN compares false with everything, so it is not equal even to itself.
  EXPECT_FALSE(IntersectionConvexPolygonAlgorithm::IsEqual(kNaN, kNaN));
}

TEST(IntersectionConvexPolygon, SegmentCrossings) {
  struct Case {
    const char* name;
    Vector2 p1, p2, q1, q2;
    bool crosses;
    Vector2 point;
  };
  // A crossing slightly past an end is returned where it lies, 1.0005, and is not pulled back to
  // the end at 1. The near-parallel pair does meet at (0, 0), but its directions (1, 0) and (1,
  // 0.0005) have a cross product of 0.0005, below the tolerance of 0.001. Overlapping collinear
  // segments and a segment of no length have a cross product of 0 and give no point either.
  const Case cases[] = {
      {"diagonals cross", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
      {"touching at an end", {0, 0}, {2, 0}, {1, 0}, {1, 1}, true, {1, 0}},
      {"shared corner", {0, 0}, {1, 0}, {1, 0}, {1, 1}, true, {1, 0}},
      {"past an end within tolerance", {0, 0}, {1, 0}, {1.0005f, -1}, {1.0005f, 1}, true, {1.0005f, 0}},
      {"past an end beyond tolerance", {0, 0}, {1, 0}, {1.01f, -1}, {1.01f, 1}, false, {}},
      {"lines cross outside the segments", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, {}},
      {"parallel", {0, 0}, {1, 0}, {0, 0.0005f}, {1, 0.0005f}, false, {}},
      {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}},
      {"closer to parallel than tolerance", {0, 0}, {1, 0}, {0, 0}, {1, 0.0005f}, false, {}},
      {"degenerate segment", {0.5f, 0}, {0.5f, 0}, {0, -1}, {1, 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto point = IntersectionConvexPolygonAlgorithm::GetIntersectionPoint(c.p1, c.p2, c.q1, c.q2);
    ASSERT_EQ(point.has_value(), c.crosses);
    if (point) ExpectNear(*point, c.point, 1e-5f);
  }
}

TEST(IntersectionConvexPolygon, PointInsidePolygon) {
  struct Case {
    Vector2 point;
    std::vector<Vector2> polygon;
    bool inside;
  };
  const std::vector<Vector2> triangle{{0, 0}, {4, 0}, {0, 3}};
  // The point (3, 2) is within the triangle's bounding box but beyond its slanted edge, as 3/4 +
  // 2/3 is more than 1. Polygons with no points or a single one contain nothing, even the point
  // itself.
  const Case cases[] = {
      {{0.5f, 0.5f}, kUnitSquareCcw, true},
      {{1.5f, 0.5f}, kUnitSquareCcw, false},
      {{-0.5f, 0.5f}, kUnitSquareCcw, false},
      {{0.5f, -0.1f}, kUnitSquareCcw, false},
      {{0.5f, 1.1f}, kUnitSquareCcw, false},
      {{1, 1}, triangle, true},
      {{3, 2}, triangle, false},
      {{0.5f, 0.5f}, {}, false},
      {{0.5f, 0.5f}, {{0.5f, 0.5f}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point << " in " << c.polygon.size() << " points");
    EXPECT_EQ(IntersectionConvexPolygonAlgorithm::IsPointInsidePolygon(c.point, c.polygon), c.inside);
    // Winding order does not matter to the crossing rule.
    std::vector<Vector2> reversed(c.polygon.rbegin(), c.polygon.rend());
    EXPECT_EQ(IntersectionConvexPolygonAlgorithm::IsPointInsidePolygon(c.point, reversed), c.inside);
  }
}

TEST(IntersectionConvexPolygon, OrderClockwiseSortsByAngleAroundTheMean) {
  // Around the mean (0.5, 0.5) the angles are -135 for (0, 0), -45 for (1, 0), 45 for (1, 1) and
  // 135 for (0, 1). Ascending order is therefore counter-clockwise from the lower left, whatever
  // the method's name says.
  std::vector<Vector2> points{{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  IntersectionConvexPolygonAlgorithm::OrderClockwise(points);
  EXPECT_EQ(points, kUnitSquareCcw);

  // Equal angles keep their order.
  std::vector<Vector2> ray{{1, 0}, {-3, 0}, {2, 0}};
  IntersectionConvexPolygonAlgorithm::OrderClockwise(ray);
  EXPECT_EQ(ray, (std::vector<Vector2>{{1, 0}, {2, 0}, {-3, 0}}));
  std::vector<Vector2> ray2{{2, 0}, {-3, 0}, {1, 0}};
  IntersectionConvexPolygonAlgorithm::OrderClockwise(ray2);
  EXPECT_EQ(ray2, (std::vector<Vector2>{{2, 0}, {1, 0}, {-3, 0}}));

  std::vector<Vector2> empty;
  IntersectionConvexPolygonAlgorithm::OrderClockwise(empty);
  EXPECT_TRUE(empty.empty());

  // Non-finite points neither crash nor lose points.
  std::vector<Vector2> bad{{kNaN, 0}, {1, 0}, {0, 1}};
  IntersectionConvexPolygonAlgorithm::OrderClockwise(bad);
  EXPECT_EQ(bad.size(), 3u);
}

TEST(IntersectionConvexPolygon, SignedArea) {
  struct Case {
    const char* name;
    std::vector<Vector2> points;
    float expected;
  };
  // Repeated corners add edges of zero length, which contribute nothing to the sum. The overlap
  // share relies on this, because intersection points can hold the same corner more than once.
  const Case cases[] = {
      {"counter-clockwise square", kUnitSquareCcw, -1.0f},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1.0f},
      {"counter-clockwise triangle", {{0, 0}, {4, 0}, {0, 3}}, -6.0f},
      {"two points", {{0, 0}, {4, 0}}, 0.0f},
      {"empty", {}, 0.0f},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0.0f},
      {"square with duplicate corners", {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}}, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(IntersectionConvexPolygonAlgorithm::GetPolygonArea(c.points), c.expected);
  }
}

TEST(IntersectionConvexPolygon, IntersectionPointsOfSquares) {
  // Equal squares: corners found as crossings and as inside points alike.
  const auto same = IntersectionConvexPolygonAlgorithm::GetIntersectionPoints(kUnitSquareCcw, kUnitSquareCcw);
  // Only a lower bound, because equal squares may report a corner several times; the area check
  // that follows is what fixes the shape.
  EXPECT_GE(same.size(), 4u);
  EXPECT_NEAR(IntersectionConvexPolygonAlgorithm::GetPolygonArea(same), -1.0f, 1e-5f);

  const std::vector<Vector2> far{{5, 5}, {6, 5}, {6, 6}, {5, 6}};
  EXPECT_TRUE(IntersectionConvexPolygonAlgorithm::GetIntersectionPoints(kUnitSquareCcw, far).empty());

  const std::vector<Vector2> inner{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
  const auto contained = IntersectionConvexPolygonAlgorithm::GetIntersectionPoints(kUnitSquareCcw, inner);
  // No edges cross here, so the result is just the inner square's corners. Exact equality works
  // because that square is already listed in sorted order from its lower left.
  EXPECT_EQ(contained, inner);

  EXPECT_TRUE(IntersectionConvexPolygonAlgorithm::GetIntersectionPoints({}, kUnitSquareCcw).empty());
  EXPECT_TRUE(IntersectionConvexPolygonAlgorithm::GetIntersectionPoints(kUnitSquareCcw, {}).empty());
}

BoxColliderValues Box(Vector3 position, Vector3 size = Vector3::one(), float yawDegrees = 0.0f) {
  BoxColliderValues box;
  box.position = position;
  box.size = size;
  box.rotation = Quaternion::AngleAxis(yawDegrees, Vector3::up());
  return box;
}

TEST(GetBoundsContainedPercentage, ShareOfTheMainFootprint) {
  // A negative scale or a half turn about x reverses the winding of the footprint and so the sign
  // of its area. The share must still come out positive in both cases.
  BoxColliderValues mirrored = Box({0, 0, 0});
  mirrored.lossyScale = {-1, 1, 1};
  BoxColliderValues upturned = Box({0, 0, 0});
  upturned.rotation = Quaternion::AngleAxis(180.0f, Vector3::right());
  BoxColliderValues offsetCentre = Box({0, 0, 0});
  offsetCentre.center = {0.5f, 0, 0};

  struct Case {
    const char* name;
    BoxColliderValues main, entered;
    float expected;
  };
  // The share is the overlap divided by the main box's footprint, so swapping the boxes changes
  // it: a main box inside a larger one gives 1, while a 1 by 1 box inside a 2 by 2 main gives
  // 0.25. A quarter shift both ways leaves 0.75 * 0.75 = 0.5625, and the 45 degree turn leaves an
  // octagon of area 2 * sqrt(2) - 2. A main box without area must give 0, not 0 / 0.
  const Case cases[] = {
      {"equal boxes", Box({0, 0, 0}), Box({0, 0, 0}), 1.0f},
      {"shifted half along x", Box({0, 0, 0}), Box({0.5f, 0, 0}), 0.5f},
      {"shifted half along z", Box({0, 0, 0}), Box({0, 0, -0.5f}), 0.5f},
      {"shifted a quarter both ways", Box({0, 0, 0}), Box({0.25f, 0, 0.25f}), 0.5625f},
      {"height does not matter", Box({0, 0, 0}), Box({0, 5, 0}), 1.0f},
      {"main inside a larger box", Box({0, 0, 0}), Box({0.2f, 0, 0}, {3, 1, 3}), 1.0f},
      {"smaller box inside main", Box({0, 0, 0}, {2, 1, 2}), Box({0.3f, 0, -0.2f}), 0.25f},
      {"touching along an edge", Box({0, 0, 0}), Box({1, 0, 0}), 0.0f},
      {"touching at a corner", Box({0, 0, 0}), Box({1, 0, 1}), 0.0f},
      {"separate", Box({0, 0, 0}), Box({3, 0, 0}), 0.0f},
      {"turned 45 degrees", Box({0, 0, 0}), Box({0, 0, 0}, Vector3::one(), 45.0f), 0.8284271f},
      {"both turned alike", Box({0, 0, 0}, Vector3::one(), 30.0f), Box({0, 0, 0}, Vector3::one(), 30.0f), 1.0f},
      {"collider centre offset", offsetCentre, Box({0, 0, 0}), 0.5f},
      {"mirrored main", mirrored, Box({0.5f, 0, 0}), 0.5f},
      {"upturned main", upturned, Box({0, 0, 0.5f}), 0.5f},
      {"main without area", Box({0, 0, 0}, {0, 1, 1}), Box({0, 0, 0}), 0.0f},
      {"entered without area", Box({0, 0, 0}), Box({0, 0, 0}, {0, 1, 1}), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float share = PhysicsExtensionMethods::GetBoundsContainedPercentage(c.main, c.entered);
    EXPECT_TRUE(std::isfinite(share));
    EXPECT_NEAR(share, c.expected, 1e-4f);
  }
}

TEST(GetBoundsContainedPercentage, FootprintIsTheBottomFaceAsXZ) {
  BoxColliderValues box = Box({1, 7, 2}, {2, 1, 4});
  const std::vector<Vector2> footprint = PhysicsExtensionMethods::GetFootprint(box);
  // World z takes the place of y and the height of 7 is dropped: x spans 1 - 1 to 1 + 1 and z
  // spans 2 - 2 to 2 + 2. Read this way the bottom face is counter-clockwise, hence the area of -8
  // below.
  const std::vector<Vector2> expected{{0, 0}, {2, 0}, {2, 4}, {0, 4}};
  ASSERT_EQ(footprint.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) ExpectNear(footprint[i], expected[i], 1e-6f);
  EXPECT_FLOAT_EQ(IntersectionConvexPolygonAlgorithm::GetPolygonArea(footprint), -8.0f);
}

// ---------------------------------------------------------------------------------------------
// Overloads on engine colliders and the physics world's gravity

class PhysicsWorldMathTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  // Must stay below the clock: members are initialised in order of declaration, and this
  // initialiser reads it. Each test gets its own fixture, so a gravity set in one test is meant to
  // stay there.
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};

  Engine::BoxCollider* MakeBox(Vector3 position, Vector3 size, Vector3 center = {}) {
    Engine::GameObject* go = Engine::GameObject::Create("Box");
    go->transform()->SetPosition(position);
    auto* box = go->AddComponent<Engine::BoxCollider>();
    box->SetSize(size);
    box->SetCenter(center);
    return box;
  }
};

TEST_F(PhysicsWorldMathTest, BoxColliderCornersComeFromTheColliderAndItsTransform) {
  Engine::GameObject* parent = Engine::GameObject::Create("Rack");
  parent->transform()->SetPosition({10, 0, 0});
  parent->transform()->SetRotation(Quaternion::AngleAxis(90.0f, Vector3::up()));
  parent->transform()->SetLocalScale({2, 1, 1});
  Engine::GameObject* child = Engine::GameObject::Create("Cup", parent->transform());
  child->transform()->SetLocalPosition({0, 1, 0});
  auto* box = child->AddComponent<Engine::BoxCollider>();
  box->SetSize({1, 1, 1});
  box->SetCenter({0, 0.5f, 0});

  const auto corners = PhysicsHelper::GetBoxColliderVertexPoints(*box);
  // Bottom face first, then the top, each as the transform maps the box's own corner.
  const Vector3 local[8] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f},
                            {-0.5f, 1, -0.5f}, {0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {-0.5f, 1, 0.5f}};
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Compares with the transform's own mapping, so parent scale, rotation and position have to be
    // combined as the engine does it.
    ExpectNear(corners[i], child->transform()->TransformPoint(local[i]), 1e-5f);
  }
  const BoxColliderValues values = BoxColliderValues::From(*box);
  EXPECT_EQ(values.center, (Vector3{0, 0.5f, 0}));
  EXPECT_EQ(values.lossyScale, (Vector3{2, 1, 1}));
  // The child sits at (10, 1, 0). Its corner (-0.5, 0, -0.5) is scaled to (-1, 0, -0.5) by the
  // parent and turned to (-0.5, 0, 1), which lands at (9.5, 1, 1).
  ExpectNear(corners[0], {9.5f, 1, 1}, 1e-5f);
}

TEST_F(PhysicsWorldMathTest, BoundsContainedPercentageOfTwoBoxColliders) {
  Engine::BoxCollider* main = MakeBox({0, 0, 0}, {1, 1, 1});
  Engine::BoxCollider* half = MakeBox({0.5f, 3, 0}, {1, 1, 1});  // shifted half a width, higher up
  Engine::BoxCollider* big = MakeBox({0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  big->transform()->SetLocalScale({3, 1, 3});
  Engine::BoxCollider* away = MakeBox({5, 0, 0}, {1, 1, 1});
  EXPECT_NEAR(PhysicsExtensionMethods::GetBoundsContainedPercentage(*main, *half), 0.5f, 1e-4f);
  EXPECT_NEAR(PhysicsExtensionMethods::GetBoundsContainedPercentage(*main, *big), 1.0f, 1e-4f);
  // The same pair as the line before with the roles swapped: the small box covers 1 of the 3 * 3 =
  // 9 units of the scaled one.
  EXPECT_NEAR(PhysicsExtensionMethods::GetBoundsContainedPercentage(*big, *main), 1.0f / 9.0f, 1e-4f);
  EXPECT_NEAR(PhysicsExtensionMethods::GetBoundsContainedPercentage(*main, *away), 0.0f, 1e-6f);
}

TEST_F(PhysicsWorldMathTest, OverloadsWithoutGravityReadThePhysicsWorld) {
  const Vector3 start{0, 1, 0}, end{1, 0, 5};
  ExpectNear(PhysicsHelper::GetTravelVelocity(start, end, 45.0f),
             PhysicsHelper::GetTravelVelocity(start, end, 45.0f, kGravity), 1e-6f);
  const Vector3 moon{0, -1.62f, 0};
  // Changing gravity between calls shows that the short overloads read the world at each call and
  // do not keep an earlier value.
  Engine::Physics::SetGravity(moon);
  ExpectNear(PhysicsHelper::GetTravelVelocity(start, end, 45.0f),
             PhysicsHelper::GetTravelVelocity(start, end, 45.0f, moon), 1e-6f);
  std::vector<Vector3> points, expected;
  PhysicsExtensionMethods::Get3DTrajectoryPoints(points, start, {0, 2, 3}, 10, 0.1f);
  PhysicsExtensionMethods::Get3DTrajectoryPoints(expected, start, {0, 2, 3}, 10, 0.1f, moon);
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) ExpectNear(points[i], expected[i], 1e-6f);
  const auto flat = PhysicsHelper::GetTrajectoryPoints({0, 1}, {3, 2}, 5, 0.2f);
  const auto flatExpected = PhysicsHelper::GetTrajectoryPoints({0, 1}, {3, 2}, 5, 0.2f, moon);
  for (std::size_t i = 0; i < flat.size(); ++i) ExpectNear(flat[i], flatExpected[i], 1e-6f);
}

TEST_F(PhysicsWorldMathTest, BallLaunchedWithTheTravelVelocityLandsOnTheTarget) {
  struct Case {
    Vector3 start, target;
    float degree;
  };
  // Throws from the launch point at cups straight ahead on the table. (Off to the side the heading
  // is measured from the unit point ahead of the launch, so such throws land wide by design.)
  const Case cases[] = {
      {{0, 1.2f, -2.0f}, {0, 0.8f, 1.0f}, 45.0f},       {{0, 1.2f, -2.0f}, {0, 0.8f, 2.0f}, 30.0f},
      {{0.3f, 1.2f, -2.0f}, {0.3f, 0.8f, 0.5f}, 60.0f}, {{-0.5f, 1.0f, -1.0f}, {-0.5f, 0.8f, 1.5f}, 50.0f},
      {{0, 1.2f, -2.0f}, {0, 0.8f, 3.0f}, 20.0f},
  };
  constexpr float kRadius = 0.05f;
  Engine::GameObject* table = Engine::GameObject::Create("Table");
  // The top face is at 0.8 - 0.05 = 0.75, half the box height of 1 above its centre, so a ball of
  // radius 0.05 touches it with its centre at 0.8, the height shared by the targets.
  table->transform()->SetPosition({0, 0.8f - kRadius - 0.5f, 0});  // the ball's centre meets the target
  table->AddComponent<Engine::BoxCollider>()->SetSize({6, 1, 8});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.target << " at " << c.degree);
    Engine::GameObject* ball = Engine::GameObject::Create("Ball");
    ball->transform()->SetPosition(c.start);
    ball->AddComponent<Engine::SphereCollider>()->SetRadius(kRadius);
    auto* rb = ball->AddComponent<Engine::Rigidbody>();
    const Vector3 v = PhysicsHelper::GetTravelVelocity(c.start, c.target, c.degree);
    ASSERT_TRUE(PhysicsHelper::IsFinite(v));
    rb->SetVelocity(v);
    // Fly until the ball first touches the table.
    struct Landing : Engine::Component {
      bool landed = false;
      Vector3 at;
      void OnCollisionEnter(const Engine::Collision& c) override {
        // The ball may bounce and touch the table again; only the first contact counts as the
        // landing.
        if (landed) return;
        landed = true;
        at = c.GetContact(0).point;
      }
    };
    auto* landing = ball->AddComponent<Landing>();
    // At most 200 frames of 0.02 s, or 4 s of flight, so a ball that misses the table fails the
    // assertion below. The clock has to advance before each frame, or that frame would see no time
    // pass.
    for (int i = 0; i < 200 && !landing->landed; ++i) {
      clock->Advance(0.02);
      rt.Frame();
    }
    ASSERT_TRUE(landing->landed);
    // Height is left out because the contact point is on the table's surface, one radius below the
    // target the centre aims for.
    const Vector2 miss{landing->at.x - c.target.x, landing->at.z - c.target.z};
    // The allowed miss also absorbs the straight-line distance in the speed formula: in the first
    // throw it is 3.027 for 3 units of ground and a drop of 0.4, an overshoot of about 0.03.
    EXPECT_LT(miss.magnitude(), kRadius) << "landed at " << landing->at;
    // Removes the ball before the next throw, so that it cannot lie in the path of the following
    // one.
    Engine::DestroyImmediate(ball);
  }
}

}  // namespace
