/*
 * Each sample first drops the points that have aged out, then may append one at the transform's
 * position.
 */
#include "engine/rendering/trail_renderer.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace Engine {

Vector3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) return Vector3::zero();
  return _points[static_cast<size_t>(index)].position;
}

void TrailRenderer::AddPosition(Vector3 position) { _points.push_back({position, Time::timeAsDouble()}); }

void TrailRenderer::Sample(double now) {
  // Expiry comes before the emitting check, so a stopped trail still shrinks: with a time of 5, a
  // point laid at 10 goes once now reaches 15.
  _points.erase(std::remove_if(_points.begin(), _points.end(), [&](const Point& p) { return now - p.time >= _time; }),
                _points.end());
  if (!_emitting || !transform()) return;
  Vector3 here = transform()->position();
  if (_points.empty() || Vector3::Distance(_points.back().position, here) >= _minVertexDistance)
    _points.push_back({here, now});
}

}  // namespace Engine
