/*
 * Stores states in registration order and finds them by their exact runtime class. Tick runs the
 * current state and hands a different returned class to ChangeState, which switches, exits the old
 * state, enters the new one and raises the event last. The current and previous pointers don't own
 * anything; the registered shared pointers keep the states alive.
 */
#include "framework/states/state_machine.h"

#include <algorithm>

namespace Vennik::Patterns::FiniteStateMachine {

StateMachine::StateMachine(std::vector<std::shared_ptr<BaseState>> states) {
  for (auto& state : states) AddState(std::move(state));
}

void StateMachine::AddState(std::shared_ptr<BaseState> state) {
  if (!state) throw std::invalid_argument("A state machine cannot register a null state.");
  // Taken from the object, so a state is registered under its most derived class, and read before
  // state is moved from.
  std::type_index type(typeid(*state));
  bool known = std::any_of(_availableStates.begin(), _availableStates.end(),
                           [&](const auto& entry) { return entry.first == type; });
  if (known)
    throw std::invalid_argument("An item with the same key has already been added. Key: " + std::string(type.name()));
  _availableStates.emplace_back(type, std::move(state));
}

BaseState* StateMachine::Find(std::type_index type) const {
  auto it = std::find_if(_availableStates.begin(), _availableStates.end(),
                         [&](const auto& entry) { return entry.first == type; });
  if (it == _availableStates.end())
    throw std::out_of_range("The given key '" + std::string(type.name()) + "' was not present in the dictionary.");
  return it->second.get();
}

void StateMachine::ChangeState(StateClass stateClass) {
  if (!stateClass) throw std::out_of_range("No state class given.");
  // Looked up first, so an unknown class throws before the pointers change or Exit runs.
  BaseState* next = Find(*stateClass);
  _previousState = _currentState;
  _currentState = next;
  // The old state's exit runs once the current state has been switched.
  if (_previousState) _previousState->Exit();
  _currentState->Enter();
  OnStateChanged.Invoke(_currentState);
}

void StateMachine::Clear() {
  if (_availableStates.empty()) throw std::out_of_range("The state machine has no states.");
  // When the first state is already current, it is exited and entered again.
  ChangeState(&typeid(*_availableStates.front().second));
}

void StateMachine::Tick() {
  if (!_currentState) {
    _previousState = nullptr;
    Clear();
  }
  StateClass next = _currentState->Tick();
  // Returning its own class counts as staying, unlike a direct ChangeState, which re-enters.
  if (next && std::type_index(*next) != std::type_index(typeid(*_currentState))) ChangeState(next);
}

void StateMachine::FixedTick() {
  if (_currentState) _currentState->FixedTick();
}

}  // namespace Vennik::Patterns::FiniteStateMachine
