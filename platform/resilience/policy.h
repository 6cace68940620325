#pragma once
// The base of every policy: run an action under it, or run it and capture the outcome
// (synchronously, or on a worker through an executor).

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/resilience/cancellation.h"
#include "platform/resilience/context.h"
#include "platform/resilience/executor.h"
#include "platform/resilience/fault.h"

namespace Platform::Resilience {

enum class OutcomeType { Successful, Failure, Cancelled };

const char* OutcomeTypeName(OutcomeType outcome);

template <class T>
class PolicyResult {
 public:
  using ValueType = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  static PolicyResult Success(ValueType value = ValueType{}) {
    PolicyResult result(OutcomeType::Successful);
    result._value.emplace(std::move(value));
    return result;
  }
  static PolicyResult Failed(Fault fault, bool handledByPolicy) {
    PolicyResult result(OutcomeType::Failure);
    result._fault.emplace(std::move(fault));
    result._handledByPolicy = handledByPolicy;
    return result;
  }
  static PolicyResult Canceled(Fault fault) {
    PolicyResult result(OutcomeType::Cancelled);
    result._fault.emplace(std::move(fault));
    return result;
  }

  OutcomeType Outcome() const { return _outcome; }
  bool IsSuccess() const { return _outcome == OutcomeType::Successful; }
  bool IsFailure() const { return _outcome == OutcomeType::Failure; }
  bool IsCancelled() const { return _outcome == OutcomeType::Cancelled; }

  // The action's value; only for a successful outcome.
  const ValueType& Value() const requires(!std::is_void_v<T>) {
    if (!_value) throw std::logic_error("PolicyResult has no value: the execution did not succeed");
    return *_value;
  }

  // The final exception of a failure, or the cancellation of a cancelled execution.
  const std::optional<Fault>& FinalFault() const { return _fault; }
  // For a failure: whether the executing policy handles that exception (it was retried or counted
  // until the policy gave up) as opposed to one that passed straight through.
  bool HandledByPolicy() const { return _handledByPolicy; }

 private:
  explicit PolicyResult(OutcomeType outcome) : _outcome(outcome) {}

  OutcomeType _outcome;
  std::optional<ValueType> _value;
  std::optional<Fault> _fault;
  bool _handledByPolicy = false;
};

class Policy;

// The handle of an execution started on a worker. Copies share the one result.
template <class T>
class PolicyTask {
 public:
  PolicyTask() = default;

  // A default-made task has no execution behind it; the other members throw std::logic_error on it.
  bool IsValid() const { return _state != nullptr; }
  bool IsDone() const {
    State& state = Checked();
    std::lock_guard lock(state.mutex);
    return state.result.has_value();
  }
  void Wait() const {
    State& state = Checked();
    std::unique_lock lock(state.mutex);
    state.done.wait(lock, [&] { return state.result.has_value(); });
  }
  // Real time: for tests and for shutdown paths that bound how long they wait.
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> timeout) const {
    State& state = Checked();
    std::unique_lock lock(state.mutex);
    return state.done.wait_for(lock, timeout, [&] { return state.result.has_value(); });
  }
  // Waits, then gives the outcome (it never changes afterwards).
  const PolicyResult<T>& Result() const {
    Wait();
    return *_state->result;
  }

 private:
  friend class Policy;

  struct State {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<PolicyResult<T>> result;

    void Publish(PolicyResult<T> outcome) {
      {
        std::lock_guard lock(mutex);
        result.emplace(std::move(outcome));
      }
      done.notify_all();
    }
  };

  explicit PolicyTask(std::shared_ptr<State> state) : _state(std::move(state)) {}

  State& Checked() const {
    if (!_state) throw std::logic_error("PolicyTask has no execution");
    return *_state;
  }

  std::shared_ptr<State> _state;
};

namespace Detail {

// Actions may take (Context&, const CancellationToken&), (const CancellationToken&), (Context&) or nothing.
template <class F>
decltype(auto) InvokeAction(F& action, Context& context, const CancellationToken& token) {
  if constexpr (std::is_invocable_v<F&, Context&, const CancellationToken&>) {
    return action(context, token);
  } else if constexpr (std::is_invocable_v<F&, const CancellationToken&>) {
    return action(token);
  } else if constexpr (std::is_invocable_v<F&, Context&>) {
    return action(context);
  } else {
    static_assert(std::is_invocable_v<F&>,
                  "a policy action takes (Context&, const CancellationToken&), "
                  "(const CancellationToken&), (Context&) or nothing");
    return action();
  }
}

template <class F>
using ActionResult = std::remove_cvref_t<decltype(InvokeAction(
    std::declval<std::remove_reference_t<F>&>(), std::declval<Context&>(), std::declval<const CancellationToken&>()))>;

}  // namespace Detail

// True when the exception is a cancellation of `token` (not a failure to retry or count).
bool IsCancellationOf(const std::exception_ptr& exception, const CancellationToken& token);

class Policy : public std::enable_shared_from_this<Policy> {
 public:
  using Attempt = std::function<void(Context&, const CancellationToken&)>;
  template <class R>
  using Completion = std::function<void(const PolicyResult<R>&)>;

  virtual ~Policy() = default;
  Policy(const Policy&) = delete;
  Policy& operator=(const Policy&) = delete;

  // Whether this policy handles the exception (retries it, counts it as a failure).
  virtual bool Handles(const std::exception_ptr& exception) const = 0;

  // Runs the action under the policy and returns its value; the final failure leaves as an exception
  // (OperationCanceledException when cancelled, BrokenCircuitException for an open breaker).
  template <class F>
  auto Execute(F&& action, Context& context, const CancellationToken& token = {}) {
    using R = Detail::ActionResult<F>;
    if constexpr (std::is_void_v<R>) {
      Run([&](Context& c, const CancellationToken& t) { Detail::InvokeAction(action, c, t); }, context, token);
    } else {
      std::optional<R> value;
      Run(
          [&](Context& c, const CancellationToken& t) {
            value.reset();
            value.emplace(Detail::InvokeAction(action, c, t));
          },
          context, token);
      return R(std::move(*value));
    }
  }

  // Runs the action under the policy and captures the outcome; never throws.
  template <class F>
  auto ExecuteAndCapture(F&& action, Context& context, const CancellationToken& token = {}) {
    using R = Detail::ActionResult<F>;
    try {
      if constexpr (std::is_void_v<R>) {
        Execute(action, context, token);
        return PolicyResult<R>::Success();
      } else {
        return PolicyResult<R>::Success(Execute(action, context, token));
      }
    } catch (...) {
      return Capture<R>(std::current_exception(), token);
    }
  }
  template <class F>
  auto ExecuteAndCapture(F&& action, const CancellationToken& token) {
    Context context;
    return ExecuteAndCapture(std::forward<F>(action), context, token);
  }
  template <class F>
  auto ExecuteAndCapture(F&& action) {
    Context context;
    return ExecuteAndCapture(std::forward<F>(action), context, CancellationToken{});
  }

  // Starts ExecuteAndCapture on the executor and returns at once. `onCompleted` (optional) runs on
  // the worker with the outcome before the task reads as done; post from there to the main thread.
  // The policy must be owned by a shared_ptr (the factories make it so); the execution keeps it,
  // the context and the action alive until it ends.
  template <class F>
  auto ExecuteAndCaptureAsync(IExecutor& executor, F action, std::shared_ptr<Context> context,
                              CancellationToken token = {}, Completion<Detail::ActionResult<F>> onCompleted = {}) {
    using R = Detail::ActionResult<F>;
    using State = typename PolicyTask<R>::State;
    auto state = std::make_shared<State>();
    std::shared_ptr<Policy> self = weak_from_this().lock();
    if (!self) throw std::logic_error("an asynchronous policy execution needs a policy owned by a shared_ptr");
    if (!context) context = std::make_shared<Context>();
    auto finish = [state, onCompleted](PolicyResult<R> result) {
      if (onCompleted) {
        try {
          onCompleted(result);
        } catch (...) {
          // The completion has no caller to throw to.
        }
      }
      state->Publish(std::move(result));
    };
    try {
      executor.Post([self, action = std::move(action), context, token, finish]() mutable {
        finish(self->ExecuteAndCapture(action, *context, token));
      });
    } catch (...) {
      finish(PolicyResult<R>::Failed(CurrentFault(), false));  // no worker could be started
    }
    return PolicyTask<R>(std::move(state));
  }

 protected:
  Policy() = default;

  // The type-erased core: returns once an attempt has succeeded, throws otherwise.
  virtual void Run(const Attempt& attempt, Context& context, const CancellationToken& token) = 0;

 private:
  friend class PolicyWrap;

  template <class R>
  PolicyResult<R> Capture(const std::exception_ptr& exception, const CancellationToken& token) const {
    if (IsCancellationOf(exception, token)) return PolicyResult<R>::Canceled(Fault(exception));
    return PolicyResult<R>::Failed(Fault(exception), Handles(exception));
  }
};

}  // namespace Platform::Resilience
