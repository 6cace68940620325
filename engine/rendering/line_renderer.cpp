/*
 * Keeps a line's points behind index checks and converts them to world space on request.
 */
#include "engine/rendering/line_renderer.h"

#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace Engine {

// Shrinking drops points from the end; those that remain keep their positions.
void LineRenderer::SetPositionCount(int count) { _positions.resize(static_cast<size_t>(std::max(0, count))); }

void LineRenderer::SetPosition(int index, Vector3 position) {
  if (index < 0 || index >= positionCount()) {
    Debug::LogError("LineRenderer.SetPosition index " + std::to_string(index) + " out of bounds (" +
                    std::to_string(positionCount()) + " points)");
    return;
  }
  _positions[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) {
    Debug::LogError("LineRenderer.GetPosition index " + std::to_string(index) + " out of bounds (" +
                    std::to_string(positionCount()) + " points)");
    return Vector3::zero();
  }
  return _positions[static_cast<size_t>(index)];
}

// A bad index yields GetPosition's zero, which a local-space line still transforms like a real
// point. Without a transform the stored point is returned as it is.
Vector3 LineRenderer::GetWorldPosition(int index) const {
  Vector3 p = GetPosition(index);
  return _useWorldSpace || !transform() ? p : transform()->TransformPoint(p);
}

}  // namespace Engine
