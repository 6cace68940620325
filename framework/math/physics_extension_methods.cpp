/*
 * Samples a projectile's arc as 3D points and measures how much of one box's footprint another
 * covers. The overloads that lack explicit values only gather them, gravity from the scene or
 * plain values from each collider, and pass them to the overload that computes. The overlap path
 * runs from box values through world corners to (x, z) polygons, then to their intersection and
 * its area, so a height difference between the boxes plays no part. No state is kept between
 * calls.
 */
#include "framework/math/physics_extension_methods.h"

#include <cmath>
#include <stdexcept>

#include "engine/physics/collider.h"
#include "framework/math/intersection_convex_polygon_algorithm.h"

namespace Vennik::Extensions {

using Algorithms::IntersectionConvexPolygonAlgorithm;
using Engine::Vector2;
using Engine::Vector3;

void PhysicsExtensionMethods::Get3DTrajectoryPoints(std::vector<Vector3>& trajectoryPoints, Vector3 startPosition,
                                                    Vector3 velocity, int stepCount, float timeBetweenSteps,
                                                    Vector3 gravity) {
  // Checked before the resize: a negative count cast to size_t would ask for an enormous vector,
  // and this way a throw leaves the caller's points untouched.
  if (stepCount < 0) throw std::invalid_argument("Get3DTrajectoryPoints: negative stepCount");
  trajectoryPoints.resize(static_cast<std::size_t>(stepCount));
  for (int i = 0; i < stepCount; ++i) {
    const float t = static_cast<float>(i) * timeBetweenSteps;
    // With velocity.y 5, gravity.y -10 and steps of 0.1, i = 2 gives t = 0.2 and a rise of 1 - 0.2
    // = 0.8.
    trajectoryPoints[static_cast<std::size_t>(i)] = {
        startPosition.x + velocity.x * t,
        startPosition.y + velocity.y * t + t * (t * (gravity.y * 0.5f)),
        startPosition.z + velocity.z * t,
    };
  }
}

void PhysicsExtensionMethods::Get3DTrajectoryPoints(std::vector<Vector3>& trajectoryPoints, Vector3 startPosition,
                                                    Vector3 velocity, int stepCount, float timeBetweenSteps) {
  Get3DTrajectoryPoints(trajectoryPoints, startPosition, velocity, stepCount, timeBetweenSteps,
                        Utilities::PhysicsHelper::SceneGravity());
}

float PhysicsExtensionMethods::GetBoundsContainedPercentage(const Engine::BoxCollider& mainObject,
                                                            const Engine::BoxCollider& enteredObject) {
  return GetBoundsContainedPercentage(Utilities::BoxColliderValues::From(mainObject),
                                      Utilities::BoxColliderValues::From(enteredObject));
}

std::vector<Vector2> PhysicsExtensionMethods::GetFootprint(const Utilities::BoxColliderValues& box) {
  const auto corners = Utilities::PhysicsHelper::GetBoxColliderVertexPoints(box);
  // Corners 0 to 3 follow the edge of the face, so the points form an outline that does not cross
  // itself. A box tipped onto its side projects to a line without area.
  return {{corners[0].x, corners[0].z},
          {corners[1].x, corners[1].z},
          {corners[2].x, corners[2].z},
          {corners[3].x, corners[3].z}};
}

// Two upright 2 x 2 footprints shifted by 1 along x share 1 x 2 = 2 of 4, giving 0.5. The divisor
// is the main box's area, so swapping the arguments can change the result.
float PhysicsExtensionMethods::GetBoundsContainedPercentage(const Utilities::BoxColliderValues& mainObject,
                                                            const Utilities::BoxColliderValues& enteredObject) {
  const std::vector<Vector2> mainFootprint = GetFootprint(mainObject);
  const std::vector<Vector2> enteredFootprint = GetFootprint(enteredObject);

  // Below one tolerance square the main footprint has no area to share.
  constexpr float kMinArea =
      IntersectionConvexPolygonAlgorithm::Tolerance * IntersectionConvexPolygonAlgorithm::Tolerance;
  const float mainArea = std::fabs(IntersectionConvexPolygonAlgorithm::GetPolygonArea(mainFootprint));
  // The negated comparison also catches a NaN area, which would otherwise reach the division.
  if (!(mainArea > kMinArea)) return 0.0f;

  // The intersection comes back counter-clockwise while a mirrored or upturned box's footprint runs
  // clockwise, so compare magnitudes to keep the share in 0...1 for every box.
  const float overlapArea = std::fabs(IntersectionConvexPolygonAlgorithm::GetPolygonArea(
      IntersectionConvexPolygonAlgorithm::GetIntersectionPoints(mainFootprint, enteredFootprint)));
  return overlapArea / mainArea;
}

}  // namespace Vennik::Extensions
