// The analytics facade: start-up orders, the user record, sessions and pauses, level results with
// milestones and install-day events, ad counters, mirrors, and user properties at sending.

#include <gtest/gtest.h>

#include <map>

#include "engine/core/log.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"
#include "platform/device/uuid.h"
#include "platform/reachability/reachability.h"
#include "sdk/analytics/analytics_test_support.h"
#include "sdk/analytics/event_codec.h"
#include "sdk/analytics/event_store.h"
#include "sdk/analytics/recent_ids.h"
#include "sdk/core/constants.h"

namespace Orv::Analytics {
namespace {

using Internal::Utils::Constants;
using Tools::Rpc;

// The fake wall clock starts here, and its position within the day matters: 1,780,000,000 s leaves
// 73,600 s over after whole days, which is 20:26:40 UTC. Adding whole days plus one second
// therefore gives the same day number whether days are counted by elapsed time or by UTC date.
constexpr int64_t kInstall = 1'780'000'000'000;  // UTC ms
constexpr int64_t kDay = 86'400'000;

// Remote integers by key; -1 (the empty text) for the others.
class MapConfig : public Core::IOrvGameConfig {
 public:
  void Init() override {}
  Components::Event<>& GameConfigFetched() override { return fetched; }
  void Fetch() override {}
  void FindMe() override {}
  // The second argument is ignored, so a key the test has not set reads as -1, not as the caller's
  // fallback. The map is looked up at each call, so changing an entry takes effect at the facade's
  // next read without a new fetch.
  int GetIntValueWithOverride(const std::string& key, const std::string&) override {
    auto it = values.find(key);
    return it == values.end() ? -1 : it->second;
  }
  void OnQuit() override {}
  Components::Event<> fetched;
  std::map<std::string, int> values;
};

// Drives a real facade against a fake wall clock and a map-backed configuration, then checks the
// stored events. The fixture has two time sources: now feeds the wall clock, while frames and
// clock->Advance move engine time. A test of background stays has to move both.
class FacadeTest : public Testing::AnalyticsBackendTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, and the clock and configuration are in place before any test
    // calls Start(), because the creation step already reads the time and sends events.
    AnalyticsBackendTest::SetUp();
    now = kInstall;
    // The function reads now through this at each call, so a plain assignment in a test moves the
    // wall clock at once.
    WallClock::SetForTesting([this] { return now; });
    Core::SdkModules::SetGameConfig([this] { return &config; });
  }

  // The tracking component is added before the facade, so it is already on the object when the
  // facade's start-up events go out. Callers look at the stored events straight after this
  // returns, without playing a frame, so they rely on start-up sending them synchronously.
  OrvAnalytics& Start() {
    auto* object = Engine::GameObject::Create("Orv");
    object->AddComponent<OrvGRPC>();
    object->AddComponent<OrvAnalytics>();
    return *OrvAnalytics::Registered();
  }

  // Every event the transport has taken and not delivered, in the order it took them.
  std::vector<EventPtr> Stored() const {
    std::vector<EventPtr> events;
    // Each call opens the store and decodes all rows again, so the result is a snapshot. Compare
    // events from two calls by id or content, not by pointer, and call this again after the
    // operation being checked.
    for (const auto& row : EventStore::Open(prefsPath)->LoadAll()) events.push_back(FromStoredJson(row.body));
    return events;
  }
  // The from index is a size taken from an earlier Stored() call. It marks the new events only
  // while nothing is delivered in between, since a delivered row leaves the list and shifts the
  // rest.
  std::vector<std::string> StoredTypes(size_t from = 0) const {
    std::vector<std::string> types;
    auto events = Stored();
    for (size_t i = from; i < events.size(); ++i) types.push_back(events[i]->EventType());
    return types;
  }
  static std::string Param(const EventBase& ev, const std::string& key) {
    auto* value = ev.EventData().Find(key);
    // A missing key and a key holding null both give "<absent>", while an empty text stays "". The
    // impression tests depend on telling these two apart.
    return value && *value ? **value : "<absent>";
  }
  // Frames of a quarter second (the routine waits scaled time, capped per frame).
  void Play(double seconds) {
    // A quarter is exact in binary, so the sum does not drift: 600 s is exactly 2400 frames. The
    // wall clock variable now does not move here.
    for (double t = 0; t < seconds; t += 0.25) Frame(0.25);
  }

  MapConfig config;
  int64_t now = 0;
};

TEST_F(FacadeTest, StartUpSendsFirstOpenOrAppUpdateBeforeSessionStartAndCountsSessions) {
  struct Case {
    const char* name;
    std::optional<std::string> storedRecord;
    std::optional<std::string> storedVersion;
    std::vector<std::string> types;
    int sessionNumber;
    bool firstSession;
  };
  // The stored count is 4, so the start that reads this record becomes session 5. The play count
  // of 2 and the user id must come through the load and save unchanged.
  const std::string record =
      R"({"user_id":"u-1","first_touch_timestamp":1700000000000,"amount_session":4,"PlayCount":2})";
  // An update is reported only when there is an old version to compare with: "0.9.0" against the
  // running "1.0.0" gives app_update, while a record with no stored version gives just
  // session_start. A first run gives first_open instead.
  const Case cases[] = {
      {"first run", std::nullopt, std::nullopt, {"first_open", "session_start"}, 1, true},
      {"later run", record, std::string("1.0.0"), {"session_start"}, 5, false},
      {"version change", record, std::string("0.9.0"), {"app_update", "session_start"}, 5, false},
      {"no stored version", record, std::nullopt, {"session_start"}, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old preferences go before Restart, so that nothing from the previous case is there for
    // the new run to load. The new values are written after Restart and before Start(), which
    // reads them during the creation step.
    std::filesystem::remove(prefsPath);
    Restart();
    Core::SdkModules::SetGameConfig([this] { return &config; });
    if (c.storedRecord) Engine::PlayerPrefs::SetString(Constants::AnalyticsData, *c.storedRecord);
    if (c.storedVersion) Engine::PlayerPrefs::SetString(Constants::AppVersion, *c.storedVersion);
    // The capture has to exist before Start(), because the line checked below is logged during
    // start-up.
    Engine::LogCapture log;
    auto& facade = Start();
    // The whole store is compared, with no starting index, so this also proves that the previous
    // case left no events behind.
    EXPECT_EQ(StoredTypes(), c.types);
    auto events = Stored();
    // Each expected list ends with session_start, so the last stored event is the one whose
    // session number and id are checked.
    const auto& start = *events.back();
    EXPECT_EQ(Param(start, "session_number"), std::to_string(c.sessionNumber));
    EXPECT_EQ(Param(start, "session_id"), std::to_string(facade.GetSessionId()));
    EXPECT_EQ(facade.IsFirstSession(), c.firstSession);
    auto saved = UserData::FromJson(Engine::PlayerPrefs::GetString(Constants::AnalyticsData));
    EXPECT_EQ(saved.AmountSession, c.sessionNumber);
    EXPECT_EQ(Engine::PlayerPrefs::GetString(Constants::AppVersion), "1.0.0");
    // The line shows the count before this start's increment.
    int logged = c.firstSession ? 1 : c.sessionNumber - 1;
    // A first run logs 1 and also sends 1, whereas the later runs log the loaded 4 and send 5.
    EXPECT_TRUE(log.Contains(std::string("Initializing Analytics. IsFirstSession: ") +
                             (c.firstSession ? "True" : "False") + " Sessions: " + std::to_string(logged)));
    if (c.firstSession) {
      EXPECT_EQ(Param(*events.front(), "first_open_time"), std::to_string(kInstall));
      EXPECT_EQ(saved.FirstTouchTimestamp, kInstall);
    } else {
      EXPECT_EQ(saved.UserId, "u-1");
      EXPECT_EQ(saved.PlayCount, 2);
    }
    if (c.types.front() == "app_update") {
      EXPECT_EQ(Param(*events.front(), "from"), "0.9.0");
      EXPECT_EQ(Param(*events.front(), "to"), "1.0.0");
    }
    // Every event carries the user and the session of the record.
    EXPECT_EQ(start.UserId(), saved.UserId);
    // The number appears twice, as a parameter of session_start and as a user property. Both must
    // show the count after the increment, so the increase has to come before the event's
    // properties are taken.
    EXPECT_EQ(*start.UserProperties().Find("session_number"), std::to_string(c.sessionNumber));
  }
}

// A stored session count at the top saturates; one outside an int reads as missing with one error line.
TEST_F(FacadeTest, AStoredSessionCountNeverWrapsAround) {
  struct Case {
    const char* stored;
    int sessionNumber;
    size_t errors;
  };
  // 2147483646 plus one reaches the largest 32-bit int, and one more start stays there. 4294967297
  // is 2^32 + 1: cut to 32 bits it would become 1 and then count up to 2, so the expected 1 shows
  // that it was rejected, not truncated. Likewise -2147483649 would wrap to the largest int.
  const Case cases[] = {
      {"2147483646", 2147483647, 0},
      {"2147483647", 2147483647, 0},
      {"4294967297", 1, 1},
      {"-2147483649", 1, 1},
      {"1e12", 1, 1},
      {"18446744073709551615", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::filesystem::remove(prefsPath);
    Restart();
    Core::SdkModules::SetGameConfig([this] { return &config; });
    // The count is pasted in as a bare JSON number, not a quoted text, so the reader meets forms
    // such as 1e12 and values beyond 64-bit signed range as number tokens.
    Engine::PlayerPrefs::SetString(
        Constants::AnalyticsData,
        std::string(R"({"user_id":"u-1","first_touch_timestamp":1700000000000,"amount_session":)") + c.stored +
            R"(,"PlayCount":2})");
    Engine::LogCapture log;
    Start();
    EXPECT_EQ(Param(*Stored().back(), "session_number"), std::to_string(c.sessionNumber));
    auto saved = UserData::FromJson(Engine::PlayerPrefs::GetString(Constants::AnalyticsData));
    EXPECT_EQ(saved.AmountSession, c.sessionNumber);
    EXPECT_EQ(saved.UserId, "u-1") << "the rest of the record is kept";
    EXPECT_EQ(saved.PlayCount, 2);
    // Only error lines that mention amount_session are counted, so unrelated start-up errors
    // cannot upset the result. The two in-range values must log none.
    size_t rangeErrors = 0;
    for (const auto& line : log.Lines(Engine::LogLevel::Error))
      if (line.find("amount_session") != std::string::npos) ++rangeErrors;
    EXPECT_EQ(rangeErrors, c.errors);
  }
}

TEST_F(FacadeTest, AnUnreadableUserRecordIsKeptAsideAndAFreshOneWithAnIdStartsAsANewInstall) {
  // The three texts fail in different ways: not JSON at all, an object without a user id, and a
  // user id of the wrong type. Unlike a bad session count, which costs just that field, any of
  // these makes the whole record unreadable.
  for (const char* text : {"{broken", R"({"amount_session":3})", R"({"user_id":7})"}) {
    SCOPED_TRACE(text);
    std::filesystem::remove(prefsPath);
    Restart();
    Core::SdkModules::SetGameConfig([this] { return &config; });
    Engine::PlayerPrefs::SetString(Constants::AnalyticsData, text);
    auto& facade = Start();
    // The original text is kept character for character under its own key, because the normal key
    // is overwritten by the fresh record when start-up saves.
    EXPECT_EQ(Engine::PlayerPrefs::GetString(OrvAnalytics::kUnreadableUserDataKey), text);
    ASSERT_TRUE(facade.GetUserData().has_value());
    auto saved = UserData::FromJson(Engine::PlayerPrefs::GetString(Constants::AnalyticsData));
    ASSERT_TRUE(saved.UserId.has_value());
    EXPECT_TRUE(Platform::IsUuidText(*saved.UserId));
    EXPECT_EQ(saved.FirstTouchTimestamp, kInstall);
    EXPECT_TRUE(facade.IsFirstSession());
    EXPECT_EQ(StoredTypes(), (std::vector<std::string>{"first_open", "session_start"}));
    // The second text held a count of 3, which must not leak into the new record: the replacement
    // starts at 1.
    EXPECT_EQ(saved.AmountSession, 1);
    EXPECT_EQ(Param(*Stored().back(), "session_number"), "1");
  }
}

TEST_F(FacadeTest, SessionsRollOverAfterHalfAnHourOfForegroundTimeAndPausesReportPlayTime) {
  auto& facade = Start();
  int64_t firstSession = facade.GetSessionId();
  // Taken after the start-up events, so the count at the end of this test covers the pauses and
  // the roll-over but not the first session_start.
  size_t before = Stored().size();
  // Ten minutes, then a pause: the foreground time goes out as session_disrupt.
  Play(600);
  // Pausing sends the foreground time at once, before any roll-over is due. The tolerance of 1 s
  // allows for the frame steps.
  facade.OnApplicationPause(true);
  auto disrupt = Stored().back();
  ASSERT_EQ(disrupt->EventType(), "session_disrupt");
  EXPECT_NEAR(std::stod(Param(*disrupt, "time_spent")), 600, 1);
  // A 2.5 s stay in background books 2 whole seconds.
  Engine::LogCapture log;
  // Both time sources move by the same 2.5 s. The wall clock gives the length of the stay, and the
  // engine clock feeds the running total from which the whole background seconds are taken off;
  // moving just one would distort the foreground time.
  now += 2500;
  clock->Advance(2.5);
  facade.OnApplicationPause(false);
  EXPECT_TRUE(log.Contains("Time spent in background: 2 seconds"));
  // The last stay is kept in full milliseconds (2500), but the session timer books whole seconds
  // (2). The remaining half second therefore counts as foreground time.
  EXPECT_EQ(facade.GetLastTimeSpentInBackground(), 2500);
  EXPECT_EQ(facade.Sessions().TimeSpentInBackground(), 2);
  EXPECT_EQ(facade.GetSessionId(), firstSession);
  // Two hours in background start no session.
  facade.OnApplicationPause(true);
  now += 2 * 3600 * 1000;
  // The engine clock gains 7200 s and the background total gains the same, so they cancel out.
  // Without that subtraction, two hours would look like four full sessions of 1800 s.
  clock->Advance(7200);
  facade.OnApplicationPause(false);
  Frame(0.25);
  EXPECT_EQ(facade.GetSessionId(), firstSession);
  // 1800 s of foreground since the last report: the 5 s routine rolls over.
  size_t reports = Stored().size();
  // The check runs every 5 s, so the limit may be noticed a few seconds late; 1810 leaves room for
  // that. It is also well below 3600, so a second roll-over cannot happen and the session count
  // goes from 1 to exactly 2.
  Play(1810);
  auto events = Stored();
  ASSERT_GT(events.size(), reports);
  const auto& rolled = *events.back();
  EXPECT_EQ(rolled.EventType(), "session_disrupt");
  EXPECT_GE(std::stod(Param(rolled, "time_spent")), 1800);
  EXPECT_NE(facade.GetSessionId(), firstSession);
  EXPECT_EQ(facade.GetUserData()->AmountSession, 2);
  // The report of the session that just ended already carries number 2, so the session number is
  // raised before this event's properties are taken. Swapping those steps would change the
  // reported value.
  EXPECT_EQ(*rolled.UserProperties().Find("session_number"), "2");
  // A roll-over changes the id and the count but sends no session_start. That event belongs to
  // start-up alone here.
  EXPECT_EQ(std::count_if(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
                          [](const EventPtr& e) { return e->EventType() == "session_start"; }),
            0);
}

TEST_F(FacadeTest, LevelSuccessSendsMilestonesAndEachInstallDayEventOnItsDayOnce) {
  struct Case {
    const char* name;
    int64_t day;
    int progress;
    std::vector<std::string> generic;
  };
  // A day suffix needs both a progress in LevelCompleteSpan (10 or 20) and a day in eventDaySpan
  // (0, 1, 3 or 7). Day 2 therefore gives plain level_10, and progress 0 on install day gives
  // level_0 without a suffix. The larger pairs show the milestones thinning out: 500 but not 510,
  // 1000 but not 1050.
  const Case cases[] = {
      {"progress 10 on install day", 0, 10, {"level_10", "level_10_d0"}},
      {"progress 20 one day after", 1, 20, {"level_20", "level_20_d1"}},
      {"progress 10 two days after", 2, 10, {"level_10"}},
      {"progress 10 on day 7", 7, 10, {"level_10", "level_10_d7"}},
      {"progress 15: no milestone", 0, 15, {}},
      {"progress 0 is a milestone", 0, 0, {"level_0"}},
      {"progress 500", 0, 500, {"level_500"}},
      {"progress 510", 0, 510, {}},
      {"progress 1000", 0, 1000, {"level_1000"}},
      {"progress 1050", 0, 1050, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(prefsPath);
    Restart();
    Core::SdkModules::SetGameConfig([this] { return &config; });
    now = kInstall;
    auto& facade = Start();
    // The extra second keeps the call strictly after the whole-day mark. Start() ran at kInstall,
    // so that is the first-touch time from which the days are counted.
    now = kInstall + c.day * kDay + 1000;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      size_t from = Stored().size();
      // The level is 3 in all cases while the names carry 10, 20 and so on, which shows that
      // milestones follow the progress argument and not the level.
      facade.LogLevelEvent(c.progress, 3, LevelStatus::Success, 12.5);
      std::vector<std::string> expected;
      // The same result is logged twice. In the second round names with "_d" are dropped from the
      // expectation, because an install-day event goes out once, while a plain milestone repeats.
      // Both come before level_event.
      for (const auto& name : c.generic)
        if (round == 0 || name.find("_d") == std::string::npos) expected.push_back(name);
      expected.push_back("level_event");
      EXPECT_EQ(StoredTypes(from), expected);
    }
  }
}

TEST_F(FacadeTest, LevelEventsReportThePassedDurationOrTheTimeSinceAStartOfThatLevel) {
  auto& facade = Start();
  struct Step {
    const char* name;
    int level;
    LevelStatus status;
    std::optional<double> duration;
    int64_t advanceMs;
    int64_t backgroundMs;
    std::string expected;  // "" for a Start/Restart
  };
  // The steps share one facade and depend on their order. The start of level 5 is what the next
  // step measures from, and it is still the last started level when level 6 fails, so that failure
  // has no start of its own and reports 0. A restart reports 0 even though 30.0 is passed.
  const Step steps[] = {
      {"fail without start: 0", 4, LevelStatus::Fail, std::nullopt, 0, 0, "0"},
      {"start", 5, LevelStatus::Start, std::nullopt, 0, 0, "0"},
      {"success measured less the stay", 5, LevelStatus::Success, std::nullopt, 20000, 3000, "17"},
      {"passed duration wins", 5, LevelStatus::Success, 8.5, 1000, 0, "8.5"},
      {"start of another level does not count", 6, LevelStatus::Fail, std::nullopt, 1000, 0, "0"},
      {"restart: 0", 6, LevelStatus::Restart, 30.0, 1000, 0, "0"},
  };
  int playCount = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.backgroundMs) {
      facade.OnApplicationPause(true);
      now += s.backgroundMs;
      facade.OnApplicationPause(false);
    }
    // The background part has already been added above, so just the rest is added here: 3000 +
    // 17000 makes 20000 ms since the start. Less the 3 s stay, the reported duration is 17.
    now += s.advanceMs - s.backgroundMs;
    facade.LogLevelEvent(1, s.level, s.status, s.duration);
    auto ev = Stored().back();
    ASSERT_EQ(ev->EventType(), "level_event");
    EXPECT_EQ(Param(*ev, "duration"), s.expected);
    EXPECT_EQ(Param(*ev, "status"), std::to_string(static_cast<int>(s.status)));
    // Only finished attempts raise the play count, and the event already includes its own attempt:
    // the opening failure reports 1, the start after it still 1, and the first success 2.
    if (s.status == LevelStatus::Success || s.status == LevelStatus::Fail) ++playCount;
    EXPECT_EQ(Param(*ev, "play_count"), std::to_string(playCount));
  }
  EXPECT_EQ(facade.SessionCompletedLevelCount, 2);
  // Two steps fail, yet the count is 1, so it is reset somewhere between them, and the closing
  // restart leaves it alone. It is a count of current failures, not a session total.
  EXPECT_EQ(facade.SessionCurrentFailedLevelCount, 1);
  // The stored progress counts the two successes. It does not take over the progress argument,
  // which is 1 in each step.
  EXPECT_EQ(facade.GetUserData()->Progress, 2);
  // The mirror carries the same duration.
  auto cloud = Platform::CloudAnalyticsService::Instance().Events();
  ASSERT_FALSE(cloud.empty());
  EXPECT_EQ(cloud.back().name, "level_event");
}

TEST_F(FacadeTest, AdCountersMissedShowsAndLoadsAndErrorRevenue) {
  auto& facade = Start();
  facade.OnImpressionRequested(AdUnitType::Interstitial);
  facade.OnImpressionRequested(AdUnitType::Interstitial);
  facade.OnImpressionRequested(AdUnitType::Banner);
  facade.OnImpression(AdUnitType::Interstitial);
  Ads::AdInfo info{"unit", "INTER", "net", "np", "p", "c", 0.01};
  facade.LogAdStatistics(AdUnitType::Interstitial, 1.25, info);
  auto load = Stored().back();
  // Both interstitial requests count as missed; the impression that follows does not lower the
  // number, and the banner request is not included. Reporting the load sets the missed counter
  // back to 0, so the next load starts a new count.
  EXPECT_EQ(Param(*load, "missed_count"), "2");
  EXPECT_EQ(Param(*load, "impression_count"), "1");
  EXPECT_EQ(facade.SessionMissedInterCount, 0);
  EXPECT_EQ(facade.GetUserData()->AmountInterstitialImpressions, 1);

  struct Case {
    double revenue;
    bool dropped;
  };
  // Slightly negative revenue is still passed on: -1.0 goes out, while -1.6 and -2.0 are dropped
  // for both the cloud service and the attribution SDK. The exact limit between -1.6 and -1.0 is
  // not fixed by these cases.
  for (const Case& c : {Case{-2.0, true}, Case{-1.6, true}, Case{-1.0, false}, Case{0.5, false}}) {
    SCOPED_TRACE(c.revenue);
    size_t purchases = Platform::CloudAnalyticsService::Instance().Count("purchase");
    size_t attribution = AttributionSdk::Instance().Calls().size();
    size_t stored = Stored().size();
    info.Revenue = c.revenue;
    facade.LogAdPurchase("unit", info);
    EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count("purchase") - purchases, c.dropped ? 0u : 1u);
    EXPECT_EQ(AttributionSdk::Instance().Calls().size() - attribution, c.dropped ? 0u : 1u);
    EXPECT_EQ(Stored().size(), stored);  // no own event for a purchase
  }
}

TEST_F(FacadeTest, LineItemEventsOnlyForSampledUsers) {
  // The percentage is set before Start(), so the facade cannot pick up another value first. Using
  // 0 and then 100 makes the outcome independent of how a user is chosen.
  config.values["line_item_sampling_percentage"] = 0;
  auto& facade = Start();
  Data::Responses::Stepback::StepbackFillEvent fill;
  fill.AdType = "REWARDED_VIDEO";
  size_t before = Stored().size();
  facade.LogLineItemEvent(fill, true);
  EXPECT_EQ(Stored().size(), before);
  config.values["line_item_sampling_percentage"] = 100;
  facade.GameConfigFetched();
  EXPECT_TRUE(facade.LineItemSamplingUser());
  facade.LogLineItemEvent(fill, true);
  auto ev = Stored().back();
  EXPECT_EQ(ev->EventType(), "line_item_request");
  // The own event translates REWARDED_VIDEO to "rewarded", whereas the mirrored cloud event keeps
  // the raw text.
  EXPECT_EQ(Param(*ev, "ad_type"), "rewarded");
  // A lower percentage later never clears the flag.
  config.values["line_item_sampling_percentage"] = 0;
  facade.GameConfigFetched();
  EXPECT_TRUE(facade.LineItemSamplingUser());
}

TEST_F(FacadeTest, ASentEventCarriesTheUserPropertiesOfTheMomentOfSending) {
  auto& facade = Start();
  auto ev = std::make_shared<Events::GenericEvent>("late");
  // The event is built before the id is known, so the key exists but holds null. This is the state
  // that sending must replace with current values.
  EXPECT_EQ(*ev->UserProperties().Find("advertising_id"), std::nullopt);
  facade.SetAdvertisingIdentifier("00000000-0000-0000-0000-000000000000");
  facade.CloudAnalytics().OnMessagingTokenReceived("token-123456789");
  EXPECT_EQ(Engine::PlayerPrefs::GetString(Constants::MessagingToken), "token-123456789");
  EXPECT_TRUE(facade.IsLAT);
  facade.AnalyticsServer().Send(ev);
  // The event waits in the transport until the configuration is done and some frames have run.
  // Only then can the calls received by the test backend be searched.
  ConfigDone();
  Frames(4);
  std::optional<analyticspb::Event> late;
  bool tokenEvent = false;
  for (const auto& call : backend.Calls(Rpc::Track)) {
    const auto& wire = call.Request<analyticspb::Event>();
    // The wire event is matched by id, since start-up and token events are delivered in the same
    // calls.
    if (wire.id() == ev->Id()) late = wire;
    if (wire.type() == "messaging_token_received") tokenEvent = wire.eventdata().at("token") == "token-123456789";
  }
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->userproperties().at("advertising_id"), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(late->userproperties().at("is_lat"), "1");
  EXPECT_EQ(late->userproperties().at("messaging_token"), "token-123456789");
  EXPECT_EQ(late->userid(), facade.GetUserData()->UserId);
  EXPECT_TRUE(tokenEvent);
}

TEST_F(FacadeTest, TheTextLevelTwinEndsItsLastMilestoneRuleAt999AndMirrorsSomeGenericsTwice) {
  struct Case {
    int progress;
    bool milestone;
    size_t cloudGenerics;  // "level_<p>" events the cloud service gets
  };
  // At 1000 the text overload sends no milestone, while the numeric overload does, and 550 is a
  // milestone here. No progress in this list is 10 or 20, so no install-day event can join the
  // expected lists, even though day 3 is in eventDaySpan.
  const Case cases[] = {{30, true, 2}, {120, true, 1}, {550, true, 2}, {1000, false, 0}};
  auto& facade = Start();
  now = kInstall + 3 * kDay;  // past the install-day events
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    std::string name = "level_" + std::to_string(c.progress);
    size_t cloudBefore = Platform::CloudAnalyticsService::Instance().Count(name);
    size_t from = Stored().size();
    facade.LogLevelEvent(c.progress, std::string("L-7"), LevelStatus::Success, 3.0);
    std::vector<std::string> expected;
    if (c.milestone) expected.push_back(name);
    expected.push_back("level_event");
    // The own store gets each milestone once, even for 30 and 550, where the cloud service
    // receives the same name twice. The two sides have to be counted separately.
    EXPECT_EQ(StoredTypes(from), expected);
    EXPECT_EQ(Param(*Stored().back(), "level"), "L-7");
    EXPECT_EQ(Platform::CloudAnalyticsService::Instance().Count(name) - cloudBefore, c.cloudGenerics);
  }
}

TEST_F(FacadeTest, TheCloudServiceGivesTheInstanceIdAndTheTokenInALaterFrame) {
  WriteSettings({{"AnalyticsHost", "127.0.0.1"}, {"LogLevel", "Debug"}, {"UsePushNotifications", true}});
  auto& facade = Start();
  EXPECT_EQ(facade.GetCloudInstanceId(), "");
  size_t before = Stored().size();
  facade.InitPushNotifications();
  EXPECT_EQ(facade.GetCloudInstanceId(), "");
  // Starting push notifications only makes the request; the id and the token arrive with a later
  // frame. That is why the id is still empty just before this line.
  Frame();
  const auto& service = Platform::CloudAnalyticsService::Instance();
  EXPECT_EQ(facade.GetCloudInstanceId(), service.InstanceId());
  EXPECT_EQ(facade.GetMessagingToken(), service.MessagingToken());
  auto types = StoredTypes(before);
  EXPECT_EQ(types, std::vector<std::string>{"messaging_token_received"});
  // The next run starts with the stored token.
  CloudAnalyticsHandler next;
  // A newly built handler already returns the token without any request of its own, so it comes
  // from the stored preferences.
  EXPECT_EQ(next.GetMessagingToken(), service.MessagingToken());
}

// The cloud service's view: each mirrored operation's event names and typed parameters.
TEST_F(FacadeTest, EachOperationIsMirroredWithItsCloudNameAndTypedParameters) {
  using P = std::map<std::string, Platform::AnalyticsParameter>;
  using Cloud = std::vector<std::pair<std::string, P>>;
  config.values["line_item_sampling_percentage"] = 100;
  auto& facade = Start();
  facade.GameConfigFetched();
  now = kInstall + 3 * kDay;  // past the install-day events
  Ads::AdInfo info{"unit-1", "BANNER", "net", "np", "pl", "cr", 0.5};
  // The fifth value is the fill's own limited-tracking flag. It is true here while the facade's
  // IsLAT is still false, so the expected line item shows is_lat "1" and the ad load shows "0":
  // each event takes the flag from a different source.
  Data::Responses::Stepback::StepbackFillEvent fill{"REWARDED_VIDEO", 3, 2, 1, true, "n", "li", "0.4", "0.2", 850};
  struct Case {
    const char* name;
    std::function<void()> run;
    Cloud expected;
  };
  // Expected parameters are complete, so an extra one fails as well as a missing one. An
  // impression gives two cloud events, its own and realtime_ad_impression. A null text becomes an
  // empty text, but an empty rewarded place is left out. An empty list means the operation reaches
  // only the own tracking service.
  const Case cases[] = {
      {"level with typed extras",
       [&] {
         // One extra of each supported kind. Integers widen to 64 bits, the float becomes a
         // double, and the bool becomes the text "True". The value 1.5 is exact in both float
         // types, so it can be compared for equality.
         ExtraParameters extras = {{"i", int32_t{5}}, {"f", 1.5f}, {"d", 2.25},
                                   {"l", int64_t{9}}, {"b", true}, {"s", std::string("x")}};
         facade.LogLevelEvent(7, 3, LevelStatus::Success, 2.5, &extras);
       },
       {{"level_event", P{{"progress", 7LL},
                          {"level", 3LL},
                          {"status", 1LL},
                          {"duration", 2.5},
                          {"i", 5LL},
                          {"f", 1.5},
                          {"d", 2.25},
                          {"l", 9LL},
                          {"b", std::string("True")},
                          {"s", std::string("x")}}}}},
      {"level with an empty extra map",
       [&] {
         ExtraParameters none;
         facade.LogLevelEvent(7, 3, LevelStatus::Restart, std::nullopt, &none);
       },
       {{"level_event", P{{"progress", 7LL}, {"level", 3LL}, {"status", 3LL}, {"duration", 0.0}}}}},
      {"rewarded impression with its place",
       [&] { facade.LogImpression(AdUnitType::Rewarded, "net", "pl", 0.02, "cr", "revive"); },
       {{"rewarded_impression", P{{"network", std::string("net")},
                                  {"revenue", 0.02},
                                  {"placement_id", std::string("pl")},
                                  {"creative_id", std::string("cr")},
                                  {"rewarded_place", std::string("revive")}}},
        {"realtime_ad_impression", P{{"currency", std::string("USD")}, {"value", 0.02}}}}},
      {"rewarded impression with an empty place",
       [&] { facade.LogImpression(AdUnitType::Rewarded, std::nullopt, "pl", 0.1, "cr", ""); },
       {{"rewarded_impression", P{{"network", std::string("")},
                                  {"revenue", 0.1},
                                  {"placement_id", std::string("pl")},
                                  {"creative_id", std::string("cr")}}},
        {"realtime_ad_impression", P{{"currency", std::string("USD")}, {"value", 0.1}}}}},
      {"interstitial impression ignores a place",
       [&] { facade.LogImpression(AdUnitType::Interstitial, "net", "pl", 0.3, "cr", "revive"); },
       {{"interstitial_impression", P{{"network", std::string("net")},
                                      {"revenue", 0.3},
                                      {"placement_id", std::string("pl")},
                                      {"creative_id", std::string("cr")}}},
        {"realtime_ad_impression", P{{"currency", std::string("USD")}, {"value", 0.3}}}}},
      {"ad load",
       [&] { facade.LogAdStatistics(AdUnitType::Banner, 0.75, info); },
       {{"ad_load", P{{"type", std::string("banner")},
                      {"load_time", 0.75},
                      {"is_lat", std::string("0")},
                      {"network", std::string("net")}}}}},
      {"line item keeps the raw ad type",
       [&] { facade.LogLineItemEvent(fill, false); },
       {{"line_item_request", P{{"ad_type", std::string("REWARDED_VIDEO")},
                                {"stepback", 3LL},
                                {"previous_fill_index", 1LL},
                                {"fill_index", 2LL},
                                {"is_lat", std::string("1")},
                                {"network", std::string("n")},
                                {"line_item_name", std::string("li")},
                                {"current_floor", std::string("0.4")},
                                {"previous_floor", std::string("0.2")},
                                {"duration", 850LL},
                                {"status", std::string("0")}}}}},
      {"market by number",
       [&] { facade.LogMarketEvent("skin", 4, 100.0); },
       {{"market", P{{"type", std::string("skin")}, {"id", 4LL}, {"cost", 100.0}}}}},
      {"market by text",
       [&] { facade.LogMarketEvent("cup", std::string("gold"), 2.5); },
       {{"market", P{{"type", std::string("cup")}, {"id", std::string("gold")}, {"cost", 2.5}}}}},
      {"market click twice", [&] { facade.LogMarketClick(); }, {{"market_click", P{}}, {"market_click", P{}}}},
      {"in-app purchase",
       [&] { facade.LogInAppPurchase("gems", "EUR", 1.99, true); },
       {{"iap",
         P{{"product", std::string("gems")}, {"currency", std::string("EUR")}, {"price", 1.99}, {"valid", 1LL}}}}},
      {"ad purchase",
       [&] { facade.LogAdPurchase("unit-1", info); },
       {{"purchase", P{{"adUnitIdentifier", std::string("unit-1")},
                       {"currency", std::string("USD")},
                       {"networkName", std::string("net")},
                       {"value", 0.5},
                       {"location", std::string("")}}}}},
      {"realtime revenue",
       [&] { facade.LogRealtimeRevenue(0.25); },
       {{"realtime_revenue", P{{"currency", std::string("USD")}, {"value", 0.25}}}}},
      {"missed opportunity",
       [&] { facade.LogMissedOpportunity(AdUnitType::Rewarded); },
       {{"missed_opportunity", P{{"type", std::string("rewarded")}}}}},
      {"ad request",
       [&] { facade.LogAdRequest(AdUnitType::Interstitial); },
       {{"ad_request", P{{"type", std::string("interstitial")}}}}},
      {"cross-promotion impression",
       [&] { facade.LogCrossPromoImpression("g1", "Darts", "v2"); },
       {{"cross_promo_impression",
         P{{"game_id", std::string("g1")}, {"game_name", std::string("Darts")}, {"creative", std::string("v2")}}}}},
      {"cross-promotion click",
       [&] { facade.LogCrossPromoClick("g1", "Darts", std::nullopt); },
       {{"cross_promo_click",
         P{{"game_id", std::string("g1")}, {"game_name", std::string("Darts")}, {"creative", std::string("")}}}}},
      {"rate-us choice",
       [&] { facade.LogRateUsChoice(2, 5, true); },
       {{"rate_us_choice", P{{"showed_session", 2LL}, {"showed_level", 5LL}, {"choice", 1LL}}}}},
      {"generic with no map",
       [&] { facade.LogGenericEventWithParams("tutorial_done", nullptr); },
       {{"tutorial_done", P{}}}},
      {"session disrupt: no mirror", [&] { facade.LogSessionDisruptEvent(12.0f); }, {}},
      {"low performance: no mirror", [&] { facade.LogLowPerformanceEvent(std::string("3"), 20.0f, 30); }, {}},
  };
  auto& service = Platform::CloudAnalyticsService::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service is a singleton whose event list keeps growing over the cases, so each case
    // compares only what was added after this point, names and order included.
    size_t from = service.Events().size();
    c.run();
    auto events = service.Events();
    Cloud got;
    for (size_t i = from; i < events.size(); ++i) got.emplace_back(events[i].name, events[i].parameters);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FacadeTest, ARewardedImpressionCarriesItsPlaceOnlyWhenGiven) {
  struct Case {
    AdUnitType type;
    OptionalText place;
    std::string typeName;
    std::string expected;
  };
  // An empty place counts as not given, and an interstitial drops the place even when one is
  // passed. Missing network and placement texts behave differently: they stay in the event as
  // empty texts.
  const Case cases[] = {{AdUnitType::Rewarded, std::string("revive"), "rewarded_impression", "revive"},
                        {AdUnitType::Rewarded, std::string(""), "rewarded_impression", "<absent>"},
                        {AdUnitType::Rewarded, std::nullopt, "rewarded_impression", "<absent>"},
                        {AdUnitType::Interstitial, std::string("revive"), "interstitial_impression", "<absent>"}};
  auto& facade = Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeName + " " + c.place.value_or("none"));
    facade.LogImpression(c.type, std::nullopt, std::nullopt, 0.01, "cr", c.place);
    auto ev = Stored().back();
    EXPECT_EQ(ev->EventType(), c.typeName);
    EXPECT_EQ(Param(*ev, "rewarded_place"), c.expected);
    EXPECT_EQ(Param(*ev, "network"), "");
    EXPECT_EQ(Param(*ev, "placement_id"), "");
  }
}

TEST_F(FacadeTest, LowFrameRatesSendOneEventPerStartedLevelAboveAThreshold) {
  auto& facade = Start();
  struct Step {
    const char* name;
    int threshold;
    std::optional<int> startLevel;
    float frameSeconds;
    bool sent;
  };
  // Frame rate is 1 / frameSeconds: 0.05 s is 20 fps and 0.04 s is 25, both below 30, while 0.02 s
  // is 50. The first step starts level 3 but sends nothing at threshold 0, so the second step can
  // still send for that level. Its repeat is silent until level 4 starts.
  const Step steps[] = {
      {"threshold 0 never sends", 0, 3, 0.5f, false},
      {"slow frame in a started level", 30, std::nullopt, 0.05f, true},
      {"the same level again", 30, std::nullopt, 0.05f, false},
      {"fast enough", 30, 4, 0.02f, false},
      {"slow in the next level", 30, std::nullopt, 0.04f, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    config.values["low_fps_threshold"] = s.threshold;
    if (s.startLevel) facade.LogLevelEvent(1, *s.startLevel, LevelStatus::Start);
    // Taken after the level start, whose own level_event would otherwise be counted as a result of
    // the tick.
    size_t from = Stored().size();
    Engine::LogCapture log;
    facade.LowPerformance().Tick(s.frameSeconds);
    auto types = StoredTypes(from);
    EXPECT_EQ(types.size(), s.sent ? 1u : 0u);
    // The log line follows the frame rate alone. In the repeated step it appears although no event
    // is sent, because the once-per-level rule holds back just the event.
    const bool slow = s.threshold >= 1 && 1.0f / s.frameSeconds < static_cast<float>(s.threshold);
    EXPECT_EQ(log.Contains("Detected low performance indication"), slow);
    if (s.sent && !types.empty()) {
      auto ev = Stored().back();
      EXPECT_EQ(ev->EventType(), "low_performance");
      EXPECT_EQ(Param(*ev, "level"), *facade.LowPerformance().Level());
      EXPECT_NEAR(std::stof(Param(*ev, "fps")), 1.0f / s.frameSeconds, 0.01f);
      EXPECT_EQ(Param(*ev, "threshold"), "30");
    }
  }
}

TEST_F(FacadeTest, TheAdvertisingIdIsStoredWholeButLoggedShortAndAZeroIdLimitsTrackingForGood) {
  auto& facade = Start();
  const std::string real = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
  struct Step {
    std::string id;
    bool lat;
    std::string line;
  };
  // The third step passes a real id again and still expects limited tracking: once the zero id has
  // been seen, the flag is not cleared.
  const Step steps[] = {{real, false, "Set IDFA to 3f2504e0... IsLAT: False"},
                        {"00000000-0000-0000-0000-000000000000", true, "Set IDFA to 00000000... IsLAT: True"},
                        {real, true, "Set IDFA to 3f2504e0... IsLAT: True"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.line);
    Engine::LogCapture log;
    facade.SetAdvertisingIdentifier(s.id);
    EXPECT_EQ(facade.IsLAT, s.lat);
    EXPECT_TRUE(log.Contains("[DEBUG]Orv/SetAdvertisingIdentifier: " + s.line));
    // The first eight characters may appear, but the full id must not occur in any captured line
    // at any level, including lines from code that merely saves the record.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find(s.id), std::string::npos) << line;
    auto saved = UserData::FromJson(Engine::PlayerPrefs::GetString(Constants::AnalyticsData));
    EXPECT_EQ(saved.AdvertisingIdentifier, s.id);
  }
}

class ConsentFlag : public Core::IConsentFlow {
 public:
  // The callback is never called, so the facade cannot learn of consent that way here; it has to
  // notice the change through HasUserConsent().
  void HandleGdpr(std::function<void()>) override {}
  bool HasUserConsent() const override { return consent; }
  bool consent = false;
};

TEST_F(FacadeTest, TheAttributionSdkStartsOnceTheUserHasConsentedAndOnlyOnce) {
  ConsentFlag flag;
  Core::SdkModules::SetConsentFlow([&flag] { return &flag; });
  // The attribution SDK is a process-wide singleton, so calls recorded by earlier tests would
  // otherwise show up in the exact lists compared below.
  AttributionSdk::Instance().Reset();
  auto& facade = Start();
  Frames(5);
  EXPECT_FALSE(AttributionSdk::Instance().Started());
  // Revenue before the start reaches an SDK that has not started.
  Ads::AdInfo info{"unit-1", "INTER", "net", "np", "pl", "cr", 0.5};
  facade.LogAdPurchase("unit-1", info);
  // Revenue is handed over without waiting for consent or start, so this call stays ahead of Init
  // in the full list further down.
  EXPECT_EQ(AttributionSdk::Instance().Calls(), std::vector<std::string>{"LogAdRevenue(net,0.5)"});
  flag.consent = true;
  Frames(3);
  EXPECT_TRUE(AttributionSdk::Instance().Started());
#ifdef NDEBUG
  // Both debug switches follow the build type, so the expected calls differ between release and
  // debug builds of the tests.
  const std::string debug = "false";
#else
  const std::string debug = "true";
#endif
  // The order is part of the contract: Init comes first, ad revenue is set up before the SDK
  // starts, and Start closes the sequence.
  const std::vector<std::string> expected = {"LogAdRevenue(net,0.5)",
                                             "Init",
                                             "SetDebug(" + debug + ")",
                                             "StartAdRevenue",
                                             "SetAdRevenueDebug(" + debug + ")",
                                             "Start"};
  EXPECT_EQ(AttributionSdk::Instance().Calls(), expected);
  // Withdrawing consent and granting it again adds no call: the start sequence has finished and
  // does not watch the flag any longer.
  flag.consent = false;
  Frames(2);
  flag.consent = true;
  Frames(2);
  EXPECT_EQ(AttributionSdk::Instance().Calls(), expected);
  AttributionSdk::Instance().Reset();
}

// Every ad shown reaches the attribution stand-in: a long run keeps its latest calls, not all.
TEST(AttributionSdkTest, KeepsTheLatestCallsAndCountsThemAll) {
  AttributionSdk::Instance().Reset();
  auto& sdk = AttributionSdk::Instance();
  // Five calls more than the limit push out net0 to net4, so the oldest one kept is net5 and the
  // newest is net(total - 1).
  const size_t total = AttributionSdk::kKeptCalls + 5;
  for (size_t i = 0; i < total; ++i) sdk.LogAdRevenue("net" + std::to_string(i), "mediation", 0.5, "USD", {});
  EXPECT_EQ(sdk.CallCount(), total);
  auto calls = sdk.Calls();
  ASSERT_EQ(calls.size(), AttributionSdk::kKeptCalls);
  EXPECT_EQ(calls.front(), "LogAdRevenue(net5,0.5)");
  EXPECT_EQ(calls.back(), "LogAdRevenue(net" + std::to_string(total - 1) + ",0.5)");
  sdk.Reset();
  EXPECT_EQ(sdk.CallCount(), 0u);
  EXPECT_TRUE(sdk.Calls().empty());
}

TEST(RecentIdsTest, ForgetsTheOldestBeyondItsCapacity) {
  RecentIds ids(3);
  struct Step {
    // Inserting a known id reports false and does not renew its place. After a, b, a, c the oldest
    // is still a, so d removes it. The list is then b, c, d; the repeated b stays oldest, so a
    // removes b, and the final b removes c.
    const char* id;
    bool fresh;
  } steps[] = {{"a", true},  {"b", true}, {"a", false}, {"c", true}, {"d", true},  // "a" leaves
               {"b", false}, {"a", true},                                          // "b" leaves
               {"b", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    EXPECT_EQ(ids.Insert(step.id), step.fresh);
    EXPECT_TRUE(ids.Contains(step.id));
    EXPECT_LE(ids.Size(), 3u);
  }
  EXPECT_FALSE(ids.Contains("c"));
  ids.Clear();
  // b was the last id inserted, so its absence here can come only from Clear() and not from the
  // capacity limit.
  EXPECT_FALSE(ids.Contains("b"));
  EXPECT_EQ(ids.Size(), 0u);
}

}  // namespace
}  // namespace Orv::Analytics
