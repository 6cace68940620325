#pragma once
// Where asynchronous policy executions run. Retries and their waits block a thread for as long
// as they last, so the default gives each execution a thread of its own.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// One worker thread per posted work. The destructor joins them all: cancel the executions that
// retry forever before it runs.
class ThreadExecutor final : public IExecutor {
 public:
  ThreadExecutor() = default;
  ~ThreadExecutor() override;
  ThreadExecutor(const ThreadExecutor&) = delete;
  ThreadExecutor& operator=(const ThreadExecutor&) = delete;

  void Post(std::function<void()> work) override;
  // Works started and not finished yet.
  size_t Running() const;
  // Waits until every work posted so far has finished. Not from one of this executor's workers.
  void JoinAll();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void ReapFinishedLocked();

  mutable std::mutex _mutex;
  std::vector<Worker> _workers;
};

// A small positive number for the calling thread, stable for its life (1 for the first thread that
// asks). For log lines that name the thread a retry runs on.
int CurrentThreadNumber();

}  // namespace Platform::Resilience
