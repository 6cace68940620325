#pragma once
// The level analytics glue's view of the SDK: the analytics facade, read on every call.

#include "meta/analytics_glue/level_analytics.h"

namespace Core::Services {

class SdkLevelAnalytics : public ILevelAnalytics {
 public:
  void LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, double duration,
                     const LevelExtraParameters& extra) override;
};

}  // namespace Core::Services
