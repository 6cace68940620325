/*
 * Computes the sizes UI elements ask for and places children from them. A rebuild walks the
 * subtree once to collect fitters and groups, then finishes the horizontal axis before starting
 * the vertical one. Fitters size their own rectangle from what LayoutUtility reads; groups then
 * divide the size they ended up with among their children. Sizes are pulled on demand and
 * recursively: reading a group's preferred size measures its children, which may be groups
 * themselves.
 */
#include "engine/ui/layout.h"

#include <atomic>
#include <climits>
#include <functional>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/layout_element.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/vertical_layout_group.h"

namespace Engine::UI {

namespace {
// Counts the changes that can't be tied to one object tree. It starts at 1 and so differs from the
// 0 a new EventSystem holds in _settledLayout.
std::atomic<uint64_t> g_layoutChanges{1};
}  // namespace

// Relaxed order is enough for a bare count; it publishes no other data to a reader on another
// thread.
void MarkLayoutChanged() { g_layoutChanges.fetch_add(1, std::memory_order_relaxed); }
void MarkLayoutChanged(const Component* changed) {
  GameObject* at = changed ? changed->gameObject() : nullptr;
  if (at)
    at->MarkTreeChanged();
  else
    MarkLayoutChanged();
}
uint64_t LayoutChangeStamp() { return g_layoutChanges.load(std::memory_order_relaxed); }

namespace {

// dynamic_cast<T*>, asked once per dynamic type: a rebuild meets every component of its canvas,
// and most are no layout part, which a failing cast takes long to tell. Layouts run on the main
// thread only.
template <class T, class C>
T* LayoutCast(C* c) {
  // Each pair of T and C has its own table, keyed by the dynamic type of the component.
  static std::unordered_map<const std::type_info*, bool> isT;
  auto [known, added] = isT.try_emplace(&typeid(*c), false);
  if (added) known->second = dynamic_cast<T*>(c) != nullptr;
  // A known match is still cast, because the pointer to an interface base can differ from the
  // component's own.
  return known->second ? dynamic_cast<T*>(c) : nullptr;
}

// With values 30 and 80 at priority 0 and 50 at priority 1, the result is 50; without the last one
// it is 80.
template <class Get>
float GetProperty(const RectTransform* rect, Get get) {
  if (!rect || !rect->gameObject()) return 0;
  float value = 0;
  int best = INT_MIN;
  for (auto& c : rect->gameObject()->components()) {
    if (c->IsDestroyPending() || !c->enabled()) continue;
    auto* e = LayoutCast<const ILayoutElement>(c.get());
    if (!e) continue;
    float v = get(*e);
    // Unset values drop out before priorities are compared, so a LayoutElement that sets only a
    // minimum width leaves the preferred width of a lower-priority element in force.
    if (v < 0) continue;
    int priority = e->layoutPriority();
    if (priority < best) continue;
    if (priority > best) {
      value = v;
      best = priority;
    } else if (v > value) {
      value = v;
    }
  }
  return value;
}

// The lower bound is tested first and wins when the bounds cross, as they do when a flexible
// child's minimum exceeds the group's size: 40 clamped to 50..45 gives 50. std::clamp is undefined
// for such bounds.
float ClampLikeEngine(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Layout children: active, with a rectangle, not opted out.
std::vector<RectTransform*> LayoutChildren(const GameObject* go) {
  // Hierarchy order is kept and becomes the stacking order. A child without a RectTransform is
  // passed over, not given one.
  std::vector<RectTransform*> out;
  for (auto& child : go->children()) {
    if (child->IsDestroyPending() || !child->activeInHierarchy()) continue;
    if (LayoutUtility::IgnoresLayout(child.get())) continue;
    if (auto* rt = child->GetComponent<RectTransform>()) out.push_back(rt);
  }
  return out;
}

// What a rebuild lays out, found in one walk of the canvas (laying out makes, removes and
// activates nothing, so the four passes share it): fitters children first, groups parents first.
struct LayoutParts {
  std::vector<ContentSizeFitter*> fitters;
  std::vector<VerticalLayoutGroup*> groups;
};

// Groups are appended on the way down and fitters on the way up: a parent P and child C that both
// have a fitter give the fitter order C, P. An inactive object cuts off its whole subtree.
// Disabled parts are collected too; the rebuild tests them just before use.
void CollectParts(GameObject* go, LayoutParts& parts) {
  if (!go->activeInHierarchy()) return;
  const size_t fittersBefore = parts.fitters.size();
  for (size_t i = 0; i < go->components().size(); ++i) {
    Component* c = go->components()[i].get();
    if (c->IsDestroyPending()) continue;
    if (auto* group = LayoutCast<VerticalLayoutGroup>(c)) parts.groups.push_back(group);
    if (auto* fitter = LayoutCast<ContentSizeFitter>(c)) parts.fitters.push_back(fitter);
  }
  // This object's fitters come after its descendants'.
  std::vector<ContentSizeFitter*> own(parts.fitters.begin() + static_cast<long>(fittersBefore), parts.fitters.end());
  parts.fitters.resize(fittersBefore);
  for (size_t i = 0; i < go->children().size(); ++i) CollectParts(go->children()[i].get(), parts);
  parts.fitters.insert(parts.fitters.end(), own.begin(), own.end());
}

}  // namespace

// ---- LayoutUtility -----------------------------------------------------------------------------

float LayoutUtility::GetMinSize(const RectTransform* rect, Axis axis) {
  return axis == Axis::Horizontal ? GetProperty(rect, [](const ILayoutElement& e) { return e.minWidth(); })
                                  : GetProperty(rect, [](const ILayoutElement& e) { return e.minHeight(); });
}

float LayoutUtility::GetPreferredSize(const RectTransform* rect, Axis axis) {
  float preferred = axis == Axis::Horizontal
                        ? GetProperty(rect, [](const ILayoutElement& e) { return e.preferredWidth(); })
                        : GetProperty(rect, [](const ILayoutElement& e) { return e.preferredHeight(); });
  // With a minimum of 120 and no preferred size set, the answer is 120.
  return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rect, Axis axis) {
  return axis == Axis::Horizontal ? GetProperty(rect, [](const ILayoutElement& e) { return e.flexibleWidth(); })
                                  : GetProperty(rect, [](const ILayoutElement& e) { return e.flexibleHeight(); });
}

bool LayoutUtility::IgnoresLayout(const GameObject* object) {
  for (const auto& c : object->components()) {
    if (c->IsDestroyPending()) continue;
    auto* e = LayoutCast<const LayoutElement>(c.get());
    if (e && e->enabled() && e->ignoreLayout()) return true;
  }
  return false;
}

// ---- LayoutRebuilder ---------------------------------------------------------------------------

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
  if (!root || !root->gameObject()) return;
  LayoutParts parts;
  CollectParts(root->gameObject(), parts);
  // The order carries sizes through the tree. Children's fitters run first so that a parent's
  // fitter measures their new sizes; groups follow so that they divide what the fitters set,
  // parents first because a parent may resize a child group before that one lays out its own
  // children.
  for (Axis axis : {Axis::Horizontal, Axis::Vertical}) {
    for (ContentSizeFitter* fitter : parts.fitters)
      if (fitter->enabled()) fitter->SetLayout(axis);
    for (VerticalLayoutGroup* group : parts.groups)
      if (group->enabled()) group->SetLayout(axis);
  }
}

// ---- ContentSizeFitter -------------------------------------------------------------------------

void ContentSizeFitter::SetLayout(Axis axis) {
  FitMode mode = axis == Axis::Horizontal ? _horizontal : _vertical;
  if (mode == FitMode::Unconstrained) return;
  RectTransform* rt = RectTransform::Of(gameObject());
  float size =
      mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis) : LayoutUtility::GetPreferredSize(rt, axis);
  rt->SetSizeWithCurrentAnchors(axis, size);
}

// ---- VerticalLayoutGroup -----------------------------------------------------------------------

namespace {
struct ChildSizes {
  float min, preferred, flexible;
};

// An uncontrolled child reports its present size as both minimum and preferred, so squeezing the
// group never shrinks it. Expanding gives even such a child a flexible share of at least 1: its
// slot grows while its own size stays.
ChildSizes GetChildSizes(RectTransform* child, Axis axis, bool control, bool expand) {
  ChildSizes s{};
  if (!control) {
    s.min = At(child->size(), static_cast<int>(axis));
    s.preferred = s.min;
    s.flexible = 0;
  } else {
    s.min = LayoutUtility::GetMinSize(child, axis);
    s.preferred = LayoutUtility::GetPreferredSize(child, axis);
    s.flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

// Children get top-left anchors; their size is kept through the change of anchors.
void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
  // Its place is the group's from now on: moving it by hand is a layout change.
  if (Transform* t = child->transform()) t->SetLayoutDriven();
  Vector2 keep = child->size();
  child->SetAnchors({0, 1}, {0, 1});
  // Once both anchors coincide, the parent adds nothing to the size, so the size delta is the size
  // itself.
  Vector2 sizeDelta = keep;
  At(sizeDelta, axis) = size;
  child->SetSizeDelta(sizeDelta);
  Vector2 anchored = child->anchoredPosition();
  float pivot = At(child->pivot(), axis);
  // Turns the distance from the group's leading edge into a pivot position. Y points up from the
  // top-left anchor, hence the minus signs: pos 10, size 40 and pivot 0.5 give 30 across and -30
  // down.
  At(anchored, axis) = axis == 0 ? pos + size * pivot : -pos - size * (1.0f - pivot);
  child->SetAnchoredPosition(anchored);
}
}  // namespace

// Along the stack sizes add up, across it the largest counts. Vertical padding 20, spacing 5 and
// children of 30 and 40 give 20 + 35 + 45 - 5 = 95. A group without children asks for its padding
// alone.
VerticalLayoutGroup::Totals VerticalLayoutGroup::Calculate(Axis axis) const {
  bool horizontal = axis == Axis::Horizontal;
  float padding = static_cast<float>(horizontal ? _padding.horizontal() : _padding.vertical());
  bool control = horizontal ? _controlWidth : _controlHeight;
  bool expand = horizontal ? _expandWidth : _expandHeight;
  bool alongOtherAxis = horizontal;  // children stack vertically
  Totals t{padding, padding, 0};
  auto children = LayoutChildren(gameObject());
  for (auto* child : children) {
    ChildSizes s = GetChildSizes(child, axis, control, expand);
    if (alongOtherAxis) {
      t.min = std::max(s.min + padding, t.min);
      t.preferred = std::max(s.preferred + padding, t.preferred);
      t.flexible = std::max(s.flexible, t.flexible);
    } else {
      t.min += s.min + _spacing;
      t.preferred += s.preferred + _spacing;
      t.flexible += s.flexible;
    }
  }
  // The loop adds spacing after each child, so the last one is taken back; with no children there
  // is none to take.
  if (!alongOtherAxis && !children.empty()) {
    t.min -= _spacing;
    t.preferred -= _spacing;
  }
  t.preferred = std::max(t.min, t.preferred);
  return t;
}

// Each of these six getters measures the children afresh, so there is no cache to invalidate, but
// nested groups repeat the work at every level.
float VerticalLayoutGroup::minWidth() const { return Calculate(Axis::Horizontal).min; }
float VerticalLayoutGroup::preferredWidth() const { return Calculate(Axis::Horizontal).preferred; }
float VerticalLayoutGroup::flexibleWidth() const { return Calculate(Axis::Horizontal).flexible; }
float VerticalLayoutGroup::minHeight() const { return Calculate(Axis::Vertical).min; }
float VerticalLayoutGroup::preferredHeight() const { return Calculate(Axis::Vertical).preferred; }
float VerticalLayoutGroup::flexibleHeight() const { return Calculate(Axis::Vertical).flexible; }

void VerticalLayoutGroup::SetLayout(Axis axis) {
  RectTransform* self = RectTransform::Of(gameObject());
  int a = static_cast<int>(axis);
  bool horizontal = axis == Axis::Horizontal;
  float size = At(self->size(), a);
  float padding = static_cast<float>(horizontal ? _padding.horizontal() : _padding.vertical());
  float leadingPadding = static_cast<float>(horizontal ? _padding.left : _padding.top);
  bool control = horizontal ? _controlWidth : _controlHeight;
  bool expand = horizontal ? _expandWidth : _expandHeight;
  int align = static_cast<int>(_alignment);
  // The enum runs row by row in threes: LowerCenter is 7, so 7 % 3 = 1 gives 0.5 across and 7 / 3
  // = 2 gives 1 down.
  float alignment = horizontal ? static_cast<float>(align % 3) * 0.5f : static_cast<float>(align / 3) * 0.5f;
  auto startOffset = [&](float requiredWithoutPadding) {
    // Size 200, padding 10 + 10 and content 100 leave 80; centred, the content starts at 10 + 40 =
    // 50. Content that is too large makes the surplus negative and, unless aligned to the leading
    // side, starts before the padding.
    float surplus = size - (requiredWithoutPadding + padding);
    return leadingPadding + surplus * alignment;
  };
  auto children = LayoutChildren(gameObject());

  if (horizontal) {  // across the stack
    float inner = size - padding;
    for (auto* child : children) {
      ChildSizes s = GetChildSizes(child, axis, control, expand);
      // A child with a flexible size may fill the inner width, others stop at their preferred one:
      // with 180 inside and 100 preferred the slot is 180 or 100. The minimum holds even if it
      // overflows.
      float required = ClampLikeEngine(inner, s.min, s.flexible > 0 ? size : s.preferred);
      float start = startOffset(required);
      if (control) {
        SetChildAlongAxis(child, a, start, required);
      } else {
        float own = At(child->size(), a);
        SetChildAlongAxis(child, a, start + (required - own) * alignment, own);
      }
    }
    return;
  }

  Totals totals = Calculate(axis);
  float pos = leadingPadding;
  float flexibleMultiplier = 0;
  // Spare height goes one of two ways: with no flexible child it shifts the whole stack by the
  // alignment, otherwise it is shared by weight. A surplus of 60 over weights 1 and 2 adds 20 and
  // 40.
  float surplus = size - totals.preferred;
  if (surplus > 0) {
    if (totals.flexible == 0)
      pos = startOffset(totals.preferred - padding);
    else
      flexibleMultiplier = surplus / totals.flexible;
  }
  // Between minimum and preferred every child is shrunk by the same fraction: totals 100 and 200
  // in a height of 150 give 0.5. Below the minimum it stays 0 and the children overflow. Equal
  // totals are skipped to avoid dividing by zero.
  float minMaxLerp = 0;
  if (totals.min != totals.preferred)
    minMaxLerp = Mathf::Clamp01((size - totals.min) / (totals.preferred - totals.min));
  for (auto* child : children) {
    ChildSizes s = GetChildSizes(child, axis, control, expand);
    float childSize = Mathf::Lerp(s.min, s.preferred, minMaxLerp) + s.flexible * flexibleMultiplier;
    if (control) {
      SetChildAlongAxis(child, a, pos, childSize);
    } else {
      float own = At(child->size(), a);
      SetChildAlongAxis(child, a, pos + (childSize - own) * alignment, own);
    }
    // Advances by the slot, not by the child's own size, so an uncontrolled child in an expanded
    // slot doesn't pull its successors up.
    pos += childSize + _spacing;
  }
}

}  // namespace Engine::UI
