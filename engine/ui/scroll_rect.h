#pragma once
// A scroll view: the content rectangle moves inside the viewport (the scroll view's own rectangle
// when none is set). Normalized position: 0 shows the content's left / bottom edge, 1 its right /
// top edge. Dragging moves the content; after a drag, with inertia, it keeps moving at its
// velocity, slowing by decelerationRate per second. Movement beyond the edges is clamped or, when
// elastic, springs back. Movement runs in LateUpdate on unscaled time.

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class Scrollbar;

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  ScrollRect() : onValueChanged(this, "ScrollRect.onValueChanged") {}

  // Normalized position, after every change of the content's position.
  UIEvent<Vector2> onValueChanged;

  RectTransform* content() const { return _content.Get(); }
  void SetContent(RectTransform* r) { _content = Handle<RectTransform>(r); }
  RectTransform* viewport() const;
  void SetViewport(RectTransform* r) { _viewport = Handle<RectTransform>(r); }
  bool horizontal() const { return _horizontal; }
  void SetHorizontal(bool v) { _horizontal = v; }
  bool vertical() const { return _vertical; }
  void SetVertical(bool v) { _vertical = v; }
  MovementType movementType() const { return _movementType; }
  void SetMovementType(MovementType m) { _movementType = m; }
  float elasticity() const { return _elasticity; }
  void SetElasticity(float v) { _elasticity = v; }
  bool inertia() const { return _inertia; }
  void SetInertia(bool v);
  float decelerationRate() const { return _decelerationRate; }
  void SetDecelerationRate(float v) { _decelerationRate = v; }
  Scrollbar* horizontalScrollbar() const { return _hBar.Get(); }
  void SetHorizontalScrollbar(Scrollbar* bar);
  Scrollbar* verticalScrollbar() const { return _vBar.Get(); }
  void SetVerticalScrollbar(Scrollbar* bar);

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 v);
  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float v);
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float v);
  // Content units per second.
  Vector2 velocity() const { return _velocity; }
  void SetVelocity(Vector2 v) { _velocity = v; }
  void StopMovement() { _velocity = {}; }
  bool isDragging() const { return _dragging; }

  // Content bounds and viewport bounds in the viewport's local space.
  Rect ContentBounds() const;
  Rect ViewBounds() const;

  void LateUpdate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;

 private:
  float NormalizedOnAxis(int axis) const;
  void SetNormalizedOnAxis(int axis, float value);
  Vector2 CalculateOffset(Vector2 delta) const;
  void SetContentAnchoredPosition(Vector2 position);
  void UpdateScrollbars();
  void HookScrollbar(Scrollbar* bar, int axis, int& token);

  Handle<RectTransform> _content;
  Handle<RectTransform> _viewport;
  bool _horizontal = true;
  bool _vertical = true;
  MovementType _movementType = MovementType::Elastic;
  float _elasticity = 0.1f;
  bool _inertia = true;
  float _decelerationRate = 0.135f;
  Handle<Scrollbar> _hBar, _vBar;
  int _hToken = 0, _vToken = 0;
  Vector2 _velocity;
  bool _dragging = false;
  Vector2 _pointerStartLocal;
  Vector2 _contentStart;
  Vector2 _prevPosition;
  bool _hasPrev = false;
  bool _updatingBars = false;
};

}  // namespace Engine::UI
