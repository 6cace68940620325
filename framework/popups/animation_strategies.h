#pragma once
// How a popup appears and disappears. Every strategy calls its callback exactly once, when the
// animation has ended (or at once); all animations are tweens with the library's default ease.

#include <functional>

namespace Vennik::PopupSystem::Scripts {

class PopupBase;

class IAnimationStrategy {
 public:
  virtual ~IAnimationStrategy() = default;
  virtual void PerformOpenAnimation(PopupBase* popup, std::function<void()> onOpenAnimationEnded) = 0;
  virtual void PerformCloseAnimation(PopupBase* popup, std::function<void()> onCloseAnimationEnded) = 0;
  // Stops this strategy's running tweens on the popup without their callbacks (a close that
  // begins during the open animation).
  virtual void StopAnimations(PopupBase* /*popup*/) {}
};

// Scale from 0 to 1 on open, to 0 on close.
class DefaultAnimationStrategy : public IAnimationStrategy {
 public:
  DefaultAnimationStrategy(float openAnimDuration, float closeAnimDuration)
      : _openAnimDuration(openAnimDuration), _closeAnimDuration(closeAnimDuration) {}
  void PerformOpenAnimation(PopupBase* popup, std::function<void()> onOpenAnimationEnded) override;
  void PerformCloseAnimation(PopupBase* popup, std::function<void()> onCloseAnimationEnded) override;
  void StopAnimations(PopupBase* popup) override;
  float openAnimDuration() const { return _openAnimDuration; }
  float closeAnimDuration() const { return _closeAnimDuration; }

 private:
  float _openAnimDuration;
  float _closeAnimDuration;
};

// Nothing moves; the callback runs at once.
class InstantPopupAnimation : public IAnimationStrategy {
 public:
  void PerformOpenAnimation(PopupBase* popup, std::function<void()> onOpenAnimationEnded) override;
  void PerformCloseAnimation(PopupBase* popup, std::function<void()> onCloseAnimationEnded) override;
};

// Fades in while shrinking from 107.5 % to full size; fades out while growing back to 107.5 %.
class SubtleAnimationStrategy : public IAnimationStrategy {
 public:
  static constexpr float kScale = 1.075f;
  SubtleAnimationStrategy(float openAnimDuration, float closeAnimDuration)
      : _openAnimDuration(openAnimDuration), _closeAnimDuration(closeAnimDuration) {}
  void PerformOpenAnimation(PopupBase* popup, std::function<void()> onOpenAnimationEnded) override;
  void PerformCloseAnimation(PopupBase* popup, std::function<void()> onCloseAnimationEnded) override;
  void StopAnimations(PopupBase* popup) override;

 private:
  float _openAnimDuration;
  float _closeAnimDuration;
};

// Plays the popup's own tween sequences (those not playing on enable, on active objects) and ends
// with the longest of them.
class TweenPopupAnimation : public IAnimationStrategy {
 public:
  void PerformOpenAnimation(PopupBase* popup, std::function<void()> onOpenAnimationEnded) override;
  void PerformCloseAnimation(PopupBase* popup, std::function<void()> onCloseAnimationEnded) override;
};

}  // namespace Vennik::PopupSystem::Scripts
