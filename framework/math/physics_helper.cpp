/*
 * Computes launch velocities, 2D flight paths and the world corners of boxes. Overloads that take
 * a collider or no gravity fetch those values from the engine and forward them, so the arithmetic
 * itself runs on plain values and needs no running scene. Launch speed and heading are worked out
 * separately and joined by a rotation at the end. Paths come either from the closed formula or
 * from a step-by-step replay, which differ once drag or the step size matters.
 */
#include "framework/math/physics_helper.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "framework/math/varek_mathf.h"

namespace Vennik::Utilities {

using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;

// Scale comes first so that it acts along the box's own axes, then rotation, then translation.
// Unrotated, with scale (2, 1, 1) and position (5, 0, 0), local (1, 0, 0) lands on (7, 0, 0).
Vector3 BoxColliderValues::TransformPoint(Vector3 local) const {
  return position + rotation * Vector3::Scale(lossyScale, local);
}

BoxColliderValues BoxColliderValues::From(const Engine::BoxCollider& box) {
  BoxColliderValues values;
  values.center = box.center();
  values.size = box.size();
  // Without a transform the pose fields keep the struct's defaults, including a scale of one.
  if (const Engine::Transform* t = box.transform()) {
    values.position = t->position();
    values.rotation = t->rotation();
    values.lossyScale = t->lossyScale();
  }
  return values;
}

Vector3 PhysicsHelper::SceneGravity() { return Engine::Physics::gravity(); }

Vector3 PhysicsHelper::GetTravelVelocity(Vector3 startPoint, Vector3 endPoint, float degree) {
  return GetTravelVelocity(startPoint, endPoint, degree, SceneGravity());
}

std::vector<Vector2> PhysicsHelper::GetTrajectoryPoints(Vector2 startPosition, Vector2 velocity, int stepCount,
                                                        float timeBetweenSteps) {
  return GetTrajectoryPoints(startPosition, velocity, stepCount, timeBetweenSteps, SceneGravity());
}

std::array<Vector3, 8> PhysicsHelper::GetBoxColliderVertexPoints(const Engine::BoxCollider& box) {
  return GetBoxColliderVertexPoints(BoxColliderValues::From(box));
}

// For a level target 10 away at 45 degrees with gravity 10, the denominator is 10 and the speed is
// 1.414 * sqrt(100 * 5 / 10) = 10. Only the length of gravity enters; its direction is taken to be
// straight down.
Vector3 PhysicsHelper::GetTravelVelocity(Vector3 startPoint, Vector3 endPoint, float degree, Vector3 gravity) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float g = gravity.magnitude();
  const float theta = degree * Engine::Mathf::Deg2Rad;

  const Vector3 d = endPoint - startPoint;
  const float s = d.magnitude();  // straight-line distance, height included

  // With a denominator of 0 or less no speed at this angle reaches the target.
  const float denominator = (startPoint.y - endPoint.y) + s * std::tan(theta);
  // The negated test rejects NaN input too. Equal points end here as well, since distance and
  // height difference are both 0.
  if (!(denominator > 0.0f)) return {kNaN, kNaN, kNaN};
  const float speed = (1.0f / std::cos(theta)) * std::sqrt(s * s * (g / 2.0f) / denominator);
  // Catches a speed that overflowed, for instance from squaring a very large distance.
  if (!std::isfinite(speed)) return {kNaN, kNaN, kNaN};

  // The heading is measured from the unit point ahead of the origin, not from the origin; the
  // throw tuning of every caller rests on this.
  const float heading = VarekMathf::Angle(Vector3::forward(), d);
  // The heading carries no side for most directions, so the sign comes from whether the target
  // lies at a larger x than the start.
  const float turn = endPoint.x > startPoint.x ? heading : -heading;
  // The throw is built in the y-z plane, facing +z, and only then turned about the vertical axis,
  // which leaves its elevation unchanged.
  const Vector3 local{0.0f, std::sin(theta) * speed, std::cos(theta) * speed};
  return Quaternion::AngleAxis(turn, Vector3::up()) * local;
}

std::vector<Vector2> PhysicsHelper::GetTrajectoryPoints(Vector2 startPosition, Vector2 velocity, int stepCount,
                                                        float timeBetweenSteps, Vector3 gravity) {
  if (stepCount < 0) throw std::invalid_argument("GetTrajectoryPoints: negative stepCount");
  std::vector<Vector2> points(static_cast<std::size_t>(stepCount));
  for (int i = 0; i < stepCount; ++i) {
    // Time is derived from the index rather than summed, so rounding errors do not build up along
    // the path.
    const float t = static_cast<float>(i) * timeBetweenSteps;
    points[static_cast<std::size_t>(i)] = {startPosition.x + velocity.x * t,
                                           startPosition.y + velocity.y * t + t * (t * (gravity.y * 0.5f))};
  }
  return points;
}

std::vector<Vector2> PhysicsHelper::Plot(const Rigidbody2DValues& rigidbody, Vector2 position, Vector2 velocity,
                                         int steps) {
  if (steps < 0) throw std::invalid_argument("Plot: negative steps");
  std::vector<Vector2> points(static_cast<std::size_t>(steps));
  // One step is a fraction of the fixed time step: 0.02 / 8 = 0.0025 with the defaults.
  // velocityIterations must not be 0.
  const float dt = rigidbody.fixedDeltaTime / static_cast<float>(rigidbody.velocityIterations);
  // Multiplied by dt twice because moveStep is a displacement per sub-step, not a velocity.
  const Vector2 acceleration = rigidbody.gravity * rigidbody.gravityScale * dt * dt;
  // A drag of 40 with dt 0.0025 keeps 0.9 of each move. dt * drag has to stay below 1, or the
  // motion stops or flips direction.
  const float dragFactor = 1.0f - dt * rigidbody.drag;

  Vector2 moveStep = velocity * dt;
  Vector2 p = position;
  for (auto& point : points) {
    // Gravity is added before damping, so drag also shrinks the newest gravity share. The start
    // position itself is not among the points.
    moveStep = (moveStep + acceleration) * dragFactor;
    p = p + moveStep;
    point = p;
  }
  return points;
}

std::array<Vector3, 8> PhysicsHelper::GetBoxColliderVertexPoints(const BoxColliderValues& box) {
  const Vector3 h = box.size * 0.5f;
  const Vector3 c = box.center;
  // GetFootprint relies on this order: it takes the first four corners as a closed outline. For
  // size (2, 4, 6) and centre (0, 1, 0), corner 0 is (-1, -1, -3) before the transform.
  const std::array<Vector3, 8> local{
      Vector3{-h.x, -h.y, -h.z}, Vector3{+h.x, -h.y, -h.z}, Vector3{+h.x, -h.y, +h.z}, Vector3{-h.x, -h.y, +h.z},
      Vector3{-h.x, +h.y, -h.z}, Vector3{+h.x, +h.y, -h.z}, Vector3{+h.x, +h.y, +h.z}, Vector3{-h.x, +h.y, +h.z},
  };
  std::array<Vector3, 8> world;
  for (std::size_t i = 0; i < local.size(); ++i) world[i] = box.TransformPoint(c + local[i]);
  return world;
}

}  // namespace Vennik::Utilities
