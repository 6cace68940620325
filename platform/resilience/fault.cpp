/*
 * Wraps a caught exception in a Fault that carries its message, and applies the predicates that
 * decide which exceptions a policy handles.
 */
#include "platform/resilience/fault.h"

#include "platform/resilience/cancellation.h"

namespace Platform::Resilience {
namespace {

std::string MessageOf(const std::exception_ptr& exception) {
  // Rethrowing a null exception_ptr is undefined behaviour, so null gets its own text here.
  if (!exception) return "No exception";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {}
  return "Unknown exception";
}

}  // namespace

// The message is read from the member, since the parameter has been moved from by then; this
// relies on _exception being declared before _message.
Fault::Fault(std::exception_ptr exception) : _exception(std::move(exception)), _message(MessageOf(_exception)) {}

bool Fault::IsBrokenCircuit() const { return Is<BrokenCircuitException>(); }
bool Fault::IsCancellation() const { return Is<OperationCanceledException>(); }

Fault CurrentFault() { return Fault(std::current_exception()); }

bool Handles(const ExceptionPredicate& predicate, const std::exception_ptr& exception) {
  if (!predicate) return true;
  try {
    return predicate(exception);
  } catch (...) {
    return false;  // a predicate that itself throws decides nothing: treat as not handled
  }
}

BrokenCircuitException::BrokenCircuitException(std::optional<Fault> lastFault)
    : std::runtime_error("The circuit is open and is not allowing calls."), _lastFault(std::move(lastFault)) {}

}  // namespace Platform::Resilience
