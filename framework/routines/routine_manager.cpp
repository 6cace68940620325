/*
 * Hosts every routine on the one manager component that Instance() finds or creates. The delay
 * calls wrap their action in Wait, and the handle from a start can later be passed to
 * StopChildRoutine.
 */
#include "framework/routines/routine_manager.h"

#include "engine/core/time.h"

namespace Vennik {

// The action is taken by value because the coroutine outlives the call that made it; a reference
// could dangle after the first suspension.
Engine::Routine RoutineManager::Wait(float time, std::function<void()> actionToInvoke) {
  co_yield Engine::WaitForSecondsRealtime{time};
  if (actionToInvoke) actionToInvoke();
}

Engine::RoutineHandle RoutineManager::DoAfterGivenTime(float waitTime, std::function<void()> actionToInvoke) {
  return Engine::StartRoutine(Instance(), Wait(waitTime, std::move(actionToInvoke)));
}

void RoutineManager::DoAfterFixedStep(std::function<void()> actionToInvoke) {
  float interval = Engine::Time::fixedDeltaTime();
  Engine::StartRoutine(Instance(), Wait(interval, std::move(actionToInvoke)));
}

Engine::RoutineHandle RoutineManager::StartChildRoutine(Engine::Routine routine) {
  return Engine::StartRoutine(Instance(), std::move(routine));
}

// Even this failed start finds or creates the manager.
void RoutineManager::StartChildRoutine(const std::string& methodName) {
  // The manager has no parameterless routine methods: a start by name finds nothing.
  Engine::Debug::LogError("Coroutine '" + methodName + "' couldn't be started!");
  (void)Instance();
}

void RoutineManager::StopChildRoutine(const Engine::RoutineHandle& handle) {
  if (!handle) return;
  handle.Stop();
}

void RoutineManager::StopChildRoutine(const std::string& methodName) { Engine::StopRoutines(Instance(), methodName); }

// The list is a by-value parameter, so it lives in the coroutine's frame across the waits. An
// empty list goes straight to the action.
Engine::Routine RoutineManager::ProcessMultipleRoutines(std::vector<Engine::Routine> routines,
                                                        std::function<void()> actionToInvoke) {
  for (auto& routine : routines) {
    // Starting each routine only when the loop reaches it is what keeps them in sequence.
    Engine::WaitForRoutine current{Engine::StartRoutine(this, std::move(routine))};
    co_yield current;
  }
  routines.clear();
  if (actionToInvoke) actionToInvoke();
}

}  // namespace Vennik
