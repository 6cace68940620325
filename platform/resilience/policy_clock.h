#pragma once
// Time as the policies see it: "now" for the breaker's open period and the waits between retries.
// Injectable so tests run whole timelines without waiting for real.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/resilience/cancellation.h"

namespace Platform::Resilience {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// now + d without overflow (an open period of Duration::max() means "until reset").
TimePoint SaturatingAdd(TimePoint now, Duration d);

class IPolicyClock {
 public:
  virtual ~IPolicyClock() = default;
  virtual TimePoint Now() const = 0;
  // Blocks the calling thread for `duration`. Returns false as soon as `token` is cancelled
  // (also when it already was), true when the whole duration has passed.
  virtual bool SleepFor(Duration duration, const CancellationToken& token) = 0;
};

// The monotonic clock; waits end promptly on cancellation.
class SystemPolicyClock final : public IPolicyClock {
 public:
  // One instance shared by every policy that is given no clock.
  static std::shared_ptr<IPolicyClock> Shared();

  TimePoint Now() const override;
  bool SleepFor(Duration duration, const CancellationToken& token) override;
};

// A clock for tests. Time moves only through Advance (Block mode) or by the sleeps themselves
// (AutoAdvance mode: a sleep moves time forward and returns at once, so a single-threaded
// execution runs its whole timeline instantly).
class ManualPolicyClock final : public IPolicyClock {
 public:
  enum class SleepMode { Block, AutoAdvance };

  explicit ManualPolicyClock(SleepMode mode = SleepMode::Block, TimePoint start = TimePoint{});

  TimePoint Now() const override;
  bool SleepFor(Duration duration, const CancellationToken& token) override;

  // Moves time forward and wakes every sleeper whose deadline has come. Once this returns,
  // the woken sleepers no longer count in Sleepers().
  void Advance(Duration duration);
  Duration Elapsed() const;

  // Threads blocked in SleepFor right now (Block mode).
  size_t Sleepers() const;
  // Waits (in real time, at most `timeout`) until at least `count` threads sleep.
  bool WaitForSleepers(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Every duration asked of SleepFor, in call order.
  std::vector<Duration> SleepLog() const;

 private:
  struct Sleeper {
    TimePoint deadline;
    bool woken = false;
  };

  const SleepMode _mode;
  const TimePoint _start;
  mutable std::mutex _mutex;
  mutable std::condition_variable_any _changed;
  TimePoint _now;
  std::vector<Sleeper*> _sleepers;
  std::vector<Duration> _sleepLog;
};

}  // namespace Platform::Resilience
