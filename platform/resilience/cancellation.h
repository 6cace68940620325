#pragma once
// Cancellation for policy executions: a source that cancels, tokens that observe it.
// Built on std::stop_source / std::stop_token, so waits on a condition_variable_any wake at once.

#include <stdexcept>
#include <stop_token>

namespace Platform::Resilience {

// Thrown where a cancelled token stops work; execute-and-capture turns it into a cancelled outcome.
class OperationCanceledException : public std::runtime_error {
 public:
  OperationCanceledException() : std::runtime_error("The operation was canceled.") {}
};

class CancellationToken {
 public:
  // A token that is never cancelled.
  CancellationToken() = default;
  explicit CancellationToken(std::stop_token token) : _token(std::move(token)) {}

  static CancellationToken None() { return {}; }

  bool IsCancellationRequested() const { return _token.stop_requested(); }
  bool CanBeCanceled() const { return _token.stop_possible(); }
  void ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledException();
  }

  // For std::stop_callback and condition_variable_any waits.
  const std::stop_token& StopToken() const { return _token; }

 private:
  std::stop_token _token;
};

// Copies share one cancellation state (a copy kept in a context cancels the same executions).
class CancellationSource {
 public:
  CancellationSource() = default;

  CancellationToken Token() const { return CancellationToken(_source.get_token()); }
  // Idempotent; callable from any thread.
  void Cancel() { _source.request_stop(); }
  bool IsCancellationRequested() const { return _source.stop_requested(); }

 private:
  std::stop_source _source;
};

}  // namespace Platform::Resilience
