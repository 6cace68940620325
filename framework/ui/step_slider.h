#pragma once
// A progress slider divided into equal steps by separator lines. The lines are copies of a
// template (an engine template or factory) built as children of the slider's object.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/template_source.h"

namespace Engine::UI {
class RectTransform;
class Slider;
}  // namespace Engine::UI

namespace Vennik::UI {

class StepSlider : public Engine::Component {
 public:
  // Editor data.
  Engine::TemplateSource _separatorLine;

  // stepCount - 1 lines at the step boundaries, centred on the slider (none for 1 step or less).
  void Setup(int stepCount);
  void SetFillValue(float value);
  void AnimateFillValue(float value, float duration, std::function<void()> onComplete);

  // The line's anchored x and y, and 0. A missing line is an error line and a zero vector.
  Engine::Vector3 GetAnchoredPositionOfLine(int index);
  Engine::Vector3 GetAnchoredPositionOfFirstLine();
  Engine::Vector3 GetAnchoredPositionOfLastLine();
  // Null for a missing line.
  Engine::UI::RectTransform* GetLine(int index);
  int LineCount() const { return static_cast<int>(_instantiatedLines.size()); }
  int StepCount() const { return _stepCount; }

  Engine::UI::Slider* slider();
  Engine::UI::RectTransform* rectTransform();
  float Width();

 private:
  void UpdateLines(int count);

  Engine::Handle<Engine::UI::Slider> _slider;
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  int _stepCount = 0;
  std::vector<Engine::Handle<Engine::UI::RectTransform>> _instantiatedLines;
};

}  // namespace Vennik::UI
