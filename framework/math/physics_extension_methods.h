#pragma once
// Sampled 3D trajectories and box footprint overlap.

#include <vector>

#include "engine/core/math.h"
#include "framework/math/physics_helper.h"

namespace Vennik::Extensions {

class PhysicsExtensionMethods {
 public:
  PhysicsExtensionMethods() = delete;

  // Resizes trajectoryPoints to stepCount and fills it with the parabola from startPosition,
  // timeBetweenSteps apart (the first point at t = 0 is startPosition). Only gravity.y is applied.
  // Throws std::invalid_argument for a negative stepCount.
  static void Get3DTrajectoryPoints(std::vector<Engine::Vector3>& trajectoryPoints, Engine::Vector3 startPosition,
                                    Engine::Vector3 velocity, int stepCount, float timeBetweenSteps,
                                    Engine::Vector3 gravity);
  static void Get3DTrajectoryPoints(std::vector<Engine::Vector3>& trajectoryPoints, Engine::Vector3 startPosition,
                                    Engine::Vector3 velocity, int stepCount, float timeBetweenSteps);

  // Share (0...1) of mainObject's footprint, seen from above, that enteredObject's footprint covers.
  // Footprints are the bottom faces as (x, z). A main footprint without area gives 0.
  static float GetBoundsContainedPercentage(const Utilities::BoxColliderValues& mainObject,
                                            const Utilities::BoxColliderValues& enteredObject);
  static float GetBoundsContainedPercentage(const Engine::BoxCollider& mainObject,
                                            const Engine::BoxCollider& enteredObject);

  // The bottom face of a box as 2D points (x, z), in corner order.
  static std::vector<Engine::Vector2> GetFootprint(const Utilities::BoxColliderValues& box);
};

}  // namespace Vennik::Extensions
