/*
 * Nests two policies so that each attempt the outer one makes is a complete run of the inner one.
 */
#include "platform/resilience/policy_wrap.h"

#include <stdexcept>

namespace Platform::Resilience {

PolicyWrap::PolicyWrap(PassKey, std::shared_ptr<Policy> outer, std::shared_ptr<Policy> inner)
    : _outer(std::move(outer)), _inner(std::move(inner)) {}

std::shared_ptr<PolicyWrap> PolicyWrap::Create(std::shared_ptr<Policy> outer, std::shared_ptr<Policy> inner) {
  if (!outer || !inner) throw std::invalid_argument("a policy wrap needs two policies");
  return std::make_shared<PolicyWrap>(PassKey{}, std::move(outer), std::move(inner));
}

// Only the outer policy is asked, as it is the last to see an exception before it leaves the wrap.
bool PolicyWrap::Handles(const std::exception_ptr& exception) const { return _outer->Handles(exception); }

void PolicyWrap::Run(const Attempt& attempt, Context& context, const CancellationToken& token) {
  Policy& inner = *_inner;
  // The lambda borrows its captures by reference, so it must not be kept after the outer Run
  // returns.
  _outer->Run([&](Context& c, const CancellationToken& t) { inner.Run(attempt, c, t); }, context, token);
}

}  // namespace Platform::Resilience
