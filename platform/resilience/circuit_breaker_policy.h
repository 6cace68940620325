#pragma once
// Consecutive-failure circuit breaker.
//
//   Closed   --N consecutive handled failures-->                Open (for the break duration)
//   Open     --first look at the state once the duration is over--> HalfOpen
//   HalfOpen --one trial per break duration; others refused-->   trial succeeds: Closed
//                                                               trial fails:    Open again
//
// While open (and for the non-trial attempts while half-open) the attempt is not run: the breaker
// throws BrokenCircuitException. One breaker may be shared by many executions on many threads.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/resilience/policy.h"
#include "platform/resilience/policy_clock.h"

namespace Platform::Resilience {

enum class CircuitState { Closed, Open, HalfOpen };

const char* CircuitStateName(CircuitState state);

class CircuitBreakerPolicy final : public Policy {
 public:
  // The hooks run on the thread whose attempt (or state read) changed the state, under the breaker's
  // lock, so they see the transitions in order. Keep them short (a log line); they may read the state.
  using OnBreak =
      std::function<void(const Fault& fault, CircuitState previousState, Duration breakDuration, Context& context)>;
  using OnReset = std::function<void(Context& context)>;
  using OnHalfOpen = std::function<void()>;

  struct Options {
    int failuresBeforeBreaking = 1;
    Duration breakDuration{};
    OnBreak onBreak;
    OnReset onReset;
    OnHalfOpen onHalfOpen;
    ExceptionPredicate handles;           // empty: every exception
    std::shared_ptr<IPolicyClock> clock;  // empty: the system clock
  };

  static std::shared_ptr<CircuitBreakerPolicy> Create(Options options);

  bool Handles(const std::exception_ptr& exception) const override;

  // Reading the state turns an open circuit whose duration is over half-open (calling onHalfOpen).
  CircuitState State();
  int ConsecutiveFailures() const;
  // The failure that last counted against the circuit.
  std::optional<Fault> LastFault() const;
  // Closes the circuit by hand (onReset runs when it was not closed).
  void Reset();

 protected:
  void Run(const Attempt& attempt, Context& context, const CancellationToken& token) override;

 private:
  struct PassKey {};

 public:
  CircuitBreakerPolicy(PassKey, Options options);

 private:
  CircuitState StateLocked();
  void BeforeAttemptLocked();
  void OnSuccessLocked(Context& context);
  void OnFailureLocked(const Fault& fault, Context& context);
  void BreakLocked(const Fault& fault, Context& context);
  void ResetLocked(Context& context);

  const Options _options;
  // Recursive so that a hook may read the state (or even run through this breaker) on its own thread.
  mutable std::recursive_mutex _mutex;
  CircuitState _state = CircuitState::Closed;
  int _consecutiveFailures = 0;
  TimePoint _blockedUntil = TimePoint::min();
  std::optional<Fault> _lastFault;
};

// Opens after `failuresBeforeBreaking` consecutive handled failures and stays open `breakDuration`.
std::shared_ptr<CircuitBreakerPolicy> CircuitBreaker(int failuresBeforeBreaking, Duration breakDuration,
                                                     CircuitBreakerPolicy::OnBreak onBreak = {},
                                                     CircuitBreakerPolicy::OnReset onReset = {},
                                                     CircuitBreakerPolicy::OnHalfOpen onHalfOpen = {},
                                                     ExceptionPredicate handles = {},
                                                     std::shared_ptr<IPolicyClock> clock = {});

}  // namespace Platform::Resilience
