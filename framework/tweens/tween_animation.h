#pragma once
// One configured step played on its own, optionally back and forth forever. On an object that
// also carries a TweenSequence it waits for the sequence's in-animation to complete (the sequence
// is looked up when this component awakes, so give the object its TweenSequence first).

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "framework/tweens/tween_args.h"

namespace Engine::UI {
class RectTransform;
}

namespace Vennik::Tween::Scripts {

class TweenSequence;

class TweenAnimation : public Engine::Component {
 public:
  // The editor-set fields.
  struct Config {
    TweenArgs args;
    bool loop = false;
    bool playOnEnable = false;
  };

  TweenAnimation() = default;
  explicit TweenAnimation(Config config);

  // Builds and starts the step (replacing a tween this component still runs); loops back and
  // forth endlessly when configured to.
  void Play();
  // Pauses the current tween.
  void Pause();

  const Engine::Tweener& CurrentTween() const { return _tweener; }
  const TweenArgs& Args() const { return _args; }
  void SetArgs(TweenArgs args) { _args = std::move(args); }
  void SetLoop(bool value) { _loop = value; }
  void SetPlayOnEnable(bool value) { _playOnEnable = value; }

  void Awake() override;
  void OnEnable() override;

 private:
  void Sequence_OnInCompleted();
  Engine::UI::RectTransform* RectTransform();

  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  TweenArgs _args;
  bool _loop = false;
  bool _playOnEnable = false;
  Engine::Tweener _tweener;
  Engine::Handle<TweenSequence> _sequence;
  int _listenerToken = 0;
};

}  // namespace Vennik::Tween::Scripts
