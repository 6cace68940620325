/*
 * Runs coroutines on behalf of components. Start checks the host, takes over the coroutine, lists
 * its state and runs the first step at once. From then on the frame hook calls Tick, which asks
 * Ready about each routine's wait and hands the ready ones to Step, which resumes the coroutine
 * and stores its next wait. Outside the destructor a routine ends through Finish, which flags the
 * state and frees the coroutine but leaves the list entry for Tick to sweep, so stopping is
 * possible in the middle of a pass.
 */
#include "engine/routines/routine_scheduler.h"

#include <algorithm>

#include "engine/core/guard.h"
#include "engine/core/runtime.h"

namespace Engine {

RoutineScheduler::RoutineScheduler(Runtime& runtime) : _runtime(runtime) {
  _hook = runtime.AddHook(FramePhase::Routines, [this] { Tick(); });
  _destroyed = runtime.OnComponentDestroyed([this](Component& c) { StopAll(&c); });
  // The object passed in is ignored: every unfinished routine has its host rechecked, which also
  // catches hosts further down the deactivated hierarchy.
  _deactivated = runtime.OnHierarchyDeactivated([this](GameObject&) {
    for (auto& s : std::vector(_routines))
      if (!s->finished && !HostAlive(*s)) Finish(*s);
  });
}

RoutineScheduler::~RoutineScheduler() {
  _runtime.RemoveHook(_hook);
  _destroyed.Reset();
  _deactivated.Reset();
  // All states are flagged before any is released, so a local destroyed along with its coroutine
  // sees the other routines as ended too.
  for (auto& s : _routines) s->finished = true;
  _routines.clear();
}

bool RoutineScheduler::HostAlive(const RoutineState& state) {
  Component* host = state.host.Get();
  return host && !host->IsDestroyPending() && host->gameObject() && host->gameObject()->activeInHierarchy();
}

RoutineHandle RoutineScheduler::Start(Component* host, Routine routine, const std::string& name) {
  if (!routine.valid()) return {};
  if (!host || !host->gameObject() || !host->gameObject()->activeInHierarchy() || host->IsDestroyPending()) {
    Debug::LogError("Coroutine couldn't be started because the the game object '" +
                    (host && host->gameObject() ? host->gameObject()->name() : std::string("null")) + "' is inactive!");
    return {};
  }
  auto state = std::make_shared<RoutineState>();
  state->coro = routine.Release();
  state->host = Handle<Component>(host);
  state->hostRaw = host;
  state->name = name;
  // Listed before the first step, so a stop by host or name from inside that step finds it, and a
  // parent stands ahead of its nested children.
  _routines.push_back(state);
  Step(state);
  return RoutineHandle(state);
}

void RoutineScheduler::Step(const std::shared_ptr<RoutineState>& state) {
  if (state->finished) return;
  state->running = true;
  state->coro.resume();
  state->running = false;
  if (state->finished) {
    // Stopped from inside its own step.
    if (state->coro) state->coro.destroy();
    state->coro = {};
    return;
  }
  auto& promise = state->coro.promise();
  // Checked before done(), because a coroutine that ended by exception is done as well and would
  // otherwise finish without a report.
  if (promise.error) {
    GuardAt([&] { return "routine on " + (state->hostRaw && state->host ? state->host->name() : std::string("?")); },
            [&] { std::rethrow_exception(promise.error); });
    Finish(*state);
    return;
  }
  if (state->finished || state->coro.done()) {
    Finish(*state);
    return;
  }
  state->startFrame = _runtime.TimeData().requestFrame();
  state->wait = std::move(promise.wait);
  // A moved-from variant keeps its old alternative, so it is reset to leave no stale wait in the
  // promise.
  promise.wait = std::monostate{};
  if (auto* game = std::get_if<WaitForSeconds>(&state->wait)) {
    state->resumeAt = Time::timeAsDouble() + game->seconds;
  } else if (auto* real = std::get_if<WaitForSecondsRealtime>(&state->wait)) {
    state->resumeAt = Time::realtimeSinceStartup() + real->seconds;
  } else if (auto* nested = std::get_if<std::shared_ptr<Routine>>(&state->wait)) {
    std::shared_ptr<Routine> child = *nested;
    // The child's first step runs right here, inside the parent's. If Start refuses it, the handle
    // is empty, counts as not running, and the parent resumes at the next Tick.
    RoutineHandle h = Start(state->host.Get(), std::move(*child), {});
    state->nested = h._state.lock();
    state->wait = WaitForRoutine{h};
  }
}

bool RoutineScheduler::Ready(RoutineState& state) const {
  const TimeState& t = _runtime.TimeData();
  // Keeps zero and negative waits from resuming in the frame that began them: a zero wait begun
  // during frame 10 is ready in frame 11.
  bool laterFrame = t.frameCount > state.startFrame;
  return std::visit(
      [&](auto& w) -> bool {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, std::monostate> || std::is_same_v<W, WaitForNextFrame>) {
          return laterFrame;
        } else if constexpr (std::is_same_v<W, WaitForSeconds>) {
          return laterFrame && t.time >= state.resumeAt;
        } else if constexpr (std::is_same_v<W, WaitForSecondsRealtime>) {
          return laterFrame && t.realtimeSinceStartup >= state.resumeAt;
        } else if constexpr (std::is_same_v<W, WaitUntil>) {
          return laterFrame && (!w.predicate || w.predicate());
        } else if constexpr (std::is_same_v<W, WaitWhile>) {
          return laterFrame && (!w.predicate || !w.predicate());
        } else if constexpr (std::is_same_v<W, WaitForRoutine>) {
          // Has no frame check of its own. A nested child comes after its parent in the list, so
          // the parent notices the child's end one Tick later.
          return !w.routine.IsRunning();
        } else {
          return true;
        }
      },
      state.wait);
}

void RoutineScheduler::Tick() {
  // Steps may start routines and grow the list, so the pass runs over a copy; newcomers wait for
  // the next Tick, and the copy keeps each state alive while it is stepped.
  auto snapshot = _routines;
  for (auto& s : snapshot) {
    if (s->finished) continue;
    if (!HostAlive(*s)) {
      Finish(*s);
      continue;
    }
    bool ready = false;
    if (!Guard("", "routine wait condition", [&] { ready = Ready(*s); })) {
      Finish(*s);
      continue;
    }
    if (ready) Step(s);
  }
  _routines.erase(std::remove_if(_routines.begin(), _routines.end(), [](auto& s) { return s->finished; }),
                  _routines.end());
}

// Sets the flag before freeing anything, so a repeated stop from a destructor in the coroutine
// returns at once. A running child ends with its parent, while ending only the child lets the
// parent go on.
void RoutineScheduler::Finish(RoutineState& state) {
  if (state.finished) return;
  state.finished = true;
  if (state.nested) {
    auto child = state.nested;
    state.nested.reset();
    Finish(*child);
  }
  // A routine that stops itself (or its host) mid-step is destroyed once its step has returned.
  if (!state.running && state.coro) {
    state.coro.destroy();
    state.coro = {};
  }
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
  if (state) Finish(*state);
}

void RoutineScheduler::StopAll(const Component* host) {
  auto runsOn = [host](const std::shared_ptr<RoutineState>& s) { return !s->finished && s->hostRaw == host; };
  // Called for every component destroyed, and most run none: look before copying the list.
  if (std::none_of(_routines.begin(), _routines.end(), runsOn)) return;
  // Freeing a coroutine runs its locals' destructors, which may start routines and reallocate the
  // list, hence the copy.
  for (auto& s : std::vector(_routines))
    if (runsOn(s)) Finish(*s);
}

void RoutineScheduler::StopNamed(const Component* host, const std::string& name) {
  for (auto& s : std::vector(_routines))
    if (!s->finished && s->hostRaw == host && s->name == name) Finish(*s);
}

size_t RoutineScheduler::RunningCount() const {
  return static_cast<size_t>(std::count_if(_routines.begin(), _routines.end(), [](auto& s) { return !s->finished; }));
}

// ---- free functions ----------------------------------------------------------------------------

bool RoutineHandle::IsRunning() const {
  // The handle does not keep the state alive: once Tick has swept a finished routine the lock
  // fails, which also reads as not running.
  auto s = _state.lock();
  return s && !s->finished;
}

void RoutineHandle::Stop() const {
  auto s = _state.lock();
  if (!s || s->finished) return;
  if (auto* rt = Runtime::TryCurrent()) rt->Service<RoutineScheduler>().Stop(s);
}

RoutineHandle StartRoutine(Component* host, Routine routine, const std::string& name) {
  return Runtime::Current().Service<RoutineScheduler>().Start(host, std::move(routine), name);
}

void StopRoutine(const RoutineHandle& handle) { handle.Stop(); }

void StopAllRoutines(Component* host) {
  if (auto* rt = Runtime::TryCurrent()) rt->Service<RoutineScheduler>().StopAll(host);
}

void StopRoutines(Component* host, const std::string& name) {
  if (auto* rt = Runtime::TryCurrent()) rt->Service<RoutineScheduler>().StopNamed(host, name);
}

}  // namespace Engine
