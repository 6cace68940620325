/*
 * Once the controller starts the step, bus signals switch it on and off. A quick-match level start
 * hooks the drag input and schedules the hand, a drag start cancels both the delay and the
 * showing, and a drag end schedules the delay anew. When the delay fires, a routine plays one
 * showing and its completion starts the next. The end of the house leads to End, which tears this
 * down and reports to the controller after a fixed step. Delayed and routine callbacks reach the
 * step through `_alive`.
 */
#include "meta/tutorial/swipe_to_fill_slider_step.h"

#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "game/flow/level_controller.h"
#include "meta/tutorial/tutorial_controller.h"

namespace Tutorial::Steps {

namespace {

void SetHandVisible(const Engine::Handle<TutorialHandAnimationView>& hand, bool visible) {
  if (auto* h = hand.Get()) h->gameObject()->SetActive(visible);
}

// Every wait in real time; the completion runs at the end.
Engine::Routine HandRoutine(Engine::Handle<TutorialHandAnimationView> hand, Engine::Vector2 start, Engine::Vector2 end,
                            std::function<void()> completion) {
  // The handle is resolved again after every wait, because the hand's object can be destroyed
  // while the routine sleeps.
  SetHandVisible(hand, true);
  // The approach comes from 100 units to the right and 100 below: for a start of (150, -675) it
  // begins at (250, -775). It lasts 1 s, so the press at 0.5 s plays while the hand is still
  // arriving.
  if (auto* h = hand.Get()) h->Move({start.x + 100, start.y - 100}, start, 1.0f);
  co_yield Engine::WaitForSecondsRealtime{0.5f};
  if (auto* h = hand.Get()) h->PlayPress();
  co_yield Engine::WaitForSecondsRealtime{1.0f};
  if (auto* h = hand.Get()) h->Move(start, end, 2.0f);
  // This wait equals the slide's duration, so the release plays at the end position; change the
  // two together.
  co_yield Engine::WaitForSecondsRealtime{2.0f};
  if (auto* h = hand.Get()) h->PlayRelease();
  co_yield Engine::WaitForSecondsRealtime{0.5f};
  if (auto* h = hand.Get()) h->Reset();
  // At least one fixed step passes between the reset and the completion, which may start the next
  // showing.
  const float fixedTime = Engine::Time::fixedTime();
  Engine::WaitUntil nextStep{[fixedTime] { return Engine::Time::fixedTime() > fixedTime; }};
  co_yield nextStep;
  if (completion) completion();
}

}  // namespace

SwipeToFillSliderStep::SwipeToFillSliderStep(TutorialController& controller)
    : _controller(controller), _alive(std::make_shared<SwipeToFillSliderStep*>(this)) {}

// Emptying the shared slot first disarms callbacks that still hold a weak copy. End is not used
// here, since it would also report to the controller.
SwipeToFillSliderStep::~SwipeToFillSliderStep() {
  *_alive = nullptr;
  Unsubscribe();
  RemoveDragHandlers();
  StopPendingStart();
  _handRoutine.Stop();
}

void SwipeToFillSliderStep::Start() {
  if (!_subscribed) {
    _controller.SignalBus.Subscribe<Signals::Level::LevelStartedSignal>(this, &SwipeToFillSliderStep::OnLevelStarted);
    _controller.SignalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &SwipeToFillSliderStep::OnLevelEnded);
    _controller.SignalBus.Subscribe<Signals::Level::HouseEndedSignal>(this, &SwipeToFillSliderStep::OnHouseEnded);
    _subscribed = true;
  }
  _ended = false;
  // Replaces the default end height. With a fill speed of 0.0025 the slide is 0.0025 x 64 x 3000 =
  // 480 units, so y goes from -675 to -195.
  _endPosition.y = _startPosition.y + _controller.ForceCalculationSettings.ForceSliderFillSpeed * 64.0f * 3000.0f;
}

void SwipeToFillSliderStep::Unsubscribe() {
  if (!_subscribed) return;
  _controller.SignalBus.UnsubscribeAll(this);
  _subscribed = false;
}

bool SwipeToFillSliderStep::IsQuickMatch() const {
  return _controller.LevelController.CurrentGameModeType == Core::Data::GameMode::QuickMatch;
}

void SwipeToFillSliderStep::OnLevelStarted() {
  if (!IsQuickMatch()) return;
  AddDragHandlers();
  SchedulePendingStart();
}

void SwipeToFillSliderStep::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  // The mode is taken from the signal, not from the level controller as at the level's start.
  if (signal.GameMode != Core::Data::GameMode::QuickMatch) return;
  RemoveDragHandlers();
  StopPendingStart();
  StopHandAnimation();
}

void SwipeToFillSliderStep::OnHouseEnded() { End(); }

void SwipeToFillSliderStep::OnDragStarted() {
  StopPendingStart();
  StopHandAnimation();
}

void SwipeToFillSliderStep::OnDragEnded() { SchedulePendingStart(); }

void SwipeToFillSliderStep::AddDragHandlers() {
  // Removed first, so a level started twice never adds a second pair.
  RemoveDragHandlers();
  IDragInput* input = _controller.DragInput;
  if (!input) return;
  _dragStartedToken = input->OnDragStarted.Add([this] { OnDragStarted(); });
  _dragEndedToken = input->OnDragEnded.Add([this] { OnDragEnded(); });
}

void SwipeToFillSliderStep::RemoveDragHandlers() {
  IDragInput* input = _controller.DragInput;
  if (input) {
    if (_dragStartedToken) input->OnDragStarted.Remove(_dragStartedToken);
    if (_dragEndedToken) input->OnDragEnded.Remove(_dragEndedToken);
  }
  // Zero stands for "not added", so a repeated removal does nothing.
  _dragStartedToken = 0;
  _dragEndedToken = 0;
}

void SwipeToFillSliderStep::SchedulePendingStart() {
  // The new delay replaces a pending one, so two never run side by side.
  StopPendingStart();
  std::weak_ptr<SwipeToFillSliderStep*> alive = _alive;
  _pendingStart = Vennik::RoutineManager::DoAfterGivenTime(IdleDelay, [alive] {
    if (auto self = alive.lock(); self && *self) (*self)->StartHandAnimation();
  });
}

void SwipeToFillSliderStep::StopPendingStart() {
  Vennik::RoutineManager::StopChildRoutine(_pendingStart);
  _pendingStart = {};
}

void SwipeToFillSliderStep::StartHandAnimation() {
  // Reached from the idle delay and from a finished showing; stopping first leaves one routine
  // driving the hand.
  _handRoutine.Stop();
  std::weak_ptr<SwipeToFillSliderStep*> alive = _alive;
  _handRoutine = Vennik::RoutineManager::StartChildRoutine(
      HandRoutine(_controller.HandAnimationView, _startPosition, _endPosition, [alive] {
        if (auto self = alive.lock(); self && *self) (*self)->StartHandAnimation();
      }));
}

void SwipeToFillSliderStep::StopHandAnimation() {
  _handRoutine.Stop();
  SetHandVisible(_controller.HandAnimationView, false);
}

void SwipeToFillSliderStep::End() {
  // A second call must not report the same end to the controller twice.
  if (_ended) return;
  _ended = true;
  Unsubscribe();
  RemoveDragHandlers();
  StopPendingStart();
  _handRoutine.Stop();
  if (auto* slider = _controller.ThrowForceAmountObject()) Engine::Tweens::Complete(slider, false);
  if (auto* hand = _controller.HandAnimationView.Get()) hand->Reset();
  std::weak_ptr<SwipeToFillSliderStep*> alive = _alive;
  Vennik::RoutineManager::DoAfterFixedStep([alive] {
    auto self = alive.lock();
    if (!self || !*self) return;
    SwipeToFillSliderStep& step = **self;
    // Hiding comes before EndStep, which destroys the hand's object when this is the last step.
    SetHandVisible(step._controller.HandAnimationView, false);
    step._controller.EndStep(step);
  });
}

}  // namespace Tutorial::Steps
