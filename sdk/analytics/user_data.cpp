/*
 * Converts the user record to and from one JSON object, with the location nested under "geo".
 * Writing puts out every member, absent texts as null. Reading starts from a default record and
 * overwrites what the text supplies, so an older or shorter record still loads. Both directions
 * spell the member names out separately, so a renamed or added member has to be changed in both.
 */
#include "sdk/analytics/user_data.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/core/bounded_json.h"
#include "engine/core/log.h"

namespace Orv::Analytics {

namespace {

using nlohmann::json;

json Text(const OptionalText& text) { return text ? json(*text) : json(nullptr); }

// Whether a JSON number fits the signed integer type T (a fraction is cut off when read).
template <class T>
bool FitsIn(const json& value) {
  static_assert(std::is_signed_v<T>);
  constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  // Tested first because a value above the int64_t range would change its sign if read as signed.
  // For int32_t, 3000000000 exceeds 2147483647 and does not fit.
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(hi);
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    return v >= static_cast<int64_t>(lo) && v <= static_cast<int64_t>(hi);
  }
  const double d = value.get<double>();  // -lo is 2^(bits-1), exact as a double; NaN fails both
  // The bounds are open because the fraction is cut off: for int32_t, 2147483647.9 passes and
  // reads as 2147483647, while 2147483648.0 fails.
  return d > static_cast<double>(lo) - 1.0 && d < -static_cast<double>(lo);
}

// Leaves `into` untouched when the member is missing, null or out of range, so the caller's
// default stands.
template <class T>
void Read(const json& object, const char* name, T& into) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return;
  // bool counts as an integral type but has no range to check, and FitsIn would refuse to compile
  // for it.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // A count no build of ours could have written reads as missing rather than wrapping around.
    if (it->is_number() && !FitsIn<T>(*it)) {
      Engine::Debug::LogError(std::string("The user record's ") + name + " holds " + it->dump() +
                              ", outside its range; it reads as missing.");
      return;
    }
  }
  try {
    into = it->get<T>();
  } catch (const json::exception&) {
    throw std::invalid_argument(std::string("member ") + name + " has the wrong kind");
  }
}

// Unlike Read, a null here clears the text instead of keeping it, which mirrors how Text writes an
// absent value.
void ReadText(const json& object, const char* name, OptionalText& into) {
  auto it = object.find(name);
  if (it == object.end()) return;
  if (it->is_null()) {
    into.reset();
    return;
  }
  if (!it->is_string()) throw std::invalid_argument(std::string("member ") + name + " is no text");
  into = it->get<std::string>();
}

}  // namespace

std::string UserData::ToJson() const {
  json geo = json::object();
  geo["continent"] = Text(Location.Continent);
  geo["country"] = Text(Location.Country);
  geo["region"] = Text(Location.Region);
  geo["city"] = Text(Location.City);
  json object = json::object();
  object["user_id"] = Text(UserId);
  object["first_touch_timestamp"] = FirstTouchTimestamp;
  object["amount_session"] = AmountSession;
  object["PlayCount"] = PlayCount;
  object["Progress"] = Progress;
  object["IsGameRated"] = IsGameRated;
  object["SuccessfulLevels"] = SuccessfulLevels;
  object["advertising_id"] = Text(AdvertisingIdentifier);
  object["amount_inter_impressions"] = AmountInterstitialImpressions;
  object["amount_rewarded_impressions"] = AmountRewardedImpressions;
  object["amount_banner_impressions"] = AmountBannerImpressions;
  object["geo"] = geo;
  // Compact output; bytes that are not valid UTF-8 are replaced, where the default handler would
  // throw.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

UserData UserData::FromJson(const std::string& text) {
  json object;
  try {
    // The parser's own error type is translated, so callers have one exception type to catch for
    // bad text.
    object = Engine::Json::Parse(text);
  } catch (const Engine::JsonError& e) {
    throw std::invalid_argument(std::string("the user record is no JSON object: ") + e.what());
  }
  if (!object.is_object()) throw std::invalid_argument("the user record is no JSON object");
  UserData data;
  ReadText(object, "user_id", data.UserId);
  Read(object, "first_touch_timestamp", data.FirstTouchTimestamp);
  Read(object, "amount_session", data.AmountSession);
  Read(object, "PlayCount", data.PlayCount);
  Read(object, "Progress", data.Progress);
  Read(object, "IsGameRated", data.IsGameRated);
  Read(object, "SuccessfulLevels", data.SuccessfulLevels);
  ReadText(object, "advertising_id", data.AdvertisingIdentifier);
  Read(object, "amount_inter_impressions", data.AmountInterstitialImpressions);
  Read(object, "amount_rewarded_impressions", data.AmountRewardedImpressions);
  Read(object, "amount_banner_impressions", data.AmountBannerImpressions);
  // A missing or null "geo" leaves the location at its defaults; another kind of value rejects the
  // whole record.
  if (auto geo = object.find("geo"); geo != object.end() && !geo->is_null()) {
    if (!geo->is_object()) throw std::invalid_argument("member geo is no object");
    ReadText(*geo, "continent", data.Location.Continent);
    ReadText(*geo, "country", data.Location.Country);
    ReadText(*geo, "region", data.Location.Region);
    ReadText(*geo, "city", data.Location.City);
  }
  return data;
}

}  // namespace Orv::Analytics
