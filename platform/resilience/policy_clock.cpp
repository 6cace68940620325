/*
 * Supplies the time policies wait on, either from the steady clock or from a manually driven one.
 * Both turn a duration into a deadline with SaturatingAdd and end a wait early when the token is
 * cancelled. In the manual clock, one mutex guards the time, the sleeper list and the log, and one
 * condition variable serves both sleepers and threads waiting for sleepers.
 */
#include "platform/resilience/policy_clock.h"

#include <algorithm>

namespace Platform::Resilience {

TimePoint SaturatingAdd(TimePoint now, Duration d) {
  if (d <= Duration::zero()) return now;
  // Compares against the room left, because computing now + d first could overflow. If the maximum
  // were 100, now 60 and d 50, then 60 > 50 gives the maximum.
  if (now.time_since_epoch() > Duration::max() - d) return TimePoint::max();
  return now + d;
}

std::shared_ptr<IPolicyClock> SystemPolicyClock::Shared() {
  static const std::shared_ptr<IPolicyClock> clock = std::make_shared<SystemPolicyClock>();
  return clock;
}

TimePoint SystemPolicyClock::Now() const { return std::chrono::steady_clock::now(); }

bool SystemPolicyClock::SleepFor(Duration duration, const CancellationToken& token) {
  if (token.IsCancellationRequested()) return false;
  if (duration <= Duration::zero()) return true;
  const TimePoint deadline = SaturatingAdd(Now(), duration);
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate never holds: the wait ends at the deadline or when the token is cancelled.
  wake.wait_until(lock, token.StopToken(), deadline, [] { return false; });
  return !token.IsCancellationRequested();
}

ManualPolicyClock::ManualPolicyClock(SleepMode mode, TimePoint start) : _mode(mode), _start(start), _now(start) {}

TimePoint ManualPolicyClock::Now() const {
  std::lock_guard lock(_mutex);
  return _now;
}

Duration ManualPolicyClock::Elapsed() const {
  std::lock_guard lock(_mutex);
  return _now - _start;
}

bool ManualPolicyClock::SleepFor(Duration duration, const CancellationToken& token) {
  std::unique_lock lock(_mutex);
  // Logged before the early returns, so cancelled and zero-length sleeps appear too.
  _sleepLog.push_back(duration);
  if (token.IsCancellationRequested()) return false;
  if (duration <= Duration::zero()) return true;
  if (_mode == SleepMode::AutoAdvance) {
    _now = SaturatingAdd(_now, duration);
    return true;
  }
  // Lives on this thread's stack while the list holds its address, so it must be off the list
  // before this function returns.
  Sleeper sleeper{SaturatingAdd(_now, duration)};
  _sleepers.push_back(&sleeper);
  _changed.notify_all();
  _changed.wait(lock, token.StopToken(), [&] { return sleeper.woken; });
  // Advance has already removed a sleeper it woke; a cancelled one is still listed and is removed
  // here.
  auto it = std::find(_sleepers.begin(), _sleepers.end(), &sleeper);
  if (it != _sleepers.end()) _sleepers.erase(it);
  _changed.notify_all();
  return sleeper.woken && !token.IsCancellationRequested();
}

void ManualPolicyClock::Advance(Duration duration) {
  std::lock_guard lock(_mutex);
  _now = SaturatingAdd(_now, duration);
  std::erase_if(_sleepers, [&](Sleeper* sleeper) {
    // A deadline equal to now counts as reached: a 5 s sleep survives Advance(3 s) and wakes on a
    // further Advance(2 s).
    if (sleeper->deadline > _now) return false;
    sleeper->woken = true;
    return true;
  });
  _changed.notify_all();
}

size_t ManualPolicyClock::Sleepers() const {
  std::lock_guard lock(_mutex);
  return _sleepers.size();
}

bool ManualPolicyClock::WaitForSleepers(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(_mutex);
  return _changed.wait_for(lock, timeout, [&] { return _sleepers.size() >= count; });
}

std::vector<Duration> ManualPolicyClock::SleepLog() const {
  std::lock_guard lock(_mutex);
  return _sleepLog;
}

}  // namespace Platform::Resilience
