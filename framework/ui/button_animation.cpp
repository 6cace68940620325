/*
 * Drives the press and release scaling through one tween handle and two flags. The release needs
 * both the end of the press tween and the lift of the finger, so whichever comes second calls
 * Release. Callbacks hold a handle to the component instead of a raw pointer and do nothing once
 * it no longer resolves. Awake has to run first, since it records both scales and finds the
 * neighbouring animations.
 */
#include "framework/ui/button_animation.h"

#include "engine/core/game_object.h"
#include "framework/routines/routine_manager.h"
#include "framework/tweens/tween_animation.h"
#include "framework/tweens/tween_handle_extension_methods.h"
#include "framework/tweens/tween_sequence.h"

namespace Vennik::UI {

using Extensions::TweenHandleExtensionMethods;
using Tween::Scripts::TweenAnimation;
using Tween::Scripts::TweenSequence;

void ButtonAnimation::Awake() {
  // Only x is read, and both tweens aim at single numbers derived from it: an x of 2.0 with a
  // share of 0.9 gives a pressed scale of 1.8.
  _initialScale = transform()->localScale().x;
  _pressedScale = _initialScale * _pressScalePercentage;
  _tweenAnimation = gameObject()->GetComponent<TweenAnimation>();
  _hasTweenAnimation = static_cast<bool>(_tweenAnimation);
  _tweenSequence = gameObject()->GetComponent<TweenSequence>();
  if (TweenSequence* sequence = _tweenSequence.Get()) {
    Engine::Handle<ButtonAnimation> self(this);
    _outStartedToken = sequence->OnOutStarted.AddListener([self] {
      if (ButtonAnimation* button = self.Get()) TweenHandleExtensionMethods::SafeComplete(button->_tweener, false);
    });
  }
}

void ButtonAnimation::OnDestroy() {
  // The sequence may already be gone here, so the handle is resolved before the listener is
  // removed.
  if (TweenSequence* sequence = _tweenSequence.Get()) sequence->OnOutStarted.RemoveListener(_outStartedToken);
  _outStartedToken = 0;
  RoutineManager::StopChildRoutine(_tweenAnimationDelayRoutine);
}

void ButtonAnimation::OnPointerDown(Engine::UI::PointerEventData&) {
  _isDuringPress = true;
  _isSetInAnimationComplete = false;
  if (_hasTweenAnimation && _tweenAnimation) _tweenAnimation->Pause();
  // A restart still waiting would wake the idle animation under the finger.
  RoutineManager::StopChildRoutine(_tweenAnimationDelayRoutine);
  TweenHandleExtensionMethods::SafeComplete(_tweener, false);
  Engine::Handle<ButtonAnimation> self(this);
  _tweener = Engine::Tweens::Scale(transform(), _pressedScale, _setInDuration).SetEase(_setInEase).OnComplete([self] {
    ButtonAnimation* button = self.Get();
    if (!button) return;
    button->_isSetInAnimationComplete = true;
    // Quick tap: with a 0.25 s press tween and a lift at 0.1 s, OnPointerUp finds the flag still
    // false and leaves the release to this line.
    if (!button->_isDuringPress) button->Release();
  });
}

void ButtonAnimation::OnPointerUp(Engine::UI::PointerEventData&) {
  _isDuringPress = false;
  if (_isSetInAnimationComplete) Release();
}

void ButtonAnimation::Release() {
  Engine::Handle<ButtonAnimation> self(this);
  _tweener = Engine::Tweens::Scale(transform(), _initialScale, _setOutDuration).SetEase(_setOutEase).OnComplete([self] {
    ButtonAnimation* button = self.Get();
    if (!button || !button->_hasTweenAnimation) return;
    Engine::Handle<TweenAnimation> idle = button->_tweenAnimation;
    button->_tweenAnimationDelayRoutine = RoutineManager::DoAfterGivenTime(IdleRestartDelay, [idle] {
      if (TweenAnimation* animation = idle.Get()) animation->Play();
    });
  });
}

}  // namespace Vennik::UI
