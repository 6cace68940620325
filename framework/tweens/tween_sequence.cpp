/*
 * Plays lists of steps as tween groups and reports their start and end through events. Awake
 * records the pose, OnEnable keeps or collapses the scale, and OnDisable puts the pose back. In
 * and out share one group handle, so starting either cuts the other short. Delayed callbacks hold
 * a handle to the component and test it before use.
 */
#include "framework/tweens/tween_sequence.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "framework/routines/routine_manager.h"
#include "framework/tweens/vector_extension_methods.h"

namespace Vennik::Tween::Scripts {

TweenSequence::TweenSequence(Config config)
    : _visibleOnEnable(config.visibleOnEnable),
      _playOnEnable(config.playOnEnable),
      _inTweenArgs(std::move(config.inTweenArgs)),
      _outTweenArgs(std::move(config.outTweenArgs)) {}

Engine::UI::RectTransform* TweenSequence::RectTransform() {
  if (!_rectTransform) _rectTransform = GetComponent<Engine::UI::RectTransform>();
  return _rectTransform.Get();
}

void TweenSequence::Awake() {
  Engine::Transform* t = transform();
  // Must be read before OnEnable collapses the scale; a zero recorded here would leave AnimateIn
  // nothing to restore.
  _startScale = t->localScale();
  _startRotation = t->localEulerAngles();
  _startPosition = t->localPosition();
  Engine::UI::RectTransform* rect = RectTransform();
  _startRectPosition = rect ? Engine::Vector3(rect->anchoredPosition()) : Engine::Vector3::zero();
}

void TweenSequence::OnEnable() {
  Engine::Transform* t = transform();
  // A factor of one changes nothing, while zero turns (2, 2, 2) into (0, 0, 0), after which only
  // _startScale knows the old size.
  t->SetLocalScale(VectorExtensionMethods::Multiply(
      t->localScale(), _visibleOnEnable ? Engine::Vector3::one() : Engine::Vector3::zero()));
  if (_playOnEnable) AnimateIn();
}

void TweenSequence::OnDisable() {
  Engine::Transform* t = transform();
  t->SetLocalScale(_startScale);
  t->SetLocalEulerAngles(_startRotation);
  t->SetLocalPosition(_startPosition);
  if (Engine::UI::RectTransform* rect = RectTransform()) {
    rect->SetAnchoredPosition({_startRectPosition.x, _startRectPosition.y});
  }
  KillGroup();
  OnInCompleted.RemoveAllListeners();
  OnOutCompleted.RemoveAllListeners();
}

void TweenSequence::AnimateIn() {
  if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
  KillGroup();
  OnInStarted.Invoke();
  Engine::Handle<TweenSequence> self(this);
  Animate(_inTweenArgs, [self] {
    if (TweenSequence* s = self.Get()) s->OnInCompleted.Invoke();
  });
  // An object collapsed on enabling appears at full size when its first step begins.
  float firstDelay = 0;
  // On an empty list min_element returns end, which must not be dereferenced, so the delay stays
  // 0. Delays of 0.5 and 0.25 give 0.25.
  if (!_inTweenArgs.empty()) {
    firstDelay = std::min_element(_inTweenArgs.begin(), _inTweenArgs.end(), [](const TweenArgs& a, const TweenArgs& b) {
                   return a.Delay < b.Delay;
                 })->Delay;
  }
  RoutineManager::DoAfterGivenTime(firstDelay, [self] {
    if (TweenSequence* s = self.Get()) s->transform()->SetLocalScale(s->_startScale);
  });
}

void TweenSequence::AnimateOut() {
  KillGroup();
  OnOutStarted.Invoke();
  Engine::Handle<TweenSequence> self(this);
  Animate(_outTweenArgs, [self] {
    TweenSequence* s = self.Get();
    if (!s) return;
    Engine::Transform* t = s->transform();
    // The scale is settled before the event, so listeners already find the object in its final
    // state.
    t->SetLocalScale(VectorExtensionMethods::Multiply(
        t->localScale(), s->_visibleOnEnable ? Engine::Vector3::one() : Engine::Vector3::zero()));
    s->OnOutCompleted.Invoke();
  });
}

float TweenSequence::GetInAnimationTotalDuration() const { return TotalDuration(_inTweenArgs); }
float TweenSequence::GetOutAnimationTotalDuration() const { return TotalDuration(_outTweenArgs); }

float TweenSequence::TotalDuration(const std::vector<TweenArgs>& args) {
  float total = 0;
  // Steps overlap, so the latest end counts, not the sum: 0.5 + 0.5 and 0.25 + 0.5 give 1.0.
  for (const TweenArgs& a : args) total = std::max(total, a.Delay + a.Duration);
  return total;
}

void TweenSequence::Animate(const std::vector<TweenArgs>& args, std::function<void()> onComplete) {
  _tweenSequence = Engine::Tweens::Group();
  Engine::UI::RectTransform* rect = RectTransform();
  for (const TweenArgs& step : args) {
    Engine::Tweener tween = step.Play(rect);
    // Steps that built no tween are left out. The others go in at 0, and each one's own delay
    // spaces them.
    if (tween.IsActive()) _tweenSequence.Insert(0, tween);
  }
  // Tied to this component: destroying it ends the group without callbacks.
  _tweenSequence.SetTarget(this).OnComplete(std::move(onComplete));
}

void TweenSequence::KillGroup() {
  // Killing without completing keeps a replaced animation from firing its completed event.
  if (_tweenSequence.IsActive()) _tweenSequence.Kill(false);
  _tweenSequence = {};
}

}  // namespace Vennik::Tween::Scripts
