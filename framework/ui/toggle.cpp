/*
 * Moves the switch between its two looks, at once or through a tween. Setup and Enable both kill a
 * running slide without completing it, so the end step of an older slide cannot run after a newer
 * call. Enable stores the new value first and leaves the background and the arriving mark to the
 * end step.
 */
#include "framework/ui/toggle.h"

#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"

namespace Vennik::UI {

using Engine::UI::RectTransform;

namespace {
void Show(const Engine::Handle<RectTransform>& rect, bool shown) {
  if (RectTransform* r = rect.Get()) r->gameObject()->SetActive(shown);
}
}  // namespace

void Toggle::ShowState(bool status) {
  if (Engine::UI::Image* bg = _bgImage.Get()) bg->SetSprite(status ? _bgOnSprite : _bgOffSprite);
  Show(_onRect, status);
  Show(_offRect, !status);
}

void Toggle::Setup(bool status) {
  // A slide still running would overwrite the state shown here.
  if (_markerTween.IsActive()) _markerTween.Kill(false);
  _isDuringAnimation = false;
  ShowState(status);
  const Engine::Handle<RectTransform>& under = status ? _offRect : _onRect;
  if (_markerRect && under) _markerRect->SetAnchoredPosition(under->anchoredPosition());
  _isOn = status;
}

void Toggle::Enable(bool status) {
  if (_markerTween.IsActive()) _markerTween.Kill(false);
  _isDuringAnimation = true;
  _isOn = status;
  // Towards on the knob covers the off mark's place, towards off the on mark's.
  const Engine::Handle<RectTransform>& leaving = status ? _offRect : _onRect;
  Show(leaving, false);
  // The end step holds a handle, not this, because the toggle may be destroyed before the slide
  // ends. It clears the busy flag and shows the state before the event, so a listener sees a
  // finished switch.
  Engine::Handle<Toggle> self(this);
  auto finish = [self, status] {
    Toggle* toggle = self.Get();
    if (!toggle) return;
    toggle->_isDuringAnimation = false;
    toggle->ShowState(status);
    toggle->_onValueChanged.Invoke(status);
  };
  // Without a knob or mark to slide to, a plain delay keeps the event's timing the same.
  if (!_markerRect || !leaving) {
    _markerTween = Engine::Tweens::DelayedCall(AnimationDuration, finish);
    return;
  }
  _markerTween = Engine::UI::UITweens::AnchorPos(_markerRect.Get(), leaving->anchoredPosition(), AnimationDuration)
                     .OnComplete(finish);
}

void Toggle::OnPointerClick(Engine::UI::PointerEventData&) {
  if (_isDuringAnimation) return;
  Enable(!_isOn);
}

}  // namespace Vennik::UI
