#pragma once
// One policy around another: each attempt of the outer policy runs the inner one.
// Retry outside a breaker makes every retry pass the breaker (and retries its refusals).

#include <memory>

#include "platform/resilience/policy.h"

namespace Platform::Resilience {

class PolicyWrap final : public Policy {
 private:
  struct PassKey {};

 public:
  PolicyWrap(PassKey, std::shared_ptr<Policy> outer, std::shared_ptr<Policy> inner);

  static std::shared_ptr<PolicyWrap> Create(std::shared_ptr<Policy> outer, std::shared_ptr<Policy> inner);

  // The outcome of a wrap is judged by its outer policy.
  bool Handles(const std::exception_ptr& exception) const override;
  const std::shared_ptr<Policy>& Outer() const { return _outer; }
  const std::shared_ptr<Policy>& Inner() const { return _inner; }

 protected:
  void Run(const Attempt& attempt, Context& context, const CancellationToken& token) override;

 private:
  std::shared_ptr<Policy> _outer;
  std::shared_ptr<Policy> _inner;
};

inline std::shared_ptr<PolicyWrap> Wrap(std::shared_ptr<Policy> outer, std::shared_ptr<Policy> inner) {
  return PolicyWrap::Create(std::move(outer), std::move(inner));
}

// Wrap(a, b, c) is a around (b around c).
template <class... Rest>
std::shared_ptr<PolicyWrap> Wrap(std::shared_ptr<Policy> outer, std::shared_ptr<Policy> next,
                                 std::shared_ptr<Policy> third, Rest... rest) {
  return Wrap(std::move(outer), Wrap(std::move(next), std::move(third), std::move(rest)...));
}

}  // namespace Platform::Resilience
