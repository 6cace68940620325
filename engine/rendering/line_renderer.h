#pragma once
// A polyline drawn through its positions (world space unless told otherwise).

#include <vector>

#include "engine/core/math.h"
#include "engine/rendering/renderer.h"

namespace Engine {

class LineRenderer : public Renderer {
 public:
  int positionCount() const { return static_cast<int>(_positions.size()); }
  // New points start at the origin; a negative count counts as 0.
  void SetPositionCount(int count);
  // Out-of-range indices are refused with an error line.
  void SetPosition(int index, Vector3 position);
  Vector3 GetPosition(int index) const;  // zero (and an error line) when out of range
  void SetPositions(std::vector<Vector3> positions) { _positions = std::move(positions); }
  const std::vector<Vector3>& positions() const { return _positions; }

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
  bool useWorldSpace() const { return _useWorldSpace; }
  void SetUseWorldSpace(bool v) { _useWorldSpace = v; }
  bool loop() const { return _loop; }
  void SetLoop(bool v) { _loop = v; }

  // A point in world space, whichever space the line keeps its points in.
  Vector3 GetWorldPosition(int index) const;

 private:
  std::vector<Vector3> _positions;
  float _startWidth = 1.0f;
  float _endWidth = 1.0f;
  float _widthMultiplier = 1.0f;
  Color _startColor = Color::white();
  Color _endColor = Color::white();
  bool _useWorldSpace = true;
  bool _loop = false;
};

}  // namespace Engine
