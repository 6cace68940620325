#pragma once
// A UI object's configured in- and out-animations. Each list of steps plays as one group in which
// all steps start together (each after its own delay). Events mark the start and the end of each
// animation; disabling the object restores the pose recorded when the component was created.

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_event.h"
#include "framework/tweens/tween_args.h"

namespace Engine::UI {
class RectTransform;
}

namespace Vennik::Tween::Scripts {

class TweenSequence : public Engine::Component {
 public:
  // The editor-set fields.
  struct Config {
    bool visibleOnEnable = false;
    bool playOnEnable = false;
    std::vector<TweenArgs> inTweenArgs;
    std::vector<TweenArgs> outTweenArgs;
  };

  TweenSequence() = default;
  explicit TweenSequence(Config config);

  Engine::UI::UIEvent<> OnInStarted{this, "OnInStarted"};
  Engine::UI::UIEvent<> OnInCompleted{this, "OnInCompleted"};
  Engine::UI::UIEvent<> OnOutStarted{this, "OnOutStarted"};
  Engine::UI::UIEvent<> OnOutCompleted{this, "OnOutCompleted"};

  void AnimateIn();
  void AnimateOut();
  // Largest Delay + Duration over the list's steps; 0 for an empty list.
  float GetInAnimationTotalDuration() const;
  float GetOutAnimationTotalDuration() const;

  bool PlayOnEnable() const { return _playOnEnable; }
  const std::vector<TweenArgs>& InTweenArgs() const { return _inTweenArgs; }
  const std::vector<TweenArgs>& OutTweenArgs() const { return _outTweenArgs; }
  // The object's rect, looked up on first use and kept; null while the object has none.
  Engine::UI::RectTransform* RectTransform();

  // Editor fields changed from code (before the object is enabled, to take part in enabling).
  void SetVisibleOnEnable(bool value) { _visibleOnEnable = value; }
  void SetPlayOnEnable(bool value) { _playOnEnable = value; }
  void SetInTweenArgs(std::vector<TweenArgs> args) { _inTweenArgs = std::move(args); }
  void SetOutTweenArgs(std::vector<TweenArgs> args) { _outTweenArgs = std::move(args); }

  // The group now playing (empty when none).
  const Engine::TweenGroup& CurrentGroup() const { return _tweenSequence; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Animate(const std::vector<TweenArgs>& args, std::function<void()> onComplete);
  void KillGroup();
  static float TotalDuration(const std::vector<TweenArgs>& args);

  bool _visibleOnEnable = false;
  bool _playOnEnable = false;
  std::vector<TweenArgs> _inTweenArgs;
  std::vector<TweenArgs> _outTweenArgs;
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  Engine::TweenGroup _tweenSequence;
  Engine::Vector3 _startScale = Engine::Vector3::one();
  Engine::Vector3 _startRotation;
  Engine::Vector3 _startPosition;
  Engine::Vector3 _startRectPosition;
};

}  // namespace Vennik::Tween::Scripts
