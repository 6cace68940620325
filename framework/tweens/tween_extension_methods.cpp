/*
 * Picks one sequence from a list and hangs a callback on its completion event. Both public methods
 * hand Longest the duration getter to compare by, and run the callback at once when it finds
 * nothing. No animation is started here; that stays with the caller.
 */
#include "framework/tweens/tween_extension_methods.h"

#include "framework/tweens/tween_sequence.h"

namespace Vennik::Tween::Scripts {

namespace {
// The first sequence with the largest value of `duration`; null when there is none.
TweenSequence* Longest(const std::vector<TweenSequence*>& sequences, float (TweenSequence::*duration)() const) {
  TweenSequence* best = nullptr;
  float bestDuration = 0;
  for (TweenSequence* s : sequences) {
    if (!s) continue;
    float d = (s->*duration)();
    // Testing best first lets a sequence of duration 0 win when it is the only one; the strict
    // comparison keeps the earlier on a tie.
    if (!best || d > bestDuration) {
      best = s;
      bestDuration = d;
    }
  }
  return best;
}
}  // namespace

void TweenExtensionMethods::OnAllInAnimationCompleted(const std::vector<TweenSequence*>& sequences,
                                                      std::function<void()> callback) {
  TweenSequence* longest = Longest(sequences, &TweenSequence::GetInAnimationTotalDuration);
  if (!longest) {
    if (callback) callback();
    return;
  }
  if (callback) longest->OnInCompleted.AddListener(std::move(callback));
}

void TweenExtensionMethods::OnAllOutAnimationCompleted(const std::vector<TweenSequence*>& sequences,
                                                       std::function<void()> callback) {
  TweenSequence* longest = Longest(sequences, &TweenSequence::GetOutAnimationTotalDuration);
  if (!longest) {
    if (callback) callback();
    return;
  }
  if (callback) longest->OnOutCompleted.AddListener(std::move(callback));
}

}  // namespace Vennik::Tween::Scripts
