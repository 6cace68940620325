/*
 * Translates a level result from the game's types into the SDK's and passes it to the analytics
 * singleton, or drops it when there is no instance.
 */
#include "meta/sdk_glue/sdk_level_analytics.h"

#include "sdk/analytics/orv_analytics.h"

namespace Core::Services {

void SdkLevelAnalytics::LogLevelEvent(int32_t progress, int32_t level, LevelStatus status, double duration,
                                      const LevelExtraParameters& extra) {
  auto* analytics = Orv::Analytics::OrvAnalytics::Instance();
  if (!analytics) return;
  Orv::Analytics::ExtraParameters parameters;
  parameters.reserve(extra.size());
  // The generic lambda receives each value as its own type, so a bool reaches ExtraValue as a
  // bool.
  for (const auto& [name, value] : extra)
    std::visit([&](auto v) { parameters.emplace_back(name, Orv::Analytics::ExtraValue{v}); }, value);
  const auto sdkStatus =
      status == LevelStatus::Success ? Orv::Analytics::LevelStatus::Success : Orv::Analytics::LevelStatus::Fail;
  analytics->LogLevelEvent(progress, level, sdkStatus, duration, &parameters);
}

}  // namespace Core::Services
