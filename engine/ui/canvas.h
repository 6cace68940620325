#pragma once
// A screen-space canvas: its rectangle is the reference resolution (1080 x 1920) scaled to the
// screen, and its world space is the screen's pixel space (origin bottom-left). A canvas under
// another canvas is an ordinary rectangle of its parent.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Engine::UI {

class RectTransform;

class Canvas : public Component {
 public:
  static constexpr Vector2 kReferenceResolution{1080.0f, 1920.0f};

  Vector2 referenceResolution() const { return _referenceResolution; }
  void SetReferenceResolution(Vector2 v);
  // 0 matches the width, 1 the height, between blends them logarithmically. Default 0.5.
  float matchWidthOrHeight() const { return _match; }
  void SetMatchWidthOrHeight(float v);
  // Draw order among canvases: higher is drawn later (on top). Ties keep the order canvases were enabled.
  int sortingOrder() const { return _sortingOrder; }
  void SetSortingOrder(int v);

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  bool isRootCanvas() const;
  // The canvas's own rectangle (added on first use).
  RectTransform* rectTransform() const;
  // Screen pixels to the canvas's local units (origin at the canvas centre).
  Vector2 ScreenToCanvasPoint(Vector2 screen) const;
  Vector2 CanvasToScreenPoint(Vector2 canvas) const;

  // Lays the root canvas over the current screen size (done on enable and on screen changes).
  void Refresh();

  void OnEnable() override;
  void OnDisable() override;

  // The canvas an object is drawn by: its nearest ancestor canvas, the root one of a nesting.
  static Canvas* RootCanvasOf(const GameObject* object);

 private:
  Vector2 _referenceResolution = kReferenceResolution;
  float _match = 0.5f;
  int _sortingOrder = 0;
};

}  // namespace Engine::UI
