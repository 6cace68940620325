#pragma once
// The stepback configuration that a configuration fetch builds (per ad format a list of CPM
// floors with their stepback values, an ad timeout, and networks excluded or restricted for users
// with limited ad tracking), and the line-item records that the native ad layer reports as JSON.
// Plain records; the JSON names are the backend's and the native layer's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orv::Data::Responses::Stepback {

struct StepbackConfigThreshold {
  double Cpm = 0;
  int64_t Stepback = 0;

  bool operator==(const StepbackConfigThreshold&) const = default;
};

struct StepbackConfig {
  std::vector<std::string> BannerLatRestrictedNetworks;
  std::vector<std::string> InterstitialLatRestrictedNetworks;
  std::vector<std::string> RewardedLatRestrictedNetworks;
  std::vector<std::string> ExcludeNetworks;
  int32_t AdTimeout = 30;
  // Absent (JSON null) until set: a made-up configuration has no steps, not empty ones.
  std::optional<std::vector<StepbackConfigThreshold>> BannerCPMThresholds;
  std::optional<std::vector<StepbackConfigThreshold>> InterstitialCPMThresholds;
  std::optional<std::vector<StepbackConfigThreshold>> RewardedCPMThresholds;
  bool EnableLogging = false;
  bool IsUserLat = false;

  bool operator==(const StepbackConfig&) const = default;
};

// One line-item fill (or failure) as the native ad layer reports it.
struct StepbackFillEvent {
  std::string AdType;
  int32_t Stepback = 0;
  int32_t FillIndex = 0;
  int32_t PreviousFillIndex = 0;
  bool IsLat = false;
  std::string Network;
  std::string LineItemName;
  std::string CurrentFloor;
  std::string PreviousFloor;
  int64_t Duration = 0;

  bool operator==(const StepbackFillEvent&) const = default;
};

// The same facts for a whole ad load; its duration is named total_duration. Nothing uses it.
struct StepbackAdLoad {
  std::string AdType;
  int32_t Stepback = 0;
  int32_t FillIndex = 0;
  int32_t PreviousFillIndex = 0;
  bool IsLat = false;
  std::string Network;
  std::string LineItemName;
  std::string CurrentFloor;
  std::string PreviousFloor;
  int64_t Duration = 0;

  bool operator==(const StepbackAdLoad&) const = default;
};

// Writing gives every member; reading takes the named members that are present (others keep their
// defaults, unknown members are ignored) and throws for a text that is no object or a member of the
// wrong type.
void to_json(nlohmann::json& json, const StepbackConfigThreshold& value);
void from_json(const nlohmann::json& json, StepbackConfigThreshold& value);
void to_json(nlohmann::json& json, const StepbackConfig& value);
void from_json(const nlohmann::json& json, StepbackConfig& value);
void to_json(nlohmann::json& json, const StepbackFillEvent& value);
void from_json(const nlohmann::json& json, StepbackFillEvent& value);
void to_json(nlohmann::json& json, const StepbackAdLoad& value);
void from_json(const nlohmann::json& json, StepbackAdLoad& value);

}  // namespace Orv::Data::Responses::Stepback
