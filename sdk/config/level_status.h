#pragma once
// The outcome of a level as the SDK records it. Declared here, below the analytics module, because
// the conversion-value tracker counts level events by it.

#include <cstdint>

namespace Orv::Analytics::Events {

enum class LevelStatus : int32_t {
  Fail = 0,
  Success = 1,
  Start = 2,
  Restart = 3,
  Continue = 4,
};

}  // namespace Orv::Analytics::Events
