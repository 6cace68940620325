#pragma once
// The tutorial's animated hand on the game canvas: presses, slides and releases through its
// animator's triggers and moves in its anchored coordinates.

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace Engine::UI {
class RectTransform;
}

namespace Tutorial {

class TutorialHandAnimationView : public Engine::Component {
 public:
  static constexpr const char* AnimatorGraphPath = "Animations/TutorialHand";
  static constexpr const char* PressTrigger = "Press";
  static constexpr const char* ReleaseTrigger = "Release";
  static constexpr const char* ResetTrigger = "Reset";
  static constexpr int32_t PressId = Engine::Animator::StringToHash(PressTrigger);
  static constexpr int32_t ReleaseId = Engine::Animator::StringToHash(ReleaseTrigger);
  static constexpr int32_t ResetId = Engine::Animator::StringToHash(ResetTrigger);

  // Editor-set.
  Engine::Handle<Engine::Animator> Animator;

  void Start() override;
  void PlayPress();
  void PlayRelease();
  void Reset();
  // Puts the hand at `from`, then tweens it to `to` (no snapping to whole units).
  void Move(Engine::Vector2 from, Engine::Vector2 to, float duration);

  Engine::UI::RectTransform* Rect();

 private:
  void Trigger(int32_t id);
  Engine::Handle<Engine::UI::RectTransform> _rect;
};

}  // namespace Tutorial
