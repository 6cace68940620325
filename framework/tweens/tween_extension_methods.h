#pragma once
// Waiting for the in- or out-animations of several sequences: the one with the longest configured
// duration is listened to.

#include <functional>
#include <vector>

namespace Vennik::Tween::Scripts {

class TweenSequence;

class TweenExtensionMethods {
 public:
  TweenExtensionMethods() = delete;

  // Without sequences the callback (when given) runs at once. Otherwise it becomes a listener of
  // OnInCompleted of the sequence with the largest total in-duration (the first of them on a tie),
  // chosen now from the configured steps; it stays one until that object is disabled.
  static void OnAllInAnimationCompleted(const std::vector<TweenSequence*>& sequences, std::function<void()> callback);
  // The same with the out-durations and OnOutCompleted.
  static void OnAllOutAnimationCompleted(const std::vector<TweenSequence*>& sequences, std::function<void()> callback);
};

}  // namespace Vennik::Tween::Scripts
