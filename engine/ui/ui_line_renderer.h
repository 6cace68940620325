#pragma once
// A polyline drawn in the canvas's space: points in canvas units (origin at the canvas centre),
// a thickness in canvas units and the graphic's colour. Not a raycast target unless asked.

#include <vector>

#include "engine/ui/graphic.h"

namespace Engine::UI {

class UILineRenderer : public Graphic {
 public:
  UILineRenderer() : Graphic(false) {}

  const std::vector<Vector2>& points() const { return _points; }
  void SetPoints(std::vector<Vector2> points);
  // Grows the list when index is past its end.
  void SetPoint(size_t index, Vector2 point);
  Vector2 GetPoint(size_t index) const;
  size_t pointCount() const { return _points.size(); }
  float thickness() const { return _thickness; }
  void SetThickness(float t);

 private:
  std::vector<Vector2> _points;
  float _thickness = 10.0f;
};

}  // namespace Engine::UI
