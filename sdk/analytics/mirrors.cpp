/*
 * Turns game events into calls on two back ends. The cloud analytics handler flattens each event
 * into a name and a map of typed values and passes it to the platform service; its messaging token
 * and instance id arrive through work posted to the runtime's dispatcher, guarded by a lifetime
 * token. The attribution handler drives one process-wide SDK object, which turns each call into a
 * short text in a bounded trace. Absent optional texts are sent as empty strings, so those keys
 * stay present in the event.
 */
#include "sdk/analytics/mirrors.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/core/constants.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/prefs_storage.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"

namespace Orv::Analytics {

using Components::Log;
using Internal::Storage::PrefsStorage;
using Internal::Utils::Constants;
using Internal::Utils::InvariantText;
using Internal::Utils::StringUtils;

namespace {

std::string Text(const OptionalText& text) { return text.value_or(""); }

// Cuts by bytes, for log output: "abcdefgh" (8) stays whole, "abcdefghi" (9) becomes
// "abcdefgh...".
std::string Shortened(const std::string& text) { return text.size() <= 8 ? text : text.substr(0, 8) + "..."; }

// Without a current runtime the work is dropped, not run inline, so callers can't count on it ever
// running.
void OnMainThreadLater(std::function<void()> work) {
  if (auto* runtime = Engine::Runtime::TryCurrent()) runtime->Dispatcher()->Post(std::move(work));
}

}  // namespace

// ---- cloud analytics ------------------------------------------------------------------------

CloudAnalyticsHandler::CloudAnalyticsHandler()
    : _messagingToken(PrefsStorage::Instance().GetString(Constants::MessagingToken, "")) {}

// May be called repeatedly: _subscribed limits the token part to one run per handler, and only
// once push notifications are enabled in the settings, while the instance id is read again on
// every call. Both values are fetched right here and captured by copy; only their handling is
// deferred.
void CloudAnalyticsHandler::Init() {
  std::weak_ptr<int> life = _life;
  auto& service = Platform::CloudAnalyticsService::Instance();
  if (Data::Settings::Instance().UsePushNotifications && !_subscribed) {
    _subscribed = true;
    std::string token = service.MessagingToken();
    // The posted work can outlive this handler, and the captured this doesn't keep it alive. The
    // weak pointer to _life does the checking, so test it before touching any member.
    OnMainThreadLater([this, life, token] {
      if (!life.expired()) OnMessagingTokenReceived(token);
    });
  }
  std::string instanceId = service.InstanceId();
  OnMainThreadLater([this, life, instanceId] {
    // An empty id leaves the earlier _instanceId in place.
    if (life.expired() || instanceId.empty()) return;
    _instanceId = instanceId;
    // Log:: finds the logger class although this class has a Log method, because lookup before ::
    // ignores functions.
    Log::Instance().Debug("Cloud instance id: " + Shortened(instanceId), "Init");
  });
}

// Keeps the token in memory and in the preferences, where the constructor reads it back on the
// next start. The event then takes exactly one route: the registered facade if there is one,
// otherwise directly through this handler.
void CloudAnalyticsHandler::OnMessagingTokenReceived(const std::string& token) {
  _messagingToken = token;
  PrefsStorage::Instance().SetString(Constants::MessagingToken, token);
  ExtraParameters parameters = {{"token", token}};
  if (auto* facade = OrvAnalytics::Registered()) {
    facade->LogGenericEventWithParams("messaging_token_received", &parameters);
  } else {
    LogGenericEventWithParams("messaging_token_received", &parameters);
  }
}

// Common exit of the event methods below; nothing is queued or filtered here.
void CloudAnalyticsHandler::Log(const std::string& name, const Parameters& parameters) {
  Platform::CloudAnalyticsService::Instance().LogEvent(name, parameters);
}

// Merges caller-supplied values into an event, widening them to the few types used in the map:
// int32 and int64 to long long, float to double. Null adds nothing. Assignment by key means an
// extra named like a built-in parameter replaces it, for example an extra "level" overrides the
// level set by LogLevelEvent.
void CloudAnalyticsHandler::AddExtras(Parameters& into, const ExtraParameters* extra) {
  if (!extra) return;
  for (const auto& [key, value] : *extra) {
    if (auto* i = std::get_if<int32_t>(&value)) {
      into[key] = static_cast<long long>(*i);
    } else if (auto* f = std::get_if<float>(&value)) {
      into[key] = static_cast<double>(*f);
    } else if (auto* d = std::get_if<double>(&value)) {
      into[key] = *d;
    } else if (auto* l = std::get_if<int64_t>(&value)) {
      // The cast matters where int64_t is long, a type distinct from long long even at the same
      // width.
      into[key] = static_cast<long long>(*l);
    } else {
      // Whatever is not one of the four numeric types is sent as the text ExtraParameter makes of
      // it, or as empty text if it yields none.
      into[key] = ExtraParameter(key, value).Value().value_or("");
    }
  }
}

void CloudAnalyticsHandler::LogLevelEvent(int32_t progress, int32_t level, LevelStatus status,
                                          std::optional<double> duration, const ExtraParameters* extra) {
  // The status goes out as the enum's number, so renumbering LevelStatus changes the meaning of
  // reported data.
  Parameters p{{"progress", static_cast<long long>(progress)},
               {"level", static_cast<long long>(level)},
               {"status", static_cast<long long>(status)}};
  // An unknown duration leaves the key out, so it can't be mistaken for a level finished in 0.
  if (duration) p["duration"] = *duration;
  AddExtras(p, extra);
  Log("level_event", p);
}

// Same event and keys as the numeric overload, but "level" carries text here.
void CloudAnalyticsHandler::LogLevelEvent(int32_t progress, const OptionalText& level, LevelStatus status,
                                          std::optional<double> duration, const ExtraParameters* extra) {
  Parameters p{{"progress", static_cast<long long>(progress)},
               {"level", Text(level)},
               {"status", static_cast<long long>(status)}};
  if (duration) p["duration"] = *duration;
  AddExtras(p, extra);
  Log("level_event", p);
}

void CloudAnalyticsHandler::LogGenericEvent(const std::string& name) { Log(name); }

// A null extra still sends the event, with an empty map.
void CloudAnalyticsHandler::LogGenericEventWithParams(const std::string& name, const ExtraParameters* extra) {
  Parameters p;
  AddExtras(p, extra);
  Log(name, p);
}

void CloudAnalyticsHandler::LogMarketEvent(const OptionalText& type, int32_t id, double cost) {
  Log("market", {{"type", Text(type)}, {"id", static_cast<long long>(id)}, {"cost", cost}});
}

// Shares the "market" event with the overload above; "id" is text here and a whole number there.
void CloudAnalyticsHandler::LogMarketEvent(const OptionalText& type, const OptionalText& id, double cost) {
  Log("market", {{"type", Text(type)}, {"id", Text(id)}, {"cost", cost}});
}

void CloudAnalyticsHandler::LogInAppPurchase(const OptionalText& product, const OptionalText& currency, double price,
                                             bool valid) {
  // Validity is sent as the whole number 1 or 0, unlike the is_lat and status flags further down,
  // which are the texts "1" and "0".
  Log("iap",
      {{"product", Text(product)}, {"currency", Text(currency)}, {"price", price}, {"valid", valid ? 1LL : 0LL}});
}

void CloudAnalyticsHandler::LogAdPurchase(const std::string& adUnitId, const std::string& currency,
                                          const std::string& networkName, double value, const OptionalText& location) {
  Log("purchase", {{"adUnitIdentifier", adUnitId},
                   {"currency", currency},
                   {"networkName", networkName},
                   {"value", value},
                   {"location", Text(location)}});
}

// The currency is fixed, so the caller must pass an amount in US dollars.
void CloudAnalyticsHandler::LogRealtimeRevenue(double revenue) {
  Log("realtime_revenue", {{"currency", std::string("USD")}, {"value", revenue}});
}

void CloudAnalyticsHandler::LogMissedOpportunity(AdUnitType type) {
  Log("missed_opportunity", {{"type", StringUtils::GetAdType(type)}});
}

void CloudAnalyticsHandler::LogAdRequest(AdUnitType type) {
  Log("ad_request", {{"type", StringUtils::GetAdType(type)}});
}

// Sends two events per impression: a detailed one whose name starts with the ad type, and a
// general one with only currency and value. The same revenue is in both, so adding them up would
// count it twice.
void CloudAnalyticsHandler::LogAdImpression(AdUnitType type, const OptionalText& network,
                                            const OptionalText& placementId, double revenue,
                                            const OptionalText& creativeId, const OptionalText& rewardedPlace) {
  Parameters p{{"network", Text(network)},
               {"revenue", revenue},
               {"placement_id", Text(placementId)},
               {"creative_id", Text(creativeId)}};
  // The place is added only for rewarded ads with a non-empty place; otherwise the key is absent,
  // not empty.
  if (type == AdUnitType::Rewarded && rewardedPlace && !rewardedPlace->empty()) p["rewarded_place"] = *rewardedPlace;
  Log(StringUtils::GetAdType(type) + "_impression", p);
  Log("realtime_ad_impression", {{"currency", std::string("USD")}, {"value", revenue}});
}

void CloudAnalyticsHandler::LogAdStatistics(AdUnitType type, double loadTime, const Ads::AdInfo& info, bool isLat) {
  Log("ad_load", {{"type", StringUtils::GetAdType(type)},
                  {"load_time", loadTime},
                  {"is_lat", std::string(isLat ? "1" : "0")},
                  {"network", info.NetworkName}});
}

// Called for fills and failures alike; only "status" tells them apart.
void CloudAnalyticsHandler::LogLineItemEvent(const Data::Responses::Stepback::StepbackFillEvent& fill, bool success) {
  Log("line_item_request", {{"ad_type", fill.AdType},
                            {"stepback", static_cast<long long>(fill.Stepback)},
                            {"previous_fill_index", static_cast<long long>(fill.PreviousFillIndex)},
                            {"fill_index", static_cast<long long>(fill.FillIndex)},
                            {"is_lat", std::string(fill.IsLat ? "1" : "0")},
                            {"network", fill.Network},
                            {"line_item_name", fill.LineItemName},
                            {"current_floor", fill.CurrentFloor},
                            {"previous_floor", fill.PreviousFloor},
                            {"duration", static_cast<long long>(fill.Duration)},
                            {"status", std::string(success ? "1" : "0")}});
}

void CloudAnalyticsHandler::LogCrossPromoImpression(const OptionalText& gameId, const OptionalText& gameName,
                                                    const OptionalText& creative) {
  Log("cross_promo_impression",
      {{"game_id", Text(gameId)}, {"game_name", Text(gameName)}, {"creative", Text(creative)}});
}

void CloudAnalyticsHandler::LogCrossPromoClick(const OptionalText& gameId, const OptionalText& gameName,
                                               const OptionalText& creative) {
  Log("cross_promo_click", {{"game_id", Text(gameId)}, {"game_name", Text(gameName)}, {"creative", Text(creative)}});
}

void CloudAnalyticsHandler::LogRateUsChoice(int32_t showedSession, int32_t showedLevel, bool choice) {
  Log("rate_us_choice", {{"showed_session", static_cast<long long>(showedSession)},
                         {"showed_level", static_cast<long long>(showedLevel)},
                         {"choice", choice ? 1LL : 0LL}});
}

// ---- attribution ----------------------------------------------------------------------------

AttributionSdk& AttributionSdk::Instance() {
  // Built on the first call and shared by the whole process from then on.
  static AttributionSdk sdk;
  return sdk;
}

// Adds one entry per call, so dropping a single old one is enough to hold the limit. _callCount
// keeps growing: with a limit of 3, five calls leave the last 3 texts and a count of 5.
void AttributionSdk::Record(std::string call) {
  _calls.push_back(std::move(call));
  if (_calls.size() > kKeptCalls) _calls.pop_front();
  ++_callCount;
}

// The arguments are left unnamed, so neither the key nor the app id shows up in the trace.
void AttributionSdk::Init(const std::string&, const std::string&) { Record("Init"); }
void AttributionSdk::SetDebug(bool debug) { Record(std::string("SetDebug(") + (debug ? "true" : "false") + ")"); }
void AttributionSdk::Start() {
  _started = true;
  Record("Start");
}
void AttributionSdk::StartAdRevenue() { Record("StartAdRevenue"); }
void AttributionSdk::SetAdRevenueDebug(bool debug) {
  Record(std::string("SetAdRevenueDebug(") + (debug ? "true" : "false") + ")");
}
// Only the network name and the revenue reach the trace; source, currency and extras are ignored.
void AttributionSdk::LogAdRevenue(const std::string& networkName, const std::string&, double revenue,
                                  const std::string&, const std::map<std::string, std::string>&) {
  Record("LogAdRevenue(" + networkName + "," + InvariantText::Format(revenue) + ")");
}
void AttributionSdk::SendEvent(const std::string& name, const std::map<std::string, std::string>&) {
  Record("SendEvent(" + name + ")");
}
// Assigns a fresh object in place, so references obtained from Instance() stay valid while the
// trace, count and started flag return to their defaults.
void AttributionSdk::Reset() { *this = AttributionSdk{}; }

// Leaves five trace entries in this order: Init, SetDebug, StartAdRevenue, SetAdRevenueDebug,
// Start. There is no guard against a second call, which would record the whole sequence again.
void AttributionHandler::Initialize() {
  Engine::Debug::Log("Attribution: starting");
  auto& sdk = AttributionSdk::Instance();
#ifdef NDEBUG
  // The debug switches follow the build type: NDEBUG defined, as is usual in release builds, turns
  // both off.
  constexpr bool kDebugBuild = false;
#else
  constexpr bool kDebugBuild = true;
#endif
  sdk.Init(_devKey, _appID);
  sdk.SetDebug(kDebugBuild);
  sdk.StartAdRevenue();
  sdk.SetAdRevenueDebug(kDebugBuild);
  sdk.Start();
  Engine::Debug::Log("Attribution: started");
}

void AttributionHandler::SendAdRevenue(const Ads::AdInfo& info) {
  Engine::Debug::Log("Attribution: ad revenue of a " + info.AdFormat + " ad");
  std::string country;
  // Without a registered mediation module the country is sent as an empty string.
  if (auto* mediation = Core::SdkModules::AdMediation()) country = mediation->CountryCode();
  std::map<std::string, std::string> extra{{"ad_unit", info.AdUnitIdentifier},
                                           {"ad_type", info.AdFormat},
                                           {"placement", info.Placement},
                                           {"country", country}};
  AttributionSdk::Instance().LogAdRevenue(info.NetworkName, "mediation", info.Revenue, "USD", extra);
}

// The values are a map of strings, so the price is formatted as text first. Quantity is always
// "1": buying three items takes three calls.
void AttributionHandler::SendPurchase(const std::string& itemId, const std::string& currency, float price,
                                      const std::string& itemType) {
  Engine::Debug::Log("Attribution: purchase of " + itemId);
  AttributionSdk::Instance().SendEvent("purchase", {{"content_id", itemId},
                                                    {"currency", currency},
                                                    {"revenue", InvariantText::Format(price)},
                                                    {"content_type", itemType},
                                                    {"quantity", "1"}});
}

void AttributionHandler::SendEvent(const std::string& name, const std::map<std::string, std::string>& values) {
  AttributionSdk::Instance().SendEvent(name, values);
}

}  // namespace Orv::Analytics
