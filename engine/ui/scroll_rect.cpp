/*
 * Moves a content rectangle against a viewport by writing the content's anchored position, driven
 * by drags, by LateUpdate and by normalized positions from code or scrollbars. Bounds are compared
 * in the viewport's local space, and CalculateOffset turns them into the correction that brings
 * the content back to an edge. The drag handlers only place the content; LateUpdate measures the
 * velocity, continues it after release, then refreshes the scrollbars and raises onValueChanged.
 */
#include "engine/ui/scroll_rect.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/ui/scrollbar.h"

namespace Engine::UI {

namespace {
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Shortens an overshoot so that it grows ever more slowly and stays below the view size: with a
// view of 100, an overshoot of 100 becomes about 35.5.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  float sign = overStretching < 0 ? -1.0f : 1.0f;
  return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * sign;
}

// Critically damped spring step toward target; velocity carries the speed between calls. The
// polynomial in e approximates exp(-x), which keeps the step stable for a large dt.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  if (dt <= 0) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float output = target + (change + temp) * e;
  // A step past the target ends on it with zero velocity, so the spring does not oscillate.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    velocity = (output - originalTo) / dt;
  }
  return output;
}
}  // namespace

RectTransform* ScrollRect::viewport() const {
  if (RectTransform* v = _viewport.Get()) return v;
  return RectTransform::Of(gameObject());
}

void ScrollRect::SetInertia(bool v) { _inertia = v; }

Rect ScrollRect::ViewBounds() const { return viewport()->rect(); }

Rect ScrollRect::ContentBounds() const {
  RectTransform* c = content();
  if (!c) return {};
  RectTransform* vp = viewport();
  auto corners = c->GetWorldCorners();
  Vector2 mn{Mathf::Infinity, Mathf::Infinity}, mx{-Mathf::Infinity, -Mathf::Infinity};
  for (auto& w : corners) {
    Vector2 l = vp->WorldToLocal(w);
    mn = {std::min(mn.x, l.x), std::min(mn.y, l.y)};
    mx = {std::max(mx.x, l.x), std::max(mx.y, l.y)};
  }
  Vector2 size = mx - mn;
  Vector2 centre = (mn + mx) * 0.5f;
  // Content smaller than the view counts as view-sized around its pivot, so it rests at its pivot's side.
  Vector2 view = ViewBounds().size();
  Vector2 pivot = c->pivot();
  for (int axis = 0; axis < 2; ++axis) {
    // With a view 100 high, content 40 high and pivot y 1, the excess is 60: the centre drops by
    // 30 and the height becomes 100, so the top edge stays put.
    float excess = At(view, axis) - At(size, axis);
    if (excess > 0) {
      At(centre, axis) -= excess * (At(pivot, axis) - 0.5f);
      At(size, axis) = At(view, axis);
    }
  }
  return {centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
}

float ScrollRect::NormalizedOnAxis(int axis) const {
  Rect cb = ContentBounds(), vb = ViewBounds();
  float contentSize = At(cb.size(), axis), viewSize = At(vb.size(), axis);
  float viewMin = At(vb.min(), axis), contentMin = At(cb.min(), axis);
  // Without a scroll range the division below would be by zero or nearly so; the side the content
  // has shifted to decides instead.
  if (contentSize <= viewSize || Mathf::Approximately(contentSize, viewSize)) return viewMin > contentMin ? 1.0f : 0.0f;
  // Content 300 wide from -50 in a view 100 wide from 0 gives 50 / 200 = 0.25. Overstretched
  // content reads below 0 or above 1.
  return (viewMin - contentMin) / (contentSize - viewSize);
}

// Inverts NormalizedOnAxis by finding where the content's lower edge must lie. It ignores the
// horizontal and vertical switches and does not clamp value.
void ScrollRect::SetNormalizedOnAxis(int axis, float value) {
  RectTransform* c = content();
  if (!c || !std::isfinite(value)) return;
  Rect cb = ContentBounds(), vb = ViewBounds();
  float hidden = At(cb.size(), axis) - At(vb.size(), axis);
  float contentMinPosition = At(vb.min(), axis) - value * hidden;
  Vector2 delta{};
  At(delta, axis) = contentMinPosition - At(cb.min(), axis);
  if (std::fabs(At(delta, axis)) <= 0.01f) return;
  // Viewport units to the content's parent units (the same when the content is the viewport's child).
  RectTransform* vp = viewport();
  Transform* parent = c->transform()->parent();
  // Converting two points and subtracting them cancels the translation, leaving only scale and
  // rotation between the spaces.
  Vector3 w0 = vp->transform()->TransformPoint(Vector3{0, 0, 0});
  Vector3 w1 = vp->transform()->TransformPoint(Vector3{delta});
  Vector3 p0 = parent ? parent->InverseTransformPoint(w0) : w0;
  Vector3 p1 = parent ? parent->InverseTransformPoint(w1) : w1;
  c->SetAnchoredPosition(c->anchoredPosition() + Vector2{p1.x - p0.x, p1.y - p0.y});
  // Leftover inertia would otherwise carry the content away from the position just set.
  At(_velocity, axis) = 0;
}

Vector2 ScrollRect::normalizedPosition() const { return {NormalizedOnAxis(0), NormalizedOnAxis(1)}; }
void ScrollRect::SetNormalizedPosition(Vector2 v) {
  SetNormalizedOnAxis(0, v.x);
  SetNormalizedOnAxis(1, v.y);
}
float ScrollRect::horizontalNormalizedPosition() const { return NormalizedOnAxis(0); }
void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedOnAxis(0, v); }
float ScrollRect::verticalNormalizedPosition() const { return NormalizedOnAxis(1); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedOnAxis(1, v); }

// Correction to add after a move by delta so that no gap shows at an edge. With a view from 0 to
// 100 and content from -10 to 290, a delta of 30 puts the left edge at 20 and yields -20.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset{};
  if (_movementType == MovementType::Unrestricted || !content()) return offset;
  Rect cb = ContentBounds(), vb = ViewBounds();
  Vector2 mn = cb.min(), mx = cb.max();
  if (_horizontal) {
    mn.x += delta.x;
    mx.x += delta.x;
    if (mn.x > vb.xMin())
      offset.x = vb.xMin() - mn.x;
    else if (mx.x < vb.xMax())
      offset.x = vb.xMax() - mx.x;
  }
  if (_vertical) {
    mn.y += delta.y;
    mx.y += delta.y;
    if (mx.y < vb.yMax())
      offset.y = vb.yMax() - mx.y;
    else if (mn.y > vb.yMin())
      offset.y = vb.yMin() - mn.y;
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* c = content();
  if (!c) return;
  Vector2 current = c->anchoredPosition();
  if (!_horizontal) position.x = current.x;
  if (!_vertical) position.y = current.y;
  c->SetAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content();
  if (!c) return;
  float dt = Time::unscaledDeltaTime();
  Vector2 offset = CalculateOffset({});
  if (!_dragging && (offset != Vector2{} || _velocity != Vector2{}) && dt > 0) {
    Vector2 position = c->anchoredPosition();
    Vector2 start = position;
    for (int axis = 0; axis < 2; ++axis) {
      bool enabled = axis == 0 ? _horizontal : _vertical;
      if (!enabled) {
        At(_velocity, axis) = 0;
        continue;
      }
      // Springing back outranks inertia: past an edge, the velocity feeds the spring and is
      // replaced by its speed.
      if (_movementType == MovementType::Elastic && At(offset, axis) != 0) {
        float speed = At(_velocity, axis);
        At(position, axis) =
            SmoothDamp(At(position, axis), At(position, axis) + At(offset, axis), speed, _elasticity, dt);
        if (std::fabs(speed) < 1) speed = 0;
        At(_velocity, axis) = speed;
      } else if (_inertia) {
        // The rate is the share of velocity left after one second, whatever the frame rate: 0.135
        // turns 1000 into 135.
        At(_velocity, axis) *= std::pow(_decelerationRate, dt);
        if (std::fabs(At(_velocity, axis)) < 1) At(_velocity, axis) = 0;
        At(position, axis) += At(_velocity, axis) * dt;
      } else {
        At(_velocity, axis) = 0;
      }
    }
    // The content has not moved yet, so the whole step is passed as the delta and any overshoot is
    // removed before writing.
    if (_movementType == MovementType::Clamped) position += CalculateOffset(position - start);
    SetContentAnchoredPosition(position);
  }
  Vector2 now = c->anchoredPosition();
  // Blending evens out jerky frames and lets the velocity fade while the pointer rests. At dt 0.02
  // the weight is 0.2, so 0 with a measured 500 becomes 100. Needs _prevPosition before it is
  // overwritten below.
  if (_dragging && _inertia && dt > 0 && _hasPrev) {
    Vector2 newVelocity = (now - _prevPosition) / dt;
    _velocity = Vector2::Lerp(_velocity, newVelocity, dt * 10);
  }
  // The first pass after enabling only records the position and sets the scrollbars, without an
  // event.
  if (!_hasPrev || now != _prevPosition) {
    bool first = !_hasPrev;
    _prevPosition = now;
    _hasPrev = true;
    UpdateScrollbars();
    if (!first) onValueChanged.Invoke(normalizedPosition());
  }
}

void ScrollRect::OnEnable() { _hasPrev = false; }

void ScrollRect::OnDisable() {
  _dragging = false;
  _velocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* c = content();
  if (!c || !isActiveAndEnabled()) return;
  _dragging = true;
  _velocity = {};
  // Both starting points stay fixed during the drag, so OnDrag works from the total pointer
  // movement and rounding does not add up.
  _pointerStartLocal = viewport()->WorldToLocal(e.position);
  _contentStart = c->anchoredPosition();
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content();
  if (!_dragging || !c || !isActiveAndEnabled()) return;
  Vector2 pointerDelta = viewport()->WorldToLocal(e.position) - _pointerStartLocal;
  Vector2 position = _contentStart + pointerDelta;
  Vector2 offset = CalculateOffset(position - c->anchoredPosition());
  position += offset;
  if (_movementType == MovementType::Elastic) {
    Vector2 view = ViewBounds().size();
    // The offset has put the content at the edge; this lets it out again by the shortened
    // overshoot, so an offset of -100 with a view of 100 ends about 35.5 past it.
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { _dragging = false; }

// While the flag is set, the listeners from HookScrollbar ignore bar values, so these updates
// cannot move the content.
void ScrollRect::UpdateScrollbars() {
  _updatingBars = true;
  Rect cb = ContentBounds(), vb = ViewBounds();
  if (Scrollbar* h = _hBar.Get()) {
    // The handle shrinks with overstretch: view 100 and content 400 give 0.25, and 40 past the
    // edge gives 60 / 400 = 0.15.
    h->SetSize(cb.width > 0 ? Mathf::Clamp01((vb.width - std::fabs(CalculateOffset({}).x)) / cb.width) : 1);
    h->SetValueWithoutNotify(NormalizedOnAxis(0));
  }
  if (Scrollbar* v = _vBar.Get()) {
    v->SetSize(cb.height > 0 ? Mathf::Clamp01((vb.height - std::fabs(CalculateOffset({}).y)) / cb.height) : 1);
    v->SetValueWithoutNotify(NormalizedOnAxis(1));
  }
  _updatingBars = false;
}

// A token of 0 means no listener. The old bar's listener must go before the handle is replaced, or
// that bar would keep scrolling the content.
void ScrollRect::HookScrollbar(Scrollbar* bar, int axis, int& token) {
  Scrollbar* old = axis == 0 ? _hBar.Get() : _vBar.Get();
  if (old && token) old->onValueChanged.RemoveListener(token);
  token = 0;
  (axis == 0 ? _hBar : _vBar) = Handle<Scrollbar>(bar);
  if (!bar) return;
  Handle<ScrollRect> self(this);
  token = bar->onValueChanged.AddListener([self, axis](float value) {
    ScrollRect* s = self.Get();
    if (s && !s->_updatingBars) s->SetNormalizedOnAxis(axis, value);
  });
  UpdateScrollbars();
}

void ScrollRect::SetHorizontalScrollbar(Scrollbar* bar) { HookScrollbar(bar, 0, _hToken); }
void ScrollRect::SetVerticalScrollbar(Scrollbar* bar) { HookScrollbar(bar, 1, _vToken); }

}  // namespace Engine::UI
