#pragma once
// An animated on/off switch: a knob slides over the mark of the state being left, then the
// background and marks change and the value-changed event fires. Clicks during the 0.25 s slide
// are dropped, so the event fires once per accepted click.

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {
class Image;
class RectTransform;
}  // namespace Engine::UI

namespace Vennik::UI {

class Toggle : public Engine::Component, public Engine::UI::IPointerClickHandler {
 public:
  static constexpr float AnimationDuration = 0.25f;

  // Editor data.
  Engine::Handle<Engine::UI::Image> _bgImage;
  std::string _bgOnSprite;
  std::string _bgOffSprite;
  Engine::Handle<Engine::UI::RectTransform> _onRect;
  Engine::Handle<Engine::UI::RectTransform> _offRect;
  Engine::Handle<Engine::UI::RectTransform> _markerRect;
  Engine::UI::UIEvent<bool> _onValueChanged{this, "Toggle._onValueChanged"};

  bool IsOn() const { return _isOn; }
  bool IsDuringAnimation() const { return _isDuringAnimation; }

  // Shows the state at once, without an event.
  void Setup(bool status);
  // Slides towards the state; IsOn reads it at once, the event fires when the slide ends.
  void Enable(bool status);
  void OnPointerClick(Engine::UI::PointerEventData& eventData) override;

 private:
  void ShowState(bool status);

  bool _isOn = false;
  bool _isDuringAnimation = false;
  Engine::Tweener _markerTween;
};

}  // namespace Vennik::UI
