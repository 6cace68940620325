/*
 * Stores sizes set by hand and offers them to layout through ILayoutElement. Sizes start at -1,
 * meaning unset, which leaves them to the other elements on the object. A setter stores first and
 * then marks the tree changed, even for an equal value, so calling one every frame keeps the
 * layout rebuilding.
 */
#pragma once
// Overrides the sizes layout reads for its object (priority 1 beats texts and layout groups).

#include "engine/core/component.h"
#include "engine/ui/layout.h"

namespace Engine::UI {

class LayoutElement : public Component, public ILayoutElement {
 public:
  bool ignoreLayout() const { return _ignoreLayout; }
  // Only the parent's layout leaves the object out; a group or fitter on the object itself still
  // runs.
  void SetIgnoreLayout(bool v) {
    _ignoreLayout = v;
    MarkLayoutChanged(this);
  }
  float minWidth() const override { return _minWidth; }
  void SetMinWidth(float v) {
    _minWidth = v;
    MarkLayoutChanged(this);
  }
  float preferredWidth() const override { return _preferredWidth; }
  void SetPreferredWidth(float v) {
    _preferredWidth = v;
    MarkLayoutChanged(this);
  }
  float flexibleWidth() const override { return _flexibleWidth; }
  void SetFlexibleWidth(float v) {
    _flexibleWidth = v;
    MarkLayoutChanged(this);
  }
  float minHeight() const override { return _minHeight; }
  void SetMinHeight(float v) {
    _minHeight = v;
    MarkLayoutChanged(this);
  }
  float preferredHeight() const override { return _preferredHeight; }
  void SetPreferredHeight(float v) {
    _preferredHeight = v;
    MarkLayoutChanged(this);
  }
  float flexibleHeight() const override { return _flexibleHeight; }
  void SetFlexibleHeight(float v) {
    _flexibleHeight = v;
    MarkLayoutChanged(this);
  }
  int layoutPriority() const override { return _priority; }
  void SetLayoutPriority(int v) {
    _priority = v;
    MarkLayoutChanged(this);
  }

 private:
  bool _ignoreLayout = false;
  float _minWidth = -1, _preferredWidth = -1, _flexibleWidth = -1;
  float _minHeight = -1, _preferredHeight = -1, _flexibleHeight = -1;
  // Lowered to 0, the interface's default, it would compete with other elements of that priority
  // by largest value.
  int _priority = 1;
};

}  // namespace Engine::UI
