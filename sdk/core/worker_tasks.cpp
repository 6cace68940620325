/*
 * Runs every job on a thread of its own and keeps that thread until it has been joined. Run and
 * WaitAll share one process-wide pool; each new job first sweeps out the finished ones under the
 * pool's mutex.
 */
#include "sdk/core/worker_tasks.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace Orv::Components {

namespace {

struct Job {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

class Pool {
 public:
  ~Pool() { JoinAll(); }

  void Run(std::function<void()> work) {
    std::lock_guard lock(_mutex);
    for (auto it = _jobs.begin(); it != _jobs.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = _jobs.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
      try {
        work();
      } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Exception in worker task: ") + e.what());
      }
      // Set last, so the join in Run waits only for the thread to wind down, not for the job.
      done->store(true);
    });
    _jobs.push_back({std::move(thread), std::move(done)});
  }

  void JoinAll() {
    std::vector<Job> jobs;
    {
      std::lock_guard lock(_mutex);
      // Joining happens outside the lock: a job still running may call Run itself, which needs the
      // mutex to return.
      jobs.swap(_jobs);
    }
    for (auto& job : jobs) job.thread.join();
  }

 private:
  std::mutex _mutex;
  std::vector<Job> _jobs;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

void WorkerTasks::Run(std::function<void()> job) {
  if (job) ThePool().Run(std::move(job));
}

void WorkerTasks::WaitAll() { ThePool().JoinAll(); }

}  // namespace Orv::Components
