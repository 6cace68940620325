#pragma once
// An on/off control. Changing isOn fires onValueChanged with the new value (only on a change);
// a click flips it. The optional graphic (check mark) is enabled exactly while on.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace Engine::UI {

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Toggle() : onValueChanged(this, "Toggle.onValueChanged") {}

  UIEvent<bool> onValueChanged;

  bool isOn() const { return _isOn; }
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  Graphic* graphic() const { return _graphic.Get(); }
  void SetGraphic(Graphic* g);

  bool Click();
  void OnPointerClick(PointerEventData& eventData) override;

 private:
  void Set(bool value, bool notify);
  void UpdateGraphic();
  bool _isOn = false;
  Handle<Graphic> _graphic;
};

}  // namespace Engine::UI
