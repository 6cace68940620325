/*
 * Fits a root canvas to the screen and converts points between screen pixels and canvas units.
 * scaleFactor reduces the screen size and the reference resolution to one scale; Refresh writes
 * it, with a matching size and position, to the canvas's own transform, which the two point
 * conversions then read. The setters that affect the scale call Refresh themselves, and enabling
 * the canvas registers it with the EventSystem before the first fit.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace Engine::UI {

void Canvas::SetReferenceResolution(Vector2 v) {
  // The negated test also rejects NaN, which fails every comparison; a zero would break the
  // division in scaleFactor.
  if (!(v.x > 0 && v.y > 0 && v.IsFinite())) {
    Debug::LogWarning("Canvas: reference resolution must be positive.");
    return;
  }
  _referenceResolution = v;
  Refresh();
}

void Canvas::SetMatchWidthOrHeight(float v) {
  _match = Mathf::Clamp01(v);
  Refresh();
}

float Canvas::scaleFactor() const {
  Runtime* rt = Runtime::TryCurrent();
  Vector2 screen = rt ? rt->Service<EventSystem>().screenSize()
                      : Vector2{EventSystem::kDefaultScreenWidth, EventSystem::kDefaultScreenHeight};
  float logWidth = std::log2(screen.x / _referenceResolution.x);
  float logHeight = std::log2(screen.y / _referenceResolution.y);
  // Blending logarithms lets opposite ratios cancel: a 2160 x 960 screen against 1080 x 1920 gives
  // logs 1 and -1, so a match of 0.5 yields scale 1, where a plain average of 2 and 0.5 would give
  // 1.25.
  return std::exp2(logWidth + (logHeight - logWidth) * _match);
}

void Canvas::SetSortingOrder(int v) {
  if (_sortingOrder == v) return;
  _sortingOrder = v;
  // The draw order of the canvases is kept until the object tree changes.
  if (GameObject* go = gameObject()) go->MarkTreeChanged();
}

bool Canvas::isRootCanvas() const {
  GameObject* go = gameObject();
  if (!go) return false;
  for (GameObject* o = go->parent(); o; o = o->parent()) {
    if (auto* c = o->GetComponent<Canvas>(); c && c->enabled()) return false;
  }
  return true;
}

RectTransform* Canvas::rectTransform() const { return RectTransform::Of(gameObject()); }

Vector2 Canvas::ScreenToCanvasPoint(Vector2 screen) const { return rectTransform()->WorldToLocal(screen); }

Vector2 Canvas::CanvasToScreenPoint(Vector2 canvas) const {
  Vector3 w = transform()->TransformPoint(canvas);
  return {w.x, w.y};
}

void Canvas::Refresh() {
  // A nested canvas keeps the rectangle its parent gives it.
  if (!gameObject() || !isRootCanvas()) return;
  Runtime* rt = Runtime::TryCurrent();
  if (!rt) return;
  Vector2 screen = rt->Service<EventSystem>().screenSize();
  float s = scaleFactor();
  RectTransform* r = rectTransform();
  transform()->SetLocalRotation(Quaternion::identity());
  transform()->SetLocalScale({s, s, s});
  r->SetPivot({0.5f, 0.5f});
  // Dividing by the scale makes size times scale equal the screen again.
  r->SetSizeDelta(screen / s);
  // A root has no parent rectangle: the anchored position is the local (screen) position.
  r->SetAnchoredPosition(screen * 0.5f);
}

void Canvas::OnEnable() {
  if (Runtime* rt = Runtime::TryCurrent()) rt->Service<EventSystem>().RegisterCanvas(this);
  Refresh();
}

void Canvas::OnDisable() {
  if (Runtime* rt = Runtime::TryCurrent()) {
    if (auto* es = rt->TryService<EventSystem>()) es->UnregisterCanvas(this);
  }
}

Canvas* Canvas::RootCanvasOf(const GameObject* object) {
  Canvas* found = nullptr;
  for (const GameObject* o = object; o; o = o->parent()) {
    // Overwriting on each step leaves the outermost enabled canvas, which may sit on the object
    // itself.
    if (auto* c = o->GetComponent<Canvas>(); c && c->enabled()) found = c;
  }
  return found;
}

}  // namespace Engine::UI
