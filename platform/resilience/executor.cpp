#include "platform/resilience/executor.h"

#include <algorithm>

namespace Platform::Resilience {

ThreadExecutor::~ThreadExecutor() { JoinAll(); }

void ThreadExecutor::Post(std::function<void()> work) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), finished]() mutable {
    try {
      work();
    } catch (...) {
      // A work item has nowhere to report to; policy executions capture their own outcome.
    }
    work = nullptr;  // release what the work holds before the thread counts as finished
    finished->store(true);
  });
  std::lock_guard lock(_mutex);
  ReapFinishedLocked();
  _workers.push_back({std::move(thread), std::move(finished)});
}

size_t ThreadExecutor::Running() const {
  std::lock_guard lock(_mutex);
  return static_cast<size_t>(std::count_if(_workers.begin(), _workers.end(),
                                           [](const Worker& worker) { return !worker.finished->load(); }));
}

void ThreadExecutor::JoinAll() {
  for (;;) {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(_mutex);
      workers.swap(_workers);
    }
    if (workers.empty()) return;
    for (Worker& worker : workers) worker.thread.join();
  }
}

void ThreadExecutor::ReapFinishedLocked() {
  std::erase_if(_workers, [](Worker& worker) {
    if (!worker.finished->load()) return false;
    worker.thread.join();
    return true;
  });
}

int CurrentThreadNumber() {
  static std::atomic<int> next{1};
  thread_local const int number = next.fetch_add(1);
  return number;
}

}  // namespace Platform::Resilience
