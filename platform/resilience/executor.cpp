/*
 * Runs policy work and policy waits on an engine task executor, and hands out per-thread numbers.
 */
#include "platform/resilience/executor.h"

#include <atomic>
#include <chrono>

namespace Platform::Resilience {

ThreadExecutor::~ThreadExecutor() {
  // Flushing first gives posted works up to 60 seconds to finish before the shutdown goes ahead.
  _tasks.Flush(kJoinTimeoutSeconds);
  _tasks.Shutdown();
}

TimePoint TaskPolicyClock::Now() const {
  auto since = std::chrono::duration<double>(_tasks.Now());
  return TimePoint(std::chrono::duration_cast<Duration>(since));
}

bool TaskPolicyClock::SleepFor(Duration duration, const CancellationToken& token) {
  // Checked before the duration, so a zero-length wait under a cancelled token still returns
  // false.
  if (token.IsCancellationRequested()) return false;
  if (duration <= Duration::zero()) return true;
  double seconds = duration >= std::chrono::hours(24 * 365 * 100) ? 1e12  // "until cancelled"
                                                                  : std::chrono::duration<double>(duration).count();
  return _tasks.SleepFor(seconds, token.StopToken());
}

int CurrentThreadNumber() {
  static std::atomic<int> next{1};
  thread_local const int number = next.fetch_add(1);
  return number;
}

}  // namespace Platform::Resilience
