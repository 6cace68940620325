/*
 * Turns the steps' requests into animator triggers and tweens of the hand's anchored position.
 * Both the animator and the rect are reached through handles, so a missing one makes the call do
 * nothing.
 */
#include "meta/tutorial/tutorial_hand_animation_view.h"

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"

namespace Tutorial {

void TutorialHandAnimationView::Start() { gameObject()->SetActive(false); }

void TutorialHandAnimationView::PlayPress() { Trigger(PressId); }
void TutorialHandAnimationView::PlayRelease() { Trigger(ReleaseId); }
void TutorialHandAnimationView::Reset() { Trigger(ResetId); }

void TutorialHandAnimationView::Trigger(int32_t id) {
  if (auto* animator = Animator.Get()) animator->SetTrigger(id);
}

Engine::UI::RectTransform* TutorialHandAnimationView::Rect() {
  // Looked up on first use and kept; an empty handle causes another lookup.
  if (!_rect) _rect = Engine::Handle<Engine::UI::RectTransform>(Engine::UI::RectTransform::Of(gameObject()));
  return _rect.Get();
}

void TutorialHandAnimationView::Move(Engine::Vector2 from, Engine::Vector2 to, float duration) {
  auto* rect = Rect();
  if (!rect) return;
  // A move still running from an interrupted showing would fight the new one.
  Engine::Tweens::Kill(rect);
  // The tween is given only a getter and the end value, so the start must already be in the rect.
  rect->SetAnchoredPosition(from);
  // The tween's callbacks hold a handle, not the raw pointer, because the rect may be gone before
  // the tween ends.
  Engine::Handle<Engine::UI::RectTransform> target(rect);
  Engine::Tweens::To<Engine::Vector2>(
      rect, [target] { return target ? target->anchoredPosition() : Engine::Vector2{}; },
      [target](Engine::Vector2 v) {
        if (auto* r = target.Get()) r->SetAnchoredPosition(v);
      },
      to, duration);
}

}  // namespace Tutorial
