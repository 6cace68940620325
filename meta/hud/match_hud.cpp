/*
 * Drives three match HUD elements from level signals, throw turns and drag input: a ball counter,
 * a force slider with a percentage, and a line that follows the swipe. Construct only stores
 * pointers and has to run before Start, because Start skips the subscriptions whose source pointer
 * is still null. Start also hides each object, and later signals or drag events show it again. The
 * counter and the slider drop their subscriptions in OnDestroy, since the callbacks capture the
 * raw view pointer.
 */
#include "meta/hud/match_hud.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "game/data/game_settings.h"
#include "game/flow/level_controller.h"
#include "game/flow/throw_turn_controller.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"
#include "meta/tutorial/tutorial_controller.h"

namespace Core::UI::View {

using namespace Signals::Level;
using Signals::Logic::ThrowTurnChangedSignal;

// The bus has to be the one that issued the tokens. With a null bus they are just dropped, and the
// clear makes a second call harmless.
void SignalTokens::Release(Engine::SignalBus* bus) {
  if (bus)
    for (const auto& token : _tokens) bus->Unsubscribe(token);
  _tokens.clear();
}

namespace {
// Delayed steps and tween completions run only while the view is still there.
template <class T, class F>
std::function<void()> WhileAlive(T* view, F&& step) {
  // The closure keeps a handle instead of the raw pointer, so the view is looked up again when the
  // step runs, not when it is queued.
  Engine::Handle<T> self(view);
  return [self, step = std::forward<F>(step)]() mutable {
    if (T* v = self.Get(); v && !v->IsDestroyPending()) step(*v);
  };
}
}  // namespace

// ---- remaining balls ---------------------------------------------------------------------------

void RemainingBallAmountView::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                        Controller::Game::LevelController& levelController,
                                        Controller::Game::ThrowTurnController& throwTurnController) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _levelController = &levelController;
  _throwTurnController = &throwTurnController;
}

void RemainingBallAmountView::Start() {
  if (_signalBus) {
    _tokens.Add(_signalBus->Subscribe<LevelLoadedSignal>([this] { OnLevelLoaded(); }));
    _tokens.Add(_signalBus->Subscribe<LevelStartedSignal>([this] { OnLevelStarted(); }));
    _tokens.Add(_signalBus->Subscribe<LevelQuitSignal>([this] { OnLevelQuit(); }));
    _tokens.Add(_signalBus->Subscribe<LevelEndedSignal>([this] { OnLevelEnded(); }));
    _tokens.Add(_signalBus->Subscribe<ThrowTurnChangedSignal>(
        [this](const ThrowTurnChangedSignal& s) { OnThrowTurnChanged(s); }));
  }
  // The scale set in the scene is recorded before a tween can change it; OnLevelStarted grows the
  // counter back to this value.
  _initialScale = transform()->localScale();
  gameObject()->SetActive(false);
}

void RemainingBallAmountView::OnDestroy() {
  _tokens.Release(_signalBus);
  _ballAmountSubscription.Reset();
}

// Throws available at the start of a turn: the bonus level has its own setting, other levels ask
// the current house, and no house gives 0.
int RemainingBallAmountView::FullCount() const {
  if (_levelController->IsInBonusLevel()) return _gameSettings->BonusLevelThrowCount;
  return _levelController->CurrentHouse ? _levelController->CurrentHouse->TotalThrowCount : 0;
}

void RemainingBallAmountView::SetCount(int count) {
  if (auto* text = _ballAmountText.Get()) text->SetText("x" + std::to_string(count));
}

void RemainingBallAmountView::OnLevelLoaded() {
  if (_levelController->IsInTrainingLevel()) {
    if (auto* text = _ballAmountText.Get()) text->SetText(InfiniteText);
    return;
  }
  SetCount(FullCount());
}

void RemainingBallAmountView::OnLevelStarted() {
  gameObject()->SetActive(true);
  // A shrink from Hide may still be running, and its completion would deactivate the object just
  // shown, so it is dropped before the scale restarts from zero.
  Engine::Tweens::Kill(transform());
  transform()->SetLocalScale(Engine::Vector3{0, 0, 0});
  Engine::Tweens::Scale(transform(), _initialScale, ShowDuration);
}

void RemainingBallAmountView::Hide() {
  Engine::Tweens::Kill(transform());
  // The object stays active during the 0.35 second shrink and is switched off only on completion;
  // deactivating it at once would cut the animation short.
  Engine::Tweens::Scale(transform(), Engine::Vector3{0, 0, 0}, HideDuration)
      .OnComplete(WhileAlive(this, [](RemainingBallAmountView& v) { v.gameObject()->SetActive(false); }));
}

void RemainingBallAmountView::OnLevelQuit() { Hide(); }
void RemainingBallAmountView::OnLevelEnded() { Hide(); }

void RemainingBallAmountView::OnThrowTurnChanged(const ThrowTurnChangedSignal& signal) {
  if (_levelController->IsInTrainingLevel()) {
    if (auto* text = _ballAmountText.Get()) text->SetText(InfiniteText);
    return;
  }
  // The previous thrower's subscription goes first, otherwise its ball changes would keep
  // overwriting the count during someone else's turn.
  _ballAmountSubscription.Reset();
  _currentThrower = signal.Thrower;
  IThrower* thrower = _currentThrower.Get();
  // The counter belongs to the player only. A thrower that is gone, or any other thrower, hides it
  // and leaves no subscription behind.
  if (!thrower || thrower != _throwTurnController->PlayerThrower()) {
    gameObject()->SetActive(false);
    return;
  }
  gameObject()->SetActive(true);
  _ballAmountSubscription =
      thrower->OnBallAmountChanged.Subscribe([this](int remaining) { OnBallAmountChanged(remaining); });
  // The turn opens with the full count; after that the thrower's event supplies the remaining
  // number.
  SetCount(FullCount());
}

void RemainingBallAmountView::OnBallAmountChanged(int remaining) { SetCount(remaining); }

// ---- force slider ------------------------------------------------------------------------------

void ThrowForceAmountView::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                     IDragInput& dragInput, IForceCalculatorStrategy& forceCalculatorStrategy) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _dragInput = &dragInput;
  _forceCalculatorStrategy = &forceCalculatorStrategy;
}

void ThrowForceAmountView::Start() {
  // Without the slider input type the view subscribes to nothing and stays hidden. OnLevelStarted
  // relies on this check when it reads the settings without testing the pointer.
  if (_gameSettings && _gameSettings->InputType == ForceSliderInputType && _signalBus && _dragInput) {
    _tokens.Add(_signalBus->Subscribe<LevelStartedSignal>([this] { OnLevelStarted(); }));
    _tokens.Add(_signalBus->Subscribe<LevelQuitSignal>([this] { OnLevelQuit(); }));
    _tokens.Add(_signalBus->Subscribe<LevelEndedSignal>([this] { OnLevelEnded(); }));
    _dragStarted = _dragInput->OnDragStarted.Subscribe([this] { OnDragStarted(); });
    _dragEnded = _dragInput->OnDragEnded.Subscribe([this] { OnDragEnded(); });
    // Taken before OnLevelStarted can paint the highlight over it, so the normal colour can be
    // restored.
    if (auto* fill = _fillImage.Get()) _initialColor = fill->color();
  }
  // The tutorial drives this slider; it finds it here when the scene did not hand it over.
  if (auto* tutorial = Tutorial::TutorialController::Instance; tutorial && !tutorial->ThrowForceAmountView)
    tutorial->ThrowForceAmountView = Engine::Handle<Tutorial::IThrowForceAmountView>(this);
  gameObject()->SetActive(false);
}

void ThrowForceAmountView::OnDestroy() {
  _tokens.Release(_signalBus);
  _dragStarted.Reset();
  _dragEnded.Reset();
  Vennik::RoutineManager::StopChildRoutine(_sliderResetRoutine);
}

void ThrowForceAmountView::Update() {
  // The flag is set by drags and also through SetActive, so whoever clears it can move the slider
  // without this method overwriting the value each frame.
  if (!_shouldUpdateSlider || !_forceCalculatorStrategy || !_dragInput) return;
  SetSliderValue(_forceCalculatorStrategy->GetNormalizedForceAmount(_dragInput->DragScreenVector()));
}

// Ties go to the even number: 0.125 gives 12.5 and "%12", while 0.375 gives 37.5 and "%38".
std::string ThrowForceAmountView::PercentageText(float value) {
  float product = value * 100.0f;
  double rounded = std::nearbyint(static_cast<double>(product));  // default mode: half to even
  return "%" + std::to_string(static_cast<long long>(rounded));
}

void ThrowForceAmountView::SetSliderValue(float value) {
  if (auto* slider = _amountSlider.Get()) slider->SetValue(value);
  if (auto* text = _percentageText.Get()) text->SetText(PercentageText(value));
}

void ThrowForceAmountView::EnablePercentageText(bool status) {
  if (auto* text = _percentageText.Get()) text->gameObject()->SetActive(status);
}

void ThrowForceAmountView::OnLevelStarted() {
  // The fill stays highlighted until the tutorial is completed, and after that only if the setting
  // asks for it.
  bool highlight = !Tutorial::TutorialController::IsCompleted() || _gameSettings->ShowHighlightedSlider;
  if (auto* fill = _fillImage.Get()) fill->SetColor(highlight ? _highlightColor : _initialColor);
  gameObject()->SetActive(true);
}

void ThrowForceAmountView::OnLevelQuit() { gameObject()->SetActive(false); }
void ThrowForceAmountView::OnLevelEnded() { gameObject()->SetActive(false); }

void ThrowForceAmountView::OnDragStarted() {
  _shouldUpdateSlider = true;
  EnablePercentageText(true);
  // A reset from the previous drag may still be pending. If a new drag starts 0.4 seconds after
  // the last one ended, that reset would hide the text and zero the slider 0.6 seconds into it.
  Vennik::RoutineManager::StopChildRoutine(_sliderResetRoutine);
  _sliderResetRoutine = {};
}

void ThrowForceAmountView::OnDragEnded() {
  // Sampling stops at once, so the slider holds the last force of the drag for the one second
  // delay before it is cleared.
  _shouldUpdateSlider = false;
  Vennik::RoutineManager::StopChildRoutine(_sliderResetRoutine);
  _sliderResetRoutine =
      Vennik::RoutineManager::DoAfterGivenTime(ResetDelay, WhileAlive(this, [](ThrowForceAmountView& v) {
                                                 v.EnablePercentageText(false);
                                                 v.SetSliderValue(0);
                                               }));
}

// ---- swipe trail -------------------------------------------------------------------------------

void SwipeVisualizerView::Construct(IDragInput& dragInput) { _dragInput = &dragInput; }

void SwipeVisualizerView::Start() {
  gameObject()->SetActive(false);
  // Without drag input no callback is registered, so _shouldShowTrail stays false and Update never
  // reaches the null pointer.
  if (!_dragInput) return;
  _dragStarted = _dragInput->OnDragStarted.Subscribe([this] { OnDragStarted(); });
  _dragEnded = _dragInput->OnDragEnded.Subscribe([this] { OnDragEnded(); });
}

Engine::Vector2 SwipeVisualizerView::ToCanvasPosition(Engine::Vector2 p) const {
  // Each axis is turned into a fraction of the reference screen and shifted by half, which puts
  // the origin at the centre. With the default canvas, (540, 960) becomes (0, 0) and (1080, 1920)
  // becomes (540, 960).
  return {_gameCanvasSize.x * (p.x / 1080.0f - 0.5f), _gameCanvasSize.y * (p.y / 1920.0f - 0.5f)};
}

void SwipeVisualizerView::OnDragStarted() {
  gameObject()->SetActive(true);
  _shouldShowTrail = true;
  // Converted once and kept, so one end of the line stays fixed while Update moves the other.
  _startPosition = ToCanvasPosition(_dragInput->DragCurrentScreenPosition());
}

void SwipeVisualizerView::Update() {
  if (!_shouldShowTrail) return;
  if (auto* line = _lineRenderer.Get()) {
    line->SetPoint(0, _startPosition);
    line->SetPoint(1, ToCanvasPosition(_dragInput->DragCurrentScreenPosition()));
  }
}

void SwipeVisualizerView::OnDragEnded() {
  if (auto* line = _lineRenderer.Get()) {
    // Both points collapse to the centre, so the next drag does not show the old line before its
    // first Update.
    line->SetPoint(0, {0, 0});
    line->SetPoint(1, {0, 0});
  }
  gameObject()->SetActive(false);
  _shouldShowTrail = false;
}

}  // namespace Core::UI::View
