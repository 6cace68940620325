// Selectable and the simple controls: button, toggle, slider, scrollbar, dropdown.

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

namespace Engine::UI {

namespace {
// Position 0..1 of a screen point along a control's rectangle on one axis.
float NormalizedAlong(const RectTransform* rect, Vector2 screen, int axis) {
  // The rectangle's origin need not be zero: with x = -100 and width 200, a local x of 50 gives
  // 150 / 200 = 0.75.
  Rect r = rect->rect();
  Vector2 local = rect->WorldToLocal(screen);
  float length = axis == 0 ? r.width : r.height;
  if (length <= 0) return 0;
  return Mathf::Clamp01(axis == 0 ? (local.x - r.x) / length : (local.y - r.y) / length);
}

void SetAxisAnchors(RectTransform* rect, int axis, float min, float max) {
  // Both anchors are read first so that the other axis is written back unchanged.
  Vector2 amin = rect->anchorMin(), amax = rect->anchorMax();
  if (axis == 0) {
    amin.x = min;
    amax.x = max;
  } else {
    amin.y = min;
    amax.y = max;
  }
  rect->SetAnchors(amin, amax);
}
}  // namespace

// ---- Selectable --------------------------------------------------------------------------------

bool Selectable::IsInteractable() const { return _interactable && CanvasGroup::AllowsInteraction(gameObject()); }

// Stricter than IsInteractable: the object must also be active, not about to be destroyed, and
// under groups that let raycasts through. The pointer-driven methods of the controls below test
// this first.
bool Selectable::CanReceivePointer() const {
  return gameObject() && !IsDestroyPending() && isActiveAndEnabled() && _interactable &&
         EventSystem::CanReceivePointerEvents(gameObject());
}

RectTransform* Selectable::rectTransform() const { return RectTransform::Of(gameObject()); }

void Selectable::SetTargetGraphic(Graphic* g) { _targetGraphic = Handle<Graphic>(g); }

// ---- Button ------------------------------------------------------------------------------------

bool Button::Click() {
  // Tested here as well as in the event system, because Click can be called directly and because
  // an event may arrive from a child whose own checks know nothing of this button's interactable
  // flag.
  if (!CanReceivePointer()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

// ---- Toggle ------------------------------------------------------------------------------------

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

// Setting the current state again does nothing. On a change, the state and the graphic are updated
// before the event fires, so a listener already sees the new state.
void Toggle::Set(bool value, bool notify) {
  if (_isOn == value) return;
  _isOn = value;
  UpdateGraphic();
  if (notify) onValueChanged.Invoke(value);
}

void Toggle::SetGraphic(Graphic* g) {
  _graphic = Handle<Graphic>(g);
  // A newly assigned graphic takes on the current state at once instead of waiting for the next
  // change.
  UpdateGraphic();
}

void Toggle::UpdateGraphic() {
  if (Graphic* g = _graphic.Get()) g->SetEnabled(_isOn);
}

bool Toggle::Click() {
  if (!CanReceivePointer()) return false;
  SetIsOn(!_isOn);
  return true;
}

void Toggle::OnPointerClick(PointerEventData&) { Click(); }

// ---- Slider ------------------------------------------------------------------------------------

float Slider::ClampValue(float v) const {
  // For a range of 0 to 10 with whole numbers on, 12 is clamped to 10 and 7.6 is rounded to 8.
  v = Mathf::Clamp(v, _min, _max);
  if (_wholeNumbers) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  if (!std::isfinite(v)) {
    Debug::LogWarning("Slider: ignoring a value that is not a finite number.");
    return;
  }
  float nv = ClampValue(v);
  // An unchanged value still needs a redraw, since the range may have moved around it: 5 in 0 to
  // 10 sits at 0.5, but at 0.25 once the maximum becomes 20. No event fires in that case.
  if (nv == _value) {
    UpdateVisuals();
    return;
  }
  _value = nv;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(nv);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
  if (!std::isfinite(v) || v == _min) return;
  _min = v;
  // Putting the current value through Set again fits it to the new limit and notifies if it had to
  // move: a value of 1 becomes 3 when the minimum rises to 3.
  Set(_value, true);
}

void Slider::SetMaxValue(float v) {
  if (!std::isfinite(v) || v == _max) return;
  _max = v;
  Set(_value, true);
}

void Slider::SetWholeNumbers(bool v) {
  if (v == _wholeNumbers) return;
  _wholeNumbers = v;
  Set(_value, true);
}

float Slider::normalizedValue() const {
  // An empty range has no meaningful position, so it reads as 0 instead of dividing by zero.
  if (Mathf::Approximately(_min, _max)) return 0;
  return Mathf::InverseLerp(_min, _max, _value);
}

// Going through SetValue keeps whole-number rounding and notification in force for pointer input
// too.
void Slider::SetNormalizedValue(float v) { SetValue(Mathf::Lerp(_min, _max, v)); }

void Slider::SetDirection(Direction d) {
  _direction = d;
  UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* r) {
  _fill = Handle<RectTransform>(r);
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
  _handle = Handle<RectTransform>(r);
  UpdateVisuals();
}

// Expresses the value through anchors, so the fill and handle keep their proportion when their
// parent is resized. At 0.25, a left-to-right fill spans 0 to 0.25 and a right-to-left one spans
// 0.75 to 1, with the handle at 0.75. Either part may be absent.
void Slider::UpdateVisuals() {
  int axis = (_direction == Direction::LeftToRight || _direction == Direction::RightToLeft) ? 0 : 1;
  bool reverse = _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
  float n = normalizedValue();
  if (RectTransform* fill = _fill.Get()) {
    if (reverse)
      SetAxisAnchors(fill, axis, 1 - n, 1);
    else
      SetAxisAnchors(fill, axis, 0, n);
  }
  if (RectTransform* handle = _handle.Get()) {
    float at = reverse ? 1 - n : n;
    // Equal anchors pin the handle to a point on this axis, so its length does not depend on the
    // value.
    SetAxisAnchors(handle, axis, at, at);
  }
}

// Shared by press and drag, so a press jumps straight to the pointer. Reversed directions flip the
// measured position: 0.8 along a right-to-left slider means 0.2.
void Slider::SetFromPointer(Vector2 screen) {
  if (!CanReceivePointer()) return;
  int axis = (_direction == Direction::LeftToRight || _direction == Direction::RightToLeft) ? 0 : 1;
  bool reverse = _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
  float n = NormalizedAlong(rectTransform(), screen, axis);
  SetNormalizedValue(reverse ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) { SetFromPointer(e.position); }
void Slider::OnDrag(PointerEventData& e) { SetFromPointer(e.position); }

// ---- Scrollbar ---------------------------------------------------------------------------------

float Scrollbar::Snap(float v) const {
  v = Mathf::Clamp01(v);
  // Five steps give stops 0.25 apart: 0.3 * 4 = 1.2 rounds to 1, giving 0.25. A count of 1 or less
  // leaves the value continuous and also avoids dividing by zero.
  if (_steps > 1) v = std::round(v * static_cast<float>(_steps - 1)) / static_cast<float>(_steps - 1);
  return v;
}

void Scrollbar::Set(float v, bool notify) {
  if (!std::isfinite(v)) return;
  float nv = Snap(v);
  if (nv == _value) {
    UpdateVisuals();
    return;
  }
  _value = nv;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(nv);
}

void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }

void Scrollbar::SetSize(float v) {
  if (!std::isfinite(v)) return;
  _size = Mathf::Clamp01(v);
  UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
  _steps = steps;
  // The current value is snapped to the new stops, which can change it and fire the event.
  Set(_value, true);
}

void Scrollbar::SetDirection(Direction d) {
  _direction = d;
  UpdateVisuals();
}

void Scrollbar::SetHandleRect(RectTransform* r) {
  _handle = Handle<RectTransform>(r);
  UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
  RectTransform* handle = _handle.Get();
  if (!handle) return;
  int axis = (_direction == Direction::LeftToRight || _direction == Direction::RightToLeft) ? 0 : 1;
  bool reverse = _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
  // The handle can travel only over the part of the track it does not cover. With value 0.5 and
  // size 0.2, movement is 0.4 and the handle spans 0.4 to 0.6; at value 1 it ends exactly at 1.
  float movement = _value * (1 - _size);
  if (reverse)
    SetAxisAnchors(handle, axis, 1 - movement - _size, 1 - movement);
  else
    SetAxisAnchors(handle, axis, movement, movement + _size);
}

void Scrollbar::SetFromPointer(Vector2 screen) {
  if (!CanReceivePointer()) return;
  int axis = (_direction == Direction::LeftToRight || _direction == Direction::RightToLeft) ? 0 : 1;
  bool reverse = _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
  float n = NormalizedAlong(rectTransform(), screen, axis);
  if (reverse) n = 1 - n;
  // The handle's centre follows the pointer.
  float free = 1 - _size;
  // Inverts the movement formula in UpdateVisuals: with size 0.2, a pointer at 0.7 gives (0.7 -
  // 0.1) / 0.8 = 0.75. Near the ends the result leaves 0 to 1 and Snap clamps it. A handle that
  // fills the track has nowhere to go, so the value is 0.
  SetValue(free <= 0 ? 0 : (n - _size * 0.5f) / free);
}

void Scrollbar::OnPointerDown(PointerEventData& e) { SetFromPointer(e.position); }
void Scrollbar::OnDrag(PointerEventData& e) { SetFromPointer(e.position); }

// ---- Dropdown ----------------------------------------------------------------------------------

void Dropdown::SetOptions(std::vector<OptionData> options) {
  _options = std::move(options);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) _options.push_back({t, {}});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
  _options.insert(_options.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  _options.clear();
  // The value returns to 0 without notifying listeners.
  _value = 0;
  RefreshShownValue();
}

void Dropdown::Set(int v, bool notify) {
  int last = static_cast<int>(_options.size()) - 1;
  // With no options the clamp would have an upper limit of -1, so the value is fixed at 0; with
  // three options, 7 becomes 2.
  int nv = last < 0 ? 0 : Mathf::Clamp(v, 0, last);
  if (nv == _value) return;
  _value = nv;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(nv);
}

void Dropdown::SetValue(int v) { Set(v, true); }
void Dropdown::SetValueWithoutNotify(int v) { Set(v, false); }

void Dropdown::RefreshShownValue() {
  // SetOptions can leave the value past the end of a shorter list, and an empty list has no entry
  // 0. Both cases blank the caption instead of indexing out of range.
  bool valid = _value >= 0 && _value < static_cast<int>(_options.size());
  if (Text* t = _captionText.Get()) t->SetText(valid ? _options[_value].text : std::string());
  if (Image* i = _captionImage.Get()) {
    i->SetSprite(valid ? _options[_value].image : std::string());
    // An option without a sprite name hides the image; testing valid first keeps the index in
    // range.
    i->SetEnabled(valid && !_options[_value].image.empty());
  }
}

void Dropdown::SetCaptionText(Text* t) {
  _captionText = Handle<Text>(t);
  RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* i) {
  _captionImage = Handle<Image>(i);
  RefreshShownValue();
}

void Dropdown::Show() {
  // Opening needs a reachable control, while Hide has no condition, so an open list can still be
  // closed from code.
  if (!CanReceivePointer()) return;
  _expanded = true;
}

void Dropdown::Hide() { _expanded = false; }

bool Dropdown::Choose(int index) {
  if (!_expanded || index < 0 || index >= static_cast<int>(_options.size()) || !CanReceivePointer()) return false;
  // Listeners run while the list still counts as expanded. Picking the option already chosen fires
  // nothing but still closes the list.
  SetValue(index);
  Hide();
  return true;
}

bool Dropdown::Click() {
  if (!CanReceivePointer()) return false;
  if (_expanded)
    Hide();
  else
    Show();
  return true;
}

void Dropdown::OnPointerClick(PointerEventData&) { Click(); }

// Keeps the list from reappearing open when the control is enabled again.
void Dropdown::OnDisable() { Hide(); }

}  // namespace Engine::UI
