/*
 * Plays a state graph: each animator holds parameter values, a current state and a position
 * counted in passes of that state's clip. Setters change the parameters; Advance then moves the
 * position through the frame's time, stopping at each event or transition on the way in order of
 * time. AnimatorSystem calls Advance once per frame for each enabled animator. Event handlers may
 * call back into the animator, so Play and SetController raise _generation, and a running Advance
 * stops when it sees the change.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scoped_flag.h"
#include "engine/core/time.h"

namespace Engine {

namespace {

// Stands for not due. Being infinite, it loses each minimum and lies beyond the reach of a finite
// update, so the comparisons need no special case.
constexpr double kNever = std::numeric_limits<double>::infinity();
// Iterations of one update (events fired plus transitions); only a clip far shorter than a frame
// that loops many times comes near it.
constexpr int kMaxStepsPerUpdate = 100000;

bool IsTrigger(AnimatorParameterType t) { return t == AnimatorParameterType::Trigger; }
bool IsBoolOrTrigger(AnimatorParameterType t) {
  return t == AnimatorParameterType::Bool || t == AnimatorParameterType::Trigger;
}
bool IsBool(AnimatorParameterType t) { return t == AnimatorParameterType::Bool; }
bool IsInt(AnimatorParameterType t) { return t == AnimatorParameterType::Int; }
bool IsFloat(AnimatorParameterType t) { return t == AnimatorParameterType::Float; }

// The next position (pass k >= 0 plus the event's time) at or after `lo` where the event is due.
double NextEventPosition(double eventTime, const AnimatorController::State& s, double lo, bool inclusive) {
  auto due = [&](double p) { return p > lo || (inclusive && p == lo); };
  // Without looping an event has a single position, its own time, and is not due again once
  // passed.
  if (!s.loop) return due(eventTime) ? eventTime : kNever;
  // Tries the pass that contains lo and then the next. With lo at 2.3, an event at 0.1 gives 2.1,
  // which is over, and then 3.1. Two tries are enough because floor(lo) + 1 already lies beyond
  // lo.
  double k = std::max(0.0, std::floor(lo));
  for (int i = 0; i < 2; ++i) {
    double p = k + i + eventTime;
    if (due(p)) return p;
  }
  return kNever;
}

}  // namespace

Animator::Animator(std::shared_ptr<const AnimatorController> controller) { SetController(std::move(controller)); }

std::string Animator::Who() const {
  return "Animator on '" + (gameObject() ? gameObject()->name() : std::string("?")) + "'";
}

// The key is a parameter or state id, so a call repeated each frame logs one line, not one per
// frame. A second, different complaint about the same id is silent as well.
void Animator::WarnOnce(int32_t key, const std::string& message) const {
  if (_warned.insert(key).second) Debug::LogWarning(message);
}

// Starts afresh with the new graph: parameter values return to their defaults and the default
// state is entered at 0. With a null controller the state becomes -1, which the state queries and
// Advance treat as nothing to play.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  _controller = std::move(controller);
  // Tells an Advance further up the call stack that its state index and position no longer apply.
  ++_generation;
  _values.clear();
  if (!_controller) {
    _state = -1;
    return;
  }
  for (auto& p : _controller->parameters()) _values.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
  // A trigger starts unset whatever default the asset gives it, so no transition fires from it
  // before someone sets it.
  for (size_t i = 0; i < _values.size(); ++i)
    if (_controller->parameters()[i].type == AnimatorParameterType::Trigger) _values[i].b = false;
  Enter(_controller->defaultState(), 0.0);
}

void Animator::Rebind() { SetController(_controller); }

// Moves to a state without raising _generation, since Advance itself uses it for transitions and
// must carry on afterwards. The inclusive flag makes an event at exactly the start position due,
// such as one at 0.0 when a state is entered at 0.
void Animator::Enter(int state, double normalizedTime) {
  _state = state;
  _position = std::max(0.0, normalizedTime);
  _positionInclusive = true;
}

// ---- parameters ------------------------------------------------------------------------------

int Animator::Lookup(int32_t id, std::string_view name, bool (*accepts)(AnimatorParameterType),
                     const char* operation) const {
  // Resolves an id to an index into _values, or gives -1 after a warning, which the setters take
  // as do nothing. A missing controller concerns all ids alike, so it has its own flag instead of
  // an entry per id.
  if (!_controller) {
    if (!_warnedNoController) {
      _warnedNoController = true;
      Debug::LogWarning(Who() + " has no controller (" + operation + ")");
    }
    return -1;
  }
  std::string label;
  if (name.empty()) {
    label.append("with id ").append(std::to_string(id));
  } else {
    label.append("'").append(name).append("'");
  }
  int index = _controller->FindParameter(id);
  if (index < 0) {
    WarnOnce(id, Who() + ": parameter " + label + " does not exist (" + operation + ")");
    return -1;
  }
  auto type = _controller->parameters()[static_cast<size_t>(index)].type;
  // The caller passes the types it accepts. This check keeps, say, SetInteger from writing the i
  // member of a Float parameter, where the value would have no effect on its f.
  if (!accepts(type)) {
    WarnOnce(id, Who() + ": parameter " + label + " is a " + AnimatorParameterTypeName(type) + " (" + operation + ")");
    return -1;
  }
  return index;
}

// The trigger stays set until a transition that has it among its conditions is taken, or until
// ResetTrigger, so it may be set well before the graph can react.
void Animator::SetTrigger(std::string_view name) {
  if (int i = Lookup(StringToHash(name), name, IsTrigger, "SetTrigger"); i >= 0)
    _values[static_cast<size_t>(i)].b = true;
}
void Animator::SetTrigger(int32_t id) {
  if (int i = Lookup(id, {}, IsTrigger, "SetTrigger"); i >= 0) _values[static_cast<size_t>(i)].b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (int i = Lookup(StringToHash(name), name, IsTrigger, "ResetTrigger"); i >= 0)
    _values[static_cast<size_t>(i)].b = false;
}
void Animator::ResetTrigger(int32_t id) {
  if (int i = Lookup(id, {}, IsTrigger, "ResetTrigger"); i >= 0) _values[static_cast<size_t>(i)].b = false;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (int i = Lookup(StringToHash(name), name, IsInt, "SetInteger"); i >= 0) _values[static_cast<size_t>(i)].i = value;
}
void Animator::SetInteger(int32_t id, int value) {
  if (int i = Lookup(id, {}, IsInt, "SetInteger"); i >= 0) _values[static_cast<size_t>(i)].i = value;
}
// A missing or mistyped parameter reads as 0, which the result alone can't tell from a real 0;
// HasParameter tells whether the id exists.
int Animator::GetInteger(std::string_view name) const {
  int i = Lookup(StringToHash(name), name, IsInt, "GetInteger");
  return i >= 0 ? _values[static_cast<size_t>(i)].i : 0;
}
int Animator::GetInteger(int32_t id) const {
  int i = Lookup(id, {}, IsInt, "GetInteger");
  return i >= 0 ? _values[static_cast<size_t>(i)].i : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (int i = Lookup(StringToHash(name), name, IsBool, "SetBool"); i >= 0) _values[static_cast<size_t>(i)].b = value;
}
void Animator::SetBool(int32_t id, bool value) {
  if (int i = Lookup(id, {}, IsBool, "SetBool"); i >= 0) _values[static_cast<size_t>(i)].b = value;
}
// Triggers can be read here although SetBool refuses them; the result then tells whether the
// trigger is still waiting to be consumed.
bool Animator::GetBool(std::string_view name) const {
  int i = Lookup(StringToHash(name), name, IsBoolOrTrigger, "GetBool");
  return i >= 0 && _values[static_cast<size_t>(i)].b;
}
bool Animator::GetBool(int32_t id) const {
  int i = Lookup(id, {}, IsBoolOrTrigger, "GetBool");
  return i >= 0 && _values[static_cast<size_t>(i)].b;
}
void Animator::SetFloat(std::string_view name, float value) {
  // A NaN would make each Greater or Less condition on this parameter false, so the old value is
  // kept instead. This warning is not limited to once.
  if (!std::isfinite(value)) return Debug::LogWarning(Who() + ": SetFloat refused a value that is not finite");
  if (int i = Lookup(StringToHash(name), name, IsFloat, "SetFloat"); i >= 0) _values[static_cast<size_t>(i)].f = value;
}
void Animator::SetFloat(int32_t id, float value) {
  if (!std::isfinite(value)) return Debug::LogWarning(Who() + ": SetFloat refused a value that is not finite");
  if (int i = Lookup(id, {}, IsFloat, "SetFloat"); i >= 0) _values[static_cast<size_t>(i)].f = value;
}
float Animator::GetFloat(std::string_view name) const {
  int i = Lookup(StringToHash(name), name, IsFloat, "GetFloat");
  return i >= 0 ? _values[static_cast<size_t>(i)].f : 0.0f;
}
float Animator::GetFloat(int32_t id) const {
  int i = Lookup(id, {}, IsFloat, "GetFloat");
  return i >= 0 ? _values[static_cast<size_t>(i)].f : 0.0f;
}

bool Animator::HasParameter(int32_t id) const { return _controller && _controller->FindParameter(id) >= 0; }

// ---- states ----------------------------------------------------------------------------------

void Animator::Play(int32_t stateNameHash, float normalizedTime) {
  if (!_controller) {
    Lookup(0, {}, IsTrigger, "Play");  // warns once that there is no controller
    return;
  }
  int state = _controller->FindState(stateNameHash);
  if (state < 0) {
    WarnOnce(stateNameHash, Who() + ": Play found no state with id " + std::to_string(stateNameHash));
    return;
  }
  // Play may be called from an event handler; the raised count makes the Advance that fired the
  // event return instead of moving the new state on by the old state's leftover time.
  ++_generation;
  Enter(state, std::isfinite(normalizedTime) ? normalizedTime : 0.0f);
}

bool Animator::HasState(int32_t stateNameHash) const {
  return _controller && _controller->FindState(stateNameHash) >= 0;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
  AnimatorStateInfo info;
  if (!_controller || _state < 0) return info;
  const auto& s = _controller->states()[static_cast<size_t>(_state)];
  info.shortNameHash = s.nameHash;
  info.fullPathHash = s.fullPathHash;
  // The position is not wrapped at the end of a pass: 2.25 means two full passes and a quarter of
  // the third. It grows past 1 for states that do not loop, too.
  info.normalizedTime = static_cast<float>(_position);
  info.length = static_cast<float>(s.length);
  info.speed = static_cast<float>(s.speed);
  info.loop = s.loop;
  return info;
}

const std::string& Animator::currentStateName() const {
  // A static string gives the returned reference something lasting to refer to when there is no
  // state.
  static const std::string none;
  if (!_controller || _state < 0) return none;
  return _controller->states()[static_cast<size_t>(_state)].name;
}

void Animator::SetSpeed(float value) {
  // Negative speeds are refused because Advance only searches forwards. Zero is allowed and
  // freezes the position, while transitions that are already due can still be taken.
  if (!std::isfinite(value) || value < 0.0f) {
    Debug::LogWarning(Who() + ": speed must be finite and >= 0, got " + std::to_string(value));
    return;
  }
  _speed = value;
}

// ---- graph -----------------------------------------------------------------------------------

bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
  // All conditions must hold, so a transition without conditions passes. For Int parameters the
  // threshold is cut to a whole number first: 2.7 is compared as 2. Greater and Less are strict.
  const auto& params = _controller->parameters();
  for (const auto& c : t.conditions) {
    const auto& v = _values[static_cast<size_t>(c.parameter)];
    bool isInt = params[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Int;
    int threshold = static_cast<int>(c.threshold);
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
      case AnimatorConditionMode::Equals: ok = v.i == threshold; break;
      case AnimatorConditionMode::NotEqual: ok = v.i != threshold; break;
      case AnimatorConditionMode::Greater: ok = isInt ? v.i > threshold : v.f > c.threshold; break;
      case AnimatorConditionMode::Less: ok = isInt ? v.i < threshold : v.f < c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Clears just the triggers named by the transition taken; others stay set for a later one.
void Animator::ConsumeTriggers(const AnimatorController::Transition& t) {
  const auto& params = _controller->parameters();
  for (const auto& c : t.conditions)
    if (params[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      _values[static_cast<size_t>(c.parameter)].b = false;
}

double Animator::EarliestExit(const AnimatorController::Transition& t, const AnimatorController::State& s,
                              double lo) const {
  // A state that is not interruptible holds its transitions back until one full pass is done, that
  // is, until position 1.
  double lower = s.interruptible ? lo : std::max(lo, 1.0);
  if (!t.hasExitTime) return lower;
  double e = t.exitTime;
  if (s.loop && e < 1.0) {
    // In a loop an exit time below 1 comes round in each pass, so the next one at or after lower
    // is used. With e = 0.25 and lower = 2.5, ceil(2.25) is 3 and the exit is at 3.25. The line
    // below corrects a sum that rounding has left just under lower.
    double at = std::max(0.0, std::ceil(lower - e)) + e;
    if (at < lower) at += 1.0;
    return at;
  }
  // Otherwise the exit time is a single point, and once it has passed the transition may leave at
  // once: e = 0.8 with lower = 1.3 gives 1.3.
  return std::max(lower, e);
}

// Offers the event to the object's components in order until one reports that it took it. Without
// a game object nothing happens, and a handler name that nobody takes is warned about once per
// animator.
void Animator::FireEvent(const std::string& handler) {
  GameObject* go = gameObject();
  if (!go) return;
  std::shared_ptr<Object> keepObject = go->shared_from_this();  // a handler may destroy it outright
  auto components = go->components();                           // handlers may add or remove components
  bool handled = false;
  for (auto& c : components) {
    if (c->IsDestroyPending()) continue;
    // Cleared only after the call has returned, so it is still true when the receiver threw. The
    // event then counts as taken and is not offered to the next component.
    bool threw = true;  // a receiver that throws took the event; the error is logged
    Runtime::Guard(c.get(), "OnAnimationEvent", [&] {
      handled = c->OnAnimationEvent(handler);
      threw = false;
    });
    if (handled || threw) return;
  }
  if (_warnedHandlers.insert(handler).second)
    Debug::LogWarning("Animation event '" + handler + "' on '" + go->name() + "' has no receiver");
}

// Splits the frame's time into steps. Each step finds the earliest event and the earliest allowed
// transition from the current position, performs whichever comes first and pays for the distance,
// until the remaining time reaches neither. A long frame thus fires the same events in the same
// order as several short ones would.
void Animator::Advance(float deltaTime) {
  if (!_controller || _state < 0 || _advancing) return;  // an event handler cannot nest an update
  if (!std::isfinite(deltaTime) || deltaTime < 0.0f) return;
  std::shared_ptr<Object> keep = shared_from_this();  // a handler may destroy us outright
  ScopedFlag advancing(_advancing);

  const auto controller = _controller;  // a handler may swap the controller
  const uint64_t generation = _generation;
  double remaining = static_cast<double>(deltaTime) * _speed;
  int transitions = 0;
  for (int step = 0; step < kMaxStepsPerUpdate; ++step) {
    const auto& s = controller->states()[static_cast<size_t>(_state)];
    const double lo = _position;
    // A state without length takes no time: its position jumps to at least 1 in one step, so its
    // events and exits up to 1 are met with the remaining time untouched.
    const bool instant = s.length <= 0.0;
    const double rate = instant ? 0.0 : s.speed / s.length;  // normalised units per second
    const double hi = instant ? std::max(lo, 1.0) : lo + remaining * rate;
    // Converts a distance in passes back to seconds. For a 2 s clip at speed 1 the rate is 0.5;
    // moving from 0 to an event at 0.2 costs 0.4 s, so 0.6 s of a 1 s update remain. The clamp
    // keeps rounding from making the rest negative.
    auto spend = [&](double to) {
      if (!instant && rate > 0.0 && to > lo) remaining = std::max(0.0, remaining - (to - lo) / rate);
    };

    const AnimatorController::Transition* best = nullptr;
    double bestAt = kNever;
    auto consider = [&](const AnimatorController::Transition& t, bool anyState) {
      // Without this an any-state transition whose conditions still hold would restart its own
      // target again and again.
      if (anyState && t.to == _state && !t.canTransitionToSelf) return;
      if (!ConditionsHold(t)) return;
      double at = EarliestExit(t, s, lo);
      // The strict comparison gives ties to the transition considered first: any-state ones before
      // the state's own, each in list order.
      if (at < bestAt) {
        bestAt = at;
        best = &t;
      }
    };
    for (const auto& t : controller->anyStateTransitions()) consider(t, true);
    for (const auto& t : s.transitions) consider(t, false);

    double eventAt = kNever;
    for (const auto& e : s.events)
      eventAt = std::min(eventAt, NextEventPosition(e.normalizedTime, s, lo, _positionInclusive));

    // At the same position an event goes before a transition, so leaving a state at 1.0 does not
    // swallow its event at 1.0.
    if (eventAt <= hi && eventAt <= bestAt) {
      spend(eventAt);
      // Every event due at this moment, earlier passes first (a loop's 1.0 before the next 0.0).
      std::vector<std::pair<double, const std::string*>> due;
      for (const auto& e : s.events)
        if (NextEventPosition(e.normalizedTime, s, lo, _positionInclusive) == eventAt)
          due.emplace_back(eventAt - e.normalizedTime, &e.handler);
      std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.first < b.first; });
      // Both are set before the handlers run: a handler that asks for the position sees the
      // event's, and the events at this position are not found due again in the next step.
      _position = eventAt;
      _positionInclusive = false;
      for (auto& [pass, handler] : due) {
        FireEvent(*handler);
        // A handler may have changed state or controller, or disabled or destroyed the object. The
        // rest of the due events and of the frame's time is then dropped.
        if (_generation != generation || !_controller || IsDestroyPending() || !isActiveAndEnabled()) return;
      }
      // Goes round again at the same position, so parameters the handler has just set can trigger
      // a transition within this update.
      continue;
    }
    if (best && bestAt <= hi) {
      // Transitions that need no time could follow one another without end. At the limit the
      // position is brought to the exit point and the update ends; the graph goes on from there
      // next frame.
      if (++transitions > kMaxTransitionsPerUpdate) {
        if (!_warnedCycle) {
          _warnedCycle = true;
          Debug::LogWarning(Who() + ": more than " + std::to_string(kMaxTransitionsPerUpdate) +
                            " transitions in one update; the graph cycles without time passing");
        }
        _position = bestAt;
        return;
      }
      spend(bestAt);
      ConsumeTriggers(*best);
      // The remaining time is kept, so the new state plays on for what is left of the frame.
      Enter(best->to, 0.0);
      continue;
    }
    _position = hi;
    // An update that did not move leaves the flag alone, since the position it refers to is still
    // the same.
    if (hi > lo) _positionInclusive = false;
    return;
  }
  Debug::LogWarning(Who() + ": update stopped after " + std::to_string(kMaxStepsPerUpdate) + " steps");
}

void Animator::Awake() { Runtime::Current().Service<AnimatorSystem>().Register(this); }

// Disabling resets state and parameters, so the animator begins anew when enabled again, unless it
// was told to keep them. The rebind also raises _generation, which ends an Advance whose handler
// caused the disabling.
void Animator::OnDisable() {
  if (!_keepStateOnDisable) Rebind();
}

// ---- system ----------------------------------------------------------------------------------

AnimatorSystem::AnimatorSystem(Runtime& runtime) : _runtime(runtime) {
  // The hook captures this, so the destructor must remove it before the system goes away.
  _hook = _runtime.AddHook(FramePhase::Animators, [this] { Tick(); });
}

AnimatorSystem::~AnimatorSystem() { _runtime.RemoveHook(_hook); }

void AnimatorSystem::Register(Animator* animator) {
  // An animator listed twice would be advanced twice per frame.
  for (auto& h : _animators)
    if (h.Get() == animator) return;
  _animators.emplace_back(animator);
}

size_t AnimatorSystem::Count() const {
  // Handles of destroyed animators stay listed until the end of the next Tick, so only live ones
  // are counted.
  return static_cast<size_t>(std::count_if(_animators.begin(), _animators.end(), [](auto& h) { return bool(h); }));
}

void AnimatorSystem::Tick() {
  // By index: an event handler may make new animators, which join from the next frame.
  const size_t count = _animators.size();
  for (size_t i = 0; i < count; ++i) {
    // Looked up anew for each index, because a handler run for an earlier animator may have
    // destroyed this one.
    Animator* a = _animators[i].Get();
    if (!a || !a->isActiveAndEnabled() || a->gameObject()->IsDestroyPending()) continue;
    float dt = a->updateMode() == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    // Each animator is guarded by itself, so an error in one does not keep the others from
    // advancing.
    Runtime::Guard(a, "Animator", [&] { a->Advance(dt); });
  }
  // Dead handles are removed after the loop; erasing during it would shift the indices and skip
  // animators.
  _animators.erase(std::remove_if(_animators.begin(), _animators.end(), [](auto& h) { return !h; }), _animators.end());
}

}  // namespace Engine
