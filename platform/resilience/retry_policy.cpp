/*
 * Runs an attempt in a loop until it succeeds, throws something the policy does not retry, uses up
 * its retries or is cancelled. Each failure is held as an exception pointer, so the delay
 * provider, the retry callback and the wait run outside the catch block. The free functions at the
 * end only fill in options for Create, which supplies the default clock that Run relies on.
 */
#include "platform/resilience/retry_policy.h"

#include <climits>
#include <stdexcept>

namespace Platform::Resilience {

std::shared_ptr<RetryPolicy> RetryPolicy::Create(Options options) {
  // Zero is accepted and means a single attempt; an empty count means no limit.
  if (options.retryCount && *options.retryCount < 0) throw std::invalid_argument("retryCount must not be negative");
  if (!options.clock) options.clock = SystemPolicyClock::Shared();
  return std::make_shared<RetryPolicy>(PassKey{}, std::move(options));
}

RetryPolicy::RetryPolicy(PassKey, Options options) : _options(std::move(options)) {}

bool RetryPolicy::Handles(const std::exception_ptr& exception) const {
  return Resilience::Handles(_options.handles, exception);
}

void RetryPolicy::Run(const Attempt& attempt, Context& context, const CancellationToken& token) {
  int retries = 0;
  for (;;) {
    // Also covers cancellation that arrives during onRetry when the wait is zero, since the clock
    // is then not consulted.
    token.ThrowIfCancellationRequested();
    std::exception_ptr failure;
    try {
      attempt(context, token);
      return;
    } catch (...) {
      failure = std::current_exception();
    }

    // A cancellation of this token leaves at once, even when the handles predicate is empty and so
    // accepts every exception.
    if (IsCancellationOf(failure, token) || !Handles(failure)) std::rethrow_exception(failure);
    // With retryCount 2, failures at retries 0 and 1 go on and the one at 2 is rethrown, so three
    // attempts run in all.
    if (_options.retryCount && retries >= *_options.retryCount) std::rethrow_exception(failure);
    // Cancelled while the attempt ran: stop here rather than announce a retry that will not come.
    token.ThrowIfCancellationRequested();

    // Unlimited retries could otherwise overflow the signed counter; it stays at INT_MAX instead.
    if (retries < INT_MAX) ++retries;
    const Fault fault(failure);
    // An exception from this provider or from onRetry leaves Run without a retry, as both are
    // called outside the try.
    Duration wait = _options.sleepDuration ? _options.sleepDuration(retries, fault, context) : Duration::zero();
    if (wait < Duration::zero()) wait = Duration::zero();
    if (_options.onRetry) _options.onRetry(fault, wait, retries, context);
    // A false result from SleepFor means the wait was cut short, and is reported as cancellation.
    if (wait > Duration::zero() && !_options.clock->SleepFor(wait, token)) throw OperationCanceledException();
  }
}

std::shared_ptr<RetryPolicy> WaitAndRetryForever(Duration wait, RetryPolicy::OnRetry onRetry,
                                                 ExceptionPredicate handles, std::shared_ptr<IPolicyClock> clock) {
  return WaitAndRetryForever([wait](int, const Fault&, Context&) { return wait; }, std::move(onRetry),
                             std::move(handles), std::move(clock));
}

std::shared_ptr<RetryPolicy> WaitAndRetryForever(RetryPolicy::SleepDurationProvider sleepDuration,
                                                 RetryPolicy::OnRetry onRetry, ExceptionPredicate handles,
                                                 std::shared_ptr<IPolicyClock> clock) {
  return RetryPolicy::Create({.retryCount = std::nullopt,
                              .sleepDuration = std::move(sleepDuration),
                              .onRetry = std::move(onRetry),
                              .handles = std::move(handles),
                              .clock = std::move(clock)});
}

std::shared_ptr<RetryPolicy> WaitAndRetry(int retryCount, Duration wait, RetryPolicy::OnRetry onRetry,
                                          ExceptionPredicate handles, std::shared_ptr<IPolicyClock> clock) {
  return RetryPolicy::Create({.retryCount = retryCount,
                              .sleepDuration = [wait](int, const Fault&, Context&) { return wait; },
                              .onRetry = std::move(onRetry),
                              .handles = std::move(handles),
                              .clock = std::move(clock)});
}

}  // namespace Platform::Resilience
