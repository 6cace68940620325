#pragma once
// A scroll position 0..1 with a handle whose length is `size` of the bar. With numberOfSteps > 1
// the value snaps to that many evenly spaced steps. onValueChanged fires on a change only.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class Scrollbar : public Selectable, public IPointerDownHandler, public IDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Scrollbar() : onValueChanged(this, "Scrollbar.onValueChanged") {}

  UIEvent<float> onValueChanged;

  float value() const { return _value; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float size() const { return _size; }
  void SetSize(float v);
  int numberOfSteps() const { return _steps; }
  void SetNumberOfSteps(int steps);
  Direction direction() const { return _direction; }
  void SetDirection(Direction d);
  RectTransform* handleRect() const { return _handle.Get(); }
  void SetHandleRect(RectTransform* r);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;

 private:
  void Set(float v, bool notify);
  float Snap(float v) const;
  void UpdateVisuals();
  void SetFromPointer(Vector2 screen);

  float _value = 0, _size = 0.2f;
  int _steps = 0;
  Direction _direction = Direction::LeftToRight;
  Handle<RectTransform> _handle;
};

}  // namespace Engine::UI
