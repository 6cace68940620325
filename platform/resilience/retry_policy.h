#pragma once
// Retry: runs the action again after a wait each time it fails with a handled exception.

#include <functional>
#include <memory>
#include <optional>

#include "platform/resilience/policy.h"
#include "platform/resilience/policy_clock.h"

namespace Platform::Resilience {

class RetryPolicy final : public Policy {
 public:
  // The wait before retry number `retryNumber` (1 for the first retry). Negative waits count as 0.
  using SleepDurationProvider = std::function<Duration(int retryNumber, const Fault& fault, Context& context)>;
  // Called on the executing thread after a failed attempt and before the wait that follows it.
  using OnRetry = std::function<void(const Fault& fault, Duration wait, int retryNumber, Context& context)>;

  struct Options {
    std::optional<int> retryCount;        // retries after the first attempt; empty: without limit
    SleepDurationProvider sleepDuration;  // empty: no wait
    OnRetry onRetry;
    ExceptionPredicate handles;           // empty: every exception
    std::shared_ptr<IPolicyClock> clock;  // empty: the system clock
  };

  static std::shared_ptr<RetryPolicy> Create(Options options);

  bool Handles(const std::exception_ptr& exception) const override;
  const std::optional<int>& RetryCount() const { return _options.retryCount; }

 protected:
  void Run(const Attempt& attempt, Context& context, const CancellationToken& token) override;

 private:
  struct PassKey {};

 public:
  RetryPolicy(PassKey, Options options);

 private:
  Options _options;
};

// Retries without limit, waiting `wait` before each retry. Ends only on success, on an exception it
// does not handle, or on cancellation (checked before each attempt and during each wait).
std::shared_ptr<RetryPolicy> WaitAndRetryForever(Duration wait, RetryPolicy::OnRetry onRetry = {},
                                                 ExceptionPredicate handles = {},
                                                 std::shared_ptr<IPolicyClock> clock = {});

std::shared_ptr<RetryPolicy> WaitAndRetryForever(RetryPolicy::SleepDurationProvider sleepDuration,
                                                 RetryPolicy::OnRetry onRetry = {}, ExceptionPredicate handles = {},
                                                 std::shared_ptr<IPolicyClock> clock = {});

// At most `retryCount` retries; then the last failure leaves the policy.
std::shared_ptr<RetryPolicy> WaitAndRetry(int retryCount, Duration wait, RetryPolicy::OnRetry onRetry = {},
                                          ExceptionPredicate handles = {}, std::shared_ptr<IPolicyClock> clock = {});

}  // namespace Platform::Resilience
