#pragma once
// The framework's delay service: actions after seconds of real time or one fixed-step interval,
// and routines hosted on a long-lived component so they outlive the object that asked.

#include <functional>
#include <string>
#include <vector>

#include "engine/routines/routine.h"
#include "framework/routines/component_singleton.h"

namespace Vennik {

class RoutineManager : public ComponentSingleton<RoutineManager> {
 public:
  static Engine::RoutineHandle DoAfterGivenTime(float waitTime, std::function<void()> actionToInvoke);
  // Waits the fixed-step interval read now, in real time; it does not wait for a physics step.
  static void DoAfterFixedStep(std::function<void()> actionToInvoke);
  static Engine::RoutineHandle StartChildRoutine(Engine::Routine routine);
  // Starts the manager's own routine method of that name; unknown names start nothing.
  static void StartChildRoutine(const std::string& methodName);
  static void StopChildRoutine(const Engine::RoutineHandle& handle);
  static void StopChildRoutine(const std::string& methodName);

  // Starts each routine on the manager in order, waiting for each to end, then invokes the action.
  Engine::Routine ProcessMultipleRoutines(std::vector<Engine::Routine> routines, std::function<void()> actionToInvoke);

 private:
  static Engine::Routine Wait(float time, std::function<void()> actionToInvoke);
};

}  // namespace Vennik
