#pragma once
// Marks whether a finger is down on its UI element. Nothing reads the flag.

#include "engine/core/component.h"
#include "engine/ui/event_system.h"

namespace Helper {

class TouchControl : public Engine::Component,
                     public Engine::UI::IPointerDownHandler,
                     public Engine::UI::IPointerUpHandler {
 public:
  static inline bool IsTouching = false;

  void OnPointerDown(Engine::UI::PointerEventData&) override { IsTouching = true; }
  void OnPointerUp(Engine::UI::PointerEventData&) override { IsTouching = false; }
};

// Marker of the objects whose material properties the editor sets; no behaviour.
class MaterialPropertySetter : public Engine::Component {};

}  // namespace Helper

namespace Assets::Scripts::Helpers::Common {

// Holds the canvas match value the editor picked for tall screens; no behaviour.
class iPhoneXCanvasScaler : public Engine::Component {
 public:
  float CanvasScaleMatchValue = 0;
};

}  // namespace Assets::Scripts::Helpers::Common

// Empty start and per-frame hooks.
class TestCompression : public Engine::Component {};
