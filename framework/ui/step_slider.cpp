/*
 * Divides a slider's width into equal steps with separator lines, and sets or animates its fill.
 * Setup first brings the list of lines to the right length, then places and shows them; the
 * position getters read that same list, so they depend on an earlier Setup. The slider and rect
 * are looked up on first use and kept in handles, and looked up again when a handle is empty.
 */
#include "framework/ui/step_slider.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_tweens.h"

namespace Vennik::UI {

using Engine::UI::RectTransform;

Engine::UI::Slider* StepSlider::slider() {
  if (!_slider) _slider = gameObject()->GetComponent<Engine::UI::Slider>();
  return _slider.Get();
}

RectTransform* StepSlider::rectTransform() {
  if (!_rectTransform) _rectTransform = RectTransform::Of(gameObject());
  return _rectTransform.Get();
}

float StepSlider::Width() { return rectTransform()->rect().width; }

void StepSlider::Setup(int stepCount) {
  _stepCount = stepCount;
  // Lines stand only between steps, so there is one fewer than steps. A step count of zero or less
  // leaves no lines, and the division below is never reached.
  UpdateLines(stepCount - 1);
  float width = Width();
  for (size_t i = 0; i < _instantiatedLines.size(); ++i) {
    RectTransform* line = _instantiatedLines[i].Get();
    if (!line) continue;
    Engine::Vector2 position = line->anchoredPosition();
    // Measured from the centre: width 400 and 4 steps put the lines at -100, 0 and 100.
    position.x = width / static_cast<float>(stepCount) * static_cast<float>(i + 1) - width * 0.5f;
    line->SetAnchoredPosition(position);
    line->gameObject()->SetActive(true);
  }
}

void StepSlider::UpdateLines(int count) {
  if (count < 0) count = 0;
  // Lines destroyed by someone else leave the list first.
  std::erase_if(_instantiatedLines, [](const Engine::Handle<RectTransform>& line) { return !line; });
  while (static_cast<int>(_instantiatedLines.size()) > count) {
    if (RectTransform* line = _instantiatedLines.back().Get()) Engine::Destroy(line->gameObject());
    _instantiatedLines.pop_back();
  }
  while (static_cast<int>(_instantiatedLines.size()) < count) {
    Engine::GameObject* copy = _separatorLine.Build(transform());
    if (!copy) {
      Engine::Debug::LogError("StepSlider: no separator line from " + _separatorLine.Describe() + ".");
      return;
    }
    // Stays hidden until Setup has placed it.
    copy->SetActive(false);
    _instantiatedLines.emplace_back(RectTransform::Of(copy));
  }
}

void StepSlider::SetFillValue(float value) {
  if (Engine::UI::Slider* s = slider()) s->SetValue(value);
}

void StepSlider::AnimateFillValue(float value, float duration, std::function<void()> onComplete) {
  Engine::UI::Slider* s = slider();
  if (!s) {
    Engine::Debug::LogError("StepSlider: no slider to fill.");
    return;
  }
  Engine::UI::UITweens::Value(s, value, duration).OnComplete([onComplete = std::move(onComplete)] {
    // Calling an empty std::function would throw, so the callback is optional.
    if (onComplete) onComplete();
  });
}

RectTransform* StepSlider::GetLine(int index) {
  // Also catches the last-line lookup on an empty list, which asks for index -1.
  if (index < 0 || index >= LineCount()) return nullptr;
  return _instantiatedLines[static_cast<size_t>(index)].Get();
}

Engine::Vector3 StepSlider::GetAnchoredPositionOfLine(int index) {
  RectTransform* line = GetLine(index);
  if (!line) {
    Engine::Debug::LogError("StepSlider: no separator line " + std::to_string(index) + " of " +
                            std::to_string(LineCount()) + ".");
    // Zero can also be a real x: with 2 steps the only line sits at the centre.
    return {};
  }
  Engine::Vector2 p = line->anchoredPosition();
  return {p.x, p.y, 0.0f};
}

Engine::Vector3 StepSlider::GetAnchoredPositionOfFirstLine() { return GetAnchoredPositionOfLine(0); }

Engine::Vector3 StepSlider::GetAnchoredPositionOfLastLine() { return GetAnchoredPositionOfLine(LineCount() - 1); }

}  // namespace Vennik::UI
