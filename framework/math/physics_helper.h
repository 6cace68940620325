#pragma once
// Projectile arithmetic: lob velocities, sampled 2D trajectories and box corners.
//
// Gravity is the physics scene's gravity vector at the time of the call (the scene's default is
// (0, -9.81, 0)): the overloads without a gravity argument read it from the running runtime's
// physics world, the others take it from the caller.

#include <array>
#include <vector>

#include "engine/core/math.h"

namespace Engine {
class BoxCollider;
}

namespace Vennik::Utilities {

// What the box-corner arithmetic needs of a box collider and its transform: the box in its own
// space (centre and full size) and the transform's world position, rotation and lossy scale.
struct BoxColliderValues {
  Engine::Vector3 center;
  Engine::Vector3 size = Engine::Vector3::one();
  Engine::Vector3 position;
  Engine::Quaternion rotation;
  Engine::Vector3 lossyScale = Engine::Vector3::one();

  // Own space to world space, as the transform maps points.
  Engine::Vector3 TransformPoint(Engine::Vector3 local) const;

  // The collider's centre and size with its transform's world pose and lossy scale.
  static BoxColliderValues From(const Engine::BoxCollider& box);
};

// What the 2D step-by-step plot needs of a 2D rigid body and the 2D physics settings.
struct Rigidbody2DValues {
  float fixedDeltaTime = 0.02f;
  int velocityIterations = 8;
  Engine::Vector2 gravity = {0.0f, -9.81f};
  float gravityScale = 1.0f;
  float drag = 0.0f;
};

class PhysicsHelper {
 public:
  PhysicsHelper() = delete;

  // Launch velocity at elevation `degree` that lobs a ball from startPoint onto endPoint. A target
  // the angle cannot reach (too high for the angle, level with a flat throw, or equal to the start)
  // gives a vector of NaN components: test the result with IsFinite before using it.
  static Engine::Vector3 GetTravelVelocity(Engine::Vector3 startPoint, Engine::Vector3 endPoint, float degree,
                                           Engine::Vector3 gravity);
  static Engine::Vector3 GetTravelVelocity(Engine::Vector3 startPoint, Engine::Vector3 endPoint, float degree);

  // stepCount points of the 2D parabola from startPosition, timeBetweenSteps apart (the first at
  // t = 0). Only gravity.y is applied. Throws std::invalid_argument for a negative stepCount.
  static std::vector<Engine::Vector2> GetTrajectoryPoints(Engine::Vector2 startPosition, Engine::Vector2 velocity,
                                                          int stepCount, float timeBetweenSteps,
                                                          Engine::Vector3 gravity);
  static std::vector<Engine::Vector2> GetTrajectoryPoints(Engine::Vector2 startPosition, Engine::Vector2 velocity,
                                                          int stepCount, float timeBetweenSteps);

  // The 2D physics integration replayed step by step: `steps` positions after each sub-step.
  // Throws std::invalid_argument for a negative steps.
  static std::vector<Engine::Vector2> Plot(const Rigidbody2DValues& rigidbody, Engine::Vector2 position,
                                           Engine::Vector2 velocity, int steps);

  // The 8 world corners of a box: bottom face (-y) first, then the top face, each face in the
  // order (-x,-z), (+x,-z), (+x,+z), (-x,+z) of the box's own space.
  static std::array<Engine::Vector3, 8> GetBoxColliderVertexPoints(const BoxColliderValues& box);
  static std::array<Engine::Vector3, 8> GetBoxColliderVertexPoints(const Engine::BoxCollider& box);

  // The physics world's gravity now.
  static Engine::Vector3 SceneGravity();

  static bool IsFinite(Engine::Vector3 v) { return v.IsFinite(); }
  static bool IsFinite(Engine::Vector2 v) { return v.IsFinite(); }
};

}  // namespace Vennik::Utilities
