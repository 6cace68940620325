/*
 * Builds the parameter lists of the analytics events and makes empty event objects again from a
 * stored class name. A constructor turns its typed arguments into key and value pairs through
 * AppendData, and the order of those calls is the order in which the pairs are kept. The small
 * helpers at the top settle how ad types, flags, caller extras and remote settings read as
 * parameters. AdExpired::FromJson checks the native JSON before AdExpiredEvent uses it.
 * RebuildEvent goes the other way: it picks a maker by class name and skips the appending
 * constructors, so a rebuilt object starts without their parameters.
 */
#include "sdk/analytics/events.h"

#include <functional>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/bounded_json.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/sdk_modules.h"

namespace Orv::Analytics::Events {

using Internal::Utils::StringUtils;

namespace {

// The tests expect "banner", "interstitial" and "rewarded" here, and empty text for a value
// outside the enum, which turns an impression's type name into "_impression".
std::string AdTypeText(AdUnitType type) { return StringUtils::GetAdType(type); }
// Flags go out as "1" or "0". A bool among the caller's extras is written differently, as "True",
// so use this for the catalogue's own flags.
const char* Flag(bool value) { return value ? "1" : "0"; }

// Called after the fixed parameters: a repeated key keeps its first value, so an extra named
// "level" can't replace the level of a LevelEvent. A null pointer means no extras.
void AppendExtras(EventBase& ev, const ExtraParameters* extra) {
  if (!extra) return;
  for (const auto& [key, value] : *extra) ev.AppendData(ExtraParameter(key, value));
}

// Absent and null members both give nullopt, so the event later carries the key with an absent
// value. Another kind of value, such as a number, throws and the message names the member.
OptionalText OptionalMember(const nlohmann::json& json, const char* name) {
  auto it = json.find(name);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("member ") + name + " is no text");
  return it->get<std::string>();
}

// Without a config object the answer is -1, and that -1 is sent in the event like a real setting.
int RemoteInt(const std::string& key) {
  auto* config = Core::SdkModules::GameConfig();
  return config ? config->GetIntValueWithOverride(key, key) : -1;
}

}  // namespace

// An empty optional is unequal to both literals, so absent text reaches Banner without a check of
// its own. The match is exact: "interstitial" in lower case also gives Banner.
AdUnitType AdUnitTypeFromRecordText(const OptionalText& text) {
  if (text == "INTERSTITIAL") return AdUnitType::Interstitial;
  if (text == "REWARDED_VIDEO") return AdUnitType::Rewarded;
  return AdUnitType::Banner;
}

// Members that are absent or null keep the defaults of AdExpired, and unknown members are ignored.
// A member of the wrong kind refuses the whole record.
AdExpired AdExpired::FromJson(const std::string& json) {
  nlohmann::json parsed;
  try {
    parsed = Engine::Json::Parse(json);
  } catch (const Engine::JsonError& e) {
    // Callers catch one exception type for bad text, so the parser's own error is translated. Its
    // message is kept because the nesting test looks for the words "deeper than" in it.
    throw std::invalid_argument(std::string("ad-expired data is no JSON object: ") + e.what());
  }
  // Text such as "[]" parses without error, so the kind of the top value needs this check of its
  // own before members are looked up.
  if (!parsed.is_object()) throw std::invalid_argument("ad-expired data is no JSON object");
  AdExpired record;
  record.Line = OptionalMember(parsed, "line");
  record.Network = OptionalMember(parsed, "network");
  record.AdType = OptionalMember(parsed, "ad_type");
  if (auto it = parsed.find("stepback"); it != parsed.end() && !it->is_null()) {
    // A value written with a fraction, such as 4.0, is held as floating point by the JSON library
    // and is refused; 4 passes.
    if (!it->is_number_integer()) throw std::invalid_argument("member stepback is no whole number");
    record.Stepback = it->get<int32_t>();
  }
  if (auto it = parsed.find("is_lat"); it != parsed.end() && !it->is_null()) {
    // The numbers 1 and 0 are refused here, though the event itself sends the flag as "1" or "0".
    if (!it->is_boolean()) throw std::invalid_argument("member is_lat is no flag");
    record.IsLat = it->get<bool>();
  }
  return record;
}

AdExpiredEvent::AdExpiredEvent(const AdExpired& record) {
  // The record's text is mapped rather than passed on, so "NATIVE" is sent as "banner" and
  // "REWARDED_VIDEO" as "rewarded".
  AppendData({"type", AdTypeText(AdUnitTypeFromRecordText(record.AdType))});
  AppendData({"line_item_name", record.Line});
  AppendData({"network", record.Network});
  AppendData({"stepback", record.Stepback});
  AppendData({"is_lat", Flag(record.IsLat)});
}

AdLoadEvent::AdLoadEvent(AdUnitType type, double loadTime, const Ads::AdInfo& info, bool isLat,
                         const AdCounters& counters) {
  AppendData({"type", AdTypeText(type)});
  AppendData({"load_time", loadTime});
  AppendData({"network", info.NetworkName});
  AppendData({"network_placement", info.NetworkPlacement});
  AppendData({"placement", info.Placement});
  AppendData({"creative_id", info.CreativeIdentifier});
  AppendData({"ad_unit", info.AdUnitIdentifier});
  AppendData({"is_lat", Flag(isLat)});
  // The counters depend on the type: {1, 2, 3, 4, 5} sends 2 and 4 for an interstitial, 3 and 5
  // for a rewarded ad, and 1 alone for a banner. There is no default branch, so a value outside
  // the enum adds no counters.
  switch (type) {
    case AdUnitType::Interstitial:
      AppendData({"impression_count", counters.SessionInterCount});
      AppendData({"missed_count", counters.SessionMissedInterCount});
      break;
    case AdUnitType::Rewarded:
      AppendData({"impression_count", counters.SessionRewardedCount});
      AppendData({"missed_count", counters.SessionMissedRewardedCount});
      break;
    case AdUnitType::Banner: AppendData({"impression_count", counters.SessionBannerCount}); break;
  }
}

AdRequestEvent::AdRequestEvent(AdUnitType type) { AppendData({"type", AdTypeText(type)}); }

AppUpdateEvent::AppUpdateEvent(const OptionalText& from, const OptionalText& to) {
  AppendData({"from", from});
  AppendData({"to", to});
}

CrossPromoClickEvent::CrossPromoClickEvent(const OptionalText& gameId, const OptionalText& gameName,
                                           const OptionalText& creative) {
  AppendData({"game_id", gameId});
  AppendData({"game_name", gameName});
  AppendData({"creative", creative});
}

CrossPromoImpressionEvent::CrossPromoImpressionEvent(const OptionalText& gameId, const OptionalText& gameName,
                                                     const OptionalText& creative) {
  AppendData({"game_id", gameId});
  AppendData({"game_name", gameName});
  AppendData({"creative", creative});
}

FirstOpenEvent::FirstOpenEvent(int64_t firstOpenTime) { AppendData({"first_open_time", firstOpenTime}); }

// Sent as the number 1 or 0, not as a bool, to keep the text in line with Flag.
GDPRGaveConsentEvent::GDPRGaveConsentEvent(bool consent) { AppendData({"consent", int32_t{consent ? 1 : 0}}); }

// The name becomes the wire type unchanged. A null `extra` gives an event without parameters.
GenericEventWithParams::GenericEventWithParams(std::string eventName, const ExtraParameters* extra)
    : _eventType(std::move(eventName)) {
  AppendExtras(*this, extra);
}

// The wire type is put together from the ad type, for example "interstitial_impression", and so is
// held in the object instead of being a constant.
ImpressionEvent::ImpressionEvent(AdUnitType type, const OptionalText& network, const OptionalText& placementId,
                                 double revenue, const OptionalText& creativeId, bool /*engagement*/)
    : _eventType(AdTypeText(type) + "_impression") {
  AppendData({"creative_id", creativeId});
  // An absent network or placement is sent as empty text, while an absent creative_id above stays
  // absent.
  AppendData({"network", network.value_or("")});
  AppendData({"placement_id", placementId.value_or("")});
  AppendData({"revenue", revenue});
}

InAppPurchaseEvent::InAppPurchaseEvent(const OptionalText& product, const OptionalText& currency, double price,
                                       int32_t valid) {
  AppendData({"product", product});
  AppendData({"currency", currency});
  AppendData({"price", price});
  AppendData({"valid", valid});
}

// The level goes in first and AppendRest adds what both constructors share, so a numeric and a
// text level give the same order of keys.
LevelEvent::LevelEvent(int32_t progress, int32_t level, LevelStatus status, float duration, int32_t playCount,
                       const ExtraParameters* extra) {
  AppendData({"level", level});
  AppendRest(progress, status, duration, playCount, extra);
}

// A text level is kept as written: "0012" doesn't become "12".
LevelEvent::LevelEvent(int32_t progress, const OptionalText& level, LevelStatus status, float duration,
                       int32_t playCount, const ExtraParameters* extra) {
  AppendData({"level", level});
  AppendRest(progress, status, duration, playCount, extra);
}

// The order of keys here differs from the order of the arguments: duration comes before status.
// The status is sent as its enum number, 1 for Success and 4 for Continue, so renumbering
// LevelStatus changes the data sent.
void LevelEvent::AppendRest(int32_t progress, LevelStatus status, float duration, int32_t playCount,
                            const ExtraParameters* extra) {
  AppendData({"progress", progress});
  AppendData({"duration", duration});
  AppendData({"status", static_cast<int32_t>(status)});
  AppendData({"play_count", playCount});
  AppendExtras(*this, extra);
}

LowPerformanceEvent::LowPerformanceEvent(const OptionalText& level, float fps, int32_t threshold) {
  AppendData({"level", level});
  AppendData({"fps", fps});
  AppendData({"threshold", threshold});
}

LowPerformanceEvent::LowPerformanceEvent(int32_t level, float fps, int32_t threshold) {
  AppendData({"level", level});
  AppendData({"fps", fps});
  AppendData({"threshold", threshold});
}

MarketEvent::MarketEvent(const OptionalText& type, int32_t id, double cost) {
  AppendData({"type", type});
  AppendData({"id", id});
  AppendData({"cost", cost});
}

// Shares the key "id" with the numeric form above, so a receiver can't tell the number 4 from the
// text "4".
MarketEvent::MarketEvent(const OptionalText& type, const OptionalText& id, double cost) {
  AppendData({"type", type});
  AppendData({"id", id});
  AppendData({"cost", cost});
}

MissedOpportunityEvent::MissedOpportunityEvent(AdUnitType type) { AppendData({"type", AdTypeText(type)}); }

// The arguments give the session setting before the level setting, but the level is appended
// first. All are int32_t, so a swap compiles: (2, 9, false, 3, 8, 1) must send level 8 and session
// 3.
RateUsChoiceEvent::RateUsChoiceEvent(int32_t showedSession, int32_t showedLevel, bool choice, int32_t configShowSession,
                                     int32_t configShowLevel, int32_t configShowType) {
  AppendData({"showed_session", showedSession});
  AppendData({"showed_level", showedLevel});
  AppendData({"choice", Flag(choice)});
  AppendData({"config_show_level", configShowLevel});
  AppendData({"config_show_session", configShowSession});
  AppendData({"config_show_type", configShowType});
}

// Takes the settings as they are now and hands them to the constructor below, level first, which
// is the reverse of RateUsChoiceEvent.
RateUsImpressionEvent::RateUsImpressionEvent()
    : RateUsImpressionEvent(RemoteInt("rate_us_show_level"), RemoteInt("rate_us_show_session"),
                            RemoteInt("rate_us_type")) {}

RateUsImpressionEvent::RateUsImpressionEvent(int32_t configShowLevel, int32_t configShowSession,
                                             int32_t configShowType) {
  AppendData({"config_show_level", configShowLevel});
  AppendData({"config_show_session", configShowSession});
  AppendData({"config_show_type", configShowType});
}

SessionDisruptEvent::SessionDisruptEvent(float timeSpent) { AppendData({"time_spent", timeSpent}); }

SessionStartEvent::SessionStartEvent(int64_t sessionId, int32_t sessionNumber) {
  AppendData({"session_id", sessionId});
  AppendData({"session_number", sessionNumber});
}

// The ad type comes from the argument; fill.AdType isn't read, so the caller maps it first. The
// key is "ad_type" here where other ad events use "type", and "status" is a success flag, not a
// LevelStatus number.
StepbackFill::StepbackFill(AdUnitType type, const Data::Responses::Stepback::StepbackFillEvent& fill, bool success) {
  AppendData({"ad_type", AdTypeText(type)});
  AppendData({"is_lat", Flag(fill.IsLat)});
  AppendData({"network", fill.Network});
  AppendData({"line_item_name", fill.LineItemName});
  AppendData({"duration", fill.Duration});
  AppendData({"status", Flag(success)});
  AppendData({"fill_index", fill.FillIndex});
  AppendData({"previous_fill_index", fill.PreviousFillIndex});
  AppendData({"current_floor", fill.CurrentFloor});
  AppendData({"previous_floor", fill.PreviousFloor});
}

UserEngagement::UserEngagement(double engagementTimeMs, const OptionalText& origin) {
  AppendData({"engagement_time_msec", engagementTimeMs});
  AppendData({"origin", origin});
}

// A class needs an entry in the table below to be found again; without one its stored records give
// null here.
std::shared_ptr<EventBase> RebuildEvent(const std::string& className, const std::string& eventType) {
  using Make = std::function<std::shared_ptr<EventBase>(const std::string&)>;
  // The argument is a null pointer used just to carry a type: decltype recovers T and the pointer
  // isn't followed. The makers from here ignore the event type because the class answers EventType
  // with a constant.
  auto fixed = [](auto* typeTag) -> Make {
    using T = std::remove_pointer_t<decltype(typeTag)>;
    return [](const std::string&) { return std::shared_ptr<EventBase>(new T(EventBase::RestoreTag{})); };
  };
  // For classes that hold their type name in a member, which the restoring constructor leaves
  // empty.
  auto named = [](auto* typeTag) -> Make {
    using T = std::remove_pointer_t<decltype(typeTag)>;
    return [](const std::string& type) {
      // Kept as a pointer to T until the name is set, because _eventType belongs to T and not to
      // EventBase. It is private, and the friend line of ORV_EVENT_CLASS opens it to this function
      // and its lambdas.
      auto ev = std::shared_ptr<T>(new T(EventBase::RestoreTag{}));
      ev->_eventType = type;
      return std::shared_ptr<EventBase>(ev);
    };
  };
  // Built once, at the first call. The keys must equal what ClassName returns, which is the class
  // name as spelled in the code, so renaming a class makes records stored under the old name
  // unknown.
  static const std::map<std::string, Make> makers = {
      {"AdExpiredEvent", fixed((AdExpiredEvent*)nullptr)},
      {"AdLoadEvent", fixed((AdLoadEvent*)nullptr)},
      {"AdRequestEvent", fixed((AdRequestEvent*)nullptr)},
      {"AppUpdateEvent", fixed((AppUpdateEvent*)nullptr)},
      {"CrossPromoClickEvent", fixed((CrossPromoClickEvent*)nullptr)},
      {"CrossPromoImpressionEvent", fixed((CrossPromoImpressionEvent*)nullptr)},
      {"FirstOpenEvent", fixed((FirstOpenEvent*)nullptr)},
      {"GDPRGaveConsentEvent", fixed((GDPRGaveConsentEvent*)nullptr)},
      {"GenericEvent", named((GenericEvent*)nullptr)},
      {"GenericEventWithParams", named((GenericEventWithParams*)nullptr)},
      {"ImpressionEvent", named((ImpressionEvent*)nullptr)},
      {"InAppPurchaseEvent", fixed((InAppPurchaseEvent*)nullptr)},
      {"LevelEvent", fixed((LevelEvent*)nullptr)},
      {"LowPerformanceEvent", fixed((LowPerformanceEvent*)nullptr)},
      {"MarketEvent", fixed((MarketEvent*)nullptr)},
      {"MissedOpportunityEvent", fixed((MissedOpportunityEvent*)nullptr)},
      {"RateUsChoiceEvent", fixed((RateUsChoiceEvent*)nullptr)},
      {"RateUsImpressionEvent", fixed((RateUsImpressionEvent*)nullptr)},
      {"SessionDisruptEvent", fixed((SessionDisruptEvent*)nullptr)},
      {"SessionStartEvent", fixed((SessionStartEvent*)nullptr)},
      {"StepbackFill", fixed((StepbackFill*)nullptr)},
      {"UserEngagement", fixed((UserEngagement*)nullptr)},
  };
  auto it = makers.find(className);
  // An unknown name gives null instead of an exception, so the caller has to check the result.
  if (it == makers.end()) return nullptr;
  return it->second(eventType);
}

}  // namespace Orv::Analytics::Events
