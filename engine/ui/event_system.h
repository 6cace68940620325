#pragma once
// Pointer events of the UI and the per-runtime UI system (screen size, canvases, layout rebuild).
//
// A pointer event reaches an object only when it is active in the hierarchy and every enabled
// canvas group on it and its ancestors is interactable and blocks raycasts. It is delivered to the
// nearest object, from the target upwards, with an enabled component handling that event; controls
// (Selectable) then also require themselves to be interactable.
//
// Headless code "clicks" directly (EventSystem::Click(object), Button::Click()); the window front
// end feeds screen points (pixels, origin bottom-left) to PointerDownAt / PointerMoveAt /
// PointerUpAt, which hit-test the topmost raycast target.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace Engine {
class Runtime;
class GameObject;
class Component;
}  // namespace Engine

namespace Engine::UI {

class Canvas;
class Graphic;

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;                    // screen pixels
  Vector2 pressPosition;               // where the press began
  Vector2 delta;                       // since the last pointer event
  GameObject* pointerEnter = nullptr;  // object hit at the press (raycast target or clicked object)
  GameObject* pointerPress = nullptr;  // object that received the press
  GameObject* pointerDrag = nullptr;   // object that receives the drag
  bool dragging = false;
  int clickCount = 0;
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

class EventSystem {
 public:
  // Pixels a press must move before it becomes a drag (and no longer a click).
  static constexpr float kDragThreshold = 10.0f;
  static constexpr float kDefaultScreenWidth = 1080.0f;
  static constexpr float kDefaultScreenHeight = 1920.0f;

  explicit EventSystem(Runtime& runtime);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The current runtime's UI system.
  static EventSystem& Current();

  // ---- screen ----------------------------------------------------------------------------------
  Vector2 screenSize() const { return _screenSize; }
  // Pixels; root canvases are laid out again. Non-positive or non-finite sizes are refused.
  void SetScreenSize(Vector2 pixels);

  // ---- gating ----------------------------------------------------------------------------------
  // Active in the hierarchy, every canvas group above interactable and blocking raycasts.
  static bool CanReceivePointerEvents(const GameObject* target);

  // ---- direct events (headless) ----------------------------------------------------------------
  // True when a handler received the event.
  bool Click(GameObject* target);
  bool PointerDown(GameObject* target);
  bool PointerUp(GameObject* target);

  // ---- screen points ---------------------------------------------------------------------------
  // The topmost raycast target under the point (null when none): canvases by sorting order, and
  // inside a canvas the later graphic in hierarchy order is on top.
  GameObject* Raycast(Vector2 screenPoint) const;
  // Every raycast target under the point, topmost first.
  std::vector<GameObject*> RaycastAll(Vector2 screenPoint) const;
  void PointerDownAt(Vector2 screenPoint, int pointerId = 0);
  void PointerMoveAt(Vector2 screenPoint, int pointerId = 0);
  // True when the release completed a click that a click handler received.
  bool PointerUpAt(Vector2 screenPoint, int pointerId = 0);
  // A press and release at one point; true when a click handler received it.
  bool ClickAt(Vector2 screenPoint);

  // ---- canvases and layout ---------------------------------------------------------------------
  void RegisterCanvas(Canvas* canvas);
  void UnregisterCanvas(Canvas* canvas);
  // Enabled root canvases in draw order (bottom first).
  std::vector<Canvas*> Canvases() const;
  // Rebuilds the layout of every canvas now.
  void RebuildLayouts();
  // What the frame runs after LateUpdate: RebuildLayouts, unless nothing changed since a rebuild
  // that itself changed nothing.
  void RebuildLayoutsIfChanged();

  // Finds the nearest handler of type H from `target` upwards (enabled components only).
  template <class H>
  static H* FindHandler(GameObject* target);

 private:
  struct Press {
    int pointerId = 0;
    PointerEventData data;
    Handle<GameObject> downTarget;   // received the pointer-down
    Handle<GameObject> clickTarget;  // would receive the click; cleared once a drag begins
    Handle<GameObject> dragTarget;
    Handle<GameObject> hit;
  };
  Press* FindPress(int pointerId);

  Runtime& _runtime;
  Vector2 _screenSize{kDefaultScreenWidth, kDefaultScreenHeight};
  std::vector<Handle<Canvas>> _canvases;
  // Canvases() as of the object tree's stamp _orderStructure.
  mutable std::vector<Canvas*> _order;
  mutable uint64_t _orderStructure = 0;
  mutable bool _orderKnown = false;
  std::vector<Press> _presses;
  int _hook = 0;
  // Layout inputs reported for no tree as of the last frame whose rebuilds changed nothing, and per
  // canvas its tree's stamp and transform version after its last rebuild that changed nothing.
  struct SettledCanvas {
    Handle<Canvas> canvas;
    uint64_t tree = 0;
    uint64_t transforms = 0;
    bool settled = false;
  };
  SettledCanvas& SettledStateOf(Canvas* canvas);
  uint64_t _settledLayout = 0;
  std::vector<SettledCanvas> _settledCanvases;
};

}  // namespace Engine::UI

#include "engine/core/game_object.h"

template <class H>
H* Engine::UI::EventSystem::FindHandler(GameObject* target) {
  for (GameObject* o = target; o; o = o->parent()) {
    for (auto& c : o->components()) {
      if (c->IsDestroyPending() || !c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c.get())) return h;
    }
  }
  return nullptr;
}
