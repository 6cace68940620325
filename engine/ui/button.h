#pragma once
// A push button: a click that reaches it fires onClick.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class Button : public Selectable, public IPointerClickHandler {
 public:
  Button() : onClick(this, "Button.onClick") {}

  UIEvent<> onClick;

  // A click as the pointer would give it; false (and nothing fired) when it cannot reach the button.
  bool Click();
  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace Engine::UI
