#pragma once
// Shows the swipe that throws: whenever the player has not touched the screen for 2 s during a
// quick-match level, the hand presses near the force slider, slides up and releases, in a loop.
// Ends when the house ends.

#include <memory>

#include "engine/core/math.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "game/signals/signals.h"
#include "meta/tutorial/tutorial_step.h"

namespace Tutorial {
class TutorialController;
}

namespace Tutorial::Steps {

class SwipeToFillSliderStep : public ITutorialStep {
 public:
  static constexpr float IdleDelay = 2.0f;
  static constexpr Engine::Vector2 HandStartPosition{150, -675};
  static constexpr Engine::Vector2 HandEndPosition{150, -225};

  explicit SwipeToFillSliderStep(TutorialController& controller);
  ~SwipeToFillSliderStep() override;
  SwipeToFillSliderStep(const SwipeToFillSliderStep&) = delete;
  SwipeToFillSliderStep& operator=(const SwipeToFillSliderStep&) = delete;

  void Start() override;
  void End() override;

  Engine::Vector2 StartPosition() const { return _startPosition; }
  Engine::Vector2 EndPosition() const { return _endPosition; }
  bool IsHandRoutineRunning() const { return _handRoutine.IsRunning(); }

 private:
  void OnLevelStarted();
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnHouseEnded();
  void OnDragStarted();
  void OnDragEnded();
  void AddDragHandlers();
  void RemoveDragHandlers();
  void SchedulePendingStart();
  void StopPendingStart();
  void StartHandAnimation();
  void StopHandAnimation();
  void Unsubscribe();
  bool IsQuickMatch() const;

  TutorialController& _controller;
  Engine::Vector2 _startPosition = HandStartPosition;
  Engine::Vector2 _endPosition = HandEndPosition;
  Engine::RoutineHandle _handRoutine;
  Engine::RoutineHandle _pendingStart;
  int _dragStartedToken = 0;
  int _dragEndedToken = 0;
  bool _subscribed = false;
  bool _ended = false;
  // Delayed actions hold a weak copy, so one that fires after the step is gone does nothing.
  std::shared_ptr<SwipeToFillSliderStep*> _alive;
};

}  // namespace Tutorial::Steps
