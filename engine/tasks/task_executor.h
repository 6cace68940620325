#pragma once
// Worker work for every module: a runtime service (runtime.Service<Engine::TaskExecutor>()).
// Work runs on worker threads; results go back to the main thread through
// runtime.Dispatcher()->Post(fn).
//
// Time: by default delayed work waits real seconds. In a simulated run (SetSimulated(true):
// headless runs on a FakeClock) delayed work waits the runtime clock's seconds, and each frame,
// before the main-thread queue is drained, releases the delayed work that is due and waits until
// all outstanding work has finished (bounded by SetSettleTimeout). So game time never passes a
// step that waits on a worker, and a run gives the same lines in the same order on any load.
//
// Shutdown cancels delayed work and takes no more; work already due still runs. It waits a short
// grace for that and leaves a stuck worker behind instead of blocking.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace Engine {

class Runtime;

class TaskExecutor {
 public:
  using TaskId = uint64_t;  // 0: not accepted
  static constexpr double kDefaultSettleTimeout = 30.0;
  static constexpr double kDefaultShutdownGrace = 2.0;

  explicit TaskExecutor(Runtime& runtime);
  // Without a runtime (tools, runtime-less tests): real time only, no frame to settle in.
  TaskExecutor();
  ~TaskExecutor();
  TaskExecutor(const TaskExecutor&) = delete;
  TaskExecutor& operator=(const TaskExecutor&) = delete;

  // From any thread. Empty work or work after Shutdown is not accepted (0).
  TaskId Post(std::function<void()> work);
  TaskId PostDelayed(double seconds, std::function<void()> work);
  // Drops work that has not started yet; false when it started, finished or is unknown.
  bool Cancel(TaskId id);

  // Waits (real time) until all work posted so far, and what it posts in turn, has finished.
  // Delayed work that is not due does not count. False on timeout, and when called from one of
  // this executor's workers (it would wait for itself).
  bool Flush(double timeoutSeconds);
  void Shutdown(double graceSeconds = kDefaultShutdownGrace);
  bool IsShutDown() const;

  // Seconds on the executor's time line: the runtime clock in a simulated run (for a worker,
  // the time its task belongs to), the monotonic clock otherwise.
  double Now() const;
  // Waits `seconds` on that time line; false as soon as `stop` is requested or the executor shuts
  // down. On a worker in a simulated run the wait does not hold frames back: the worker counts as
  // outstanding again from the frame whose clock reaches the end of the wait.
  bool SleepFor(double seconds, std::stop_token stop = {});

  void SetSimulated(bool simulated);
  bool Simulated() const;
  void SetSettleTimeout(double seconds);
  // Main thread, simulated runs: releases due delayed work and waits for what is outstanding.
  // The frame calls it; tests may too.
  bool Settle();

  // Each task waits this many real seconds before it runs: for tests and runs that show the
  // outcome does not depend on how fast the workers are.
  void SetAddedLatency(double seconds);

  size_t Running() const;  // started, not finished
  size_t Queued() const;   // accepted, not started (due)
  size_t Delayed() const;  // waiting for their time
  bool OnWorkerThread() const;

  // Threads kept at most; more work waits in the queue.
  static constexpr size_t kMaxWorkers = 32;

 private:
  struct State;
  bool IsMainThread() const;
  Runtime* _runtime;
  std::shared_ptr<State> _state;
  int _hook = 0;
};

}  // namespace Engine
