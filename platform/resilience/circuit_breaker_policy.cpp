/*
 * Stops calling a failing operation for a while after too many handled failures in a row. Run asks
 * BeforeAttemptLocked for admission, runs the attempt without the lock, then reports the result,
 * which may open, reopen or close the circuit. No timer is involved: an open circuit turns
 * half-open when a call or a State query finds _blockedUntil passed. Methods ending in Locked
 * expect the caller to hold _mutex, and the callbacks run under that lock too.
 */
#include "platform/resilience/circuit_breaker_policy.h"

#include <stdexcept>

namespace Platform::Resilience {

const char* CircuitStateName(CircuitState state) {
  switch (state) {
    case CircuitState::Closed: return "Closed";
    case CircuitState::Open: return "Open";
    case CircuitState::HalfOpen: return "HalfOpen";
  }
  return "Unknown";
}

// A break duration of zero is allowed: the circuit still opens, but the next look at it already
// finds the break over and lets a trial through.
std::shared_ptr<CircuitBreakerPolicy> CircuitBreakerPolicy::Create(Options options) {
  if (options.failuresBeforeBreaking < 1) throw std::invalid_argument("failuresBeforeBreaking must be at least 1");
  if (options.breakDuration < Duration::zero()) throw std::invalid_argument("breakDuration must not be negative");
  if (!options.clock) options.clock = SystemPolicyClock::Shared();
  return std::make_shared<CircuitBreakerPolicy>(PassKey{}, std::move(options));
}

CircuitBreakerPolicy::CircuitBreakerPolicy(PassKey, Options options) : _options(std::move(options)) {}

bool CircuitBreakerPolicy::Handles(const std::exception_ptr& exception) const {
  // The qualifier is needed because this member hides the namespace function of the same name.
  return Resilience::Handles(_options.handles, exception);
}

// Not const, since asking may itself move an open circuit to half-open and call onHalfOpen.
CircuitState CircuitBreakerPolicy::State() {
  std::lock_guard lock(_mutex);
  return StateLocked();
}

int CircuitBreakerPolicy::ConsecutiveFailures() const {
  std::lock_guard lock(_mutex);
  return _consecutiveFailures;
}

std::optional<Fault> CircuitBreakerPolicy::LastFault() const {
  std::lock_guard lock(_mutex);
  return _lastFault;
}

void CircuitBreakerPolicy::Reset() {
  std::lock_guard lock(_mutex);
  Context context;
  ResetLocked(context);
}

// Attempts may overlap, so the state can change while one runs, and the result is judged by the
// state at its end. A cancelled or unhandled trial leaves the circuit half-open, and the next
// trial waits for _blockedUntil.
void CircuitBreakerPolicy::Run(const Attempt& attempt, Context& context, const CancellationToken& token) {
  token.ThrowIfCancellationRequested();
  {
    std::lock_guard lock(_mutex);
    BeforeAttemptLocked();
  }
  std::exception_ptr failure;
  try {
    attempt(context, token);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cancellation and exceptions this breaker does not handle say nothing about the service.
  if (failure && (IsCancellationOf(failure, token) || !Handles(failure))) std::rethrow_exception(failure);
  std::lock_guard lock(_mutex);
  if (!failure) {
    OnSuccessLocked(context);
    return;
  }
  OnFailureLocked(Fault(failure), context);
  std::rethrow_exception(failure);
}

CircuitState CircuitBreakerPolicy::StateLocked() {
  if (_state == CircuitState::Open && _options.clock->Now() >= _blockedUntil) {
    _state = CircuitState::HalfOpen;
    if (_options.onHalfOpen) _options.onHalfOpen();
  }
  return _state;
}

void CircuitBreakerPolicy::BeforeAttemptLocked() {
  switch (StateLocked()) {
    case CircuitState::Closed: return;
    case CircuitState::HalfOpen: {
      // One trial per break duration: a trial that hangs does not keep the circuit shut for good.
      const TimePoint now = _options.clock->Now();
      // On entering half-open the deadline has already passed, so the first caller gets the trial
      // and moves it on. With a 30 s break that opened at 100, a call at 135 is the trial and sets
      // 165; a call at 140 is refused, and one at 165 may try again.
      if (now >= _blockedUntil) {
        _blockedUntil = SaturatingAdd(now, _options.breakDuration);
        return;
      }
      throw BrokenCircuitException(_lastFault);
    }
    case CircuitState::Open: throw BrokenCircuitException(_lastFault);
  }
}

void CircuitBreakerPolicy::OnSuccessLocked(Context& context) {
  if (_state == CircuitState::HalfOpen) ResetLocked(context);
  // A success of an attempt that began before the circuit opened clears the count but does not close it.
  _consecutiveFailures = 0;
}

void CircuitBreakerPolicy::OnFailureLocked(const Fault& fault, Context& context) {
  // Recorded in every state, so a refused call carries the newest handled fault.
  _lastFault = fault;
  switch (_state) {
    case CircuitState::HalfOpen: BreakLocked(fault, context); return;
    case CircuitState::Closed:
      // With a limit of 3, the third failure in a row opens the circuit; a success after the
      // second starts the count again.
      if (++_consecutiveFailures >= _options.failuresBeforeBreaking) BreakLocked(fault, context);
      return;
    case CircuitState::Open:
      // An attempt let through before the circuit opened: the circuit is open already.
      return;
  }
}

void CircuitBreakerPolicy::BreakLocked(const Fault& fault, Context& context) {
  const CircuitState previous = _state;
  // State and deadline are set before the callback, so the circuit is open even if onBreak throws.
  _state = CircuitState::Open;
  _blockedUntil = SaturatingAdd(_options.clock->Now(), _options.breakDuration);
  if (_options.onBreak) _options.onBreak(fault, previous, _options.breakDuration, context);
}

void CircuitBreakerPolicy::ResetLocked(Context& context) {
  const CircuitState previous = _state;
  _state = CircuitState::Closed;
  _consecutiveFailures = 0;
  _blockedUntil = TimePoint::min();
  // Resetting a closed circuit clears the count without calling onReset. _lastFault is kept, so
  // LastFault still answers after a reset.
  if (previous != CircuitState::Closed && _options.onReset) _options.onReset(context);
}

std::shared_ptr<CircuitBreakerPolicy> CircuitBreaker(int failuresBeforeBreaking, Duration breakDuration,
                                                     CircuitBreakerPolicy::OnBreak onBreak,
                                                     CircuitBreakerPolicy::OnReset onReset,
                                                     CircuitBreakerPolicy::OnHalfOpen onHalfOpen,
                                                     ExceptionPredicate handles, std::shared_ptr<IPolicyClock> clock) {
  return CircuitBreakerPolicy::Create({.failuresBeforeBreaking = failuresBeforeBreaking,
                                       .breakDuration = breakDuration,
                                       .onBreak = std::move(onBreak),
                                       .onReset = std::move(onReset),
                                       .onHalfOpen = std::move(onHalfOpen),
                                       .handles = std::move(handles),
                                       .clock = std::move(clock)});
}

}  // namespace Platform::Resilience
