#pragma once
// The SDK's stored analytics user record, one compact JSON object under "Orv.AnalyticsUserData".

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/analytics/event_base.h"

namespace Orv::Analytics {

struct UserData {
  OptionalText UserId;
  int64_t FirstTouchTimestamp = 0;
  int32_t AmountSession = 0;
  int32_t PlayCount = 0;
  int32_t Progress = 0;
  bool IsGameRated = false;
  int32_t SuccessfulLevels = 0;
  OptionalText AdvertisingIdentifier;
  int32_t AmountInterstitialImpressions = 0;
  int32_t AmountRewardedImpressions = 0;
  int32_t AmountBannerImpressions = 0;
  GeoLocation Location;

  bool operator==(const UserData&) const = default;

  std::string ToJson() const;
  // Members missing from the object keep their defaults; throws std::invalid_argument for text
  // that is no JSON object or a member of the wrong kind.
  static UserData FromJson(const std::string& json);
};

}  // namespace Orv::Analytics
