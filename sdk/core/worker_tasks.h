#pragma once
// Short jobs on worker threads. Every job's thread is joined: finished ones when the next job
// starts, the rest at WaitAll() or at the end of the process.

#include <functional>

namespace Orv::Components {

class WorkerTasks {
 public:
  static void Run(std::function<void()> job);
  static void WaitAll();
};

}  // namespace Orv::Components
