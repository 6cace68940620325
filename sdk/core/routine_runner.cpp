/*
 * Hosts routines on an engine component, which callers start with Begin and stop through the
 * handle it returns.
 */
#include "sdk/core/routine_runner.h"

namespace Orv::Components {

void RoutineRunner::Awake() {
  AutoSingletonComponent<RoutineRunner>::Awake();
  // Keeps the host object, and so its routines, across scene loads.
  Engine::DontDestroyOnLoad(gameObject());
}

Engine::RoutineHandle RoutineRunner::Begin(Engine::Routine routine) {
  return Engine::StartRoutine(this, std::move(routine));
}

void RoutineRunner::End(const Engine::RoutineHandle& handle) {
  if (handle) handle.Stop();
}

}  // namespace Orv::Components
