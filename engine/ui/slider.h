#pragma once
// A value between min and max (whole numbers when asked). Setting a value clamps (and rounds) it
// and fires onValueChanged only when the stored value changed. Changing min, max or wholeNumbers
// re-applies the rules to the current value. The fill and handle rectangles follow the value; a
// press or drag on the slider sets the value from the pointer's position along it.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class Slider : public Selectable, public IPointerDownHandler, public IDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Slider() : onValueChanged(this, "Slider.onValueChanged") {}

  UIEvent<float> onValueChanged;

  float minValue() const { return _min; }
  void SetMinValue(float v);
  float maxValue() const { return _max; }
  void SetMaxValue(float v);
  bool wholeNumbers() const { return _wholeNumbers; }
  void SetWholeNumbers(bool v);
  float value() const { return _value; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // 0..1 across the range (0 when min equals max).
  float normalizedValue() const;
  void SetNormalizedValue(float v);
  Direction direction() const { return _direction; }
  void SetDirection(Direction d);

  RectTransform* fillRect() const { return _fill.Get(); }
  void SetFillRect(RectTransform* r);
  RectTransform* handleRect() const { return _handle.Get(); }
  void SetHandleRect(RectTransform* r);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;

 private:
  void Set(float v, bool notify);
  float ClampValue(float v) const;
  void UpdateVisuals();
  void SetFromPointer(Vector2 screen);

  float _min = 0, _max = 1, _value = 0;
  bool _wholeNumbers = false;
  Direction _direction = Direction::LeftToRight;
  Handle<RectTransform> _fill;
  Handle<RectTransform> _handle;
};

}  // namespace Engine::UI
