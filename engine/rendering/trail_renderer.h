#pragma once
// A trail left behind a moving object: while emitting, the object's world position is sampled
// once per frame (after LateUpdate) whenever it has moved minVertexDistance from the last point;
// points older than `time` game seconds fall off.

#include <vector>

#include "engine/core/math.h"
#include "engine/rendering/renderer.h"

namespace Engine {

class TrailRenderer : public Renderer {
 public:
  struct Point {
    Vector3 position;
    double time;  // game time it was laid down
  };

  float time() const { return _time; }
  void SetTime(float seconds) { _time = std::max(0.0f, seconds); }
  bool emitting() const { return _emitting; }
  void SetEmitting(bool value) { _emitting = value; }
  float minVertexDistance() const { return _minVertexDistance; }
  void SetMinVertexDistance(float d) { _minVertexDistance = std::max(0.0f, d); }
  float startWidth() const { return _startWidth; }
  void SetStartWidth(float w) { _startWidth = w; }
  float endWidth() const { return _endWidth; }
  void SetEndWidth(float w) { _endWidth = w; }
  float widthMultiplier() const { return _widthMultiplier; }
  void SetWidthMultiplier(float m) { _widthMultiplier = m; }
  Color startColor() const { return _startColor; }
  void SetStartColor(Color c) { _startColor = c; }
  Color endColor() const { return _endColor; }
  void SetEndColor(Color c) { _endColor = c; }

  int positionCount() const { return static_cast<int>(_points.size()); }
  Vector3 GetPosition(int index) const;  // zero when out of range
  const std::vector<Point>& points() const { return _points; }
  void AddPosition(Vector3 position);
  // Removes every point.
  void Clear() { _points.clear(); }

  // Called by the rendering system once per frame.
  void Sample(double now);

 private:
  std::vector<Point> _points;
  float _time = 5.0f;
  float _minVertexDistance = 0.1f;
  float _startWidth = 1.0f;
  float _endWidth = 1.0f;
  float _widthMultiplier = 1.0f;
  Color _startColor = Color::white();
  Color _endColor = Color::white();
  bool _emitting = true;
};

}  // namespace Engine
