/*
 * Shows a component that owns a state machine and passes itself to states that need it. The drone
 * holds the target, and AttackState reads it through its handle to the drone, leaving for
 * WanderState when there is none. No state here returns AttackState or ChaseState, so entering
 * them takes a direct ChangeState on the machine.
 */
#pragma once
// The state machine in use: a drone that wanders, attacks or chases.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "framework/states/state_machine.h"

namespace Vennik::Patterns::FiniteStateMachine::Examples {

class Drone : public Engine::Component {
 public:
  Engine::GameObject* Target() const { return _target.Get(); }
  void SetTarget(Engine::GameObject* target) { _target = Engine::Handle<Engine::GameObject>(target); }
  // Null until Awake has run. The drone keeps ownership, so callers must not delete it.
  StateMachine* Machine() const { return _stateMachine.get(); }

  void Awake() override;
  void Update() override;

 private:
  Engine::Handle<Engine::GameObject> _target;
  std::unique_ptr<StateMachine> _stateMachine;
};

class WanderState : public BaseState {
 public:
  explicit WanderState(Drone* drone) : _drone(drone) {}
  void Enter() override {}
  StateClass Tick() override { return nullptr; }
  void FixedTick() override {}
  void Exit() override {}

 private:
  Engine::Handle<Drone> _drone;
};

class AttackState : public BaseState {
 public:
  explicit AttackState(Drone* drone) : _drone(drone) {}
  void Enter() override;
  StateClass Tick() override;
  void FixedTick() override {}
  void Exit() override;

 private:
  Engine::Handle<Drone> _drone;
};

class ChaseState : public BaseState {
 public:
  void Enter() override {}
  StateClass Tick() override { return nullptr; }
  void FixedTick() override {}
  void Exit() override {}
};

// The caller owns the returned machine, which has no current state until its first tick.
struct DroneStateFactory {
  static std::unique_ptr<StateMachine> Create(Drone* drone);
};

}  // namespace Vennik::Patterns::FiniteStateMachine::Examples
