/*
 * Turns an animator graph, described in code or in a data file, into a read-only controller whose
 * transitions and conditions refer to states and parameters by index instead of by name. Load
 * fetches the asset, FromData copies its nodes into an AnimatorGraph, and Create checks that graph
 * and builds the controller from it. Create goes through parameters, states, default state and
 * then transitions, because the later parts look up names collected by the earlier ones. The first
 * broken rule throws an AnimatorGraphError carrying section, index and member; FromData catches it
 * and uses Locate to report the rule at the matching data node.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/resources/resources.h"

namespace Engine {

namespace {

// Builds the error text from its parts: "states", 2, "events.0.time" and "must be within 0..1"
// give "states[2].events.0.time must be within 0..1". A negative index stands for the section as a
// whole and leaves out the brackets.
std::string Describe(const std::string& section, int index, const std::string& member, const std::string& what) {
  std::string where = section;
  if (index >= 0) where.append("[").append(std::to_string(index)).append("]");
  if (!member.empty()) where.append(".").append(member);
  return where.append(" ").append(what);
}

// NaN passes a test such as v < 0 unnoticed, so the range checks below are paired with this one.
bool Finite(float v) { return std::isfinite(v); }

// A trigger can only be tested for being set, and a float has no equality modes, only greater and
// less.
bool ModeFits(AnimatorParameterType type, AnimatorConditionMode mode) {
  switch (type) {
    case AnimatorParameterType::Trigger: return mode == AnimatorConditionMode::If;
    case AnimatorParameterType::Bool: return mode == AnimatorConditionMode::If || mode == AnimatorConditionMode::IfNot;
    case AnimatorParameterType::Int:
      return mode == AnimatorConditionMode::Equals || mode == AnimatorConditionMode::NotEqual ||
             mode == AnimatorConditionMode::Greater || mode == AnimatorConditionMode::Less;
    case AnimatorParameterType::Float:
      return mode == AnimatorConditionMode::Greater || mode == AnimatorConditionMode::Less;
  }
  // Reached only when type holds a value outside the enum.
  return false;
}

}  // namespace

// The base class is initialised before the members, so Describe still reads section and member
// before they are moved from. _rule keeps the bare text without the location, for callers that
// point at the place in their own way.
AnimatorGraphError::AnimatorGraphError(std::string section, int index, std::string member, const std::string& what)
    : std::invalid_argument(Describe(section, index, member, what)),
      _section(std::move(section)),
      _index(index),
      _member(std::move(member)),
      _rule(what) {}

const char* AnimatorParameterTypeName(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}

// Nothing half-built gets out: a throw releases the controller along with the local pointer.
// Indices in errors are positions in the graph as authored.
std::shared_ptr<const AnimatorController> AnimatorController::Create(AnimatorGraph graph) {
  std::shared_ptr<AnimatorController> c(new AnimatorController());
  c->_name = std::move(graph.name);

  std::unordered_map<std::string, int> paramIndex;
  std::unordered_set<int32_t> paramHashes;
  for (size_t i = 0; i < graph.parameters.size(); ++i) {
    auto& p = graph.parameters[i];
    int idx = static_cast<int>(i);
    if (p.name.empty()) throw AnimatorGraphError("parameters", idx, "name", "must not be empty");
    int32_t hash = StringToHash(p.name);
    // Uniqueness is checked on the hash, not the text, because FindParameter searches by hash and
    // returns the first match.
    if (!paramHashes.insert(hash).second)
      throw AnimatorGraphError("parameters", idx, "name", "repeats the parameter '" + p.name + "'");
    if (!Finite(p.defaultFloat)) throw AnimatorGraphError("parameters", idx, "default", "must be finite");
    // One parameter is appended per pass, so idx is also its position in _parameters. Conditions
    // store this index.
    paramIndex[p.name] = idx;
    c->_parameters.push_back({p.name, hash, p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
  }

  // This also guarantees that index 0 exists when no default state is named.
  if (graph.states.empty()) throw AnimatorGraphError("states", -1, "", "must hold at least one state");
  std::unordered_map<std::string, int> stateIndex;
  std::unordered_set<int32_t> stateHashes;
  for (size_t i = 0; i < graph.states.size(); ++i) {
    auto& s = graph.states[i];
    int idx = static_cast<int>(i);
    if (s.name.empty()) throw AnimatorGraphError("states", idx, "name", "must not be empty");
    // A transition's from field uses this name for any-state transitions, so a state called the
    // same could not be told apart from it.
    if (s.name == AnimatorTransitionDesc::kAnyState)
      throw AnimatorGraphError("states", idx, "name", "is reserved for any-state transitions");
    int32_t hash = StringToHash(s.name);
    if (!stateHashes.insert(hash).second)
      throw AnimatorGraphError("states", idx, "name", "repeats the state '" + s.name + "'");
    if (!Finite(s.length) || s.length < 0.0f)
      throw AnimatorGraphError("states", idx, "length", "must be a finite number of seconds >= 0");
    if (!Finite(s.speed) || s.speed < 0.0f) throw AnimatorGraphError("states", idx, "speed", "must be finite and >= 0");
    State st;
    st.name = s.name;
    st.nameHash = hash;
    st.fullPathHash = StringToHash("Base Layer." + s.name);
    st.length = s.length;
    // A clip without length cannot loop: it would pass its events endlessly in no time.
    st.loop = s.loop && s.length > 0.0f;
    st.speed = s.speed;
    st.interruptible = s.interruptible;
    // Events are checked in authored order, before the sort, so that the index in an error still
    // matches the source. Both ends of the range, 0 and 1, are allowed.
    for (size_t e = 0; e < s.events.size(); ++e) {
      auto& ev = s.events[e];
      std::string member = "events." + std::to_string(e);
      if (!Finite(ev.normalizedTime) || ev.normalizedTime < 0.0f || ev.normalizedTime > 1.0f)
        throw AnimatorGraphError("states", idx, member + ".time", "must be within 0..1");
      if (ev.handler.empty()) throw AnimatorGraphError("states", idx, member + ".handler", "must not be empty");
      st.events.push_back({ev.normalizedTime, ev.handler});
    }
    // Ordered by time for playback, and stable so that events at the same time keep their authored
    // order: A at 0.5, B at 0.2 and C at 0.5 become B, A, C.
    std::stable_sort(st.events.begin(), st.events.end(),
                     [](const Event& a, const Event& b) { return a.normalizedTime < b.normalizedTime; });
    stateIndex[s.name] = idx;
    c->_states.push_back(std::move(st));
  }

  if (graph.defaultState.empty()) {
    c->_defaultState = 0;
  } else {
    auto it = stateIndex.find(graph.defaultState);
    if (it == stateIndex.end())
      throw AnimatorGraphError("defaultState", -1, "", "names no state ('" + graph.defaultState + "')");
    c->_defaultState = it->second;
  }

  // Runs after all states are known, so a transition may lead to a state declared later in the
  // list.
  for (size_t i = 0; i < graph.transitions.size(); ++i) {
    auto& t = graph.transitions[i];
    int idx = static_cast<int>(i);
    bool any = t.from == AnimatorTransitionDesc::kAnyState;
    // Stays -1 for an any-state transition, which goes into _anyState below and never uses it as
    // an index.
    int from = -1;
    if (!any) {
      auto it = stateIndex.find(t.from);
      if (it == stateIndex.end())
        throw AnimatorGraphError("transitions", idx, "from", "names no state ('" + t.from + "')");
      from = it->second;
    }
    auto to = stateIndex.find(t.to);
    if (to == stateIndex.end()) throw AnimatorGraphError("transitions", idx, "to", "names no state ('" + t.to + "')");
    // There is no upper limit of 1, since the integer part of normalised time counts completed
    // passes: 2.5 means halfway through the third pass.
    if (t.hasExitTime && (!Finite(t.exitTime) || t.exitTime < 0.0f))
      throw AnimatorGraphError("transitions", idx, "exitTime", "must be finite and >= 0");
    // With neither a condition nor an exit time, the transition would have nothing to wait for.
    if (!t.hasExitTime && t.conditions.empty())
      throw AnimatorGraphError("transitions", idx, "", "needs a condition or an exit time");
    Transition tr;
    tr.to = to->second;
    tr.hasExitTime = t.hasExitTime;
    tr.exitTime = t.exitTime;
    tr.canTransitionToSelf = t.canTransitionToSelf;
    for (size_t k = 0; k < t.conditions.size(); ++k) {
      auto& cond = t.conditions[k];
      std::string member = "conditions." + std::to_string(k);
      auto p = paramIndex.find(cond.parameter);
      if (p == paramIndex.end())
        throw AnimatorGraphError("transitions", idx, member + ".parameter",
                                 "names no parameter ('" + cond.parameter + "')");
      // The cast is sound because paramIndex holds only positions of parameters already stored.
      auto type = c->_parameters[static_cast<size_t>(p->second)].type;
      if (!ModeFits(type, cond.mode))
        throw AnimatorGraphError("transitions", idx, member + ".mode",
                                 std::string("does not fit a ") + AnimatorParameterTypeName(type) + " parameter");
      if (!Finite(cond.threshold)) throw AnimatorGraphError("transitions", idx, member + ".value", "must be finite");
      tr.conditions.push_back({p->second, cond.mode, cond.threshold});
    }
    // Splits the authored list but keeps the order within each part, which decides between
    // transitions due at the same moment. If entries 0 and 2 leave state A and entry 1 is
    // any-state, A holds 0 then 2 and _anyState holds 1.
    if (any)
      c->_anyState.push_back(std::move(tr));
    else
      c->_states[static_cast<size_t>(from)].transitions.push_back(std::move(tr));
  }
  return c;
}

// Accepts the hash of the bare name or of the name with "Base Layer." in front. Returns -1 when no
// state matches.
int AnimatorController::FindState(int32_t hash) const {
  for (size_t i = 0; i < _states.size(); ++i)
    if (_states[i].nameHash == hash || _states[i].fullPathHash == hash) return static_cast<int>(i);
  return -1;
}

// Linear search by the hash of the name; -1 when there is none.
int AnimatorController::FindParameter(int32_t hash) const {
  for (size_t i = 0; i < _parameters.size(); ++i)
    if (_parameters[i].nameHash == hash) return static_cast<int>(i);
  return -1;
}

// ---- data ------------------------------------------------------------------------------------

namespace {

// The match is exact, including case. There is no return after Fail, so this relies on Fail not
// returning; ParseMode does the same.
AnimatorParameterType ParseType(const DataNode& node) {
  auto text = node.As<std::string>();
  if (text == "trigger") return AnimatorParameterType::Trigger;
  if (text == "int") return AnimatorParameterType::Int;
  if (text == "bool") return AnimatorParameterType::Bool;
  if (text == "float") return AnimatorParameterType::Float;
  node.Fail("must be one of trigger, int, bool, float");
}

AnimatorConditionMode ParseMode(const DataNode& node) {
  auto text = node.As<std::string>();
  if (text == "if") return AnimatorConditionMode::If;
  if (text == "ifNot") return AnimatorConditionMode::IfNot;
  if (text == "equals") return AnimatorConditionMode::Equals;
  if (text == "notEqual") return AnimatorConditionMode::NotEqual;
  if (text == "greater") return AnimatorConditionMode::Greater;
  if (text == "less") return AnimatorConditionMode::Less;
  node.Fail("must be one of if, ifNot, equals, notEqual, greater, less");
}

// The node an AnimatorGraphError points at, as deep as the data goes.
DataNode Locate(const DataNode& root, const AnimatorGraphError& error) {
  // Indices carry over from graph to data because FromData adds one entry per node, in file order.
  if (!root.Has(error.section())) return root;
  DataNode node = root[error.section()];
  if (error.index() >= 0) {
    if (static_cast<size_t>(error.index()) >= node.size()) return node;
    node = node[static_cast<size_t>(error.index())];
  }
  std::string rest = error.member();
  // Walks the dotted member one part at a time: "events.1.time" goes to events, then its element
  // 1, then time. It stops at the first part the data lacks, so "conditions.0.mode" without a mode
  // key ends at the condition itself.
  while (!rest.empty()) {
    size_t dot = rest.find('.');
    std::string part = rest.substr(0, dot);
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    // A part made only of digits is an array index. Testing this first keeps std::stoul from
    // throwing on a key name.
    if (!part.empty() && std::all_of(part.begin(), part.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      size_t i = std::stoul(part);
      if (!node.json().is_array() || i >= node.size()) break;
      node = node[i];
    } else {
      if (!node.Has(part)) break;
      node = node[part];
    }
  }
  return node;
}

}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::FromData(const DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  AnimatorGraph graph;
  // Without a name in the data, the controller is named after the file.
  graph.name = root.Get<std::string>("name", root.file());
  graph.defaultState = root.Get<std::string>("defaultState", "");

  if (root.Has("parameters")) {
    for (const DataNode& p : root["parameters"].Items()) {
      AnimatorParameter param;
      param.name = p.Get<std::string>("name");
      param.type = ParseType(p["type"]);
      // The default is read in the parameter's own type, and only the field for that type is set.
      // A trigger may not have one.
      if (p.Has("default")) {
        switch (param.type) {
          case AnimatorParameterType::Float: param.defaultFloat = p.Get<float>("default"); break;
          case AnimatorParameterType::Int: param.defaultInt = p.Get<int>("default"); break;
          case AnimatorParameterType::Bool: param.defaultBool = p.Get<bool>("default"); break;
          case AnimatorParameterType::Trigger: p["default"].Fail("is not allowed on a trigger"); break;
        }
      }
      graph.parameters.push_back(std::move(param));
    }
  }

  for (const DataNode& s : root["states"].Items()) {
    AnimatorStateDesc state;
    state.name = s.Get<std::string>("name");
    state.length = s.Get<float>("length");
    state.loop = s.Get<bool>("loop", false);
    state.speed = s.Get<float>("speed", 1.0f);
    state.interruptible = s.Get<bool>("interruptible", true);
    if (s.Has("events")) {
      for (const DataNode& e : s["events"].Items())
        state.events.push_back({e.Get<float>("time"), e.Get<std::string>("handler")});
    }
    graph.states.push_back(std::move(state));
  }

  // Lets the condition loop know whether a parameter is numeric before Create has run. If a name
  // occurs twice the later type wins here, which does no harm because Create refuses the graph.
  std::unordered_map<std::string, AnimatorParameterType> types;
  for (auto& p : graph.parameters) types[p.name] = p.type;
  if (root.Has("transitions")) {
    for (const DataNode& t : root["transitions"].Items()) {
      AnimatorTransitionDesc tr;
      tr.from = t.Get<std::string>("from");
      tr.to = t.Get<std::string>("to");
      // The presence of the key decides, so an exitTime of 0 differs from leaving it out.
      tr.hasExitTime = t.Has("exitTime");
      if (tr.hasExitTime) tr.exitTime = t.Get<float>("exitTime");
      tr.canTransitionToSelf = t.Get<bool>("canTransitionToSelf", true);
      if (t.Has("conditions")) {
        for (const DataNode& c : t["conditions"].Items()) {
          AnimatorCondition cond;
          cond.parameter = c.Get<std::string>("parameter");
          auto type = types.find(cond.parameter);
          // An unknown parameter counts as not needing a value, so reading goes on and Create
          // reports the unknown name.
          bool needsValue = type != types.end() && (type->second == AnimatorParameterType::Int ||
                                                    type->second == AnimatorParameterType::Float);
          // Only int and float conditions must state a mode; otherwise the mode AnimatorCondition
          // starts with is kept, and Create checks that it fits.
          if (c.Has("mode")) {
            cond.mode = ParseMode(c["mode"]);
          } else if (needsValue) {
            c.Fail("needs a mode (equals, notEqual, greater or less)");
          }
          if (needsValue) cond.threshold = c.Get<float>("value");
          tr.conditions.push_back(std::move(cond));
        }
      }
      graph.transitions.push_back(std::move(tr));
    }
  }

  // Create knows nothing of the data, so its error is raised again at the node it concerns. rule()
  // is passed rather than the full message, as the node already marks the place.
  try {
    return Create(std::move(graph));
  } catch (const AnimatorGraphError& e) {
    Locate(root, e).Fail(e.rule());
  }
}

// The asset stays alive in a local variable while FromData reads its nodes. The graph holds its
// own copies of names and values, so the controller does not need the asset afterwards.
std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& path) {
  DataAsset asset = Resources::Load(path);
  return FromData(asset.Root());
}

}  // namespace Engine
