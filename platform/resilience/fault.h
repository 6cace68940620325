#pragma once
// What a failed attempt left behind, in a form the hooks can inspect on any thread.

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace Platform::Resilience {

class Fault {
 public:
  explicit Fault(std::exception_ptr exception);

  const std::exception_ptr& Exception() const { return _exception; }
  // what() of a standard exception; "Unknown exception" for anything else.
  const std::string& Message() const { return _message; }

  template <class E>
  bool Is() const {
    return Visit<E>([](const E&) {});
  }

  // Calls `visitor(const E&)` when the exception is an E (or derives from one). Returns whether it did.
  // This is how a hook reads the fields of its own exception types (a status code, a detail text).
  template <class E, class F>
  bool Visit(F&& visitor) const {
    if (!_exception) return false;
    try {
      std::rethrow_exception(_exception);
    } catch (const E& e) {
      visitor(e);
      return true;
    } catch (...) {}
    return false;
  }

  // The circuit breaker refused the attempt without running it.
  bool IsBrokenCircuit() const;
  bool IsCancellation() const;

 private:
  std::exception_ptr _exception;
  std::string _message;
};

Fault CurrentFault();  // the exception being handled, inside a catch block

// Which exceptions a policy handles (retries, counts as a failure). Empty: every exception.
using ExceptionPredicate = std::function<bool(const std::exception_ptr&)>;

template <class E>
ExceptionPredicate Handle() {
  return [](const std::exception_ptr& exception) {
    try {
      std::rethrow_exception(exception);
    } catch (const E&) {
      return true;
    } catch (...) {}
    return false;
  };
}

bool Handles(const ExceptionPredicate& predicate, const std::exception_ptr& exception);

// Thrown by an open (or half-open, trial in flight) circuit breaker instead of running the attempt.
class BrokenCircuitException : public std::runtime_error {
 public:
  explicit BrokenCircuitException(std::optional<Fault> lastFault);
  // The failure that opened the circuit, when there is one.
  const std::optional<Fault>& LastFault() const { return _lastFault; }

 private:
  std::optional<Fault> _lastFault;
};

}  // namespace Platform::Resilience
