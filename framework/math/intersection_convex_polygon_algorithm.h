#pragma once
// Intersection of two convex polygons in the plane (x to the right, y upward).

#include <optional>
#include <vector>

#include "engine/core/math.h"

namespace Vennik::Algorithms {

class IntersectionConvexPolygonAlgorithm {
 public:
  IntersectionConvexPolygonAlgorithm() = delete;

  static constexpr float Tolerance = 0.001f;

  static bool IsEqual(float a, float b);

  // Corners of the intersection, sorted around their centroid (counter-clockwise). Corners that lie
  // on the other polygon's edge may appear more than once; they do not change the area.
  static std::vector<Engine::Vector2> GetIntersectionPoints(const std::vector<Engine::Vector2>& first,
                                                            const std::vector<Engine::Vector2>& second);

  // Crossing point of segments p1-p2 and q1-q2; none for lines closer to parallel than Tolerance
  // or a crossing outside either segment (bounds widened by Tolerance).
  static std::optional<Engine::Vector2> GetIntersectionPoint(Engine::Vector2 p1, Engine::Vector2 p2, Engine::Vector2 q1,
                                                             Engine::Vector2 q2);

  // Even-odd crossing rule; points exactly on an edge may fall either way.
  static bool IsPointInsidePolygon(Engine::Vector2 point, const std::vector<Engine::Vector2>& polygon);

  // Sorts the points by ascending angle around their mean (stable for equal angles).
  static void OrderClockwise(std::vector<Engine::Vector2>& points);

  // Signed area: positive for clockwise order, negative for counter-clockwise, 0 below 3 points.
  static float GetPolygonArea(const std::vector<Engine::Vector2>& points);
};

}  // namespace Vennik::Algorithms
