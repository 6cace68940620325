#pragma once
// Resilience policies: retry, circuit breaker, wraps, execute-and-capture with cancellation.

#include "platform/resilience/cancellation.h"
#include "platform/resilience/circuit_breaker_policy.h"
#include "platform/resilience/context.h"
#include "platform/resilience/executor.h"
#include "platform/resilience/fault.h"
#include "platform/resilience/policy.h"
#include "platform/resilience/policy_clock.h"
#include "platform/resilience/policy_wrap.h"
#include "platform/resilience/retry_policy.h"
