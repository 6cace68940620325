/*
 * Turns opening and closing a popup into tweens on its transform, its canvas group or its own
 * tween sequences. A strategy reports back only through the callback it was given: the scaling
 * strategies hang it on the scale tween, the sequence strategy on the completion of the sequences
 * it started, and the instant one runs it before returning. Strategies store at most their
 * durations and no popup, so one object can serve several popups.
 */
#include "framework/popups/animation_strategies.h"

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/ui_tweens.h"
#include "framework/popups/popup.h"
#include "framework/tweens/tween_extension_methods.h"
#include "framework/tweens/tween_sequence.h"

namespace Vennik::PopupSystem::Scripts {

using Engine::Tweens;
using Engine::Vector3;

namespace {
// Lets callers pass an empty callback, which std::function would otherwise answer with
// bad_function_call.
void Call(const std::function<void()>& fn) {
  if (fn) fn();
}
}  // namespace

// ---- DefaultAnimationStrategy ------------------------------------------------------------------

void DefaultAnimationStrategy::PerformOpenAnimation(PopupBase* popup, std::function<void()> onEnd) {
  popup->transform()->SetLocalScale(Vector3::zero());
  Tweens::Scale(popup->transform(), 1.0f, _openAnimDuration).OnComplete([onEnd] { Call(onEnd); });
}

void DefaultAnimationStrategy::PerformCloseAnimation(PopupBase* popup, std::function<void()> onEnd) {
  // No start scale is set, so a popup stopped while opening, say at 0.4, shrinks from 0.4 and does
  // not jump to full size first.
  Tweens::Scale(popup->transform(), 0.0f, _closeAnimDuration).OnComplete([onEnd] { Call(onEnd); });
}

void DefaultAnimationStrategy::StopAnimations(PopupBase* popup) { Tweens::Kill(popup->transform()); }

// ---- InstantPopupAnimation ---------------------------------------------------------------------

void InstantPopupAnimation::PerformOpenAnimation(PopupBase*, std::function<void()> onEnd) { Call(onEnd); }
void InstantPopupAnimation::PerformCloseAnimation(PopupBase*, std::function<void()> onEnd) { Call(onEnd); }

// ---- SubtleAnimationStrategy -------------------------------------------------------------------

void SubtleAnimationStrategy::PerformOpenAnimation(PopupBase* popup, std::function<void()> onEnd) {
  if (auto* group = popup->CanvasGroup()) {
    group->SetAlpha(0.0f);
    // The fade carries no callback: it lasts as long as the scale tween below, which alone signals
    // the end, so a popup without a canvas group still completes.
    Engine::UI::UITweens::Fade(group, 1.0f, _openAnimDuration);
  }
  popup->transform()->SetLocalScale(Vector3::one() * kScale);
  Tweens::Scale(popup->transform(), 1.0f, _openAnimDuration).OnComplete([onEnd] { Call(onEnd); });
}

void SubtleAnimationStrategy::PerformCloseAnimation(PopupBase* popup, std::function<void()> onEnd) {
  if (auto* group = popup->CanvasGroup()) Engine::UI::UITweens::Fade(group, 0.0f, _closeAnimDuration);
  Tweens::Scale(popup->transform(), kScale, _closeAnimDuration).OnComplete([onEnd] { Call(onEnd); });
}

void SubtleAnimationStrategy::StopAnimations(PopupBase* popup) {
  Tweens::Kill(popup->transform());
  // Transform and group are separate tween targets, so each needs its own kill.
  if (auto* group = popup->CanvasGroup()) Tweens::Kill(group);
}

// ---- TweenPopupAnimation -----------------------------------------------------------------------

namespace {
// Opening and closing both pick their sequences here. With three active sequences of which one
// plays on enable, two are driven and awaited.
std::vector<Tween::Scripts::TweenSequence*> KeptSequences(PopupBase* popup) {
  std::vector<Tween::Scripts::TweenSequence*> kept;
  for (auto* s : popup->GetComponentsInChildren<Tween::Scripts::TweenSequence>(false)) {
    if (!s->PlayOnEnable()) kept.push_back(s);
  }
  return kept;
}
}  // namespace

void TweenPopupAnimation::PerformOpenAnimation(PopupBase* popup, std::function<void()> onEnd) {
  auto kept = KeptSequences(popup);
  for (auto* s : kept) s->AnimateIn();
  Tween::Scripts::TweenExtensionMethods::OnAllInAnimationCompleted(kept, [onEnd] { Call(onEnd); });
}

void TweenPopupAnimation::PerformCloseAnimation(PopupBase* popup, std::function<void()> onEnd) {
  auto kept = KeptSequences(popup);
  for (auto* s : kept) s->AnimateOut();
  Tween::Scripts::TweenExtensionMethods::OnAllOutAnimationCompleted(kept, [onEnd] { Call(onEnd); });
}

}  // namespace Vennik::PopupSystem::Scripts
