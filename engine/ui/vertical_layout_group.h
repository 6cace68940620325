#pragma once
// Stacks the active children top to bottom inside the padding, `spacing` apart. With control of
// child size on an axis, the group sets the children's sizes from their min/preferred/flexible
// sizes (force-expand makes every child at least flexible 1); without it, children keep their size
// and are placed in their cell by the child alignment. Children get top-left anchors.

#include "engine/core/component.h"
#include "engine/ui/layout.h"

namespace Engine::UI {

class VerticalLayoutGroup : public Component, public ILayoutElement {
 public:
  const RectOffset& padding() const { return _padding; }
  void SetPadding(RectOffset p) {
    _padding = p;
    MarkLayoutChanged(this);
  }
  float spacing() const { return _spacing; }
  void SetSpacing(float s) {
    _spacing = s;
    MarkLayoutChanged(this);
  }
  TextAnchor childAlignment() const { return _alignment; }
  void SetChildAlignment(TextAnchor a) {
    _alignment = a;
    MarkLayoutChanged(this);
  }
  bool childControlWidth() const { return _controlWidth; }
  void SetChildControlWidth(bool v) {
    _controlWidth = v;
    MarkLayoutChanged(this);
  }
  bool childControlHeight() const { return _controlHeight; }
  void SetChildControlHeight(bool v) {
    _controlHeight = v;
    MarkLayoutChanged(this);
  }
  bool childForceExpandWidth() const { return _expandWidth; }
  void SetChildForceExpandWidth(bool v) {
    _expandWidth = v;
    MarkLayoutChanged(this);
  }
  bool childForceExpandHeight() const { return _expandHeight; }
  void SetChildForceExpandHeight(bool v) {
    _expandHeight = v;
    MarkLayoutChanged(this);
  }

  // What the group needs for its children (padding included).
  float minWidth() const override;
  float preferredWidth() const override;
  float flexibleWidth() const override;
  float minHeight() const override;
  float preferredHeight() const override;
  float flexibleHeight() const override;

  // Positions (and, where controlled, sizes) the children along one axis.
  void SetLayout(Axis axis);

 private:
  struct Totals {
    float min = 0, preferred = 0, flexible = 0;
  };
  Totals Calculate(Axis axis) const;

  RectOffset _padding;
  float _spacing = 0;
  TextAnchor _alignment = TextAnchor::UpperLeft;
  bool _controlWidth = true;
  bool _controlHeight = true;
  bool _expandWidth = true;
  bool _expandHeight = true;
};

}  // namespace Engine::UI
