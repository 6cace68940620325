#pragma once
// The two demonstration steps that the tutorial can hold but does not register: at the level with
// id 1 the hand shows a swipe while the force slider fills to a target, in a loop, with the drag
// input off until the first showing has finished; the player's first drag ends the step.

#include <memory>

#include "engine/core/math.h"
#include "engine/routines/routine.h"
#include "game/signals/signals.h"
#include "meta/tutorial/tutorial_step.h"

namespace Tutorial {
class TutorialController;
}

namespace Tutorial::Steps {

class SliderDemoStep : public ITutorialStep {
 public:
  static constexpr int DemoLevelId = 1;

  struct Values {
    Engine::Vector2 handStart;
    Engine::Vector2 handEnd;
    // Start sets the end's y to start y + ForceSliderFillSpeed x this x 3000; 0 keeps it.
    float fillSpeedFactor;
    float sliderTarget;
  };

  SliderDemoStep(TutorialController& controller, Values values);
  ~SliderDemoStep() override;
  SliderDemoStep(const SliderDemoStep&) = delete;
  SliderDemoStep& operator=(const SliderDemoStep&) = delete;

  void Start() override;
  void End() override;

  int ShowCount() const { return _showCount; }
  Engine::Vector2 StartPosition() const { return _values.handStart; }
  Engine::Vector2 EndPosition() const { return _endPosition; }
  float SliderTarget() const { return _values.sliderTarget; }

 private:
  void OnLevelStarted(const Signals::Level::LevelStartedSignal& signal);
  void OnLevelEnded() {}
  void OnDragStarted();
  void SwitchInputBackOn();
  void RunShowing();
  void OnShowingCompleted();
  void RemoveDragHandlers();
  void ClearStep();

  TutorialController& _controller;
  Values _values;
  Engine::Vector2 _endPosition;
  Engine::RoutineHandle _handRoutine;
  int _showCount = 0;
  int _dragStartedToken = 0;
  int _dragEndedToken = 0;
  bool _cleared = false;
  bool _inputSwitchedOff = false;
  std::shared_ptr<SliderDemoStep*> _alive;
};

class BounceShotStep : public SliderDemoStep {
 public:
  explicit BounceShotStep(TutorialController& controller)
      : SliderDemoStep(controller, {{150, -675}, {200, -225}, 28.0f, 0.28f}) {}
};

class ThrowingWithAngleStep : public SliderDemoStep {
 public:
  explicit ThrowingWithAngleStep(TutorialController& controller)
      : SliderDemoStep(controller, {{150, -675}, {250, -225}, 0.0f, 0.64f}) {}
};

}  // namespace Tutorial::Steps
