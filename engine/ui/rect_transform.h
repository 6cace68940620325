#pragma once
// The UI rectangle of an object: anchors in the parent's rectangle, a pivot, an anchored position
// and a size delta. It sits next to the object's Transform and keeps the Transform's local x and y
// in step, so world positions, scales and rotations of UI objects are ordinary Transform facts.
//
// Local rectangle: the rectangle in the object's own space, the pivot at the origin.
// Anchor reference point: the point of the parent's rectangle that the anchored position is
// measured from (the anchors' box, interpolated by the pivot).

#include <array>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace Engine::UI {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included.
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r);

enum class Axis { Horizontal = 0, Vertical = 1 };
enum class Edge { Left, Right, Top, Bottom };

class RectTransform : public Component {
 public:
  RectTransform() = default;

  // The object's RectTransform, added when it has none.
  static RectTransform* Of(GameObject* object);

  Vector2 anchorMin() const { return _anchorMin; }
  void SetAnchorMin(Vector2 v);
  Vector2 anchorMax() const { return _anchorMax; }
  void SetAnchorMax(Vector2 v);
  // Both anchors at once (one layout pass instead of two).
  void SetAnchors(Vector2 min, Vector2 max);
  Vector2 pivot() const { return _pivot; }
  void SetPivot(Vector2 v);
  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 v);
  Vector2 sizeDelta() const { return _sizeDelta; }
  void SetSizeDelta(Vector2 v);
  // Corner offsets from the anchors: lower-left and upper-right.
  Vector2 offsetMin() const;
  void SetOffsetMin(Vector2 v);
  Vector2 offsetMax() const;
  void SetOffsetMax(Vector2 v);

  Rect rect() const;
  Vector2 size() const { return rect().size(); }
  // Sets the size along one axis, keeping the anchors (sizeDelta absorbs the difference).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors on that parent edge, `inset` from it, `size` along the edge's axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // Lower-left, upper-left, upper-right, lower-right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;
  // Whether a world point (for a screen-space canvas: a screen pixel) lies inside the rectangle.
  bool ContainsWorldPoint(Vector3 world) const;
  // A world point in the local rectangle's coordinates (pivot at the origin).
  Vector2 WorldToLocal(Vector3 world) const;

  // The parent object's RectTransform, if it has one.
  RectTransform* parentRect() const;
  // The parent's local rectangle (an empty rectangle at the origin without a parent rectangle).
  Rect ParentRect() const;
  Vector2 AnchorReferencePoint() const;

 private:
  void Reconcile() const;
  void Apply(bool rectChanged);
  void ApplyChildren();

  Vector2 _anchorMin{0.5f, 0.5f};
  Vector2 _anchorMax{0.5f, 0.5f};
  Vector2 _pivot{0.5f, 0.5f};
  Vector2 _sizeDelta{100.0f, 100.0f};
  mutable Vector2 _anchoredPosition{};
  // The local x, y last written to the Transform; a different value means the Transform was
  // moved directly (or reparented), and the anchored position follows it.
  mutable Vector2 _written{};
  mutable bool _synced = false;
  // The parent's RectTransform as last found; it counts while it is still on the parent.
  mutable Handle<RectTransform> _parentRect;
};

// A new object with a RectTransform under `parent` (a root of the active scene without one).
GameObject* CreateUIObject(const std::string& name, Transform* parent = nullptr);
inline GameObject* CreateUIObject(const std::string& name, RectTransform* parent) {
  return CreateUIObject(name, parent ? parent->transform() : nullptr);
}

}  // namespace Engine::UI
