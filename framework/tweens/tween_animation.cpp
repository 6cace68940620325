#include "framework/tweens/tween_animation.h"

#include "engine/ui/rect_transform.h"
#include "framework/tweens/tween_sequence.h"

namespace Vennik::Tween::Scripts {

TweenAnimation::TweenAnimation(Config config)
    : _args(std::move(config.args)), _loop(config.loop), _playOnEnable(config.playOnEnable) {}

Engine::UI::RectTransform* TweenAnimation::RectTransform() {
  if (!_rectTransform) _rectTransform = GetComponent<Engine::UI::RectTransform>();
  return _rectTransform.Get();
}

void TweenAnimation::Awake() { _sequence = GetComponent<TweenSequence>(); }

void TweenAnimation::OnEnable() {
  if (TweenSequence* sequence = _sequence.Get()) {
    // One listener at a time, also when only this component was switched off and on again.
    if (_listenerToken) sequence->OnInCompleted.RemoveListener(_listenerToken);
    Engine::Handle<TweenAnimation> self(this);
    _listenerToken = sequence->OnInCompleted.AddListener([self] {
      if (TweenAnimation* animation = self.Get()) animation->Sequence_OnInCompleted();
    });
    return;
  }
  if (_playOnEnable) Play();
}

void TweenAnimation::Sequence_OnInCompleted() {
  if (TweenSequence* sequence = _sequence.Get()) sequence->OnInCompleted.RemoveListener(_listenerToken);
  _listenerToken = 0;
  if (_playOnEnable) Play();
}

void TweenAnimation::Play() {
  // A second endless tween on the same property would fight the first.
  if (_tweener.IsActive()) _tweener.Kill();
  _tweener = _args.Play(RectTransform());
  if (_loop) _tweener.SetLoops(-1, Engine::LoopType::Yoyo);
}

void TweenAnimation::Pause() { _tweener.Pause(); }

}  // namespace Vennik::Tween::Scripts
