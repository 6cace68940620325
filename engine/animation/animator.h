#pragma once
// The animator component: plays an AnimatorController's state graph in game time, takes
// transitions when their conditions hold and calls animation events on the object's components.
//
// Each frame, in the animators phase, an enabled animator on an active object moves its current
// state's normalised time by deltaTime x speed x state speed / clip length. Along the way:
// - events fire exactly once per pass over their normalised time, in time order, also when a
//   frame jumps past several of them or wraps a loop several times;
// - a transition is taken at the first moment its conditions hold and it may leave: at once
//   without exit time, at its exit time otherwise; never before the first pass of an
//   uninterruptible state has ended. Among transitions due at the same moment, any-state
//   transitions come first, then the state's own, each in authored order. Events due at that
//   moment fire before the transition. Triggers stay set until a transition uses them or they
//   are reset. Transitions are instant (no blending); the remaining time of the frame plays on
//   in the new state.
// An event calls OnAnimationEvent(handler) on the object's components in order until one returns
// true; an event nobody handles logs a warning once per handler name and animator.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {

class Runtime;

struct AnimatorStateInfo {
  int32_t shortNameHash = 0;  // StringToHash(name)
  int32_t fullPathHash = 0;   // StringToHash("Base Layer." + name)
  float normalizedTime = 0;   // integer part: passes completed
  float length = 0;           // seconds of one pass
  float speed = 1;            // state speed
  bool loop = false;
  bool IsName(std::string_view name) const {
    int32_t h = StringToHash(name);
    return h == shortNameHash || h == fullPathHash;
  }
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
 public:
  static constexpr int32_t StringToHash(std::string_view name) { return Engine::StringToHash(name); }
  // More transitions than this within one update means the graph cycles without time passing.
  static constexpr int kMaxTransitionsPerUpdate = 64;

  Animator() = default;
  explicit Animator(std::shared_ptr<const AnimatorController> controller);

  // Starts the default state with parameters at their defaults.
  void SetController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return _controller; }

  // Unknown parameters and parameters of another type are refused with a warning, once per id.
  void SetTrigger(std::string_view name);
  void SetTrigger(int32_t id);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int32_t id);
  void SetInteger(std::string_view name, int value);
  void SetInteger(int32_t id, int value);
  int GetInteger(std::string_view name) const;
  int GetInteger(int32_t id) const;
  void SetBool(std::string_view name, bool value);
  void SetBool(int32_t id, bool value);
  // Also reads whether a trigger is set.
  bool GetBool(std::string_view name) const;
  bool GetBool(int32_t id) const;
  void SetFloat(std::string_view name, float value);
  void SetFloat(int32_t id, float value);
  float GetFloat(std::string_view name) const;
  float GetFloat(int32_t id) const;
  bool HasParameter(int32_t id) const;

  // Jumps to a state at once (normalised time within it); events from that time on will fire.
  void Play(std::string_view stateName, float normalizedTime = 0.0f) { Play(StringToHash(stateName), normalizedTime); }
  void Play(int32_t stateNameHash, float normalizedTime = 0.0f);
  bool HasState(int32_t stateNameHash) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  // Empty without a controller.
  const std::string& currentStateName() const;

  float speed() const { return _speed; }
  void SetSpeed(float value);  // refused when negative or not finite
  AnimatorUpdateMode updateMode() const { return _updateMode; }
  void SetUpdateMode(AnimatorUpdateMode mode) { _updateMode = mode; }
  // When false (the default), disabling the animator or its object returns it to the default
  // state with default parameters.
  bool keepAnimatorStateOnDisable() const { return _keepStateOnDisable; }
  void SetKeepAnimatorStateOnDisable(bool keep) { _keepStateOnDisable = keep; }

  // Back to the default state with default parameters.
  void Rebind();
  // Moves the graph by deltaTime seconds (before speed). The engine calls it every frame.
  void Advance(float deltaTime);

  void Awake() override;
  void OnDisable() override;

 private:
  struct ParameterValue {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  // Index of the parameter, or -1 (warned) when absent or of another kind.
  int Lookup(int32_t id, std::string_view name, bool (*accepts)(AnimatorParameterType), const char* operation) const;
  void WarnOnce(int32_t key, const std::string& message) const;
  std::string Who() const;
  bool ConditionsHold(const AnimatorController::Transition& t) const;
  void ConsumeTriggers(const AnimatorController::Transition& t);
  double EarliestExit(const AnimatorController::Transition& t, const AnimatorController::State& s, double lo) const;
  void Enter(int state, double normalizedTime);
  void FireEvent(const std::string& handler);

  std::shared_ptr<const AnimatorController> _controller;
  std::vector<ParameterValue> _values;
  int _state = -1;
  double _position = 0;            // normalised time in the current state
  bool _positionInclusive = true;  // events exactly at _position are still due
  uint64_t _generation = 0;        // bumped when the state is set from outside the graph
  float _speed = 1.0f;
  AnimatorUpdateMode _updateMode = AnimatorUpdateMode::Normal;
  bool _keepStateOnDisable = false;
  bool _advancing = false;
  mutable std::unordered_set<int32_t> _warned;
  mutable bool _warnedNoController = false;
  bool _warnedCycle = false;
  std::unordered_set<std::string> _warnedHandlers;
};

// Per-runtime list of animators, advanced in the animators phase of every frame.
class AnimatorSystem {
 public:
  explicit AnimatorSystem(Runtime& runtime);
  ~AnimatorSystem();
  AnimatorSystem(const AnimatorSystem&) = delete;
  AnimatorSystem& operator=(const AnimatorSystem&) = delete;

  void Register(Animator* animator);
  size_t Count() const;

 private:
  void Tick();
  Runtime& _runtime;
  std::vector<Handle<Animator>> _animators;
  int _hook = 0;
};

}  // namespace Engine
