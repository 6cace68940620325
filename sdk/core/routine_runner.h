#pragma once
// Runs engine routines for SDK objects that are no components.

#include "engine/routines/routine.h"
#include "sdk/core/auto_singleton_component.h"

namespace Orv::Components {

class RoutineRunner : public AutoSingletonComponent<RoutineRunner> {
 public:
  void Awake() override;
  Engine::RoutineHandle Begin(Engine::Routine routine);
  // A null or finished handle is ignored.
  void End(const Engine::RoutineHandle& handle);
};

}  // namespace Orv::Components
