#pragma once
// A finite-state machine whose states are objects of their own classes. The machine keeps one
// instance per state class; a state asks for a transition by returning the class of the next
// state from Tick (nullptr to stay).

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/extensions/multicast_action.h"

namespace Vennik::Patterns::FiniteStateMachine {

// The class of a state, as Tick returns it: nullptr means "stay".
using StateClass = const std::type_info*;

template <class T>
StateClass StateOf() {
  return &typeid(T);
}

class BaseState {
 public:
  virtual ~BaseState() = default;
  virtual void Enter() = 0;
  virtual StateClass Tick() = 0;
  virtual void FixedTick() = 0;
  virtual void Exit() = 0;
};

class StateMachine {
 public:
  StateMachine() = default;
  explicit StateMachine(std::vector<std::shared_ptr<BaseState>> states);

  // Raised after each change with the new current state.
  Extensions::MulticastAction<BaseState*> OnStateChanged;

  // Registers the state under its own class; a second state of one class throws
  // std::invalid_argument, a null state std::invalid_argument as well.
  void AddState(std::shared_ptr<BaseState> state);
  // Throws std::out_of_range for a class that is not registered.
  void ChangeState(StateClass stateClass);
  template <class T>
  void ChangeState() {
    ChangeState(StateOf<T>());
  }
  // Switches to the first registered state (std::out_of_range without states).
  void Clear();
  void Tick();
  void FixedTick();

  // The registered state of exactly class T; throws std::out_of_range when there is none.
  template <class T>
  T& GetState() const {
    return static_cast<T&>(*Find(typeid(T)));
  }

  BaseState* CurrentState() const { return _currentState; }
  BaseState* PreviousState() const { return _previousState; }

 private:
  BaseState* Find(std::type_index type) const;

  std::vector<std::pair<std::type_index, std::shared_ptr<BaseState>>> _availableStates;
  BaseState* _currentState = nullptr;
  BaseState* _previousState = nullptr;
};

}  // namespace Vennik::Patterns::FiniteStateMachine
