#pragma once
// Where asynchronous policy executions run. Retries and their waits hold a worker for as long as
// they last; the workers are the engine's task executor's.

#include <cstddef>
#include <functional>
#include <memory>

#include "engine/tasks/task_executor.h"
#include "platform/resilience/policy_clock.h"

namespace Platform::Resilience {

class IExecutor {
 public:
  virtual ~IExecutor() = default;
  virtual void Post(std::function<void()> work) = 0;
};

// Runs the work at once on the posting thread (tests, or callers that are workers already).
class InlineExecutor final : public IExecutor {
 public:
  void Post(std::function<void()> work) override { work(); }
};

// Posts onto an engine task executor (the runtime's: runtime.Service<Engine::TaskExecutor>()).
// Work refused after its shutdown is dropped.
class TaskExecutorAdapter final : public IExecutor {
 public:
  explicit TaskExecutorAdapter(Engine::TaskExecutor& tasks) : _tasks(tasks) {}
  void Post(std::function<void()> work) override { _tasks.Post(std::move(work)); }
  Engine::TaskExecutor& Tasks() const { return _tasks; }

 private:
  Engine::TaskExecutor& _tasks;
};

// An executor of its own, for callers without a runtime. The destructor waits for the works
// (bounded): cancel the executions that retry forever before it runs.
class ThreadExecutor final : public IExecutor {
 public:
  static constexpr double kJoinTimeoutSeconds = 60.0;

  ThreadExecutor() = default;
  ~ThreadExecutor() override;
  ThreadExecutor(const ThreadExecutor&) = delete;
  ThreadExecutor& operator=(const ThreadExecutor&) = delete;

  void Post(std::function<void()> work) override { _tasks.Post(std::move(work)); }
  // Works posted and not finished yet.
  size_t Running() const { return _tasks.Running() + _tasks.Queued(); }
  // Waits until every work posted so far has finished. Not from one of this executor's workers.
  void JoinAll() { _tasks.Flush(kJoinTimeoutSeconds); }

 private:
  Engine::TaskExecutor _tasks;
};

// The policies' time on an engine task executor's time line: in a simulated run, retry waits and
// breaker breaks count the runtime clock's seconds and a waiting retry does not hold frames back.
class TaskPolicyClock final : public IPolicyClock {
 public:
  explicit TaskPolicyClock(Engine::TaskExecutor& tasks) : _tasks(tasks) {}
  TimePoint Now() const override;
  bool SleepFor(Duration duration, const CancellationToken& token) override;

 private:
  Engine::TaskExecutor& _tasks;
};

// A small positive number for the calling thread, stable for its life (1 for the first thread that
// asks). For log lines that name the thread a retry runs on.
int CurrentThreadNumber();

}  // namespace Platform::Resilience
