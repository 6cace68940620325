/*
 * Finds the corner points of the overlap of two convex polygons and measures polygon area.
 * GetIntersectionPoints gathers edge crossings and the vertices of each polygon lying inside the
 * other, then sorts them by angle so they trace an outline that GetPolygonArea can take. The
 * functions keep no state, and vertex lists are closed implicitly, the last point joining the
 * first.
 */
#include "framework/math/intersection_convex_polygon_algorithm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Vennik::Algorithms {

using Engine::Vector2;

namespace {

// lo <= v <= hi, each bound passed strictly or within the tolerance.
bool IsWithin(float v, float lo, float hi) {
  return (lo < v || IntersectionConvexPolygonAlgorithm::IsEqual(lo, v)) &&
         (v < hi || IntersectionConvexPolygonAlgorithm::IsEqual(v, hi));
}

// Tests only the segment's bounding box, which is enough because the caller passes a point already
// on the segment's line. The tolerance matters for horizontal and vertical segments, whose box has
// no thickness.
bool IsOnSegment(Vector2 point, Vector2 a, Vector2 b) {
  return IsWithin(point.x, std::min(a.x, b.x), std::max(a.x, b.x)) &&
         IsWithin(point.y, std::min(a.y, b.y), std::max(a.y, b.y));
}

}  // namespace

// The bound is inclusive, and NaN is equal to nothing.
bool IntersectionConvexPolygonAlgorithm::IsEqual(float a, float b) { return std::fabs(a - b) <= Tolerance; }

std::optional<Vector2> IntersectionConvexPolygonAlgorithm::GetIntersectionPoint(Vector2 p1, Vector2 p2, Vector2 q1,
                                                                                Vector2 q2) {
  // Each line is written as a * x + b * y = c and the pair is solved by Cramer's rule. For
  // (0,0)-(2,2) and (0,2)-(2,0), det is -8 and the point is (1,1).
  const float a1 = p2.y - p1.y;
  const float b1 = p1.x - p2.x;
  const float c1 = a1 * p1.x + b1 * p1.y;
  const float a2 = q2.y - q1.y;
  const float b2 = q1.x - q2.x;
  const float c2 = a2 * q1.x + b2 * q1.y;

  const float det = a1 * b2 - b1 * a2;
  // Parallel segments give no point, even when they overlap along one line.
  if (IsEqual(det, 0.0f)) return std::nullopt;

  const Vector2 point{(b2 * c1 - b1 * c2) / det, (a1 * c2 - a2 * c1) / det};
  if (IsOnSegment(point, p1, p2) && IsOnSegment(point, q1, q2)) return point;
  return std::nullopt;
}

// Even-odd test: each edge crossed to the right of the point flips the result. On the border it
// depends on the side: for a unit square, (0, 0.5) counts as inside and (1, 0.5) as outside.
bool IntersectionConvexPolygonAlgorithm::IsPointInsidePolygon(Vector2 point, const std::vector<Vector2>& polygon) {
  bool inside = false;
  const std::size_t n = polygon.size();
  if (n == 0) return false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector2 pi = polygon[i];
    const Vector2 pj = polygon[j];
    // The division only runs when the two y tests differ, so pj.y != pi.y.
    if ((point.y < pj.y) != (point.y < pi.y) && point.x < (pj.x - pi.x) * (point.y - pi.y) / (pj.y - pi.y) + pi.x) {
      inside = !inside;
    }
  }
  return inside;
}

// Sorts by ascending atan2 angle around the mean of the points, from -pi to pi; points with equal
// angles keep their order.
void IntersectionConvexPolygonAlgorithm::OrderClockwise(std::vector<Vector2>& points) {
  if (points.empty()) return;
  float sumX = 0.0f;
  float sumY = 0.0f;
  for (const Vector2& p : points) {
    sumX += p.x;
    sumY += p.y;
  }
  const float n = static_cast<float>(points.size());
  const float cx = sumX / n;
  const float cy = sumY / n;

  struct Keyed {
    float angle;
    Vector2 point;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(points.size());
  for (const Vector2& p : points) keyed.push_back({std::atan2(p.y - cy, p.x - cx), p});
  // NaN keys (from non-finite input) sort last so the order stays a strict weak ordering.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (std::isnan(a.angle)) return false;
    if (std::isnan(b.angle)) return true;
    return a.angle < b.angle;
  });

  std::vector<Vector2> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& k : keyed) sorted.push_back(k.point);
  points = std::move(sorted);
}

// The result is signed by winding: (0,0), (1,0), (1,1), (0,1) gives -1, and the reverse order
// gives 1.
float IntersectionConvexPolygonAlgorithm::GetPolygonArea(const std::vector<Vector2>& points) {
  const std::size_t n = points.size();
  if (n < 3) return 0.0f;
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector2 a = points[i];
    const Vector2 b = points[(i + 1) % n];
    sum += b.x * a.y - a.x * b.y;
  }
  return sum * 0.5f;
}

// Squares spanning 0 to 2 and 1 to 3 on both axes give crossings (2,1) and (1,2) plus vertices
// (2,2) and (1,1). Points found more than once are kept, and disjoint polygons give an empty list.
std::vector<Vector2> IntersectionConvexPolygonAlgorithm::GetIntersectionPoints(const std::vector<Vector2>& first,
                                                                               const std::vector<Vector2>& second) {
  std::vector<Vector2> result;
  const std::size_t n = first.size();
  const std::size_t m = second.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      if (auto point = GetIntersectionPoint(first[i], first[(i + 1) % n], second[j], second[(j + 1) % m])) {
        result.push_back(*point);
      }
    }
  }
  for (const Vector2& p : first) {
    if (IsPointInsidePolygon(p, second)) result.push_back(p);
  }
  for (const Vector2& p : second) {
    if (IsPointInsidePolygon(p, first)) result.push_back(p);
  }
  OrderClockwise(result);
  return result;
}

}  // namespace Vennik::Algorithms
