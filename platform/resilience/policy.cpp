/*
 * Gives outcomes their display names and tells cancellations from failures.
 */
#include "platform/resilience/policy.h"

namespace Platform::Resilience {

const char* OutcomeTypeName(OutcomeType outcome) {
  switch (outcome) {
    case OutcomeType::Successful: return "Successful";
    case OutcomeType::Failure: return "Failure";
    case OutcomeType::Cancelled: return "Cancelled";
  }
  return "Unknown";
}

bool IsCancellationOf(const std::exception_ptr& exception, const CancellationToken& token) {
  // Both conditions must hold: an OperationCanceledException thrown while this token is not
  // cancelled counts as an ordinary failure.
  return token.IsCancellationRequested() && Handle<OperationCanceledException>()(exception);
}

}  // namespace Platform::Resilience
