/*
 * Turns the stepback records into JSON objects and back through to_json and from_json overloads,
 * which nlohmann finds by argument-dependent lookup, so they have to stay in the records'
 * namespace. A reader first insists on an object and then takes the members by name; a writer
 * gives every member. The fill and ad-load records go through two shared templates that are told
 * the name of the duration member. Each JSON name is spelled in the writer and again in the
 * reader, and both must agree for a record to survive a round trip.
 */
#include "sdk/config/stepback_config.h"

#include "sdk/config/json_fields.h"

namespace Orv::Data::Responses::Stepback {

using Internal::Json::Read;
using Internal::Json::RequireObject;
using Internal::Json::Write;

void to_json(nlohmann::json& json, const StepbackConfigThreshold& value) {
  // A braced list of pairs that each begin with a string becomes an object: a floor of 2.5 with
  // stepback 1 gives {"cpm":2.5,"stepback":1}.
  json = {{"cpm", value.Cpm}, {"stepback", value.Stepback}};
}

void from_json(const nlohmann::json& json, StepbackConfigThreshold& value) {
  RequireObject(json, "StepbackConfigThreshold");
  Read(json, "cpm", value.Cpm);
  Read(json, "stepback", value.Stepback);
}

void to_json(nlohmann::json& json, const StepbackConfig& value) {
  // Replaces whatever the target held, so no stale members remain beside those set below.
  json = nlohmann::json::object();
  json["banner_lat_restricted_networks"] = value.BannerLatRestrictedNetworks;
  json["interstitial_lat_restricted_networks"] = value.InterstitialLatRestrictedNetworks;
  json["rewarded_lat_restricted_networks"] = value.RewardedLatRestrictedNetworks;
  json["exclude_networks"] = value.ExcludeNetworks;
  json["ad_timeout"] = value.AdTimeout;
  // These three lists are optional: without a value the name is still written, with null, while an
  // empty string list above is written as [].
  json["banner_cpm_thresholds"] = Write(value.BannerCPMThresholds);
  json["interstitial_cpm_thresholds"] = Write(value.InterstitialCPMThresholds);
  json["rewarded_cpm_thresholds"] = Write(value.RewardedCPMThresholds);
  json["enable_logging"] = value.EnableLogging;
  json["is_user_lat"] = value.IsUserLat;
}

void from_json(const nlohmann::json& json, StepbackConfig& value) {
  RequireObject(json, "StepbackConfig");
  Read(json, "banner_lat_restricted_networks", value.BannerLatRestrictedNetworks);
  Read(json, "interstitial_lat_restricted_networks", value.InterstitialLatRestrictedNetworks);
  Read(json, "rewarded_lat_restricted_networks", value.RewardedLatRestrictedNetworks);
  Read(json, "exclude_networks", value.ExcludeNetworks);
  Read(json, "ad_timeout", value.AdTimeout);
  // A null leaves the list of a fresh record absent, so absent and empty stay distinct after a
  // round trip.
  Read(json, "banner_cpm_thresholds", value.BannerCPMThresholds);
  Read(json, "interstitial_cpm_thresholds", value.InterstitialCPMThresholds);
  Read(json, "rewarded_cpm_thresholds", value.RewardedCPMThresholds);
  Read(json, "enable_logging", value.EnableLogging);
  Read(json, "is_user_lat", value.IsUserLat);
}

namespace {

// The fill and the ad-load records share their members; only the duration's name differs.
template <class Record>
void WriteLineItem(nlohmann::json& json, const Record& value, const char* durationName) {
  json = nlohmann::json::object();
  json["ad_type"] = value.AdType;
  json["stepback"] = value.Stepback;
  json["fill_index"] = value.FillIndex;
  json["previous_fill_index"] = value.PreviousFillIndex;
  json["is_lat"] = value.IsLat;
  json["network"] = value.Network;
  // The JSON name is "line", not one derived from LineItemName; the reader below uses the same
  // short name.
  json["line"] = value.LineItemName;
  json["current_floor"] = value.CurrentFloor;
  json["previous_floor"] = value.PreviousFloor;
  json[durationName] = value.Duration;
}

template <class Record>
void ReadLineItem(const nlohmann::json& json, Record& value, const char* record, const char* durationName) {
  // The record name serves only this check; the members are read the same way for both types.
  RequireObject(json, record);
  Read(json, "ad_type", value.AdType);
  Read(json, "stepback", value.Stepback);
  Read(json, "fill_index", value.FillIndex);
  Read(json, "previous_fill_index", value.PreviousFillIndex);
  Read(json, "is_lat", value.IsLat);
  Read(json, "network", value.Network);
  Read(json, "line", value.LineItemName);
  Read(json, "current_floor", value.CurrentFloor);
  Read(json, "previous_floor", value.PreviousFloor);
  // A fill given {"total_duration":900} finds no "duration" here and keeps its 0.
  Read(json, durationName, value.Duration);
}

}  // namespace

// The duration name passed here must equal the one in the from_json of the same type, or the value
// is lost on reading back.
void to_json(nlohmann::json& json, const StepbackFillEvent& value) { WriteLineItem(json, value, "duration"); }
void from_json(const nlohmann::json& json, StepbackFillEvent& value) {
  ReadLineItem(json, value, "StepbackFillEvent", "duration");
}
void to_json(nlohmann::json& json, const StepbackAdLoad& value) { WriteLineItem(json, value, "total_duration"); }
void from_json(const nlohmann::json& json, StepbackAdLoad& value) {
  ReadLineItem(json, value, "StepbackAdLoad", "total_duration");
}

}  // namespace Orv::Data::Responses::Stepback
