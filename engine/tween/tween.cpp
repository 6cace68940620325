/*
 * Animates values over time on behalf of handles that look up a shared core at each call and treat
 * a killed one as gone. A per-runtime runner advances each top-level core once a frame through
 * Goto, which turns a position into a loop and a time within it, applies the value and fires
 * callbacks. A group is itself a core whose Apply calls Goto on the tweens nested in it. User code
 * can kill or move a tween from inside a callback, so state is rechecked after each such call.
 * Timeline settings must be made before the first update.
 */
#include "engine/tween/tween.h"

#include "engine/core/guard.h"
#include "engine/core/scoped_flag.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace Engine {
namespace TweenDetail {

using Callback = std::shared_ptr<const std::function<void()>>;

// Declared early because TweenCore points to its parent group, while GroupCore derives from
// TweenCore.
class GroupCore;

// One tween or group: settings, playback state and the timeline logic shared by both.
class TweenCore : public std::enable_shared_from_this<TweenCore> {
 public:
  virtual ~TweenCore() = default;

  // settings
  float duration = 0;  // one loop; a group's is fixed when it begins
  float delay = 0;
  // A negative count means endless; ApplyLoops stores that as -1.
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::OutQuad;
  std::shared_ptr<const AnimationCurve> curve;
  TweenTime timeMode = TweenTime::Scaled;
  bool autoKill = true;
  // Tells a tween that never had a target from one whose target was destroyed; the expired weak
  // pointer alone looks the same in both cases.
  bool hasTarget = false;
  std::weak_ptr<const Object> target;
  // Kept for identity comparison and for Target(); liveness is decided by the weak pointer.
  const Object* targetKey = nullptr;
  Callback onStart, onUpdate, onStepComplete, onComplete, onKill;

  // state
  bool killed = false;
  // Checked by the runner and IsPlaying but not by Goto, so completing or restarting works on a
  // paused tween too.
  bool paused = false;
  bool complete = false;
  bool begun = false;      // first update ran: delay and loops are fixed
  bool startedUp = false;  // the delay has passed once
  GroupCore* parent = nullptr;
  double position = 0;  // delay included, 0 .. FullDuration()
  long long currentLoop = 0;
  // Loops already reported through OnStepComplete; Goto fires the callback for the difference.
  long long completedLoops = 0;
  // Bumped by every Goto: a callback that moved, completed or restarted the tween makes the
  // interrupted Goto stop instead of writing stale state over the new one.
  unsigned gotoSerial = 0;

  // After user code ran: whether the caller must stop (killed, moved meanwhile, target destroyed).
  bool Interrupted(unsigned serial) {
    if (killed || serial != gotoSerial) return true;
    if (TargetGone()) {
      KillNow(true);
      return true;
    }
    return false;
  }

  virtual bool IsGroup() const { return false; }

  double FullDuration() const {
    if (loops < 0) return std::numeric_limits<double>::infinity();
    // Computed in double and including the delay once: a delay of 0.5 with three loops of 2 s
    // gives 6.5.
    return static_cast<double>(delay) + static_cast<double>(duration) * loops;
  }
  bool TargetGone() const { return hasTarget && target.expired(); }
  // Settings that change the timeline are fixed once the tween or its group has begun.
  bool Locked() const;

  // Moves to `newPosition` (clamped to the tween's span) and applies the value there.
  void Goto(double newPosition, bool callbacks);
  // Jumps to the end (of the current loop when endless) and completes.
  void CompleteNow(bool callbacks) {
    if (killed || complete || _completing) return;  // a callback of the jump asking again
    // Callbacks run during the jump before complete is set, so without this flag a Complete call
    // from OnUpdate would start the jump again.
    ScopedFlag completing(_completing);
    if (TargetGone()) {
      KillNow(true);
      return;
    }
    // An endless tween has no end to jump to, so it is made finite for good: in loop index 4 it
    // becomes a tween of 5 loops.
    if (loops < 0) loops = static_cast<int>(std::min<long long>(currentLoop + 1, std::numeric_limits<int>::max()));
    // Goto clamps infinity to the full duration, which is finite by now.
    Goto(std::numeric_limits<double>::infinity(), callbacks);
  }
  void KillNow(bool silent) {
    if (killed) return;
    // Set before any callback runs, so a Kill from inside OnKill returns at once and OnKill fires
    // at most once.
    killed = true;
    KillNested(silent);
    if (!silent) Fire(onKill, "OnKill");
  }
  void Restart() {
    paused = false;
    Goto(0, false);
    // These resets must follow Goto, since a tween of zero length and no delay completes again at
    // position 0 and the runner would then skip it. startedUp is left alone: the start values
    // already read are kept and OnStart does not fire a second time.
    complete = false;
    completedLoops = 0;
    currentLoop = 0;
    Rewind();
  }

  // Guarded call of a user callback.
  void Fire(const Callback& fn, const char* name) {
    // A group's callback item can hold an empty function, so testing the pointer alone is not
    // enough.
    if (!fn || !*fn) return;
    Callback keep = fn;  // survives the callback replacing itself
    GuardAt([&] { return Who() + "Tween." + name; }, [&] { (*keep)(); });
  }
  // Guarded call of a getter or setter: a throw is logged and kills the tween.
  template <class F>
  bool Access(F&& fn, const char* name) {
    if (GuardAt([&] { return Who() + "Tween." + name; }, fn)) return true;
    KillNow(false);
    return false;
  }

 protected:
  // Eased progress 0..1 (or beyond for overshooting eases) at `loopTime` of a loop.
  float Progress(double loopTime, bool reversed) const {
    // A tween without length sits at its end; dividing would give 0/0.
    float linear = duration > 0 ? static_cast<float>(loopTime / duration) : 1.0f;
    if (reversed) linear = 1.0f - linear;
    if (ease == Ease::Custom && curve && curve->length() > 0) {
      // Stretches progress over the curve's own time span: with keys from 1 to 3, progress 0.25
      // reads the curve at 1.5.
      return curve->Evaluate(curve->StartTime() + linear * (curve->EndTime() - curve->StartTime()));
    }
    return Evaluate(ease, linear);
  }

  virtual void Prepare() {}  // first update: a group lays out its timeline
  virtual void Startup() {}  // the delay has passed for the first time: start values are read
  virtual void Apply(double loopTime, bool reversed, bool callbacks) = 0;
  // Goto calls this when the loop index grows, before the new loop's value is applied; groups use
  // it to play out the rest of the old loop.
  virtual void FinishLoop(bool /*reversed*/, bool /*nextReversed*/, bool /*callbacks*/) {}
  virtual void KillNested(bool /*silent*/) {}
  virtual void Rewind() {}

 private:
  bool _completing = false;

  std::string Who() const {
    auto alive = target.lock();
    if (!alive) return {};
    if (auto* go = dynamic_cast<const GameObject*>(alive.get())) return go->name() + ".";
    if (auto* c = dynamic_cast<const Component*>(alive.get()); c && c->gameObject()) return c->name() + ".";
    return {};
  }
};

// Moves in a fixed order: prepare on first use, wait out the delay, read start values, close the
// old loop, apply the value, then fire OnUpdate, OnStepComplete and OnComplete. Each step that can
// reach user code is followed by an Interrupted check, so a callback that kills, restarts or
// completes the tween ends this call before it writes anything more.
void TweenCore::Goto(double newPosition, bool callbacks) {
  if (killed) return;
  if (TargetGone()) {
    KillNow(true);
    return;
  }
  const unsigned serial = ++gotoSerial;
  if (!begun) {
    begun = true;
    // Must come before the loop check and FullDuration, because a group learns its duration here.
    Prepare();
    if (loops < 0 && duration <= 0) loops = 1;  // an endless loop of nothing would never end
  }
  // A nested tween is asked for negative times before its place in the group: not reached yet.
  double requested = std::isnan(newPosition) ? 0.0 : newPosition;
  double full = FullDuration();
  newPosition = std::clamp(requested, 0.0, full);
  double previous = position;
  // Stored before user code runs, so callbacks that ask for the elapsed time see the new position.
  position = newPosition;

  // Compares the unclamped value. A tween placed at 2 s in a group at 1.5 s is asked for -0.5;
  // clamped to 0 with no delay, it would start too early.
  if (requested < delay) {
    if (startedUp && previous >= delay) {  // moved back before the start (a group running backwards)
      // Puts the start value back and clears the loop counters, so the tween can play again when
      // the group moves forward.
      Apply(0, false, callbacks);
      currentLoop = 0;
      completedLoops = 0;
      complete = false;
    }
    return;
  }
  if (!startedUp) {
    startedUp = true;
    Startup();
    if (Interrupted(serial)) return;
    if (callbacks) Fire(onStart, "OnStart");
    if (Interrupted(serial)) return;
  }

  // Frame times summed in double rarely land exactly on a float duration: what is within a
  // microsecond of a loop's end counts as there.
  constexpr double kSlack = 1e-6;
  double p = newPosition - delay;
  // A tween of zero length always takes this branch, which keeps the division by duration below
  // away from zero.
  bool atEnd = loops >= 0 && p + kSlack >= static_cast<double>(duration) * loops;
  long long loop;
  double loopTime;
  if (atEnd) {
    // The end belongs to the last loop, not to the start of another: three loops of 1 s end as
    // loop 2 at time 1, so a Yoyo tween rests at the end its last direction leads to.
    loop = std::max(loops - 1, 0);
    loopTime = duration;
  } else {
    loop = static_cast<long long>(std::floor((p + kSlack) / duration));
    // The slack can round up into a loop just before it begins: p = 1.9999995 with 1 s loops gives
    // loop 2 and a slightly negative time, which is raised to 0.
    loopTime = std::max(0.0, p - static_cast<double>(loop) * duration);
  }
  if (loop > currentLoop) {
    bool wasReversed = loopType == LoopType::Yoyo && currentLoop % 2 == 1;
    bool nowReversed = loopType == LoopType::Yoyo && loop % 2 == 1;
    // Called once even when a long step skips several loops.
    FinishLoop(wasReversed, nowReversed, callbacks);
    if (Interrupted(serial)) return;
  }
  currentLoop = loop;
  bool reversed = loopType == LoopType::Yoyo && loop % 2 == 1;
  Apply(loopTime, reversed, callbacks);
  if (Interrupted(serial)) return;
  if (callbacks) Fire(onUpdate, "OnUpdate");
  if (Interrupted(serial)) return;

  long long done = atEnd ? std::max(loops, 1) : loop;
  // Negative after moving backwards, in which case no step callback fires. A jump from loop 0 to
  // loop 2 gives 2, so the callback fires twice.
  long long newlyDone = done - completedLoops;
  completedLoops = done;
  for (long long i = 0; callbacks && i < newlyDone; ++i) {
    Fire(onStepComplete, "OnStepComplete");
    if (Interrupted(serial)) return;
  }
  if (atEnd) {
    // A group keeps moving its nested tweens after they end; this test keeps OnComplete from
    // firing on each of those moves.
    if (!complete) {
      complete = true;
      if (callbacks) Fire(onComplete, "OnComplete");
    }
  } else {
    // Leaving the end again, as in a group running backwards, allows a later completion to be
    // reported.
    complete = false;
  }
}

// ---- value tweens ------------------------------------------------------------------------------

Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  float d = Quaternion::Dot(a, b);
  // q and -q are the same rotation; flipping one takes the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations the sine below approaches zero, so a normalised straight blend
  // replaces the division by it.
  if (d > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .normalized();
  }
  float theta = std::acos(std::min(d, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

inline float Interpolate(float a, float b, float t) { return a + (b - a) * t; }
inline int Interpolate(int a, int b, float t) {
  // Doubles hold the difference of any two ints without overflow. From 0 to 10 at t = 0.26 gives
  // 2.6, rounded to 3.
  double v = std::round(static_cast<double>(a) + (static_cast<double>(b) - a) * t);
  // An overshooting ease can leave the int range, and converting such a value would be undefined.
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(v);
}
inline Vector2 Interpolate(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
inline Vector3 Interpolate(Vector3 a, Vector3 b, float t) { return Vector3::LerpUnclamped(a, b, t); }
inline Color Interpolate(Color a, Color b, float t) { return Color::LerpUnclamped(a, b, t); }
inline Quaternion Interpolate(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, t); }

template <class T>
class ValueCore final : public TweenCore {
 public:
  ValueCore(std::function<T()> getter, std::function<void(T)> setter, T end)
      : _getter(std::move(getter)), _setter(std::move(setter)), _start(end), _end(end) {}

 protected:
  void Startup() override {
    // Read when the delay has passed rather than at creation, so a tween placed after another in a
    // group starts from where that one left the value. A throwing getter kills the tween before
    // the start value is used.
    Access([&] { _start = _getter(); }, "getter");
  }
  void Apply(double loopTime, bool reversed, bool) override {
    T value = Interpolate(_start, _end, Progress(loopTime, reversed));
    Access([&] { _setter(value); }, "setter");
  }

 private:
  std::function<T()> _getter;
  std::function<void(T)> _setter;
  T _start;
  T _end;
};

// Changes nothing; used for delayed calls.
class EmptyCore final : public TweenCore {
 protected:
  void Apply(double, bool, bool) override {}
};

// ---- shakes ------------------------------------------------------------------------------------

enum class ShakeKind { Position, Scale, Rotation };

// Works out all offsets once at startup and afterwards only blends between neighbouring ones. The
// first and last offsets are zero, so the transform leaves from and returns to the pose it had
// when the shake started.
class ShakeCore final : public TweenCore {
 public:
  ShakeCore(Transform* transform, ShakeKind kind, Vector3 strength, int vibrato, float randomness, bool fadeOut)
      : _transform(transform),
        _kind(kind),
        _strength(strength),
        _vibrato(std::max(vibrato, 1)),
        _randomness(std::isfinite(randomness) ? std::clamp(randomness, 0.0f, 180.0f) : 90.0f),
        _fadeOut(fadeOut) {}

 protected:
  void Startup() override {
    switch (_kind) {
      case ShakeKind::Position: _basePosition = _transform->localPosition(); break;
      // The scale shares the _basePosition field with the position; _kind decides which of the two
      // it holds.
      case ShakeKind::Scale: _basePosition = _transform->localScale(); break;
      case ShakeKind::Rotation: _baseRotation = _transform->localRotation(); break;
    }
    // Offsets at evenly spaced moments: 0 at both ends, each direction roughly reversing the last.
    int segments = std::max(2, static_cast<int>(std::lround(_vibrato * static_cast<double>(duration))));
    _points.assign(segments + 1, Vector3::zero());
    Vector3 direction = RandomDirection();
    for (int i = 1; i < segments; ++i) {
      if (i > 1) {
        Quaternion deviation =
            Quaternion::Euler(Random::Range(-_randomness, _randomness), Random::Range(-_randomness, _randomness),
                              Random::Range(-_randomness, _randomness));
        // Turns the previous direction round and then deviates it by up to _randomness degrees
        // about each axis; with 0 it swings back and forth along one line.
        direction = (deviation * -direction).normalized();
        // A normalised vector has a squared length of 1, so a value below 0.5 means no usable
        // direction came out.
        if (direction.sqrMagnitude() < 0.5f) direction = RandomDirection();
      }
      // With 5 segments the factor falls from 0.8 at point 1 to 0.2 at point 4.
      float fade = _fadeOut ? 1.0f - static_cast<float>(i) / segments : 1.0f;
      _points[i] = Vector3::Scale(direction, _strength) * fade;
    }
  }
  void Apply(double loopTime, bool reversed, bool) override {
    // Clamped because an overshooting ease or curve would otherwise index outside the points.
    float p = Mathf::Clamp01(Progress(loopTime, reversed));
    float at = p * static_cast<float>(_points.size() - 1);
    // With 6 points, p = 0.5 gives 2.5, halfway between points 2 and 3. At p = 1 the index is held
    // at 4 and the blend factor becomes 1, which yields the last point without reading past it.
    size_t i = std::min(static_cast<size_t>(at), _points.size() - 2);
    Vector3 offset = Vector3::LerpUnclamped(_points[i], _points[i + 1], at - static_cast<float>(i));
    switch (_kind) {
      case ShakeKind::Position: _transform->SetLocalPosition(_basePosition + offset); break;
      case ShakeKind::Scale: _transform->SetLocalScale(_basePosition + offset); break;
      case ShakeKind::Rotation: _transform->SetLocalRotation(_baseRotation * Quaternion::Euler(offset)); break;
    }
  }

 private:
  static Vector3 RandomDirection() {
    for (int attempt = 0; attempt < 8; ++attempt) {
      Vector3 v{Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f)};
      // Very short vectors are drawn again because their direction is poorly defined; the attempts
      // are bounded, with up as the fallback.
      if (v.sqrMagnitude() > 0.01f) return v.normalized();
    }
    return Vector3::up();
  }

  Transform* _transform;  // the target: the tween dies before it would dangle
  ShakeKind _kind;
  Vector3 _strength;
  int _vibrato;
  float _randomness;
  bool _fadeOut;
  Vector3 _basePosition;
  Quaternion _baseRotation;
  std::vector<Vector3> _points;
};

// ---- groups ------------------------------------------------------------------------------------

class GroupCore final : public TweenCore {
 public:
  GroupCore() { ease = Ease::Linear; }
  bool IsGroup() const override { return true; }

  struct Item {
    // Seconds from the start of the group's loop; the nested tween's own delay is counted from
    // here.
    double start;
    std::shared_ptr<TweenCore> core;
  };
  struct CallbackItem {
    double time;
    Callback fn;
  };

  std::vector<Item> items;
  std::vector<CallbackItem> callbackItems;
  double end = 0;        // length laid out so far
  double lastStart = 0;  // start of the tween placed last (for Join)

  // lastStart moves along with the items, so a Join after PrependInterval still lines up with the
  // tween placed last.
  void Shift(double by) {
    for (auto& it : items) it.start += by;
    for (auto& c : callbackItems) c.time += by;
    end += by;
    lastStart += by;
  }
  // Length of the timeline from what it holds now (nested tweens' delays may have changed).
  void Relayout() {
    // Starts from the present end, so the length can grow but never shrink, and trailing intervals
    // survive. A tween at 1 s with a 0.5 s delay and 2 s duration needs 3.5.
    double length = end;
    for (auto& it : items) {
      // Must come before FullDuration, which is infinite for an endless tween.
      FixEndless(*it.core);
      length = std::max(length, it.start + it.core->FullDuration());
    }
    for (auto& c : callbackItems) length = std::max(length, c.time);
    end = length;
    duration = static_cast<float>(length);
  }
  static void FixEndless(TweenCore& core) {
    if (core.loops < 0) {
      Debug::LogWarning("Tweens: endless loops inside a group play once");
      core.loops = 1;
    }
  }

 protected:
  void Prepare() override { Relayout(); }
  void Apply(double loopTime, bool reversed, bool callbacks) override {
    double time = static_cast<double>(Progress(loopTime, reversed)) * duration;
    if (duration <= 0) time = 0;
    // The direction decides the order below. Going back, items are visited last to first, so where
    // several change the same property the start value of the earliest is left standing.
    bool forward = time >= _lastTime;
    double last = _lastTime;
    // Updated before any nested tween or callback runs, so a restart from user code can reset it
    // without being overwritten here.
    _lastTime = time;
    const unsigned serial = gotoSerial;
    // Keep the nested tweens alive while they run, whatever the callbacks do to the group.
    std::vector<Item> snapshot = items;
    auto step = [&](Item& it) {
      // Gives a negative position to a tween whose place has not been reached, which Goto treats
      // as not started.
      if (!it.core->killed) it.core->Goto(time - it.start, callbacks);
      return !Interrupted(serial);
    };
    if (forward) {
      for (auto& it : snapshot) {
        if (!step(it)) return;
      }
      for (size_t i = 0; i < callbackItems.size(); ++i) {
        CallbackItem c = callbackItems[i];
        // The window excludes its start and includes its end, so each callback fires once per
        // forward pass: going from 0.4 to 0.6 fires one at 0.6 but not one at 0.4. Due callbacks
        // run after the nested tweens, in the order they were added, and a backward pass fires
        // none.
        if (callbacks && c.time > last && c.time <= time) {
          Fire(c.fn, "callback");
          if (Interrupted(serial)) return;
        }
      }
    } else {
      for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (!step(*it)) return;
      }
    }
  }
  void FinishLoop(bool reversed, bool nextReversed, bool callbacks) override {
    // Carries the old loop to its end first, so nested tweens finish and callbacks near the end
    // are not lost when a frame crosses the boundary.
    Apply(duration, reversed, callbacks);
    // A forward loop begins below 0 so that callbacks at time 0 fire again. Before a reversed loop
    // the value stays at the end, which makes the next Apply run backwards.
    if (!nextReversed) _lastTime = -1;
  }
  void KillNested(bool silent) override {
    // The copy keeps the list stable and the tweens alive while their OnKill callbacks run.
    std::vector<Item> snapshot = items;
    for (auto& it : snapshot) it.core->KillNow(silent);
  }
  void Rewind() override { _lastTime = -1; }

 private:
  double _lastTime = -1;
};

bool TweenCore::Locked() const {
  if (begun) return true;
  // A group measures its timeline when it begins, so a nested tween is locked from then on, even
  // if its own turn has not come.
  for (const TweenCore* p = parent; p; p = p->parent) {
    if (p->begun) return true;
  }
  return false;
}

// ---- the per-runtime runner --------------------------------------------------------------------

class TweenRunner {
 public:
  explicit TweenRunner(Runtime& runtime) : _runtime(runtime) {
    // The hook captures this, which is why the destructor removes it and the class cannot be
    // copied.
    _hook = runtime.AddHook(FramePhase::Tweens, [this] { Update(); });
  }
  ~TweenRunner() { _runtime.RemoveHook(_hook); }
  TweenRunner(const TweenRunner&) = delete;
  TweenRunner& operator=(const TweenRunner&) = delete;

  void Add(std::shared_ptr<TweenCore> core) {
    // Overwrites whatever ease the core had; callers that need another one set it after Register.
    core->ease = core->IsGroup() ? Ease::Linear : defaultEase;
    (_updating ? _incoming : _tweens).push_back(std::move(core));
  }

  // Tweens not inside a group and not killed, in creation order.
  std::vector<std::shared_ptr<TweenCore>> TopLevel() const {
    // Returns owning copies, so callers can kill or create tweens while walking the result.
    std::vector<std::shared_ptr<TweenCore>> out;
    for (auto* list : {&_tweens, &_incoming}) {
      for (auto& t : *list) {
        if (!t->killed && !t->parent) out.push_back(t);
      }
    }
    return out;
  }

  void Update() {
    // Done before the loop, which walks the list by index and must not have entries removed under
    // it.
    Compact();
    const TimeState& time = _runtime.TimeData();
    // Indexed by the numeric value of TweenTime, so the order here must match that enumeration.
    // The last entry ignores the tween time scale.
    double deltas[3] = {time.delta * timeScale, time.unscaledDelta * timeScale, time.unscaledDelta};
    struct Scope {
      TweenRunner& r;
      explicit Scope(TweenRunner& runner) : r(runner) { r._updating = true; }
      // Runs on every way out of Update, so new tweens are never left waiting behind a stuck
      // _updating flag.
      ~Scope() {
        r._updating = false;
        for (auto& t : r._incoming) r._tweens.push_back(std::move(t));
        r._incoming.clear();
      }
    } scope(*this);
    size_t count = _tweens.size();
    for (size_t i = 0; i < count; ++i) {
      // The copy keeps the core alive through its own callbacks.
      std::shared_ptr<TweenCore> core = _tweens[i];
      // The parent is tested again because a callback earlier in this pass may have put the tween
      // into a group. Completed tweens without auto-kill stay in the list, ready for Restart.
      if (core->killed || core->parent || core->paused || core->complete) continue;
      core->Goto(core->position + deltas[static_cast<int>(core->timeMode)], true);
      // The completion is checked after Goto because OnComplete may have restarted the tween,
      // which must then survive.
      if (!core->killed && core->complete && core->autoKill) core->KillNow(false);
    }
  }

  float timeScale = 1.0f;
  Ease defaultEase = Ease::OutQuad;

 private:
  void Compact() {
    // Nested tweens leave the runner here and live on through their group's item list.
    _tweens.erase(std::remove_if(_tweens.begin(), _tweens.end(), [](auto& t) { return t->killed || t->parent; }),
                  _tweens.end());
  }

  Runtime& _runtime;
  int _hook = 0;
  bool _updating = false;
  std::vector<std::shared_ptr<TweenCore>> _tweens;
  std::vector<std::shared_ptr<TweenCore>> _incoming;  // made during an update: they start next update
};

TweenRunner* Runner() {
  Runtime* runtime = Runtime::TryCurrent();
  if (!runtime) {
    Debug::LogError("Tweens: no engine runtime is running");
    return nullptr;
  }
  return &runtime->Service<TweenRunner>();
}

template <class Core>
std::shared_ptr<Core> Register(std::shared_ptr<Core> core, float duration) {
  TweenRunner* runner = Runner();
  if (!runner) return nullptr;
  // Negative, infinite and NaN durations become 0, so such a tween finishes as soon as its delay
  // has passed.
  core->duration = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
  runner->Add(core);
  return core;
}

}  // namespace TweenDetail

using TweenDetail::GroupCore;
using TweenDetail::TweenCore;

// ---- handles -----------------------------------------------------------------------------------

namespace {
std::shared_ptr<TweenCore> Live(const std::weak_ptr<TweenCore>& weak) {
  auto core = weak.lock();
  return core && !core->killed ? core : nullptr;
}
// Alive and not driven by a group.
std::shared_ptr<TweenCore> Controllable(const std::weak_ptr<TweenCore>& weak) {
  auto core = Live(weak);
  // The group owns the timeline of its nested tweens, so Kill, Pause, Restart and similar calls on
  // their handles do nothing.
  return core && !core->parent ? core : nullptr;
}
bool SettingRefused(const std::shared_ptr<TweenCore>& core, const char* what) {
  // A dead handle is refused silently; only a live tween that has begun earns a warning.
  if (!core) return true;
  if (core->Locked()) {
    Debug::LogWarning(std::string("Tweens: ") + what + " ignored, the tween has already started");
    return true;
  }
  return false;
}
}  // namespace

bool TweenHandle::IsActive() const { return Live(_core) != nullptr; }
bool TweenHandle::IsPlaying() const {
  auto core = Live(_core);
  if (!core || core->complete) return false;
  // A nested tween counts as playing only if no group around it is paused.
  for (TweenCore* c = core.get(); c; c = c->parent) {
    if (c->paused) return false;
  }
  return true;
}
bool TweenHandle::IsComplete() const {
  auto core = Live(_core);
  return core && core->complete;
}
bool TweenHandle::IsStarted() const {
  auto core = Live(_core);
  return core && core->startedUp;
}
bool TweenHandle::IsNested() const {
  auto core = Live(_core);
  return core && core->parent;
}
float TweenHandle::Duration(bool includeLoops) const {
  auto core = Live(_core);
  if (!core) return 0;
  if (!includeLoops) return core->duration;
  if (core->loops < 0) return std::numeric_limits<float>::infinity();
  return core->duration * core->loops;
}
float TweenHandle::Delay() const {
  auto core = Live(_core);
  return core ? core->delay : 0.0f;
}
int TweenHandle::Loops() const {
  auto core = Live(_core);
  return core ? core->loops : 0;
}
int TweenHandle::CompletedLoops() const {
  auto core = Live(_core);
  return core ? static_cast<int>(std::min<long long>(core->completedLoops, std::numeric_limits<int>::max())) : 0;
}
float TweenHandle::Elapsed(bool includeLoops) const {
  auto core = Live(_core);
  if (!core) return 0;
  double run = std::max(0.0, core->position - core->delay);
  if (includeLoops || core->duration <= 0) return static_cast<float>(run);
  // Goto accepts a position a microsecond short of the end, so the exact duration is returned
  // here.
  if (core->complete) return core->duration;
  // Time within the current loop: 2.5 s run with 1 s loops is 0.5 s into loop 2.
  return static_cast<float>(run - static_cast<double>(core->currentLoop) * core->duration);
}
const Object* TweenHandle::Target() const {
  auto core = Live(_core);
  return core ? core->targetKey : nullptr;
}

void TweenHandle::Kill(bool complete) const {
  auto core = Controllable(_core);
  if (!core) return;
  if (complete) core->CompleteNow(true);
  core->KillNow(false);
}
void TweenHandle::Complete(bool withCallbacks) const {
  auto core = Controllable(_core);
  if (!core) return;
  core->CompleteNow(withCallbacks);
  // The runner skips completed tweens and would never auto-kill this one, so it has to happen
  // here; without callbacks the kill is silent too.
  if (!core->killed && core->complete && core->autoKill) core->KillNow(!withCallbacks);
}
void TweenHandle::Pause() const {
  if (auto core = Controllable(_core)) core->paused = true;
}
void TweenHandle::Play() const {
  if (auto core = Controllable(_core)) core->paused = false;
}
void TweenHandle::TogglePause() const {
  if (auto core = Controllable(_core)) core->paused = !core->paused;
}
void TweenHandle::Restart() const {
  if (auto core = Controllable(_core)) core->Restart();
}

void TweenHandle::ApplyEase(Ease ease) const {
  if (auto core = Live(_core)) {
    core->ease = ease;
    // A later switch back to Custom without a curve then runs as linear.
    if (ease != Ease::Custom) core->curve.reset();
  }
}
void TweenHandle::ApplyCurve(const AnimationCurve& curve) const {
  if (auto core = Live(_core)) {
    core->ease = Ease::Custom;
    core->curve = std::make_shared<const AnimationCurve>(curve);
  }
}
void TweenHandle::ApplyDelay(float seconds) const {
  auto core = Live(_core);
  if (SettingRefused(core, "SetDelay")) return;
  core->delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
}
void TweenHandle::ApplyLoops(int loops, LoopType type) const {
  auto core = Live(_core);
  if (SettingRefused(core, "SetLoops")) return;
  if (loops < 0 && core->parent) {
    Debug::LogWarning("Tweens: endless loops inside a group play once");
    loops = 1;
  }
  // Zero counts as one loop, and every negative number is stored as -1.
  core->loops = loops < 0 ? -1 : std::max(loops, 1);
  core->loopType = type;
}
void TweenHandle::ApplyTimeMode(TweenTime mode) const {
  if (auto core = Live(_core)) core->timeMode = mode;
}
void TweenHandle::ApplyTarget(const Object* target) const {
  auto core = Live(_core);
  if (!core) return;
  core->targetKey = target;
  core->hasTarget = target != nullptr;
  core->target = target ? target->weak_from_this() : std::weak_ptr<const Object>();
}
void TweenHandle::ApplyAutoKill(bool autoKill) const {
  if (auto core = Live(_core)) core->autoKill = autoKill;
}
void TweenHandle::ApplyCallback(Callback which, std::function<void()> fn) const {
  auto core = Live(_core);
  if (!core) return;
  // An empty function becomes a null pointer, which removes the callback set before.
  auto stored = fn ? std::make_shared<const std::function<void()>>(std::move(fn)) : nullptr;
  switch (which) {
    case Callback::Start: core->onStart = std::move(stored); break;
    case Callback::Update: core->onUpdate = std::move(stored); break;
    case Callback::StepComplete: core->onStepComplete = std::move(stored); break;
    case Callback::Complete: core->onComplete = std::move(stored); break;
    case Callback::Kill: core->onKill = std::move(stored); break;
  }
}

// ---- groups ------------------------------------------------------------------------------------

namespace {
enum Placement { kAppend, kJoin, kInsert, kPrepend };
}

bool TweenGroup::AddItem(const TweenHandle& tween, int where, float time) const {
  auto group = std::static_pointer_cast<GroupCore>(Live(_core));
  if (!group) return false;
  if (group->Locked()) {
    Debug::LogWarning("Tweens: a group that has started takes no more tweens");
    return false;
  }
  auto item = Live(tween._core);
  if (!item) {
    Debug::LogWarning("Tweens: a missing or killed tween cannot join a group");
    return false;
  }
  if (item->begun || item->parent) {
    Debug::LogWarning("Tweens: a tween that has started or belongs to a group cannot join another group");
    return false;
  }
  // The tween being added may be the outermost group around this one, so the whole chain of
  // parents is searched; a cycle would make the walks along parent endless.
  for (TweenCore* p = group.get(); p; p = p->parent) {
    if (p == item.get()) {
      Debug::LogWarning("Tweens: a group cannot contain itself");
      return false;
    }
  }
  // An endless tween would have an infinite length and push the group's end to infinity.
  GroupCore::FixEndless(*item);
  // Delays of tweens already in the group may have changed since they were added, so the end is
  // measured again before Append uses it.
  group->Relayout();
  double length = item->FullDuration();
  double start = 0;
  // For a group holding one 1 s tween at 0, Append of a 2 s tween starts it at 1 and moves the end
  // to 3; a Join after that also starts at 1.
  switch (where) {
    case kAppend: start = group->end; break;
    case kJoin: start = group->lastStart; break;
    case kInsert: start = std::isfinite(time) && time > 0 ? time : 0.0; break;
    case kPrepend:
      // Shifts before the new tween is in the list, so the new one itself stays at 0.
      group->Shift(length);
      start = 0;
      break;
  }
  // From here on the runner passes over the tween and the group moves it instead.
  item->parent = group.get();
  group->items.push_back({start, item});
  group->lastStart = start;
  group->end = std::max(group->end, start + length);
  group->Relayout();
  return true;
}

TweenGroup TweenGroup::Append(const TweenHandle& tween) const {
  AddItem(tween, kAppend, 0);
  return *this;
}
TweenGroup TweenGroup::Join(const TweenHandle& tween) const {
  AddItem(tween, kJoin, 0);
  return *this;
}
TweenGroup TweenGroup::Insert(float time, const TweenHandle& tween) const {
  AddItem(tween, kInsert, time);
  return *this;
}
TweenGroup TweenGroup::Prepend(const TweenHandle& tween) const {
  AddItem(tween, kPrepend, 0);
  return *this;
}
TweenGroup TweenGroup::AppendInterval(float seconds) const {
  auto group = std::static_pointer_cast<GroupCore>(Live(_core));
  if (SettingRefused(group, "AppendInterval")) return *this;
  group->Relayout();
  // Only the end moves; Relayout starts from it, so the empty stretch is kept.
  if (std::isfinite(seconds) && seconds > 0) group->end += seconds;
  group->Relayout();
  return *this;
}
TweenGroup TweenGroup::PrependInterval(float seconds) const {
  auto group = std::static_pointer_cast<GroupCore>(Live(_core));
  if (SettingRefused(group, "PrependInterval")) return *this;
  if (std::isfinite(seconds) && seconds > 0) group->Shift(seconds);
  group->Relayout();
  return *this;
}
TweenGroup TweenGroup::AppendCallback(std::function<void()> fn) const {
  auto group = std::static_pointer_cast<GroupCore>(Live(_core));
  if (SettingRefused(group, "AppendCallback")) return *this;
  group->Relayout();
  // Placed at the present end, so it shares its time with a tween appended next.
  group->callbackItems.push_back({group->end, std::make_shared<const std::function<void()>>(std::move(fn))});
  group->Relayout();
  return *this;
}
TweenGroup TweenGroup::InsertCallback(float time, std::function<void()> fn) const {
  auto group = std::static_pointer_cast<GroupCore>(Live(_core));
  if (SettingRefused(group, "InsertCallback")) return *this;
  double at = std::isfinite(time) && time > 0 ? time : 0.0;
  group->callbackItems.push_back({at, std::make_shared<const std::function<void()>>(std::move(fn))});
  // Lengthens the group if needed, since a callback beyond the end would never be reached.
  group->end = std::max(group->end, at);
  group->Relayout();
  return *this;
}

// ---- the library -------------------------------------------------------------------------------

template <class T>
Tweener Tweens::To(std::type_identity_t<std::function<T()>> getter, std::type_identity_t<std::function<void(T)>> setter,
                   T end, float duration) {
  if (!getter || !setter) {
    Debug::LogError("Tweens.To: a getter and a setter are required");
    return {};
  }
  auto core = TweenDetail::Register(
      std::make_shared<TweenDetail::ValueCore<T>>(std::move(getter), std::move(setter), end), duration);
  return core ? Tweener(core) : Tweener();
}

// The template body is visible only in this source file, so other files can link against just
// these instantiated types; a new type needs a line here and an Interpolate overload.
template Tweener Tweens::To<float>(std::function<float()>, std::function<void(float)>, float, float);
template Tweener Tweens::To<int>(std::function<int()>, std::function<void(int)>, int, float);
template Tweener Tweens::To<Vector2>(std::function<Vector2()>, std::function<void(Vector2)>, Vector2, float);
template Tweener Tweens::To<Vector3>(std::function<Vector3()>, std::function<void(Vector3)>, Vector3, float);
template Tweener Tweens::To<Color>(std::function<Color()>, std::function<void(Color)>, Color, float);
template Tweener Tweens::To<Quaternion>(std::function<Quaternion()>, std::function<void(Quaternion)>, Quaternion,
                                        float);

Tweener Tweens::Fade(const Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
                     float endAlpha, float duration) {
  if (!getter || !setter) {
    Debug::LogError("Tweens.Fade: a getter and a setter are required");
    return {};
  }
  auto alphaGetter = [getter] { return getter().a; };
  auto alphaSetter = [getter, setter](float a) {
    // Reads the colour afresh at each step, so changes made elsewhere to its other channels are
    // kept.
    Color c = getter();
    c.a = a;
    setter(c);
  };
  return To<float>(target, alphaGetter, alphaSetter, endAlpha, duration);
}

Tweener Tweens::DelayedCall(float delay, std::function<void()> callback) {
  // The wait is stored as the tween's duration rather than its delay, so the callback fires as its
  // completion.
  auto core = TweenDetail::Register(std::make_shared<TweenDetail::EmptyCore>(), delay);
  if (!core) return {};
  core->ease = Ease::Linear;
  return Tweener(core).OnComplete(std::move(callback));
}

namespace {
bool Missing(const Transform* t, const char* what) {
  if (t) return false;
  Debug::LogError(std::string("Tweens.") + what + ": no transform");
  return true;
}
}  // namespace

Tweener Tweens::Scale(Transform* t, Vector3 end, float duration) {
  if (Missing(t, "Scale")) return {};
  return To<Vector3>(
      t, [t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, end, duration);
}
Tweener Tweens::Scale(Transform* t, float end, float duration) { return Scale(t, Vector3{end, end, end}, duration); }
Tweener Tweens::Move(Transform* t, Vector3 end, float duration) {
  if (Missing(t, "Move")) return {};
  return To<Vector3>(
      t, [t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, end, duration);
}
Tweener Tweens::LocalMove(Transform* t, Vector3 end, float duration) {
  if (Missing(t, "LocalMove")) return {};
  return To<Vector3>(
      t, [t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, end, duration);
}
Tweener Tweens::Rotate(Transform* t, Vector3 endEuler, float duration) {
  if (Missing(t, "Rotate")) return {};
  // Turning through quaternions takes the shortest arc: from no rotation, an end of 270 degrees
  // about one axis turns 90 degrees the other way.
  return To<Quaternion>(
      t, [t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); }, Quaternion::Euler(endEuler),
      duration);
}
Tweener Tweens::LocalRotate(Transform* t, Vector3 endEuler, float duration) {
  if (Missing(t, "LocalRotate")) return {};
  return To<Quaternion>(
      t, [t] { return t->localRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); }, Quaternion::Euler(endEuler),
      duration);
}

namespace {
std::shared_ptr<TweenCore> Shake(Transform* t, TweenDetail::ShakeKind kind, float duration, Vector3 strength,
                                 int vibrato, float randomness, bool fadeOut, const char* what) {
  if (Missing(t, what)) return nullptr;
  auto core = TweenDetail::Register(
      std::make_shared<TweenDetail::ShakeCore>(t, kind, strength, vibrato, randomness, fadeOut), duration);
  if (!core) return nullptr;
  // Set after Register, which had put in the default ease.
  core->ease = Ease::Linear;
  return core;
}
}  // namespace

Tweener Tweens::ShakePosition(Transform* t, float d, Vector3 s, int v, float r, bool f) {
  auto core = Shake(t, TweenDetail::ShakeKind::Position, d, s, v, r, f, "ShakePosition");
  // ShakeCore keeps a plain pointer to the transform; setting the target lets Goto notice its
  // destruction before using that pointer.
  return core ? Tweener(core).SetTarget(t) : Tweener();
}
Tweener Tweens::ShakePosition(Transform* t, float d, float s, int v, float r, bool f) {
  return ShakePosition(t, d, Vector3{s, s, s}, v, r, f);
}
Tweener Tweens::ShakeScale(Transform* t, float d, Vector3 s, int v, float r, bool f) {
  auto core = Shake(t, TweenDetail::ShakeKind::Scale, d, s, v, r, f, "ShakeScale");
  return core ? Tweener(core).SetTarget(t) : Tweener();
}
Tweener Tweens::ShakeScale(Transform* t, float d, float s, int v, float r, bool f) {
  return ShakeScale(t, d, Vector3{s, s, s}, v, r, f);
}
Tweener Tweens::ShakeRotation(Transform* t, float d, Vector3 s, int v, float r, bool f) {
  auto core = Shake(t, TweenDetail::ShakeKind::Rotation, d, s, v, r, f, "ShakeRotation");
  return core ? Tweener(core).SetTarget(t) : Tweener();
}
Tweener Tweens::ShakeRotation(Transform* t, float d, float s, int v, float r, bool f) {
  return ShakeRotation(t, d, Vector3{s, s, s}, v, r, f);
}

TweenGroup Tweens::Group() {
  // The length starts at 0 and grows as items are laid out.
  auto core = TweenDetail::Register(std::make_shared<GroupCore>(), 0);
  return core ? TweenGroup(std::static_pointer_cast<TweenCore>(core)) : TweenGroup();
}

namespace {
template <class F>
int ForTarget(const Object* target, F&& fn) {
  // Tweens without a target store a null key, so a null argument would otherwise match all of
  // them.
  if (!target) return 0;
  TweenDetail::TweenRunner* runner = TweenDetail::Runner();
  if (!runner) return 0;
  int count = 0;
  for (auto& core : runner->TopLevel()) {
    // Killed is tested again because callbacks run for an earlier tween may have killed this one
    // since the list was taken.
    if (core->killed || core->targetKey != target) continue;
    fn(*core);
    ++count;
  }
  return count;
}
void CompleteCore(TweenCore& core, bool callbacks) {
  core.CompleteNow(callbacks);
  // Same rule as TweenHandle::Complete: the runner does not revisit completed tweens.
  if (!core.killed && core.complete && core.autoKill) core.KillNow(!callbacks);
}
}  // namespace

int Tweens::Kill(const Object* target, bool complete) {
  return ForTarget(target, [complete](TweenCore& core) {
    if (complete) core.CompleteNow(true);
    core.KillNow(false);
  });
}
int Tweens::Complete(const Object* target, bool withCallbacks) {
  return ForTarget(target, [withCallbacks](TweenCore& core) { CompleteCore(core, withCallbacks); });
}
int Tweens::Pause(const Object* target) {
  return ForTarget(target, [](TweenCore& core) { core.paused = true; });
}
int Tweens::Play(const Object* target) {
  return ForTarget(target, [](TweenCore& core) { core.paused = false; });
}
bool Tweens::IsTweening(const Object* target) {
  if (!target) return false;
  auto* runtime = Runtime::TryCurrent();
  // TryService allows for there being no runner, in which case nothing can be tweening.
  auto* runner = runtime ? runtime->TryService<TweenDetail::TweenRunner>() : nullptr;
  if (!runner) return false;
  for (auto& core : runner->TopLevel()) {
    // Paused tweens count as tweening, but those nested in a group are not seen, because TopLevel
    // leaves them out.
    if (core->targetKey == target && !core->complete && !core->TargetGone()) return true;
  }
  return false;
}
int Tweens::KillAll(bool complete) {
  TweenDetail::TweenRunner* runner = TweenDetail::Runner();
  if (!runner) return 0;
  int count = 0;
  for (auto& core : runner->TopLevel()) {
    if (core->killed) continue;
    if (complete) core->CompleteNow(true);
    core->KillNow(false);
    ++count;
  }
  return count;
}

float Tweens::TimeScale() {
  auto* runtime = Runtime::TryCurrent();
  return runtime ? runtime->Service<TweenDetail::TweenRunner>().timeScale : 1.0f;
}
void Tweens::SetTimeScale(float scale) {
  // Zero is allowed and holds still the tweens whose time mode uses this scale.
  if (!std::isfinite(scale) || scale < 0) {
    Debug::LogWarning("Tweens: time scale must be a finite value of 0 or more");
    return;
  }
  if (auto* runner = TweenDetail::Runner()) runner->timeScale = scale;
}
Ease Tweens::DefaultEase() {
  auto* runtime = Runtime::TryCurrent();
  return runtime ? runtime->Service<TweenDetail::TweenRunner>().defaultEase : Ease::OutQuad;
}
void Tweens::SetDefaultEase(Ease ease) {
  // A default of Custom would have no curve to follow, so Linear is stored instead.
  if (auto* runner = TweenDetail::Runner()) runner->defaultEase = ease == Ease::Custom ? Ease::Linear : ease;
}
int Tweens::ActiveCount() {
  auto* runtime = Runtime::TryCurrent();
  auto* runner = runtime ? runtime->TryService<TweenDetail::TweenRunner>() : nullptr;
  return runner ? static_cast<int>(runner->TopLevel().size()) : 0;
}

}  // namespace Engine
