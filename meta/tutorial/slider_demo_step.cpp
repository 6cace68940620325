/*
 * Repeats a demonstration in which a hand presses, drags and releases while the force slider
 * fills. Start listens for level signals; the start of the demo level switches drag input off and
 * begins the first showing. Each completed showing starts the next, and the first one also gives
 * input back. A drag or End leads to ClearStep, which undoes all of this once and reports to the
 * controller.
 */
#include "meta/tutorial/slider_demo_step.h"

#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "meta/tutorial/tutorial_controller.h"

namespace Tutorial::Steps {

namespace {

// Holds handles instead of pointers because a view can disappear during a wait; the routine asks
// for each one again before using it. It is passed by value, so the coroutine keeps its own copy.
struct Showing {
  Engine::Handle<TutorialHandAnimationView> hand;
  Engine::Handle<IThrowForceAmountView> slider;
  Engine::Handle<Engine::GameObject> sliderObject;
  Engine::Vector2 start;
  Engine::Vector2 end;
  float sliderTarget;
};

// Every wait in real time; the completion runs at the end.
Engine::Routine ShowingRoutine(Showing s, std::function<void()> completion) {
  if (auto* h = s.hand.Get()) h->gameObject()->SetActive(true);
  if (auto* v = s.slider.Get()) {
    v->SetActive(false);
    v->SetPercentageTextActive(true);
  }
  // The hand comes in from an offset of (100, -100) over 1 second. The press falls at 0.5 s, the
  // drag runs from 1.5 s to 3 s, and the reset follows at 3.5 s.
  if (auto* h = s.hand.Get()) h->Move({s.start.x + 100, s.start.y - 100}, s.start, 1.0f);
  co_yield Engine::WaitForSecondsRealtime{0.5f};
  if (auto* h = s.hand.Get()) h->PlayPress();
  co_yield Engine::WaitForSecondsRealtime{1.0f};
  if (auto* h = s.hand.Get()) h->Move(s.start, s.end, 1.5f);
  if (s.sliderObject) {
    // Shared by both lambdas, which outlive this block. The tween belongs to the slider object,
    // which is how ClearStep reaches it.
    auto value = std::make_shared<float>(0.0f);
    Engine::Handle<IThrowForceAmountView> slider = s.slider;
    Engine::Tweens::To<float>(
        s.sliderObject.Get(), [value] { return *value; },
        [value, slider](float v) {
          *value = v;
          if (auto* view = slider.Get()) view->SetSliderValue(v);
        },
        s.sliderTarget, 1.5f);
  }
  co_yield Engine::WaitForSecondsRealtime{1.5f};
  if (auto* h = s.hand.Get()) h->PlayRelease();
  co_yield Engine::WaitForSecondsRealtime{0.5f};
  if (auto* v = s.slider.Get()) {
    v->SetPercentageTextActive(false);
    v->SetSliderValue(0);
  }
  if (auto* h = s.hand.Get()) h->Reset();
  // The completion is held back until the fixed clock has moved past this value, so it waits as
  // long as that clock stands still.
  const float fixedTime = Engine::Time::fixedTime();
  Engine::WaitUntil nextStep{[fixedTime] { return Engine::Time::fixedTime() > fixedTime; }};
  co_yield nextStep;
  if (completion) completion();
}

}  // namespace

SliderDemoStep::SliderDemoStep(TutorialController& controller, Values values)
    : _controller(controller),
      _values(values),
      _endPosition(values.handEnd),
      _alive(std::make_shared<SliderDemoStep*>(this)) {}

SliderDemoStep::~SliderDemoStep() {
  *_alive = nullptr;
  _controller.SignalBus.UnsubscribeAll(this);
  RemoveDragHandlers();
  _handRoutine.Stop();
}

void SliderDemoStep::Start() {
  _cleared = false;
  // Dropped first, so a repeated Start does not subscribe the handlers twice.
  _controller.SignalBus.UnsubscribeAll(this);
  _controller.SignalBus.Subscribe<Signals::Level::LevelStartedSignal>(this, &SliderDemoStep::OnLevelStarted);
  _controller.SignalBus.Subscribe<Signals::Level::LevelEndedSignal>(this, &SliderDemoStep::OnLevelEnded);
  // A factor of 0 keeps handEnd. Otherwise the height follows the fill speed: speed 0.5 and factor
  // 0.1 put the end 0.5 * 0.1 * 3000 = 150 above the start.
  if (_values.fillSpeedFactor != 0)
    _endPosition.y = _values.handStart.y +
                     _controller.ForceCalculationSettings.ForceSliderFillSpeed * _values.fillSpeedFactor * 3000.0f;
}

void SliderDemoStep::OnLevelStarted(const Signals::Level::LevelStartedSignal& signal) {
  if (signal.LevelId != DemoLevelId) return;
  _controller.SignalBus.TryUnsubscribe<Signals::Level::LevelStartedSignal>(this, &SliderDemoStep::OnLevelStarted);
  _showCount = 0;
  if (IDragInput* input = _controller.DragInput) {
    input->SetActive(false);
    _inputSwitchedOff = true;
    RemoveDragHandlers();
    _dragStartedToken = input->OnDragStarted.Add([this] { OnDragStarted(); });
    _dragEndedToken = input->OnDragEnded.Add([] {});
  }
  RunShowing();
}

void SliderDemoStep::RunShowing() {
  Showing s{_controller.HandAnimationView,
            _controller.ThrowForceAmountView,
            Engine::Handle<Engine::GameObject>(_controller.ThrowForceAmountObject()),
            _values.handStart,
            _endPosition,
            _values.sliderTarget};
  // The routine's completion holds only a weak link, so it does nothing once the step is
  // destroyed.
  std::weak_ptr<SliderDemoStep*> alive = _alive;
  _handRoutine = Vennik::RoutineManager::StartChildRoutine(ShowingRoutine(s, [alive] {
    if (auto self = alive.lock(); self && *self) (*self)->OnShowingCompleted();
  }));
}

void SliderDemoStep::OnShowingCompleted() {
  _showCount += 1;
  if (_showCount == 1) SwitchInputBackOn();
  RunShowing();
}

void SliderDemoStep::OnDragStarted() { ClearStep(); }

void SliderDemoStep::SwitchInputBackOn() {
  // Only undoes the step's own switch-off, so ending before the demo level leaves input alone.
  if (!_inputSwitchedOff) return;
  _inputSwitchedOff = false;
  if (IDragInput* input = _controller.DragInput) input->SetActive(true);
}

void SliderDemoStep::End() { ClearStep(); }

void SliderDemoStep::RemoveDragHandlers() {
  // A token of 0 means no handler, so repeated calls remove nothing twice.
  if (IDragInput* input = _controller.DragInput) {
    if (_dragStartedToken) input->OnDragStarted.Remove(_dragStartedToken);
    if (_dragEndedToken) input->OnDragEnded.Remove(_dragEndedToken);
  }
  _dragStartedToken = 0;
  _dragEndedToken = 0;
}

void SliderDemoStep::ClearStep() {
  // Set before the work below, so a call that comes back in through EndStep returns at once.
  if (_cleared) return;
  _cleared = true;
  // Both handlers and the signals go, so nothing of the step is left listening.
  RemoveDragHandlers();
  _controller.SignalBus.UnsubscribeAll(this);
  _handRoutine.Stop();
  // Ended before the first showing finished: the player must not be left without input.
  SwitchInputBackOn();
  if (auto* hand = _controller.HandAnimationView.Get()) hand->gameObject()->SetActive(false);
  if (auto* slider = _controller.ThrowForceAmountObject()) Engine::Tweens::Complete(slider, false);
  // Comes last: no member of the step is used after the controller has been told.
  _controller.EndStep(*this);
}

}  // namespace Tutorial::Steps
