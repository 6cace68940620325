/*
 * Turns pointer positions and direct calls into events on handler components, and rebuilds canvas
 * layouts each frame where something changed. A position is raycast over the ordered canvases to
 * the topmost hit, and the event goes to the nearest handler from there upwards. PointerDownAt
 * stores a press that PointerMoveAt and PointerUpAt find again by pointer id; Click, PointerDown
 * and PointerUp use neither raycast nor stored press. Canvases caches the ordered list of enabled
 * roots that raycasts, screen resizes and the LateUpdate layout hook share.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace Engine::UI {

namespace {

template <class H>
Component* HandlerComponent(H* handler) {
  // A handler interface is not itself a Component; the dynamic cast crosses to the Component base
  // of the same object, as in a Button, which derives from both.
  return handler ? dynamic_cast<Component*>(handler) : nullptr;
}

template <class H>
GameObject* HandlerObject(H* handler) {
  Component* c = HandlerComponent(handler);
  return c ? c->gameObject() : nullptr;
}

// Sends one event to the nearest handler from `target` upwards; true when one received it.
template <class H>
bool Send(GameObject* target, PointerEventData& data, void (H::*method)(PointerEventData&), const char* name) {
  if (!target) return false;
  H* handler = EventSystem::FindHandler<H>(target);
  if (!handler) return false;
  Runtime::Guard(HandlerComponent(handler), name, [&] { (handler->*method)(data); });
  // True says that a handler was found and called, not what it did with the event.
  return true;
}

Vector2 CentreOf(GameObject* object) {
  if (auto* rt = object->GetComponent<RectTransform>()) {
    // Corners 0 and 2 are diagonal, so their midpoint is the centre even when the rectangle is
    // rotated.
    auto c = rt->GetWorldCorners();
    return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
  }
  Vector3 p = object->transform()->position();
  return {p.x, p.y};
}

// Walks the tree parent first, then children in order, so later hits lie in front. The raycast
// flag is passed by value: a group that turns it off affects its own subtree but not siblings. An
// inactive object cuts off its whole subtree.
void CollectHits(GameObject* go, Vector3 point, bool raycastsAllowed, std::vector<GameObject*>& hits) {
  if (go->IsDestroyPending() || !go->activeInHierarchy()) return;
  for (auto* group : go->GetComponents<CanvasGroup>()) {
    if (group->enabled() && !group->blocksRaycasts()) raycastsAllowed = false;
  }
  if (raycastsAllowed) {
    for (auto* g : go->GetComponents<Graphic>()) {
      if (g->enabled() && g->raycastTarget() && g->Raycast(point)) {
        hits.push_back(go);
        // One hit per object is enough, however many of its graphics contain the point.
        break;
      }
    }
  }
  auto children = go->children();
  for (auto& child : children) CollectHits(child.get(), point, raycastsAllowed, hits);
}

}  // namespace

EventSystem::EventSystem(Runtime& runtime) : _runtime(runtime) {
  _hook = _runtime.AddHook(FramePhase::LateUpdate, [this] { RebuildLayoutsIfChanged(); });
}

// The hook captures this object, so it must be removed before the object goes away.
EventSystem::~EventSystem() { _runtime.RemoveHook(_hook); }

EventSystem& EventSystem::Current() { return Runtime::Current().Service<EventSystem>(); }

void EventSystem::SetScreenSize(Vector2 pixels) {
  if (!(pixels.x > 0 && pixels.y > 0) || !pixels.IsFinite()) {
    Debug::LogWarning("EventSystem: the screen size must be positive.");
    return;
  }
  _screenSize = pixels;
  // Each root derives its scale and size from the screen size, so all are laid out again.
  for (Canvas* c : Canvases()) c->Refresh();
}

bool EventSystem::CanReceivePointerEvents(const GameObject* target) {
  return target && !target->IsDestroyPending() && target->activeInHierarchy() &&
         CanvasGroup::AllowsInteraction(target) && CanvasGroup::AllowsRaycasts(target);
}

bool EventSystem::Click(GameObject* target) {
  // Nothing is raycast here, so a target covered by another object still receives the click;
  // activity and group settings still apply.
  if (!CanReceivePointerEvents(target)) return false;
  PointerEventData data;
  data.position = data.pressPosition = CentreOf(target);
  data.pointerEnter = target;
  data.clickCount = 1;
  data.pointerPress = HandlerObject(FindHandler<IPointerClickHandler>(target));
  return Send<IPointerClickHandler>(target, data, &IPointerClickHandler::OnPointerClick, "OnPointerClick");
}

bool EventSystem::PointerDown(GameObject* target) {
  if (!CanReceivePointerEvents(target)) return false;
  PointerEventData data;
  data.position = data.pressPosition = CentreOf(target);
  data.pointerEnter = target;
  data.pointerPress = HandlerObject(FindHandler<IPointerDownHandler>(target));
  return Send<IPointerDownHandler>(target, data, &IPointerDownHandler::OnPointerDown, "OnPointerDown");
}

bool EventSystem::PointerUp(GameObject* target) {
  if (!CanReceivePointerEvents(target)) return false;
  PointerEventData data;
  data.position = data.pressPosition = CentreOf(target);
  data.pointerEnter = target;
  data.pointerPress = HandlerObject(FindHandler<IPointerUpHandler>(target));
  return Send<IPointerUpHandler>(target, data, &IPointerUpHandler::OnPointerUp, "OnPointerUp");
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 screenPoint) const {
  std::vector<GameObject*> hits;
  Vector3 point{screenPoint.x, screenPoint.y, 0};
  for (Canvas* canvas : Canvases()) CollectHits(canvas->gameObject(), point, true, hits);
  // Hits were gathered back to front. If a panel and its child are hit on a lower canvas and a
  // button on a higher one, the result is button, child, panel, and front() is the topmost.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

GameObject* EventSystem::Raycast(Vector2 screenPoint) const {
  auto hits = RaycastAll(screenPoint);
  return hits.empty() ? nullptr : hits.front();
}

// The pointer leads into the vector, so adding or erasing a press can invalidate it.
EventSystem::Press* EventSystem::FindPress(int pointerId) {
  for (auto& p : _presses) {
    if (p.pointerId == pointerId) return &p;
  }
  return nullptr;
}

void EventSystem::PointerDownAt(Vector2 screenPoint, int pointerId) {
  // A second down with the same id first finishes the old press, keeping at most one press per id.
  if (FindPress(pointerId)) PointerUpAt(screenPoint, pointerId);
  Press press;
  press.pointerId = pointerId;
  press.data.pointerId = pointerId;
  press.data.position = press.data.pressPosition = screenPoint;
  GameObject* hit = Raycast(screenPoint);
  // Handles are used because the objects may be destroyed before the pointer is released.
  press.hit = Handle<GameObject>(hit);
  press.data.pointerEnter = hit;
  if (hit && CanReceivePointerEvents(hit)) {
    GameObject* down = HandlerObject(FindHandler<IPointerDownHandler>(hit));
    GameObject* click = HandlerObject(FindHandler<IPointerClickHandler>(hit));
    GameObject* drag = HandlerObject(FindHandler<IDragHandler>(hit));
    press.downTarget = Handle<GameObject>(down);
    press.clickTarget = Handle<GameObject>(click);
    press.dragTarget = Handle<GameObject>(drag);
    press.data.pointerPress = down ? down : click;
    press.data.pointerDrag = drag;
    // The press is stored before the handler runs, so a handler that moves or releases this
    // pointer finds it. The handler gets a copy of the data, leaving the stored press unaffected
    // by its edits.
    _presses.push_back(press);
    PointerEventData data = press.data;
    if (down) Send<IPointerDownHandler>(down, data, &IPointerDownHandler::OnPointerDown, "OnPointerDown");
    return;
  }
  // A press on nothing, or on a blocked object, is kept without targets: later moves and the
  // release find it but send no events.
  _presses.push_back(press);
}

void EventSystem::PointerMoveAt(Vector2 screenPoint, int pointerId) {
  Press* press = FindPress(pointerId);
  if (!press) return;
  // The delta must be taken before the old position is overwritten.
  press->data.delta = screenPoint - press->data.position;
  press->data.position = screenPoint;
  GameObject* drag = press->dragTarget.Get();
  if (!drag) return;
  // Distance is measured from the press position, so many small moves add up to a drag. Once
  // begun, it stays a drag even if the pointer returns.
  if (!press->data.dragging && Vector2::Distance(screenPoint, press->data.pressPosition) >= kDragThreshold) {
    press->data.dragging = true;
    PointerEventData data = press->data;
    // The handler may release this pointer or start another press, so the stored press is looked
    // up again after this call and after the up event below.
    Send<IBeginDragHandler>(drag, data, &IBeginDragHandler::OnBeginDrag, "OnBeginDrag");
    // A press that turned into a drag of another object is no click of the pressed one.
    press = FindPress(pointerId);
    if (!press) return;
    GameObject* down = press->downTarget.Get();
    if (down && down != drag) {
      PointerEventData upData = press->data;
      Send<IPointerUpHandler>(down, upData, &IPointerUpHandler::OnPointerUp, "OnPointerUp");
      press = FindPress(pointerId);
      if (!press) return;
      // Cleared so that the release does not send a second up event. When one object handles both
      // press and drag, it keeps its target and gets the up event on release.
      press->downTarget.Reset();
    }
    press->clickTarget.Reset();
  }
  // The move that crosses the threshold sends both the begin event and the first drag event.
  if (press->data.dragging) {
    if (GameObject* target = press->dragTarget.Get()) {
      PointerEventData data = press->data;
      Send<IDragHandler>(target, data, &IDragHandler::OnDrag, "OnDrag");
    }
  }
}

bool EventSystem::PointerUpAt(Vector2 screenPoint, int pointerId) {
  auto it = std::find_if(_presses.begin(), _presses.end(), [&](const Press& p) { return p.pointerId == pointerId; });
  if (it == _presses.end()) return false;
  Press press = *it;
  // Removed before any handler runs, so a handler can start a new press with the same id. The
  // local copy drives the rest: up first, then click or end of drag.
  _presses.erase(it);
  press.data.delta = screenPoint - press.data.position;
  press.data.position = screenPoint;
  PointerEventData data = press.data;
  if (GameObject* down = press.downTarget.Get()) {
    Send<IPointerUpHandler>(down, data, &IPointerUpHandler::OnPointerUp, "OnPointerUp");
  }
  bool clicked = false;
  GameObject* clickTarget = press.clickTarget.Get();
  if (clickTarget && !press.data.dragging) {
    // The point is raycast after the up handler, so changes it made count. A click needs the
    // release to resolve to the same handler object: pressing a button's label and releasing on
    // its icon still clicks.
    GameObject* release = Raycast(screenPoint);
    if (release && CanReceivePointerEvents(release) &&
        HandlerObject(FindHandler<IPointerClickHandler>(release)) == clickTarget) {
      data.clickCount = 1;
      data.pointerEnter = release;
      clicked = Send<IPointerClickHandler>(clickTarget, data, &IPointerClickHandler::OnPointerClick, "OnPointerClick");
    }
  }
  if (press.data.dragging) {
    if (GameObject* drag = press.dragTarget.Get()) {
      Send<IEndDragHandler>(drag, data, &IEndDragHandler::OnEndDrag, "OnEndDrag");
    }
  }
  return clicked;
}

bool EventSystem::ClickAt(Vector2 screenPoint) {
  // A separate id leaves presses held under other ids alone.
  const int kClickPointer = -1;
  PointerDownAt(screenPoint, kClickPointer);
  return PointerUpAt(screenPoint, kClickPointer);
}

void EventSystem::RegisterCanvas(Canvas* canvas) {
  if (!canvas) return;
  for (auto& h : _canvases) {
    // Registering twice keeps the first place, which decides the order among equal sorting orders.
    if (h.Get() == canvas) return;
  }
  _canvases.emplace_back(canvas);
  _orderKnown = false;
}

void EventSystem::UnregisterCanvas(Canvas* canvas) {
  _canvases.erase(std::remove_if(_canvases.begin(), _canvases.end(),
                                 [canvas](const Handle<Canvas>& h) { return !h || h.Get() == canvas; }),
                  _canvases.end());
  _orderKnown = false;
}

std::vector<Canvas*> EventSystem::Canvases() const {
  // Which canvases are enabled roots, and their order, change only with the object tree (enabling,
  // activation, destruction, reparenting, a new sorting order) or the registrations.
  const uint64_t structure = GameObject::StructureStamp();
  if (_orderKnown && structure == _orderStructure) return _order;
  std::vector<Canvas*>& out = _order;
  out.clear();
  for (auto& h : _canvases) {
    Canvas* c = h.Get();
    if (c && !c->IsDestroyPending() && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  }
  // The stable sort keeps registration order for equal sorting orders, so a canvas registered
  // later is drawn on top.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  _orderKnown = true;
  _orderStructure = structure;
  // Callers get a copy, so they can go on looping if their work refills the cache.
  return out;
}

void EventSystem::RebuildLayouts() {
  for (Canvas* c : Canvases()) LayoutRebuilder::ForceRebuildLayoutImmediate(c->rectTransform());
}

// Finds or creates the layout record of a canvas, dropping records of canvases that are gone. The
// reference holds only until the next call, which may move the entries.
EventSystem::SettledCanvas& EventSystem::SettledStateOf(Canvas* canvas) {
  _settledCanvases.erase(std::remove_if(_settledCanvases.begin(), _settledCanvases.end(),
                                        [](const SettledCanvas& s) { return !s.canvas; }),
                         _settledCanvases.end());
  for (auto& s : _settledCanvases)
    if (s.canvas.Get() == canvas) return s;
  _settledCanvases.push_back({Handle<Canvas>(canvas)});
  return _settledCanvases.back();
}

void EventSystem::RebuildLayoutsIfChanged() {
  // Layout inputs reported without a component count for every canvas; everything else is
  // tracked per canvas tree, so what is made, moved or destroyed elsewhere (the 3D scene, another
  // screen) leaves a canvas alone.
  const uint64_t layout = LayoutChangeStamp();
  const bool everything = layout != _settledLayout;
  bool changedSomething = false;
  for (Canvas* canvas : Canvases()) {
    GameObject* object = canvas->gameObject();
    Transform* root = object->transform();
    SettledCanvas& state = SettledStateOf(canvas);
    // Skipped only when the last rebuild moved nothing and neither the tree nor the transforms
    // have changed since.
    if (!everything && state.settled && object->treeStamp() == state.tree &&
        root->layoutTreeVersion() == state.transforms)
      continue;
    // Stamps from before the rebuild reveal changes the rebuild itself makes.
    const uint64_t treeBefore = object->treeStamp();
    const uint64_t transformsBefore = root->layoutTreeVersion();
    LayoutRebuilder::ForceRebuildLayoutImmediate(canvas->rectTransform());
    // A rebuild that moved something may not be final (a fitter reads what a group just set), so
    // the next frame rebuilds again; one that moved nothing is where the layout rests.
    state.tree = object->treeStamp();
    state.transforms = root->layoutTreeVersion();
    bool changed = state.tree != treeBefore || state.transforms != transformsBefore || LayoutChangeStamp() != layout;
    state.settled = !changed;
    changedSomething |= changed;
  }
  // While the current stamp is non-zero, storing 0 makes the next frame treat every canvas as
  // changed, so one unsettled canvas has them all rebuilt again.
  _settledLayout = changedSomething ? 0 : layout;
}

}  // namespace Engine::UI
