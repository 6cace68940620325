#pragma once
// What the game hands the SDK's analytics for an ended level. The composition root binds an
// implementation over the analytics facade; the glue is tested against a recording stand-in.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Core::Services {

enum class LevelStatus { Fail = 0, Success = 1 };

using LevelExtraValue = std::variant<int32_t, float, bool>;
// In the order they are reported.
using LevelExtraParameters = std::vector<std::pair<std::string, LevelExtraValue>>;

class ILevelAnalytics {
 public:
  virtual ~ILevelAnalytics() = default;
  virtual void LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, double duration,
                             const LevelExtraParameters& extra) = 0;
};

}  // namespace Core::Services
