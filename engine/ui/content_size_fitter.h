#pragma once
// Sizes its own rectangle to the min or preferred size of its content on each axis.

#include "engine/core/component.h"
#include "engine/ui/layout.h"

namespace Engine::UI {

class ContentSizeFitter : public Component {
 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };

  FitMode horizontalFit() const { return _horizontal; }
  void SetHorizontalFit(FitMode m) {
    _horizontal = m;
    MarkLayoutChanged(this);
  }
  FitMode verticalFit() const { return _vertical; }
  void SetVerticalFit(FitMode m) {
    _vertical = m;
    MarkLayoutChanged(this);
  }

  void SetLayout(Axis axis);

 private:
  FitMode _horizontal = FitMode::Unconstrained;
  FitMode _vertical = FitMode::Unconstrained;
};

}  // namespace Engine::UI
