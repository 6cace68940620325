#include "engine/tasks/task_executor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace Engine {

namespace {
using SteadyTime = std::chrono::steady_clock::time_point;

SteadyTime RealDeadline(double seconds) {
  auto span = std::chrono::duration<double>(std::max(0.0, seconds));
  return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
}
}  // namespace

struct TaskExecutor::State : std::enable_shared_from_this<TaskExecutor::State> {
  struct Task {
    TaskId id;
    std::function<void()> work;
    double at = 0;  // simulated seconds the work belongs to
  };
  struct Sleeper {
    double due;
    bool woken = false;
  };
  struct DelayedTask {
    TaskId id;
    double due;  // clock seconds: real (steady) or simulated
    std::function<void()> work;
  };

  mutable std::mutex mutex;
  std::condition_variable workAvailable;  // workers
  std::condition_variable workDone;       // flush
  std::condition_variable timerWake;      // the real-time timer thread
  std::deque<Task> queue;
  std::multimap<double, DelayedTask> delayed;  // due -> task, in posting order for equal dues
  std::condition_variable_any sleepersWake;
  std::vector<Sleeper*> sleepers;  // parked workers of a simulated run
  size_t running = 0;
  size_t idle = 0;
  size_t threads = 0;
  bool stopping = false;
  bool simulated = false;
  bool timerRunning = false;
  double settleTimeout = kDefaultSettleTimeout;
  double addedLatency = 0;
  TaskId nextId = 1;
  std::function<double()> simulatedNow;  // main thread only (the runtime's clock)
  double lastSimulatedNow = 0;           // the clock at the last settle, for workers

  static double RealNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  static thread_local const State* currentWorker;
  static thread_local double currentTaskAt;

  // Simulated "now" of the caller: a worker's task keeps the time it was posted at, so what it
  // posts in turn does not depend on when a thread got to it.
  double SimulatedNowLocked(bool mainThread) const {
    if (currentWorker == this) return currentTaskAt;
    return mainThread ? simulatedNow() : lastSimulatedNow;
  }

  void EnqueueLocked(Task task) {
    queue.push_back(std::move(task));
    if (idle > 0) {
      workAvailable.notify_one();
    } else if (threads < kMaxWorkers) {
      ++threads;
      try {
        std::thread([self = shared_from_this()] { self->WorkerLoop(); }).detach();
      } catch (const std::exception& e) {
        --threads;  // the work waits for a worker that is still there
        Debug::LogError(std::string("Could not start a worker thread: ") + e.what());
      }
    }
  }

  void WorkerLoop() {
    currentWorker = this;
    std::unique_lock lock(mutex);
    for (;;) {
      while (queue.empty() && !stopping) {
        ++idle;
        workAvailable.wait(lock);
        --idle;
      }
      if (queue.empty()) break;  // stopping, nothing left
      Task task = std::move(queue.front());
      queue.pop_front();
      ++running;
      currentTaskAt = task.at;
      const double latency = addedLatency;
      lock.unlock();
      if (latency > 0) std::this_thread::sleep_for(std::chrono::duration<double>(latency));
      Guard("", "worker task", task.work);
      task.work = nullptr;  // release what the work holds before it counts as finished
      lock.lock();
      --running;
      workDone.notify_all();
    }
    --threads;
    workDone.notify_all();
  }

  void TimerLoop() {
    std::unique_lock lock(mutex);
    while (!stopping && !simulated && !delayed.empty()) {
      double now = RealNow();
      auto first = delayed.begin();
      if (first->first <= now) {
        DelayedTask task = std::move(first->second);
        delayed.erase(first);
        EnqueueLocked({task.id, std::move(task.work), task.due});
        continue;
      }
      timerWake.wait_for(lock, std::chrono::duration<double>(first->first - now));
    }
    timerRunning = false;
    workDone.notify_all();
  }

  void StartTimerLocked() {
    if (timerRunning || simulated || stopping || delayed.empty()) {
      timerWake.notify_all();
      return;
    }
    timerRunning = true;
    try {
      std::thread([self = shared_from_this()] { self->TimerLoop(); }).detach();
    } catch (const std::exception& e) {
      timerRunning = false;
      Debug::LogError(std::string("Could not start the delayed-work timer: ") + e.what());
    }
  }

  // Moves delayed work due at `now` (simulated seconds) to the queue and wakes parked workers.
  // Parked workers are woken only when one of them is due: a wake-up costs the sleepers a
  // context switch each, every frame.
  void WakeSleepersLocked(double now) {
    bool woke = false;
    for (Sleeper* sleeper : sleepers) {
      if (!sleeper->woken && sleeper->due <= now + 1e-9) {
        sleeper->woken = true;
        ++running;  // outstanding again from this frame on
        woke = true;
      }
    }
    if (woke) sleepersWake.notify_all();
  }
  void ReleaseDueLocked(double now) {
    WakeSleepersLocked(now);
    while (!delayed.empty() && delayed.begin()->first <= now + 1e-9) {
      DelayedTask task = std::move(delayed.begin()->second);
      delayed.erase(delayed.begin());
      EnqueueLocked({task.id, std::move(task.work), task.due});
    }
  }

  bool WaitIdleLocked(std::unique_lock<std::mutex>& lock, double timeoutSeconds) {
    return workDone.wait_until(lock, RealDeadline(timeoutSeconds), [&] { return queue.empty() && running == 0; });
  }
};

thread_local const TaskExecutor::State* TaskExecutor::State::currentWorker = nullptr;
thread_local double TaskExecutor::State::currentTaskAt = 0;

TaskExecutor::TaskExecutor(Runtime& runtime) : _runtime(&runtime), _state(std::make_shared<State>()) {
  _state->simulatedNow = [clock = &runtime.Clock()] { return clock->Now(); };
  _state->lastSimulatedNow = _state->simulatedNow();
  // Before the main-thread queue drains, so what settled work posts lands in this frame.
  _hook = runtime.AddHook(FramePhase::EndOfFrame, [this] {
    if (Simulated()) Settle();
  });
}

TaskExecutor::TaskExecutor() : _runtime(nullptr), _state(std::make_shared<State>()) {
  _state->simulatedNow = [] { return State::RealNow(); };
}

bool TaskExecutor::IsMainThread() const { return _runtime && _runtime->IsMainThread(); }

double TaskExecutor::Now() const {
  std::lock_guard lock(_state->mutex);
  return _state->simulated ? _state->SimulatedNowLocked(IsMainThread()) : State::RealNow();
}

bool TaskExecutor::SleepFor(double seconds, std::stop_token stop) {
  if (!(seconds > 0)) return !stop.stop_requested() && !IsShutDown();
  State& state = *_state;
  std::unique_lock lock(state.mutex);
  if (stop.stop_requested() || state.stopping) return false;
  if (state.simulated && OnWorkerThread()) {
    State::Sleeper sleeper{State::currentTaskAt + seconds};
    bool stopped = false;
    state.sleepers.push_back(&sleeper);
    --state.running;
    state.workDone.notify_all();
    lock.unlock();
    {
      // A stop counts the worker as outstanding at once, so a flush right after it waits for it.
      std::stop_callback onStop(stop, [&] {
        std::lock_guard guard(state.mutex);
        if (!sleeper.woken) {
          sleeper.woken = true;
          stopped = true;
          ++state.running;
        }
        state.sleepersWake.notify_all();
      });
      lock.lock();
      state.sleepersWake.wait(lock, [&] { return sleeper.woken || state.stopping; });
      if (!sleeper.woken) ++state.running;  // shutdown
      std::erase(state.sleepers, &sleeper);
      lock.unlock();  // the stop callback may be waiting for the lock
    }
    lock.lock();
    State::currentTaskAt = sleeper.due;
    return !stopped && !state.stopping && !stop.stop_requested();
  }
  if (state.simulated) {
    // Not a worker: only the main thread moves the clock, so there is nothing to wait for.
    return true;
  }
  state.sleepersWake.wait_until(lock, stop, RealDeadline(seconds), [&] { return state.stopping; });
  return !stop.stop_requested() && !state.stopping;
}

TaskExecutor::~TaskExecutor() {
  if (_hook && _runtime) _runtime->RemoveHook(_hook);
  Shutdown();
}

TaskExecutor::TaskId TaskExecutor::Post(std::function<void()> work) {
  if (!work) return 0;
  std::lock_guard lock(_state->mutex);
  if (_state->stopping) return 0;
  TaskId id = _state->nextId++;
  double at = _state->simulated ? _state->SimulatedNowLocked(IsMainThread()) : 0.0;
  _state->EnqueueLocked({id, std::move(work), at});
  return id;
}

TaskExecutor::TaskId TaskExecutor::PostDelayed(double seconds, std::function<void()> work) {
  if (!work) return 0;
  seconds = std::max(0.0, seconds);
  std::lock_guard lock(_state->mutex);
  if (_state->stopping) return 0;
  double now = _state->simulated ? _state->SimulatedNowLocked(IsMainThread()) : State::RealNow();
  TaskId id = _state->nextId++;
  _state->delayed.emplace(now + seconds, State::DelayedTask{id, now + seconds, std::move(work)});
  if (!_state->simulated) _state->StartTimerLocked();
  return id;
}

bool TaskExecutor::Cancel(TaskId id) {
  std::function<void()> dropped;  // destroyed outside the lock
  std::lock_guard lock(_state->mutex);
  for (auto it = _state->delayed.begin(); it != _state->delayed.end(); ++it) {
    if (it->second.id == id) {
      dropped = std::move(it->second.work);
      _state->delayed.erase(it);
      return true;
    }
  }
  for (auto it = _state->queue.begin(); it != _state->queue.end(); ++it) {
    if (it->id == id) {
      dropped = std::move(it->work);
      _state->queue.erase(it);
      _state->workDone.notify_all();
      return true;
    }
  }
  return false;
}

bool TaskExecutor::Flush(double timeoutSeconds) {
  if (OnWorkerThread()) {
    Debug::LogError("TaskExecutor::Flush called from a worker task; it would wait for itself.");
    return false;
  }
  std::unique_lock lock(_state->mutex);
  return _state->WaitIdleLocked(lock, timeoutSeconds);
}

bool TaskExecutor::Settle() {
  double now = _state->simulatedNow();
  double timeout = 0;
  {
    std::lock_guard lock(_state->mutex);
    _state->lastSimulatedNow = now;
    _state->ReleaseDueLocked(now);
    timeout = _state->settleTimeout;
  }
  if (Flush(timeout)) return true;
  Debug::LogWarning("Worker work still running after " + std::to_string(static_cast<int>(timeout)) +
                    " s; the frame goes on without it.");
  return false;
}

void TaskExecutor::Shutdown(double graceSeconds) {
  std::multimap<double, State::DelayedTask> droppedDelayed;
  {
    std::unique_lock lock(_state->mutex);
    if (!_state->stopping) {
      _state->stopping = true;
      droppedDelayed.swap(_state->delayed);
      _state->workAvailable.notify_all();
      _state->timerWake.notify_all();
      _state->sleepersWake.notify_all();
    }
    if (!OnWorkerThread()) {
      bool finished = _state->workDone.wait_until(lock, RealDeadline(graceSeconds), [&] {
        return _state->queue.empty() && _state->running == 0 && _state->threads == 0 && !_state->timerRunning;
      });
      if (!finished) Debug::LogWarning("A worker task did not finish at shutdown; it is left to end on its own.");
    }
  }
  // Delayed work that never ran is destroyed here, on the calling thread, outside the lock.
}

bool TaskExecutor::IsShutDown() const {
  std::lock_guard lock(_state->mutex);
  return _state->stopping;
}

void TaskExecutor::SetSimulated(bool simulated) {
  std::lock_guard lock(_state->mutex);
  if (!_runtime) return;  // no runtime clock to follow
  if (_state->simulated == simulated) return;
  // Pending delays keep their remaining length on the new time line.
  double from = _state->simulated ? _state->lastSimulatedNow : State::RealNow();
  double to = simulated ? _state->simulatedNow() : State::RealNow();
  std::multimap<double, State::DelayedTask> moved;
  for (auto& [due, task] : _state->delayed) {
    double at = to + std::max(0.0, due - from);
    task.due = at;
    moved.emplace(at, std::move(task));
  }
  _state->delayed.swap(moved);
  if (!simulated) _state->WakeSleepersLocked(std::numeric_limits<double>::infinity());  // no frame would wake them
  _state->simulated = simulated;
  _state->lastSimulatedNow = _state->simulatedNow();
  if (!simulated) _state->StartTimerLocked();
  _state->timerWake.notify_all();
}

bool TaskExecutor::Simulated() const {
  std::lock_guard lock(_state->mutex);
  return _state->simulated;
}

void TaskExecutor::SetAddedLatency(double seconds) {
  std::lock_guard lock(_state->mutex);
  _state->addedLatency = std::max(0.0, seconds);
}

void TaskExecutor::SetSettleTimeout(double seconds) {
  std::lock_guard lock(_state->mutex);
  _state->settleTimeout = std::max(0.0, seconds);
}

size_t TaskExecutor::Running() const {
  std::lock_guard lock(_state->mutex);
  return _state->running;
}

size_t TaskExecutor::Queued() const {
  std::lock_guard lock(_state->mutex);
  return _state->queue.size();
}

size_t TaskExecutor::Delayed() const {
  std::lock_guard lock(_state->mutex);
  return _state->delayed.size();
}

bool TaskExecutor::OnWorkerThread() const { return State::currentWorker == _state.get(); }

}  // namespace Engine
