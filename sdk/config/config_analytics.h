#pragma once
// What the game configuration reads of the analytics facade and asks of it. The analytics module
// builds on this one, so it implements this interface and registers it with OrvGameConfig.

#include <cstdint>
#include <optional>
#include <string>

namespace Orv::Internal::GameConfig {

// The facts of the analytics facade's stored user record that the configuration requests carry.
struct AnalyticsUserFacts {
  std::string UserId;
  int32_t AmountSession = 0;
  std::optional<std::string> AdvertisingIdentifier;
  int64_t FirstTouchTimestamp = 0;  // UTC Unix milliseconds
};

class IConfigAnalytics {
 public:
  virtual ~IConfigAnalytics() = default;
  // Absent while the facade has no user record.
  virtual std::optional<AnalyticsUserFacts> UserData() const = 0;
  // No stored user record existed when the facade started.
  virtual bool IsFirstSession() const = 0;
  // An analytics event of that name without parameters.
  virtual void LogGenericEvent(const std::string& name) = 0;
};

}  // namespace Orv::Internal::GameConfig
