/*
 * Derives a rectangle from the parent's rectangle, the anchors, the size delta and the pivot, and
 * keeps the Transform's local position in step with the anchored position. The link runs both
 * ways: Reconcile takes in a position written straight to the Transform, Apply writes ours back
 * and carries the change to the children. Setters therefore reconcile before they edit a field and
 * apply afterwards. The rectangle itself is not stored but computed up the parent chain at each
 * call.
 */
#include "engine/ui/rect_transform.h"

#include <ostream>

#include "engine/core/runtime.h"
#include "engine/ui/layout.h"

namespace Engine::UI {

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "Rect(x " << r.x << ", y " << r.y << ", w " << r.width << ", h " << r.height << ")";
}

namespace {
Vector2 Lerp2(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

// Adds the component when it is missing, so a mere lookup can change the object.
RectTransform* RectTransform::Of(GameObject* object) {
  if (!object) return nullptr;
  if (auto* rt = object->GetComponent<RectTransform>()) return rt;
  return object->AddComponent<RectTransform>();
}

GameObject* CreateUIObject(const std::string& name, Transform* parent) {
  GameObject* go = GameObject::Create(name, parent);
  RectTransform::Of(go);
  return go;
}

RectTransform* RectTransform::parentRect() const {
  GameObject* go = gameObject();
  GameObject* parent = go ? go->parent() : nullptr;
  if (!parent) return nullptr;
  // Kept: every rect() asks up the whole chain, and layouts ask often.
  if (RectTransform* kept = _parentRect.Get(); kept && kept->gameObject() == parent && !kept->IsDestroyPending())
    return kept;
  // A miss is not remembered: the handle stays empty and the next call looks again, so a rectangle
  // added to the parent later is found.
  RectTransform* found = parent->GetComponent<RectTransform>();
  _parentRect = found ? Handle<RectTransform>(found) : Handle<RectTransform>();
  return found;
}

// Without a parent rectangle the anchors contribute nothing, and the size is the size delta alone.
Rect RectTransform::ParentRect() const {
  RectTransform* p = parentRect();
  return p ? p->rect() : Rect{};
}

Vector2 RectTransform::AnchorReferencePoint() const {
  Rect p = ParentRect();
  // This is where the pivot sits at anchored position zero. In a 200 x 100 parent with a centred
  // pivot, anchors at (0, 1) give (-100, 50), its top-left corner.
  return p.min() + Vector2::Scale(Lerp2(_anchorMin, _anchorMax, _pivot), p.size());
}

Rect RectTransform::rect() const {
  Rect p = ParentRect();
  // Anchors spanning 0..1 of a 200 wide parent with a size delta of -20 give 180; a pivot of 0.5
  // then puts the left edge at -90.
  Vector2 size = Vector2::Scale(_anchorMax - _anchorMin, p.size()) + _sizeDelta;
  return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

void RectTransform::Reconcile() const {
  Transform* t = transform();
  if (!t) return;
  Vector3 local = t->localPosition();
  Vector2 xy{local.x, local.y};
  // _written is the position last written or taken in here; a different one means the Transform
  // was moved directly.
  if (_synced && xy == _written) return;
  // Uses the current anchors and pivot, so it has to run before a setter changes them, or the move
  // would be measured from the wrong point.
  _anchoredPosition = xy - AnchorReferencePoint();
  _written = xy;
  _synced = true;
}

void RectTransform::Apply(bool rectChanged) {
  Transform* t = transform();
  if (!t) return;
  // Reported before positions are compared, because a resize that leaves the pivot in place is a
  // layout change too.
  MarkLayoutChanged(this);
  Vector2 target = AnchorReferencePoint() + _anchoredPosition;
  Vector3 local = t->localPosition();
  if (local.x != target.x || local.y != target.y) t->SetLocalPosition({target.x, target.y, local.z});
  _written = target;
  _synced = true;
  // A pure move needs no work below, as the children's positions are relative to this one.
  if (rectChanged) ApplyChildren();
}

void RectTransform::ApplyChildren() {
  GameObject* go = gameObject();
  if (!go) return;
  auto children = go->children();
  for (auto& child : children) {
    auto* rt = child->GetComponent<RectTransform>();
    if (!rt) continue;
    // The child's anchored position stays; its place (and its size when stretched) follow us.
    rt->Reconcile();
    // A child whose anchors coincide keeps its size, so the walk ends there; a stretched child
    // passes the change on to its own children.
    rt->Apply(rt->_anchorMin != rt->_anchorMax);
  }
}

Vector2 RectTransform::anchoredPosition() const {
  Reconcile();
  return _anchoredPosition;
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  Reconcile();
  if (_anchoredPosition == v && _synced) return;
  _anchoredPosition = v;
  Apply(false);
}

void RectTransform::SetAnchorMin(Vector2 v) { SetAnchors(v, _anchorMax); }
void RectTransform::SetAnchorMax(Vector2 v) { SetAnchors(_anchorMin, v); }

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
  Reconcile();
  if (_anchorMin == min && _anchorMax == max) return;
  _anchorMin = min;
  _anchorMax = max;
  Apply(true);
}

void RectTransform::SetPivot(Vector2 v) {
  Reconcile();
  if (_pivot == v) return;
  _pivot = v;
  Apply(true);
}

void RectTransform::SetSizeDelta(Vector2 v) {
  Reconcile();
  if (_sizeDelta == v) return;
  _sizeDelta = v;
  Apply(true);
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - Vector2::Scale(_sizeDelta, _pivot); }
Vector2 RectTransform::offsetMax() const {
  return anchoredPosition() + Vector2::Scale(_sizeDelta, Vector2::one() - _pivot);
}

void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 offset = v - offsetMin();
  Reconcile();
  // Moves the lower-left corner and keeps the upper-right one. With size delta 100, pivot 0.5 and
  // position 0, changing the offset from -50 to -30 gives size 80 and position 10, so the other
  // corner stays at 50.
  _sizeDelta -= offset;
  _anchoredPosition += Vector2::Scale(offset, Vector2::one() - _pivot);
  Apply(true);
}

void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 offset = v - offsetMax();
  Reconcile();
  _sizeDelta += offset;
  _anchoredPosition += Vector2::Scale(offset, _pivot);
  Apply(true);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int a = static_cast<int>(axis);
  Vector2 parentSize = ParentRect().size();
  Vector2 delta = _sizeDelta;
  Vector2 span = _anchorMax - _anchorMin;
  // Solves the size formula of rect() for the delta: 150 wanted in a 200 wide parent with full
  // stretch gives -50.
  At(delta, a) = size - At(parentSize, a) * At(span, a);
  SetSizeDelta(delta);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  Reconcile();
  At(_anchorMin, axis) = anchor;
  At(_anchorMax, axis) = anchor;
  At(_sizeDelta, axis) = size;
  float pivot = axis == 0 ? _pivot.x : _pivot.y;
  // Insets count inwards from the edge, so top and right turn negative: inset 10, size 40 and
  // pivot 0.5 give -30 there, and 30 from the bottom or left.
  At(_anchoredPosition, axis) = end ? -inset - size * (1.0f - pivot) : inset + size * pivot;
  Apply(true);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = rect();
  // Clockwise from the lower-left corner.
  return {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMin(), r.yMax(), 0}, Vector3{r.xMax(), r.yMax(), 0},
          Vector3{r.xMax(), r.yMin(), 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto corners = GetLocalCorners();
  if (Transform* t = transform()) {
    for (auto& c : corners) c = t->TransformPoint(c);
  }
  return corners;
}

Vector2 RectTransform::WorldToLocal(Vector3 world) const {
  Transform* t = transform();
  if (!t) return {world.x, world.y};
  Vector3 l = t->InverseTransformPoint(world);
  return {l.x, l.y};
}

bool RectTransform::ContainsWorldPoint(Vector3 world) const {
  Transform* t = transform();
  if (!t) return false;
  Vector3 s = t->lossyScale();
  // A rectangle scaled to nothing covers nothing.
  if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return false;
  // Testing in local space lets one upright rectangle check serve rotated and scaled objects.
  return rect().Contains(WorldToLocal(world));
}

}  // namespace Engine::UI
