/*
 * Keeps one shared state per started routine; handles only observe it, so a routine goes on when
 * its caller drops the handle.
 */
#pragma once
// The per-runtime scheduler that resumes routines once per frame.

#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/routines/routine.h"

namespace Engine {

class Runtime;
class GameObject;

struct RoutineState {
  std::coroutine_handle<Routine::promise_type> coro;
  Handle<Component> host;
  // Only compared, not dereferenced, so StopAll can match a component while it is being destroyed.
  const Component* hostRaw = nullptr;
  std::string name;
  Routine::Wait wait;
  // Absolute time on the game clock for WaitForSeconds and on the real clock for
  // WaitForSecondsRealtime; other waits ignore it.
  double resumeAt = 0;
  int64_t startFrame = 0;
  std::shared_ptr<RoutineState> nested;  // child started by yielding a routine
  bool finished = false;
  // Set while the coroutine is inside resume(), when its frame must not be destroyed; Finish then
  // leaves that to Step.
  bool running = false;
  ~RoutineState() {
    if (coro) coro.destroy();
  }
};

class RoutineScheduler {
 public:
  explicit RoutineScheduler(Runtime& runtime);
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineHandle Start(Component* host, Routine routine, const std::string& name);
  void Stop(const std::shared_ptr<RoutineState>& state);
  void StopAll(const Component* host);
  void StopNamed(const Component* host, const std::string& name);
  size_t RunningCount() const;

 private:
  void Tick();
  void Step(const std::shared_ptr<RoutineState>& state);
  bool Ready(RoutineState& state) const;
  void Finish(RoutineState& state);
  static bool HostAlive(const RoutineState& state);

  Runtime& _runtime;
  std::vector<std::shared_ptr<RoutineState>> _routines;
  int _hook = 0;
  Subscription _destroyed;
  Subscription _deactivated;
};

}  // namespace Engine
