/*
 * Connects the drone's state machine to the engine's callbacks: Awake builds it, Update ticks it,
 * and the first tick enters the wander state.
 */
#include "framework/states/drone_example.h"

#include "engine/core/log.h"

namespace Vennik::Patterns::FiniteStateMachine::Examples {

void Drone::Awake() {
  _stateMachine = DroneStateFactory::Create(this);
  _stateMachine->OnStateChanged.Add([](BaseState*) {});
}

void Drone::Update() {
  if (_stateMachine) _stateMachine->Tick();
}

void AttackState::Enter() { Engine::Debug::Log("Drone Entered to Attack State!!!"); }

void AttackState::Exit() { Engine::Debug::Log("Drone Exited from Attack State!!!"); }

// Asks for the wander state when the drone or its target is missing; otherwise nullptr keeps it
// attacking.
StateClass AttackState::Tick() {
  Drone* drone = _drone.Get();
  if (!drone || !drone->Target()) return StateOf<WanderState>();
  return nullptr;
}

std::unique_ptr<StateMachine> DroneStateFactory::Create(Drone* drone) {
  auto machine = std::make_unique<StateMachine>();
  // Must stay first: the machine starts in the state registered first.
  machine->AddState(std::make_shared<WanderState>(drone));
  machine->AddState(std::make_shared<AttackState>(drone));
  machine->AddState(std::make_shared<ChaseState>());
  return machine;
}

}  // namespace Vennik::Patterns::FiniteStateMachine::Examples
