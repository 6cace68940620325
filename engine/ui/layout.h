#pragma once
// Shared layout vocabulary: alignment, padding, the sizes an element asks for, and the rebuild.
//
// An element's min, preferred and flexible size on an axis come from the layout elements on its
// object (LayoutElement, Text, a layout group): among those with the highest priority, the
// largest value that is set (>= 0) counts; nothing set counts as 0. Preferred is at least min.
//
// Rebuild, per axis (horizontal, then vertical): content-size fitters children-first, then layout
// groups parents-first. After LateUpdate the UI system rebuilds the canvases, but only once
// something changed since a rebuild that changed nothing; tests and code that read positions at
// once call LayoutRebuilder::ForceRebuildLayoutImmediate.

#include <cstdint>

#include "engine/core/component.h"

namespace Engine {
class GameObject;
}

namespace Engine::UI {

class RectTransform;
enum class Axis;

// Same order as the anchor presets: upper row first, left to right.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

// Layout inputs kept on UI components (sizes asked for, group and fitter settings, texts,
// rectangles) report each change here, as a change of the component's tree
// (`GameObject::treeStamp`); object-tree and transform changes are seen through the core's stamps.
// A new layout component's setters must call MarkLayoutChanged(this). Without a component (or
// one not on an object yet) every canvas counts as changed.
void MarkLayoutChanged(const Component* changed);
void MarkLayoutChanged();
uint64_t LayoutChangeStamp();

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  constexpr int horizontal() const { return left + right; }
  constexpr int vertical() const { return top + bottom; }
  constexpr bool operator==(const RectOffset&) const = default;
};

// A component that tells layout how big it wants to be. Values below 0 mean "not set".
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual float minWidth() const { return -1; }
  virtual float preferredWidth() const { return -1; }
  virtual float flexibleWidth() const { return -1; }
  virtual float minHeight() const { return -1; }
  virtual float preferredHeight() const { return -1; }
  virtual float flexibleHeight() const { return -1; }
  virtual int layoutPriority() const { return 0; }
};

class LayoutUtility {
 public:
  static float GetMinSize(const RectTransform* rect, Axis axis);
  static float GetPreferredSize(const RectTransform* rect, Axis axis);
  static float GetFlexibleSize(const RectTransform* rect, Axis axis);
  // Whether a LayoutElement on the object asks to be left out of its parent's layout.
  static bool IgnoresLayout(const GameObject* object);
};

class LayoutRebuilder {
 public:
  // Runs content-size fitters and layout groups over the subtree at once.
  static void ForceRebuildLayoutImmediate(RectTransform* root);
};

}  // namespace Engine::UI
