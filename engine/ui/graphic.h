#pragma once
// Drawable UI elements. A graphic has a colour and may be a raycast target (the pointer's hit-test
// considers it). Renderers read the data; `version()` changes whenever something visible changed.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Engine::UI {

class RectTransform;
class Canvas;

class Graphic : public Component {
 public:
  Color color() const { return _color; }
  void SetColor(Color c);
  // The colour's alpha.
  float alpha() const { return _color.a; }
  void SetAlpha(float a);
  bool raycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool v) { _raycastTarget = v; }

  // The object's rectangle (added on first use).
  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  // Colour alpha times the alpha of every canvas group above.
  float EffectiveAlpha() const;

  // Marks the graphic for redrawing.
  void SetVerticesDirty() { ++_version; }
  void SetAllDirty() { ++_version; }
  uint64_t version() const { return _version; }

  // Whether the pointer at a world (screen) point hits this graphic: inside its rectangle and
  // inside every RectMask2D above it.
  virtual bool Raycast(Vector3 worldPoint) const;

 protected:
  Graphic() = default;
  explicit Graphic(bool raycastTarget) : _raycastTarget(raycastTarget) {}

 private:
  Color _color = Color::white();
  bool _raycastTarget = true;
  uint64_t _version = 0;
};

// Clips the pointer (and drawing) of its descendants to its rectangle, like a scroll viewport.
class RectMask2D : public Component {
 public:
  RectTransform* rectTransform() const;
};

}  // namespace Engine::UI
