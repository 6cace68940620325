#pragma once
// The engine's tweening library.
//
//   auto t = Engine::Tweens::Scale(transform, 1.2f, 0.3f).SetEase(Engine::Ease::OutBack)
//                .SetDelay(0.1f).OnComplete([] { ... });
//   auto g = Engine::Tweens::Group();
//   g.Append(Engine::Tweens::LocalMove(a, {0, 1, 0}, 0.5f)).Join(Engine::Tweens::Scale(a, 2.0f, 0.5f));
//   g.Insert(0.2f, some).AppendInterval(0.1f).AppendCallback([] { ... });
//
// Tweens advance in the Tweens phase of the frame by the game's scaled delta times the library's
// own time scale (per tween: unscaled or plain real time instead). Nothing runs inside the call
// that makes a tween: it starts at the next update, so settings (delay, ease, loops, callbacks)
// may be given until then. A zero-duration tween or an empty group jumps to its end and completes
// at that update.
//
// Handles are weak: a killed tween's handle reads inactive and every operation on it does nothing.
// A tween whose target (SetTarget, or the transform of the transform helpers) has been destroyed
// is killed silently, without any callback. Callbacks and setters that throw are logged
// ("Exception in <object>.Tween.<callback>: <what>"); a throwing getter or setter kills its tween.
// A tween added to a group is driven by the group: controlling it by its own handle does nothing.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"

namespace Engine {

class Transform;

namespace TweenDetail {
class TweenCore;
class GroupCore;
}  // namespace TweenDetail

enum class LoopType {
  Restart,  // each loop starts again from the start value
  Yoyo,     // every other loop runs backwards (forward, back, forward, ...)
};

// Which time advances a tween.
enum class TweenTime {
  Scaled,    // the game's scaled delta x the library time scale (default)
  Unscaled,  // real delta x the library time scale (ignores the game's time scale)
  Realtime,  // real delta, neither scale applies
};

// Common part of every tween handle: queries and control.
class TweenHandle {
 public:
  TweenHandle() = default;

  // True when the handle was made from a tween (alive or not); see IsActive.
  explicit operator bool() const { return _made; }
  // Alive: not killed (a completed tween is killed unless auto-kill was switched off).
  bool IsActive() const;
  // Alive, not paused, not complete.
  bool IsPlaying() const;
  bool IsComplete() const;
  // The delay has passed and the tween has begun changing its value.
  bool IsStarted() const;
  // Inside a group, which drives it.
  bool IsNested() const;

  // One loop's duration, or with loops all of them (infinity for endless loops); delay excluded.
  float Duration(bool includeLoops = true) const;
  float Delay() const;
  int Loops() const;
  int CompletedLoops() const;
  // Time run so far without the delay: within the current loop, or over all loops.
  float Elapsed(bool includeLoops = true) const;
  const Object* Target() const;

  // Kills the tween; with complete = true it first jumps to its end with its callbacks.
  void Kill(bool complete = false) const;
  // Jumps to the end (of the current loop for endless loops) and completes, firing the callbacks
  // it passes on the way only when withCallbacks.
  void Complete(bool withCallbacks = true) const;
  void Pause() const;
  void Play() const;
  void TogglePause() const;
  // Back to the start (delay included) and playing; start values captured earlier are kept.
  void Restart() const;

  bool operator==(const TweenHandle& other) const { return _core.lock() == other._core.lock(); }

 protected:
  friend class Tweens;
  friend class TweenGroup;
  explicit TweenHandle(std::weak_ptr<TweenDetail::TweenCore> core) : _core(std::move(core)), _made(true) {}
  void ApplyEase(Ease ease) const;
  void ApplyCurve(const AnimationCurve& curve) const;
  void ApplyDelay(float seconds) const;
  void ApplyLoops(int loops, LoopType type) const;
  void ApplyTimeMode(TweenTime mode) const;
  void ApplyTarget(const Object* target) const;
  void ApplyAutoKill(bool autoKill) const;
  enum class Callback { Start, Update, StepComplete, Complete, Kill };
  void ApplyCallback(Callback which, std::function<void()> fn) const;

  std::weak_ptr<TweenDetail::TweenCore> _core;
  bool _made = false;
};

// Settings shared by single tweens and groups, each returning the handle for chaining. Settings
// given after the tween has started (or once a group holding it has started) are ignored with a
// warning.
template <class Self>
class TweenSettings : public TweenHandle {
 public:
  using TweenHandle::TweenHandle;

  Self SetEase(Ease ease) const { return ApplyEase(ease), self(); }
  // Eases by the curve: progress 0..1 maps onto the curve's key span, the curve's value is the
  // eased progress.
  Self SetEase(const AnimationCurve& curve) const { return ApplyCurve(curve), self(); }
  Self SetDelay(float seconds) const { return ApplyDelay(seconds), self(); }
  // loops: number of plays (1 = once); -1 for endless.
  Self SetLoops(int loops, LoopType type = LoopType::Restart) const { return ApplyLoops(loops, type), self(); }
  Self SetTimeMode(TweenTime mode) const { return ApplyTimeMode(mode), self(); }
  // Shortcut: true for TweenTime::Unscaled, false for TweenTime::Scaled.
  Self SetUpdate(bool independentOfTimeScale) const {
    return ApplyTimeMode(independentOfTimeScale ? TweenTime::Unscaled : TweenTime::Scaled), self();
  }
  // The object the tween belongs to: destroying it kills the tween silently; Tweens::Kill(target)
  // and Tweens::Complete(target) find it.
  Self SetTarget(const Object* target) const { return ApplyTarget(target), self(); }
  // With false a completed tween stays alive (complete, not playing) until killed or restarted.
  Self SetAutoKill(bool autoKill) const { return ApplyAutoKill(autoKill), self(); }

  // Once, when the delay has passed and the tween begins.
  Self OnStart(std::function<void()> fn) const { return ApplyCallback(Callback::Start, std::move(fn)), self(); }
  // Every update that changed the value (not during the delay).
  Self OnUpdate(std::function<void()> fn) const { return ApplyCallback(Callback::Update, std::move(fn)), self(); }
  // At the end of each loop.
  Self OnStepComplete(std::function<void()> fn) const {
    return ApplyCallback(Callback::StepComplete, std::move(fn)), self();
  }
  Self OnComplete(std::function<void()> fn) const { return ApplyCallback(Callback::Complete, std::move(fn)), self(); }
  // When killed, by a call or by auto-kill after completing (not when the target was destroyed).
  Self OnKill(std::function<void()> fn) const { return ApplyCallback(Callback::Kill, std::move(fn)), self(); }

 private:
  Self self() const { return static_cast<const Self&>(*this); }
};

// A tween of one value.
class Tweener final : public TweenSettings<Tweener> {
 public:
  Tweener() = default;

 private:
  friend class Tweens;
  explicit Tweener(std::weak_ptr<TweenDetail::TweenCore> core) : TweenSettings(std::move(core)) {}
};

// A group of tweens on one timeline (a sequence). Tweens added must not have started; they run
// when the group's time reaches their place, each after its own delay. The group lasts until its
// last tween ends or its appended intervals run out, whichever is later; an empty group completes
// at its first update. Nested tweens with endless loops play once (with a warning).
class TweenGroup final : public TweenSettings<TweenGroup> {
 public:
  TweenGroup() = default;

  // At the end of the group so far.
  TweenGroup Append(const TweenHandle& tween) const;
  // At the start of the tween appended, joined or inserted last (0 when none).
  TweenGroup Join(const TweenHandle& tween) const;
  // At `time` seconds from the group's start.
  TweenGroup Insert(float time, const TweenHandle& tween) const;
  // At 0, shifting everything so far later by the tween's length (delay and loops included).
  TweenGroup Prepend(const TweenHandle& tween) const;
  TweenGroup AppendInterval(float seconds) const;
  // Shifts everything so far later by `seconds`.
  TweenGroup PrependInterval(float seconds) const;
  // Callbacks fire when the group's time passes them going forward.
  TweenGroup AppendCallback(std::function<void()> fn) const;
  TweenGroup InsertCallback(float time, std::function<void()> fn) const;

 private:
  friend class Tweens;
  explicit TweenGroup(std::weak_ptr<TweenDetail::TweenCore> core) : TweenSettings(std::move(core)) {}
  bool AddItem(const TweenHandle& tween, int where, float time) const;
};

// The library: making tweens, global settings and operations by target. Everything acts on the
// current runtime; without one a call logs an error and returns an empty handle.
class Tweens {
 public:
  Tweens() = delete;

  // ---- values through a getter and a setter ----------------------------------------------------
  // T: float, int (rounded to nearest), Vector2, Vector3, Color, Quaternion (spherical).
  // The start value is read when the tween begins (after its delay).
  template <class T>
  static Tweener To(std::type_identity_t<std::function<T()>> getter,
                    std::type_identity_t<std::function<void(T)>> setter, T end, float duration);
  template <class T>
  static Tweener To(const Object* target, std::type_identity_t<std::function<T()>> getter,
                    std::type_identity_t<std::function<void(T)>> setter, T end, float duration) {
    return To<T>(std::move(getter), std::move(setter), end, duration).SetTarget(target);
  }
  static Tweener ColorTo(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
                         Color end, float duration) {
    return To<Color>(target, std::move(getter), std::move(setter), end, duration);
  }
  // Only the alpha changes: each step writes the getter's current colour with the new alpha.
  static Tweener Fade(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
                      float endAlpha, float duration);
  // A tween of nothing that fires its OnComplete (the given callback) after `delay`.
  static Tweener DelayedCall(float delay, std::function<void()> callback);

  // ---- transforms (the transform is the target) ------------------------------------------------
  static Tweener Scale(Transform* transform, Vector3 end, float duration);
  static Tweener Scale(Transform* transform, float end, float duration);
  static Tweener Move(Transform* transform, Vector3 end, float duration);       // world position
  static Tweener LocalMove(Transform* transform, Vector3 end, float duration);  // local position
  // To the rotation of these Euler angles (degrees) along the shortest arc.
  static Tweener Rotate(Transform* transform, Vector3 endEuler, float duration);
  static Tweener LocalRotate(Transform* transform, Vector3 endEuler, float duration);

  // Shakes around the value held when the shake begins and ends exactly on it. strength: the
  // largest offset per axis; vibrato: direction changes per second; randomness: 0..180 degrees
  // of deviation from reversing; fadeOut: the offsets shrink to 0 over the duration. Directions
  // come from Engine::Random (seed it for repeatable shakes). Linear ease by default.
  static Tweener ShakePosition(Transform* transform, float duration, Vector3 strength, int vibrato = 10,
                               float randomness = 90, bool fadeOut = true);  // local position
  static Tweener ShakePosition(Transform* transform, float duration, float strength = 1, int vibrato = 10,
                               float randomness = 90, bool fadeOut = true);
  static Tweener ShakeScale(Transform* transform, float duration, Vector3 strength, int vibrato = 10,
                            float randomness = 90, bool fadeOut = true);
  static Tweener ShakeScale(Transform* transform, float duration, float strength = 1, int vibrato = 10,
                            float randomness = 90, bool fadeOut = true);
  // strength in degrees per axis, applied to the local rotation.
  static Tweener ShakeRotation(Transform* transform, float duration, Vector3 strength, int vibrato = 10,
                               float randomness = 90, bool fadeOut = true);
  static Tweener ShakeRotation(Transform* transform, float duration, float strength = 90, int vibrato = 10,
                               float randomness = 90, bool fadeOut = true);

  // ---- groups ----------------------------------------------------------------------------------
  static TweenGroup Group();

  // ---- by target (tweens and groups not inside a group) ------------------------------------------
  // Returns how many tweens were affected.
  static int Kill(const Object* target, bool complete = false);
  static int Complete(const Object* target, bool withCallbacks = true);
  static int Pause(const Object* target);
  static int Play(const Object* target);
  static bool IsTweening(const Object* target);
  static int KillAll(bool complete = false);

  // ---- library settings (per runtime) ----------------------------------------------------------
  static float TimeScale();
  // Negative and non-finite values are refused with a warning.
  static void SetTimeScale(float scale);
  // Ease of tweens made from now on (groups and shakes excepted); OutQuad unless set.
  static Ease DefaultEase();
  static void SetDefaultEase(Ease ease);
  // Live tweens and groups not inside a group.
  static int ActiveCount();
};

}  // namespace Engine
