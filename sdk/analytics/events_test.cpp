// The event model and the catalogue: wire type names, parameters in order, the text forms.

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <regex>

#include <nlohmann/json.hpp>

#include "sdk/analytics/event_codec.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/push_batch_request.h"
#include "sdk/analytics/user_data.h"
#include "sdk/core/sdk_test_support.h"

namespace Orv::Analytics {
namespace {

using namespace Events;
using Entries = std::vector<std::pair<std::string, OptionalText>>;

// Copies the pairs into a plain vector, so one comparison covers keys, values, absent values and
// their order.
Entries EntriesOf(const EventBase& ev) { return Entries(ev.EventData().begin(), ev.EventData().end()); }

class EventsTest : public Testing::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    DeviceData::ForgetPlatformFacts();
  }
};

// Runs a table of events. The expected type name and the full parameter list are written out by
// hand, so a change to a key, its order or its text form shows up here. A new event class needs a
// row.
TEST_F(EventsTest, EveryCatalogueEventHasItsTypeNameAndParametersInOrder) {
  // Filled by position. "INTER" and 0.25 appear in no expected list, because an ad-load event
  // doesn't send those two fields.
  Ads::AdInfo info{"unit-1", "INTER", "net", "net-place", "place", "creative-9", 0.25};
  // Five different numbers, so a counter taken from the wrong field is noticed.
  AdCounters counters{1, 2, 3, 4, 5};
  Data::Responses::Stepback::StepbackFillEvent fill;
  fill.AdType = "REWARDED_VIDEO";
  // Set to show that it isn't sent: the expected parameters of line_item_request have no stepback
  // entry.
  fill.Stepback = 2;
  fill.FillIndex = 3;
  fill.PreviousFillIndex = 1;
  fill.IsLat = true;
  fill.Network = "n";
  fill.LineItemName = "li";
  fill.CurrentFloor = "1.5";
  fill.PreviousFloor = "2";
  // Larger than 32 bits can hold, so a narrowed duration would change the expected text.
  fill.Duration = 1234567890123;
  // One entry for each kind of value the tests cover. 2.5 and 0.125 are exact in binary and so
  // have short texts, 1 << 40 must come out as 1099511627776, and the monostate keeps its key with
  // an absent value.
  ExtraParameters extras = {{"i", int32_t{-7}},        {"f", 2.5f}, {"d", 0.125},
                            {"l", int64_t{1} << 40},   {"b", true}, {"t", std::string("x")},
                            {"none", std::monostate{}}};

  struct Case {
    const char* name;
    // A function rather than a finished event, so the event is made inside the loop, where the
    // trace names the case if something goes wrong.
    std::function<std::shared_ptr<EventBase>()> make;
    std::string type;
    Entries data;
  };
  // The lambdas that use the locals above capture them by reference, which holds because they run
  // before this function returns.
  const Case cases[] = {
      {"ad_expired",
       [] {
         // Goes through the text constructor, so AdExpired::FromJson is covered as well: "line"
         // comes back as line_item_name and the number 4 as the text "4".
         return std::make_shared<AdExpiredEvent>(
             R"({"line":"L","network":"N","stepback":4,"is_lat":true,"ad_type":"REWARDED_VIDEO"})");
       },
       "ad_expired",
       {{"type", "rewarded"}, {"line_item_name", "L"}, {"network", "N"}, {"stepback", "4"}, {"is_lat", "1"}}},
      {"ad_expired other type",
       [] { return std::make_shared<AdExpiredEvent>(R"({"ad_type":"NATIVE"})"); },
       "ad_expired",
       {{"type", "banner"},
        {"line_item_name", std::nullopt},
        {"network", std::nullopt},
        {"stepback", "0"},
        {"is_lat", "0"}}},
      {"ad_load interstitial",
       [&] { return std::make_shared<AdLoadEvent>(AdUnitType::Interstitial, 1.5, info, true, counters); },
       "ad_load",
       {{"type", "interstitial"},
        {"load_time", "1.5"},
        {"network", "net"},
        {"network_placement", "net-place"},
        {"placement", "place"},
        {"creative_id", "creative-9"},
        {"ad_unit", "unit-1"},
        {"is_lat", "1"},
        {"impression_count", "2"},
        {"missed_count", "4"}}},
      {"ad_load rewarded",
       [&] { return std::make_shared<AdLoadEvent>(AdUnitType::Rewarded, 2.0, info, false, counters); },
       "ad_load",
       {{"type", "rewarded"},
        {"load_time", "2"},
        {"network", "net"},
        {"network_placement", "net-place"},
        {"placement", "place"},
        {"creative_id", "creative-9"},
        {"ad_unit", "unit-1"},
        {"is_lat", "0"},
        {"impression_count", "3"},
        {"missed_count", "5"}}},
      {"ad_load banner",
       [&] { return std::make_shared<AdLoadEvent>(AdUnitType::Banner, 0.5, info, false, counters); },
       "ad_load",
       {{"type", "banner"},
        {"load_time", "0.5"},
        {"network", "net"},
        {"network_placement", "net-place"},
        {"placement", "place"},
        {"creative_id", "creative-9"},
        {"ad_unit", "unit-1"},
        {"is_lat", "0"},
        {"impression_count", "1"}}},
      {"ad_load other",
       [&] { return std::make_shared<AdLoadEvent>(static_cast<AdUnitType>(7), 0.5, info, false, counters); },
       "ad_load",
       {{"type", ""},
        {"load_time", "0.5"},
        {"network", "net"},
        {"network_placement", "net-place"},
        {"placement", "place"},
        {"creative_id", "creative-9"},
        {"ad_unit", "unit-1"},
        {"is_lat", "0"}}},
      {"ad_request",
       [] { return std::make_shared<AdRequestEvent>(AdUnitType::Rewarded); },
       "ad_request",
       {{"type", "rewarded"}}},
      {"app_update",
       [] { return std::make_shared<AppUpdateEvent>("1.0", "1.1"); },
       "app_update",
       {{"from", "1.0"}, {"to", "1.1"}}},
      {"cross_promo_click",
       [] { return std::make_shared<CrossPromoClickEvent>("g", "Game", "c"); },
       "cross_promo_click",
       {{"game_id", "g"}, {"game_name", "Game"}, {"creative", "c"}}},
      {"cross_promo_impression",
       [] { return std::make_shared<CrossPromoImpressionEvent>("g", "Game", std::nullopt); },
       "cross_promo_impression",
       {{"game_id", "g"}, {"game_name", "Game"}, {"creative", std::nullopt}}},
      {"first_open",
       [] { return std::make_shared<FirstOpenEvent>(1700000000123); },
       "first_open",
       {{"first_open_time", "1700000000123"}}},
      {"gdpr_gave_consent",
       [] { return std::make_shared<GDPRGaveConsentEvent>(true); },
       "gdpr_gave_consent",
       {{"consent", "1"}}},
      {"generic", [] { return std::make_shared<GenericEvent>("my_Event"); }, "my_Event", {}},
      {"generic with params",
       [&] { return std::make_shared<GenericEventWithParams>("p", &extras); },
       "p",
       {{"i", "-7"},
        {"f", "2.5"},
        {"d", "0.125"},
        {"l", "1099511627776"},
        {"b", "True"},
        {"t", "x"},
        {"none", std::nullopt}}},
      {"generic with no params", [] { return std::make_shared<GenericEventWithParams>("q", nullptr); }, "q", {}},
      {"impression",
       [] { return std::make_shared<ImpressionEvent>(AdUnitType::Interstitial, std::nullopt, "", 0.5, std::nullopt); },
       "interstitial_impression",
       {{"creative_id", std::nullopt}, {"network", ""}, {"placement_id", ""}, {"revenue", "0.5"}}},
      {"impression other",
       [] { return std::make_shared<ImpressionEvent>(static_cast<AdUnitType>(9), "n", "p", 1.0, "c"); },
       "_impression",
       {{"creative_id", "c"}, {"network", "n"}, {"placement_id", "p"}, {"revenue", "1"}}},
      {"iap",
       [] { return std::make_shared<InAppPurchaseEvent>("coins", "EUR", 1.99, 1); },
       "iap",
       {{"product", "coins"}, {"currency", "EUR"}, {"price", "1.99"}, {"valid", "1"}}},
      {"level int",
       [&] { return std::make_shared<LevelEvent>(3, 12, LevelStatus::Success, 17.25f, 5, &extras); },
       "level_event",
       {{"level", "12"},
        {"progress", "3"},
        {"duration", "17.25"},
        {"status", "1"},
        {"play_count", "5"},
        {"i", "-7"},
        {"f", "2.5"},
        {"d", "0.125"},
        {"l", "1099511627776"},
        {"b", "True"},
        {"t", "x"},
        {"none", std::nullopt}}},
      {"level text",
       [] { return std::make_shared<LevelEvent>(1, OptionalText("0012"), LevelStatus::Continue, 0.0f, 0, nullptr); },
       "level_event",
       {{"level", "0012"}, {"progress", "1"}, {"duration", "0"}, {"status", "4"}, {"play_count", "0"}}},
      {"low_performance",
       [] { return std::make_shared<LowPerformanceEvent>("7", 12.5f, 30); },
       "low_performance",
       {{"level", "7"}, {"fps", "12.5"}, {"threshold", "30"}}},
      {"market int",
       [] { return std::make_shared<MarketEvent>("skin", 4, 100.0); },
       "market_purchase",
       {{"type", "skin"}, {"id", "4"}, {"cost", "100"}}},
      {"market text",
       [] { return std::make_shared<MarketEvent>("skin", OptionalText("red"), 2.5); },
       "market_purchase",
       {{"type", "skin"}, {"id", "red"}, {"cost", "2.5"}}},
      {"missed_opportunity",
       [] { return std::make_shared<MissedOpportunityEvent>(AdUnitType::Interstitial); },
       "missed_opportunity",
       {{"type", "interstitial"}}},
      {"rate_us_choice",
       [] { return std::make_shared<RateUsChoiceEvent>(2, 9, false, 3, 8, 1); },
       "rate_us_choice",
       {{"showed_session", "2"},
        {"showed_level", "9"},
        {"choice", "0"},
        {"config_show_level", "8"},
        {"config_show_session", "3"},
        {"config_show_type", "1"}}},
      {"rate_us_impression",
       [] { return std::make_shared<RateUsImpressionEvent>(8, 3, 1); },
       "rate_us_impression",
       {{"config_show_level", "8"}, {"config_show_session", "3"}, {"config_show_type", "1"}}},
      {"session_disrupt",
       [] { return std::make_shared<SessionDisruptEvent>(600.5f); },
       "session_disrupt",
       {{"time_spent", "600.5"}}},
      {"session_start",
       [] { return std::make_shared<SessionStartEvent>(int64_t{9007199254740993}, 2); },
       "session_start",
       {{"session_id", "9007199254740993"}, {"session_number", "2"}}},
      {"line_item_request",
       [&] { return std::make_shared<StepbackFill>(AdUnitTypeFromRecordText(fill.AdType), fill, true); },
       "line_item_request",
       {{"ad_type", "rewarded"},
        {"is_lat", "1"},
        {"network", "n"},
        {"line_item_name", "li"},
        {"duration", "1234567890123"},
        {"status", "1"},
        {"fill_index", "3"},
        {"previous_fill_index", "1"},
        {"current_floor", "1.5"},
        {"previous_floor", "2"}}},
      {"engagement",
       [] { return std::make_shared<UserEngagement>(1500.0, "app"); },
       "engagement",
       {{"engagement_time_msec", "1500"}, {"origin", "app"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ev = c.make();
    EXPECT_EQ(ev->EventType(), c.type);
    // Compares the whole list, so a missing, additional or misplaced parameter fails as well as a
    // wrong value.
    EXPECT_EQ(EntriesOf(*ev), c.data);
    // Rebuilding by class name gives the same type name.
    auto rebuilt = RebuildEvent(ev->ClassName(), ev->EventType());
    // An ASSERT because the next line follows the pointer. A class left out of RebuildEvent's
    // table stops the test here.
    ASSERT_NE(rebuilt, nullptr);
    // For the classes that hold their name this proves that it was put back; for the others it
    // proves that the entry makes the right class.
    EXPECT_EQ(rebuilt->EventType(), c.type);
  }
}

// Covers what an event has before SetUserProperties is called: an id, a time, a platform and the
// device and app blocks, but no user.
TEST_F(EventsTest, ANewEventHasAGuidTheTimeAndNoUserWithoutTheFacade) {
  // The clock stands still while both events are made, so the exact time can be checked below.
  WallClock::SetForTesting([] { return int64_t{1700000000000}; });
  GenericEvent a("a"), b("b");
  // Taken off again before the checks, so the fixed time doesn't reach beyond these two events.
  WallClock::SetForTesting(nullptr);
  // Checks the grouping 8-4-4-4-12 in lower-case hex digits, and nothing about what single digits
  // mean.
  const std::regex guid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(a.Id(), guid)) << a.Id();
  EXPECT_NE(a.Id(), b.Id());
  EXPECT_EQ(a.Time(), 1700000000000);
  EXPECT_EQ(a.Platform(), "android");
  EXPECT_FALSE(a.UserId().has_value());
  EXPECT_EQ(a.FirstEventTimestamp(), 0);
  // User properties come from a snapshot, so they are empty here and not filled with defaults.
  EXPECT_TRUE(a.UserProperties().empty());
  // The blocks are made once per event.
  EXPECT_EQ(&a.Device(), &a.Device());
  EXPECT_EQ(a.Device().DeviceModel, "Test Model");
  EXPECT_EQ(a.App().SdkVersion, "6.0.0");
  // The addresses differ, so a block belongs to its event and isn't shared between events.
  EXPECT_NE(&a.Device(), &b.Device());
}

// Compares the keys as a list, since their order is part of the form, and then looks at single
// values.
TEST_F(EventsTest, UserPropertiesComeInTheirOrderWithTheLatFlagAndEmptyCloudValues) {
  struct Case {
    const char* name;
    OptionalText advertisingId;
    // Kept apart from the input because the absent id has to stay absent and not turn into empty
    // text.
    OptionalText expectedId;
    std::string isLat;
  };
  const Case cases[] = {
      {"zero id", std::string("00000000-0000-0000-0000-000000000000"),
       std::string("00000000-0000-0000-0000-000000000000"), "1"},
      {"real id", std::string("5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11"),
       std::string("5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11"), "0"},
      {"no id", std::nullopt, std::nullopt, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GenericEvent ev("x");
    // Fields left unset here, such as the messaging token, show what an event makes of a snapshot
    // with gaps.
    UserPropertySnapshot snapshot;
    snapshot.UserId = "user-1";
    snapshot.FirstTouchTimestamp = 42;
    snapshot.SessionId = 77;
    snapshot.AmountSession = 3;
    snapshot.AdvertisingIdentifier = c.advertisingId;
    ev.SetUserProperties(snapshot);
    EXPECT_EQ(ev.UserId(), "user-1");
    EXPECT_EQ(ev.FirstEventTimestamp(), 42);
    // Gathered by walking the properties, so this is the stored order and not a sorted one.
    std::vector<std::string> keys;
    for (const auto& [key, value] : ev.UserProperties()) keys.push_back(key);
    const std::vector<std::string> expected = {
        "session_id",       "session_number", "advertising_id",      "is_lat",
        "timezone_offset",  "free_diskspace", "total_diskspace",     "push_notifications_status",
        "connection_state", "wifi_state",     "processor_frequency", "processor_count",
        "processor_type",   "avg_fps",        "att_status",          "messaging_token",
        "cloud_instance_id"};
    EXPECT_EQ(keys, expected);
    const auto& p = ev.UserProperties();
    EXPECT_EQ(*p.Find("session_id"), "77");
    EXPECT_EQ(*p.Find("session_number"), "3");
    // The key exists in each case, while the value behind it may be absent. For "no id" this
    // compares an absent value with nullopt.
    EXPECT_EQ(*p.Find("advertising_id"), c.expectedId);
    // An absent id isn't taken as a limit on tracking: that case expects "0".
    EXPECT_EQ(*p.Find("is_lat"), c.isLat);
    EXPECT_EQ(*p.Find("free_diskspace"), "-1");
    EXPECT_EQ(*p.Find("push_notifications_status"), "0");
    EXPECT_EQ(*p.Find("att_status"), "0");
    // The token wasn't set, yet it is expected as empty text, unlike advertising_id, which stays
    // absent.
    EXPECT_EQ(*p.Find("messaging_token"), "");
    EXPECT_EQ(*p.Find("cloud_instance_id"), "");
    // Absent snapshot: nothing changes.
    ev.SetUserProperties(std::nullopt);
    EXPECT_EQ(ev.UserId(), "user-1");
    // The same 17 keys as in the list above: a call without a snapshot neither clears nor repeats
    // them.
    EXPECT_EQ(ev.UserProperties().size(), 17u);
  }
}

// Two rules in one test: number texts don't follow the C locale, and the first value of a key
// wins.
TEST_F(EventsTest, NumbersUseThePointWhateverTheLocaleAndARepeatedKeyKeepsTheFirstValue) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the text setlocale returns may be overwritten by the next call to it.
  std::string saved = previous ? previous : "C";
  // German writes a decimal comma, so a conversion that follows the locale would give "1234,5". An
  // ASSERT, because without the locale the checks below would pass and prove nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup generates this locale";
  // Made while the German locale is set; the conversion under test has to happen inside this
  // window.
  EventParameter f("f", 1234.5f), d("d", -0.001), i("i", int32_t{-12}), l("l", int64_t{-1234567890123});
  // Restored before the checks, so a failing one can't leave the locale behind for later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(f.Value(), "1234.5");
  EXPECT_EQ(d.Value(), "-0.001");
  EXPECT_EQ(i.Value(), "-12");
  EXPECT_EQ(l.Value(), "-1234567890123");

  // Two keys that LevelEvent sets itself and one that is new. The repeated ones carry other
  // numbers, so a replaced value would show.
  ExtraParameters extras = {{"level", int32_t{99}}, {"progress", int32_t{5}}, {"mine", int32_t{1}}};
  LevelEvent ev(1, 2, LevelStatus::Fail, 3.0f, 4, &extras);
  EXPECT_EQ(*ev.EventData().Find("level"), "2");
  EXPECT_EQ(*ev.EventData().Find("progress"), "1");
  EXPECT_EQ(*ev.EventData().Find("mine"), "1");
  // Five fixed parameters plus "mine"; the two repeated extras add no entry.
  EXPECT_EQ(ev.EventData().size(), 6u);
}

// The last word is what follows the last space. When nothing follows it, the description comes
// back as it was, without the "Android" prefix.
TEST_F(EventsTest, OsVersionKeepsOnlyTheLastWord) {
  struct Case {
    std::string description, expected;
  };
  // "Solo" has no space, so the whole text counts as the last word and gets the prefix. "trailing
  // " ends in a space and is left alone, and so is an empty description.
  const Case cases[] = {
      {"Debian GNU/Linux 12", "Android 12"}, {"Solo", "Android Solo"}, {"trailing ", "trailing "}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(DeviceDataUtil::OsVersion(c.description), c.expected);
  }
}

TEST_F(EventsTest, AdExpiredDataThatIsNoObjectIsRefused) {
  // The texts fail at different steps of FromJson: the parser refuses the first and third, the
  // object check refuses "[]", and the member check refuses a stepback that is text.
  for (const char* text : {"", "[]", "not json", R"({"stepback":"x"})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(AdExpiredEvent{std::string(text)}, std::invalid_argument);
  }
  // An unknown class name is no exception but a null result.
  EXPECT_EQ(RebuildEvent("NoSuchEvent", "x"), nullptr);
}

// The stored text is written without a JSON tree, and must stay the text the tree gives: escapes,
// absent values, text that is not valid UTF-8 (replacement characters), every block.
TEST_F(EventsTest, TheStoredTextIsTheTextOfTheJsonTree) {
  // After plain text, escapes and control characters come valid sequences of two, three and four
  // bytes, then broken ones: a wrong second byte, a cut-off sequence, a surrogate, an overlong
  // form, a code point past the end and a stray byte. The entry with a nul gives its length, 12,
  // because the constructor would otherwise stop at the nul.
  const std::string texts[] = {"plain",
                               "quote \" backslash \\ slash /",
                               std::string("controls \b\f\n\r\t \x01\x1f\x7f end"),
                               std::string("nul \0 inside", 12),
                               "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xaf",
                               "\xc3(",
                               "\xe2\x82",
                               "\xed\xa0\x80 surrogate",
                               "\xc0\xaf overlong",
                               "\xf4\x90\x80\x80 past the end",
                               "\xff"};
  for (const std::string& text : texts) {
    // PrintToString escapes the bytes, so the trace stays readable for the texts that aren't valid
    // UTF-8.
    SCOPED_TRACE(::testing::PrintToString(text));
    // The text serves as key and value here, and as event name, user id and token below, so a
    // place that forgets to escape is found.
    ExtraParameters extras = {{text, text}, {"n", int32_t{-3}}, {"absent", ExtraValue{}}};
    GenericEventWithParams ev(text, &extras);
    UserPropertySnapshot snapshot;
    snapshot.UserId = text;
    snapshot.MessagingToken = text;
    ev.SetUserProperties(snapshot);
    // Both writers get the same event, so its random id and its time are equal on both sides and
    // the whole texts can be compared.
    EXPECT_EQ(ToStoredJson(ev), ToStoredJsonByTree(ev));
    // An event without parameters and user covers how the two writers put empty and absent parts.
    GenericEvent bare(text);
    EXPECT_EQ(ToStoredJson(bare), ToStoredJsonByTree(bare));
  }
}

TEST_F(EventsTest, TheStoredFormRebuildsTheEventAndTheDebugFormHidesIds) {
  // The same token appears as a caller's parameter here and as a user property below, so the debug
  // form has to hide it in both places.
  ExtraParameters extras = {{"token", std::string("tok-0123456789abcdef")}, {"n", int32_t{3}}};
  GenericEventWithParams ev("messaging_token_received", &extras);
  UserPropertySnapshot snapshot;
  snapshot.UserId = "user-1";
  snapshot.AdvertisingIdentifier = "5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11";
  snapshot.MessagingToken = "tok-0123456789abcdef";
  ev.SetUserProperties(snapshot);

  auto rebuilt = FromStoredJson(ToStoredJson(ev));
  EXPECT_EQ(rebuilt->ClassName(), "GenericEventWithParams");
  EXPECT_EQ(rebuilt->EventType(), "messaging_token_received");
  EXPECT_EQ(rebuilt->Id(), ev.Id());
  // The id and the time must be the stored ones: a rebuilt event isn't a new event with a fresh id
  // and the current time.
  EXPECT_EQ(rebuilt->Time(), ev.Time());
  EXPECT_EQ(rebuilt->UserId(), ev.UserId());
  EXPECT_EQ(EntriesOf(*rebuilt), EntriesOf(ev));
  EXPECT_EQ(rebuilt->UserProperties(), ev.UserProperties());
  // Compared by value. The rebuilt event has blocks of its own, and they must hold the stored
  // content.
  EXPECT_EQ(rebuilt->Device(), ev.Device());
  EXPECT_EQ(rebuilt->App(), ev.App());

  std::string debug = ToDebugJson(ev);
  // "$type" belongs to the stored form, where it names the class to rebuild; the debug form is for
  // reading and goes without it.
  EXPECT_EQ(debug.find("$type"), std::string::npos);
  for (const std::string& secret : {std::string("tok-0123456789abcdef"),
                                    std::string("5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11"), ev.Device().DeviceId}) {
    SCOPED_TRACE(secret);
    // The full value may not appear anywhere in the text, while the next check wants its first
    // eight characters followed by dots, for example "tok-0123...".
    EXPECT_EQ(debug.find(secret), std::string::npos);
    EXPECT_NE(debug.find(secret.substr(0, 8) + "..."), std::string::npos);
  }
  // An array in place of an object, a record that names its class but has no event_id, and a
  // parameter whose value is a number instead of text.
  for (const char* bad :
       {"[]", R"({"$type":"GenericEvent"})", R"({"$type":"GenericEvent","event_id":"x","event_data":{"a":1}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(FromStoredJson(bad), std::invalid_argument);
  }
}

TEST_F(EventsTest, ABatchRecordCarriesItsEventsUnderDataAndSkipsOnlyItsBadElements) {
  using Data::Requests::Analytics::PushBatchRequest;
  // "z" stands before "a" on purpose: a JSON object that sorts its keys would swap them, and the
  // comparison of entries below would fail.
  ExtraParameters extras = {{"z", int32_t{1}}, {"a", std::string("two")}};
  PushBatchRequest batch;
  batch.Data = {std::make_shared<GenericEvent>("first"), std::make_shared<GenericEventWithParams>("second", &extras),
                std::make_shared<SessionStartEvent>(int64_t{77}, 3)};
  const std::string text = batch.ToJson();
  auto object = nlohmann::json::parse(text);
  ASSERT_TRUE(object["data"].is_array());
  // "data" is the one member of the batch object.
  EXPECT_EQ(object.size(), 1u);
  EXPECT_EQ(object["data"].size(), 3u);

  // Starts at 99, so the check for 0 proves that FromJson writes the count even when nothing was
  // skipped.
  size_t skipped = 99;
  auto back = PushBatchRequest::FromJson(text, &skipped);
  EXPECT_EQ(skipped, 0u);
  // An ASSERT because the loop below uses one index for both lists.
  ASSERT_EQ(back.Data.size(), batch.Data.size());
  for (size_t i = 0; i < batch.Data.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.Data[i]->Id(), batch.Data[i]->Id());
    EXPECT_EQ(back.Data[i]->EventType(), batch.Data[i]->EventType());
    EXPECT_EQ(back.Data[i]->ClassName(), batch.Data[i]->ClassName());
    EXPECT_EQ(EntriesOf(*back.Data[i]), EntriesOf(*batch.Data[i]));
  }

  // One element of another kind: the rest are kept.
  std::string mixed = text;
  // The first '[' in the text opens the data array, so both additions become its first elements: a
  // record of an unknown class and the bare number 7. They are the two that must be counted as
  // skipped.
  mixed.insert(mixed.find('[') + 1, R"({"$type":"NoSuchEvent","event_id":"x"},7,)");
  back = PushBatchRequest::FromJson(mixed, &skipped);
  EXPECT_EQ(skipped, 2u);
  // The three good events follow the bad elements, so a reader that stopped at the first bad one
  // would return none.
  EXPECT_EQ(back.Data.size(), 3u);

  // Bad elements are skipped, but a text without a whole "data" array is refused altogether,
  // including an array that is cut off.
  for (const char* bad : {"", "[]", "{}", R"({"data":{}})", "{\"data\":["}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(PushBatchRequest::FromJson(bad), std::invalid_argument);
  }
  // An empty batch still writes its array, so the text can be read back by FromJson, which insists
  // on one.
  EXPECT_EQ(PushBatchRequest{}.ToJson(), R"({"data":[]})");
}

// The bound has to act while the text is being read: once such a tree exists, destroying it could
// already exhaust the stack.
TEST(StoredTextTest, RecordsNestedPastTheBoundAreRefusedWithoutBeingBuilt) {
  // Deep enough to overflow the stack of a recursive reader or destructor.
  std::string deep;
  // Opens 100000 nested objects; the next line puts a value in the innermost and closes them with
  // as many braces.
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(100000, '}');
  // The deep part sits under "extra", a member the event has no use for, so the bound must hold
  // for ignored members too.
  const std::string record = R"({"$type":"GenericEvent","event_id":"x","extra":)" + deep + "}";
  // Three readers of stored or received text, each given the deep part inside an otherwise
  // plausible record.
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"stored event", [&] { FromStoredJson(record); }},
      {"user record", [&] { UserData::FromJson(R"({"user_id":"u","geo":)" + deep + "}"); }},
      {"ad-expired data", [&] { AdExpired::FromJson(R"({"line":)" + deep + "}"); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    // Written out instead of using EXPECT_THROW because the message is checked too. A reader could
    // refuse the record for a missing member, and that would not prove the depth bound.
    try {
      read();
      // Records the failure and goes on, so the other readers are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      // For the ad-expired data this text gets through because AdExpired::FromJson appends the
      // parser's message to its own.
      EXPECT_NE(std::string(e.what()).find("deeper than"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace Orv::Analytics
