#pragma once
// Press-and-release scale animation of a button: a press shrinks it to a share of its initial
// scale and a release brings it back. A quick tap plays the whole press before the release; a
// long press holds the pressed scale until the finger lifts. An idle animation on the same
// object pauses meanwhile and starts again 0.2 s (real time) after the release.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/routines/routine.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"

namespace Vennik::Tween::Scripts {
class TweenAnimation;
class TweenSequence;
}  // namespace Vennik::Tween::Scripts

namespace Vennik::UI {

class ButtonAnimation : public Engine::Component,
                        public Engine::UI::IPointerDownHandler,
                        public Engine::UI::IPointerUpHandler {
 public:
  static constexpr float IdleRestartDelay = 0.2f;

  // Editor data, set before the component wakes.
  float _pressScalePercentage = 0.9f;
  float _setInDuration = 0.25f;
  Engine::Ease _setInEase = Engine::Ease::InBack;
  float _setOutDuration = 0.35f;
  Engine::Ease _setOutEase = Engine::Ease::OutBack;

  void Awake() override;
  void OnDestroy() override;
  void OnPointerDown(Engine::UI::PointerEventData& eventData) override;
  void OnPointerUp(Engine::UI::PointerEventData& eventData) override;

  bool IsDuringPress() const { return _isDuringPress; }
  bool IsSetInAnimationComplete() const { return _isSetInAnimationComplete; }
  float InitialScale() const { return _initialScale; }
  float PressedScale() const { return _pressedScale; }

 private:
  void Release();

  float _initialScale = 1.0f;
  float _pressedScale = 0.9f;
  bool _isDuringPress = false;
  bool _isSetInAnimationComplete = false;
  Engine::Tweener _tweener;
  Engine::Handle<Tween::Scripts::TweenAnimation> _tweenAnimation;
  bool _hasTweenAnimation = false;
  Engine::Handle<Tween::Scripts::TweenSequence> _tweenSequence;
  int _outStartedToken = 0;
  Engine::RoutineHandle _tweenAnimationDelayRoutine;
};

}  // namespace Vennik::UI
