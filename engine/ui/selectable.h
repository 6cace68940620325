#pragma once
// Base of the interactive controls: an interactable switch combined with the canvas groups above.

#include "engine/core/component.h"
#include "engine/ui/event_system.h"

namespace Engine::UI {

class Graphic;
class RectTransform;

class Selectable : public Component {
 public:
  bool interactable() const { return _interactable; }
  void SetInteractable(bool v) { _interactable = v; }
  // Own switch and every canvas group above interactable.
  bool IsInteractable() const;
  // Whether a pointer event reaches this control now: active and enabled, interactable, and
  // reachable (EventSystem::CanReceivePointerEvents).
  bool CanReceivePointer() const;

  Graphic* targetGraphic() const { return _targetGraphic.Get(); }
  void SetTargetGraphic(Graphic* g);
  RectTransform* rectTransform() const;

 private:
  bool _interactable = true;
  Handle<Graphic> _targetGraphic;
};

}  // namespace Engine::UI
