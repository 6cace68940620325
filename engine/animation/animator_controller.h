#pragma once
// Animator state graphs: parameters, states (clip length in game seconds, loop flag, events at
// normalised times) and transitions on conditions or on clip end. A graph is described in code
// (AnimatorGraph) or in JSON data, then compiled once into an immutable AnimatorController that
// any number of animators share.
//
// JSON form:
//   {
//     "defaultState": "Idle",                       optional; the first state otherwise
//     "parameters": [ {"name": "Throw", "type": "trigger"},
//                     {"name": "DrunkLevel", "type": "int", "default": 0},
//                     {"name": "Happy", "type": "bool"}, {"name": "Blend", "type": "float"} ],
//     "states": [ {"name": "Idle", "length": 2.0, "loop": true},
//                 {"name": "Throw", "length": 1.2, "speed": 1.0, "interruptible": false,
//                  "events": [ {"time": 0.6, "handler": "OnThrowTriggered"} ]} ],
//     "transitions": [
//       {"from": "Idle", "to": "Throw", "conditions": [ {"parameter": "Throw"} ]},
//       {"from": "Throw", "to": "Idle", "exitTime": 1.0},
//       {"from": "Any State", "to": "Idle", "conditions": [ {"parameter": "Reset"} ],
//        "canTransitionToSelf": false},
//       {"from": "Idle", "to": "Drunk", "conditions":
//          [ {"parameter": "DrunkLevel", "mode": "greater", "value": 2} ]} ]
//   }
// Condition modes: "if" (trigger set or bool true; the default for triggers and bools), "ifNot"
// (bool false), "equals", "notEqual", "greater", "less" (int; float takes only greater/less).
// A transition needs at least one condition or an exit time.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class DataNode;

// Name-to-id hash of animator parameters and states: 32-bit FNV-1a over the UTF-8 bytes
// (offset basis 2166136261, prime 16777619), reinterpreted as a signed 32-bit integer. The same
// on every run and platform, so ids may be stored or compared across processes.
constexpr int32_t StringToHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<int32_t>(hash);
}

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

enum class AnimatorConditionMode { If, IfNot, Equals, NotEqual, Greater, Less };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Trigger;
  float defaultFloat = 0.0f;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.0f;  // compared as an integer for int parameters
};

struct AnimationEventDesc {
  float normalizedTime = 0.0f;  // 0..1 within one pass of the clip
  std::string handler;
};

struct AnimatorStateDesc {
  std::string name;
  float length = 1.0f;  // game seconds of one pass at speed 1; 0 finishes at once
  bool loop = false;
  float speed = 1.0f;
  // An uninterruptible state leaves only after its first pass has finished, whatever is set
  // meanwhile; conditions that hold wait for that moment.
  bool interruptible = true;
  std::vector<AnimationEventDesc> events;
};

struct AnimatorTransitionDesc {
  static constexpr const char* kAnyState = "Any State";
  std::string from;  // a state name, or kAnyState
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;            // normalised; below 1 in a looping state it recurs every pass
  bool canTransitionToSelf = true;  // any-state transitions only
};

struct AnimatorGraph {
  std::string name;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorStateDesc> states;
  std::vector<AnimatorTransitionDesc> transitions;
};

// A graph that broke a rule (unknown state or parameter, negative length, ...). Says where:
// section "states", "transitions", "parameters" or "defaultState", the element's index and the
// member, so that data loading can name the exact member.
class AnimatorGraphError : public std::invalid_argument {
 public:
  AnimatorGraphError(std::string section, int index, std::string member, const std::string& what);
  const std::string& section() const { return _section; }
  int index() const { return _index; }
  const std::string& member() const { return _member; }
  const std::string& rule() const { return _rule; }

 private:
  std::string _section;
  int _index;
  std::string _member;
  std::string _rule;
};

class AnimatorController {
 public:
  struct Condition {
    int parameter;  // index into parameters()
    AnimatorConditionMode mode;
    float threshold;
  };
  struct Transition {
    int to;
    std::vector<Condition> conditions;
    bool hasExitTime;
    double exitTime;
    bool canTransitionToSelf;
  };
  struct Event {
    double normalizedTime;
    std::string handler;
  };
  struct State {
    std::string name;
    int32_t nameHash;
    int32_t fullPathHash;
    double length;
    bool loop;
    double speed;
    bool interruptible;
    std::vector<Event> events;  // ascending time, authored order among equal times
    std::vector<Transition> transitions;
  };
  struct Parameter {
    std::string name;
    int32_t nameHash;
    AnimatorParameterType type;
    float defaultFloat;
    int defaultInt;
    bool defaultBool;
  };

  // Throws AnimatorGraphError naming the offending state, transition or parameter.
  static std::shared_ptr<const AnimatorController> Create(AnimatorGraph graph);
  // Throws DataError naming the file and the member.
  static std::shared_ptr<const AnimatorController> FromData(const DataNode& node);
  // Loads a JSON asset by path through Resources.
  static std::shared_ptr<const AnimatorController> Load(const std::string& path);

  const std::string& name() const { return _name; }
  int defaultState() const { return _defaultState; }
  const std::vector<State>& states() const { return _states; }
  const std::vector<Transition>& anyStateTransitions() const { return _anyState; }
  const std::vector<Parameter>& parameters() const { return _parameters; }
  int FindState(int32_t hash) const;      // -1 when absent
  int FindParameter(int32_t hash) const;  // -1 when absent

 private:
  AnimatorController() = default;
  std::string _name;
  int _defaultState = 0;
  std::vector<State> _states;
  std::vector<Transition> _anyState;
  std::vector<Parameter> _parameters;
};

const char* AnimatorParameterTypeName(AnimatorParameterType type);

}  // namespace Engine
