// The conversion-value tracker: sums kept across restarts of the SDK in a real preferences file,
// the conversion-value call to the local test backend, and CPA events once per percentile.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "platform/social/social_sdk.h"
#include "sdk/config/game_config_test_support.h"

namespace {

using namespace std::chrono_literals;
using Orv::Ads::AdUnitType;
using Orv::Analytics::Events::LevelStatus;
using Orv::Internal::GameConfig::AnalyticsUserFacts;
using Orv::Internal::GameConfig::ConversionValueTracker;
using Tools::Rpc;
namespace postinit = gameconfig::v2::postinit::services;
namespace cfg = gameconfig::v6::config;

// The same clock and unit as the tracker uses, so an age subtracted from it lands where the
// tracker expects.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs the tracker against the backend, analytics, cloud values and configuration of the base
// fixture. Tests that need a restart also put the preferences in a real file.
class TrackerTest : public Orv::Testing::GameConfigBackendTest {
 protected:
  void SetUp() override {
    // The base fixture is prepared before the SDK starts on top of it.
    GameConfigBackendTest::SetUp();
    StartSdk();
  }

  static ConversionValueTracker& tracker() { return ConversionValueTracker::Instance(); }

  // The preferences in a file of the test's folder, opened anew as a restart would.
  void OpenPrefsFile() {
    // The old store is taken out of use before the same file is opened again.
    Engine::PlayerPrefs::SetStore(nullptr);
    Engine::PlayerPrefs::SetStore(
        std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open((assetDir / "prefs.db").string())));
  }
  // Replaces both the store and the singleton, so the sums seen afterwards can only have come from
  // the file through Init.
  void RestartTracker() {
    OpenPrefsFile();
    ConversionValueTracker::ResetInstance();
    tracker().Init();
  }

  // Each entry is a percentile followed by its value. An empty list still sets the cached
  // thresholds, which is a different case from having none cached.
  void Thresholds(std::vector<std::pair<std::string, std::string>> entries) {
    std::vector<cfg::resources::Threshold> thresholds;
    for (const auto& [percentile, value] : entries) {
      cfg::resources::Threshold threshold;
      threshold.set_percentile(percentile);
      threshold.set_value(value);
      thresholds.push_back(threshold);
    }
    config().CachedBraloThresholds = thresholds;
  }
  void FirstTouchAgo(std::chrono::milliseconds age) {
    analytics.user = AnalyticsUserFacts{"user-1", 1, "ad-1", NowMs() - age.count()};
  }
  // A threshold value, a converted revenue and a sent revenue, each with a decimal point.
  void ExpectInvariantNumbers() {
    // The revenue of 0.6 reaches the threshold only if "0.5" is read with a point whatever the
    // locale; text that could not be parsed would send no event.
    tracker().Init();
    FirstTouchAgo(1h);
    Thresholds({{"5", "0.5"}});
    tracker().OnImpression(AdUnitType::Banner, 0.6f);
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"ad_whale_d0_pct_t500"}));

    gameconfig::v1::exchange::services::ConvertResponse reply;
    reply.set_converted_revenue("2.5");
    backend.Reply(Rpc::Convert, reply);
    std::optional<double> received;
    config().ConvertCurrency("EUR", 1.5, [&](double amount) { received = amount; });
    // The reply arrives through the frame loop, so frames are run until the callback has fired.
    ASSERT_TRUE(FramesUntil([&] { return received.has_value(); }));
    EXPECT_EQ(received, 2.5);
    const auto& sent =
        backend.Calls(Rpc::Convert).front().Request<gameconfig::v1::exchange::services::ConvertRequest>();
    // The outgoing direction: a formatter that followed the locale would write "1,5".
    EXPECT_EQ(sent.revenue(), "1.5");
  }
  static int SocialEvents(const std::string& name) {
    // Matches the full recorded call text, so a longer event name starting the same way is not
    // counted.
    return Platform::SocialSdk::Current().CountOf("LogAppEvent(" + name + ")");
  }
};

TEST_F(TrackerTest, NewInstallCountsLevelEvents) {
  tracker().Init();
  EXPECT_EQ(tracker().GetSumLevelEvents(), 0);
  EXPECT_EQ(tracker().GetSumRevenue(), 0.0f);
  EXPECT_EQ(tracker().GetIAPCurrency(), "");
  tracker().OnLevel(LevelStatus::Success);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("Orv.CVT.Lvl"), 1);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("Orv.CVT.SLvl"), 1);
  // Neither a failure nor a start is a success, so the level count goes from 1 to 3 while the
  // success count stays at 1.
  tracker().OnLevel(LevelStatus::Fail);
  tracker().OnLevel(LevelStatus::Start);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("Orv.CVT.Lvl"), 3);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("Orv.CVT.SLvl"), 1);
  EXPECT_EQ(backend.CallCount(Rpc::GetConversionValue), 0u);  // enable_cvt is 0 by default
}

// The ad amounts are exact in binary, so float sums can be compared for equality: 0.25 + 0.5 + 1 +
// 1 + 2 = 4.75.
TEST_F(TrackerTest, SumsSurviveARestartOfTheSdk) {
  OpenPrefsFile();
  tracker().Init();
  tracker().OnImpression(AdUnitType::Banner, 0.25f);
  tracker().OnImpression(AdUnitType::Interstitial, 0.5f);
  tracker().OnImpression(AdUnitType::Rewarded, 1.0f);
  tracker().OnImpression(AdUnitType::Rewarded, 1.0f);
  tracker().OnImpression(static_cast<AdUnitType>(7), 2.0f);  // unknown: the total only
  tracker().OnInAppPurchase(0.1, "EUR");
  tracker().OnInAppPurchase(0.2, "USD");
  tracker().OnLevel(LevelStatus::Success);
  tracker().OnLevel(LevelStatus::Fail);
  // Added in the same order as the tracker adds the purchases, which yields the identical double.
  const double iap = 0.1 + 0.2;

  RestartTracker();
  EXPECT_EQ(tracker().GetSumRevenue(), 4.75f);
  EXPECT_EQ(tracker().GetSumBannerRevenue(), 0.25f);
  EXPECT_EQ(tracker().GetSumInterstitialRevenue(), 0.5f);
  EXPECT_EQ(tracker().GetSumRewardedRevenue(), 2.0f);
  EXPECT_EQ(tracker().GetBannerImpressions(), 1);
  EXPECT_EQ(tracker().GetInterstitialImpressions(), 1);
  EXPECT_EQ(tracker().GetRewardedImpressions(), 2);
  EXPECT_EQ(tracker().GetIAPRevenue(), iap);  // not rounded to a float
  // Guards the check above: if this sum survived a trip through float, the test could not tell
  // text storage from float storage.
  EXPECT_NE(static_cast<double>(static_cast<float>(iap)), iap);
  EXPECT_EQ(tracker().GetIAPCurrency(), "USD");
  EXPECT_EQ(tracker().GetSumLevelEvents(), 2);
  EXPECT_EQ(tracker().GetSumSuccessfulLevelEvents(), 1);

  // A sum stored as a float by an earlier version still loads.
  Engine::PlayerPrefs::SetFloat("Orv.CVT.TIAP", 1.5f);
  RestartTracker();
  // 1.5 is exact as a float, so the fallback read in Init must return precisely this.
  EXPECT_EQ(tracker().GetIAPRevenue(), 1.5);
}

// The first three changes happen while sending is off. They cause no call, but their amounts must
// appear in the requests made later.
TEST_F(TrackerTest, ConversionValueRequests) {
  tracker().Init();
  tracker().OnImpression(AdUnitType::Banner, 0.25f);
  tracker().OnInAppPurchase(0.1 + 0.2, "EUR");
  tracker().OnLevel(LevelStatus::Success);
  EXPECT_EQ(backend.CallCount(Rpc::GetConversionValue), 0u);

  cloud.values["enable_cvt"] = "1";
  analytics.user = AnalyticsUserFacts{"user-1", 2, "ad-1", 1700000000000};
  struct Case {
    const char* name;
    std::optional<int64_t> value;  // empty: the call fails
    std::string line;
  };
  const Case cases[] = {
      {"a value", 5, "[DEBUG]Orv/GetAndSetConversionValue: Updating Conversion Value to 5"},
      {"below 0", -1,
       "[DEBUG]Orv/GetAndSetConversionValue: Conversion Value requested returned below 0 which means no-op"},
      {"failed call", std::nullopt,
       "[DEBUG]Orv/GetAndSetConversionValue: Status(StatusCode=\"UNAVAILABLE\", Detail=\"no value\")"},
  };
  // Each case adds one failed level, which changes the level count but leaves revenue and
  // successes alone.
  for (const auto& c : cases) {
    if (c.value) {
      postinit::ConversionValue reply;
      reply.set_value(*c.value);
      backend.Reply(Rpc::GetConversionValue, reply);
    } else {
      backend.Fail(Rpc::GetConversionValue, grpc::StatusCode::UNAVAILABLE, "no value");
    }
    // Calls of the previous case are dropped, so the count of one below belongs to this case only.
    backend.ClearCalls();
    Engine::LogCapture capture;
    tracker().OnLevel(LevelStatus::Fail);
    // The first line marks the start of the call and the second its outcome, so two lines mean the
    // reply has been handled.
    ASSERT_TRUE(FramesUntil([&] { return capture.Lines().size() >= 2; })) << c.name;
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"[DEBUG]Orv/GetAndSetConversionValue: <--", c.line}))
        << c.name;
    ASSERT_EQ(backend.CallCount(Rpc::GetConversionValue), 1u) << c.name;
    const auto& sent = backend.Calls(Rpc::GetConversionValue).front().Request<postinit::GetConversionValueRequest>();
    EXPECT_EQ(sent.advertising_id(), "ad-1") << c.name;
    EXPECT_EQ(sent.user_id(), "user-1") << c.name;
    EXPECT_EQ(sent.first_event_timestamp(), 1700000000000) << c.name;
    EXPECT_EQ(sent.device_id(), "device-1") << c.name;
    EXPECT_EQ(sent.session_number(), 0) << c.name;
    // The total covers ad revenue only; the purchase is reported separately in the purchase sum.
    EXPECT_EQ(sent.sum_revenue(), 0.25f) << c.name;
    EXPECT_EQ(sent.sum_banner_revenue(), 0.25f) << c.name;
    EXPECT_EQ(sent.sum_banner_impressions(), 1) << c.name;
    EXPECT_EQ(sent.sum_rewarded_impressions(), 0) << c.name;
    // Compared with the getter because the count grows with each case: 2, 3, then 4.
    EXPECT_EQ(sent.level_events(), tracker().GetSumLevelEvents()) << c.name;
    EXPECT_EQ(sent.successful_level_events(), 1) << c.name;
    // The tracker holds a double, so the expected value is narrowed to float for the comparison.
    EXPECT_EQ(sent.sum_iap_revenue(), static_cast<float>(0.1 + 0.2)) << c.name;
    EXPECT_EQ(sent.iap_currency(), "EUR") << c.name;
  }
  // A session rollover sends one as well.
  backend.ClearCalls();
  tracker().OnSessionChange();
  ASSERT_TRUE(FramesUntil([&] { return backend.CallCount(Rpc::GetConversionValue) == 1; }));
}

// Both thresholds are below the revenue of 0.6 and share percentile 5, so two events are gathered
// under one name. The first is sent and sets the flag; the second finds it set.
TEST_F(TrackerTest, CPAEventOncePerPercentileAlsoAfterARestart) {
  OpenPrefsFile();
  tracker().Init();
  FirstTouchAgo(1h);
  Thresholds({{"5", "0.5"}, {"5", "0.1"}});
  Engine::LogCapture capture;
  tracker().OnImpression(AdUnitType::Banner, 0.6f);
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"ad_whale_d0_pct_t500"}));
  EXPECT_EQ(SocialEvents("ad_whale_d0_pct_t500"), 1);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("Orv.CPA.Sent.500"), 1);
  // The order of the lines shows that the duplicate is caught within a single call, not by a later
  // one.
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                 "[DEBUG]Orv/TrySendCPAEvents: Gathered $2 CPA events:",
                                 "[DEBUG]Orv/TrySendCPAEvents: Will be sending $ad_whale_d0_pct_t500",
                                 "[DEBUG]Orv/TrySendCPAEvents: ad_whale_d0_pct_t500 was already sent before",
                             }));

  // The flag is in the file: a restarted SDK does not send the event again.
  RestartTracker();
  capture.Clear();
  // The revenue is now 1.6 and both thresholds are reached again, this time through the purchase
  // path. Only the stored flag holds the event back.
  tracker().OnInAppPurchase(1.0, "USD");
  EXPECT_EQ(analytics.events.size(), 1u);
  EXPECT_EQ(SocialEvents("ad_whale_d0_pct_t500"), 1);
  EXPECT_TRUE(capture.Contains("[DEBUG]Orv/TrySendCPAEvents: ad_whale_d0_pct_t500 was already sent before"));
}

// One row of the table: the thresholds and user record going in, and the event names expected, in
// order.
struct CPACase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> thresholds;
  // Has no effect when userRecord is false.
  std::chrono::milliseconds firstTouchAge;
  bool userRecord;
  std::vector<std::string> events;
};

TEST_F(TrackerTest, WhichThresholdsSendAnEventAsATable) {
  // Every row earns 0.6, so a threshold of 0.7 stays out of reach. The age of 86'399'000 ms leaves
  // 999 ms of the window for the case to run in. The last row shows that events follow the order
  // of the thresholds, not their size.
  const CPACase cases[] = {
      {"within the first day", {{"5", "0.5"}}, 1h, true, {"ad_whale_d0_pct_t500"}},
      {"one millisecond before the day ends", {{"5", "0.5"}}, 86'399'000ms, true, {"ad_whale_d0_pct_t500"}},
      {"25 hours after the first touch", {{"5", "0.5"}}, 25h, true, {}},
      {"no user record", {{"5", "0.5"}}, 1h, false, {}},
      {"no thresholds", {}, 1h, true, {}},
      {"above the revenue", {{"30", "0.7"}}, 1h, true, {}},
      {"whole percentile with a zero fraction", {{"10.0", "0.1"}}, 1h, true, {"ad_whale_d0_pct_t1000"}},
      {"fractional percentile", {{"7.5", "0.1"}}, 1h, true, {}},
      {"percentile no number", {{"x", "0.1"}}, 1h, true, {}},
      {"value no number", {{"20", "abc"}}, 1h, true, {}},
      {"value with a decimal comma", {{"40", "0,5"}}, 1h, true, {}},
      {"in order", {{"50", "0.2"}, {"10", "0.1"}}, 1h, true, {"ad_whale_d0_pct_t5000", "ad_whale_d0_pct_t1000"}},
  };
  for (const auto& c : cases) {
    // Sent flags and sums must both go, from the store and from the singleton. Otherwise revenue
    // would pile up from row to row, 0.6 then 1.2, and reach the 0.7 threshold.
    Engine::PlayerPrefs::DeleteAll();
    ConversionValueTracker::ResetInstance();
    tracker().Init();
    analytics.events.clear();
    if (c.userRecord) {
      FirstTouchAgo(c.firstTouchAge);
    } else {
      // Removes the record a previous row has left behind.
      analytics.user.reset();
    }
    Thresholds(c.thresholds);
    tracker().OnImpression(AdUnitType::Interstitial, 0.6f);
    EXPECT_EQ(analytics.events, c.events) << c.name;
  }
  config().CachedBraloThresholds.reset();  // none fetched: none to walk
  analytics.events.clear();
  // The last row left a user one hour old, and 10.0 would reach all its thresholds, so the missing
  // list is the only thing that keeps events away.
  tracker().OnImpression(AdUnitType::Interstitial, 10.0f);
  EXPECT_TRUE(analytics.events.empty());
}

// Restores the C library's number locale.
class NumericLocale {
 public:
  NumericLocale() {
    // A null name only queries the locale. The result is copied because a later setlocale call may
    // overwrite the returned string.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    _previous = current ? current : "C";
  }
  // Runs on a skip or a failed assertion as well, so the comma does not leak into later tests.
  ~NumericLocale() { std::setlocale(LC_NUMERIC, _previous.c_str()); }
  // The first of the locales with a decimal comma that is installed; false when none is.
  bool SwitchToDecimalComma() {
    // Spellings differ between systems, so several are tried. The first that succeeds stays in
    // force.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name)) return true;
    }
    return false;
  }

 private:
  std::string _previous;
};

TEST_F(TrackerTest, NumbersAreInvariantOnADeviceWithADecimalComma) {
  NumericLocale locale;
  if (!locale.SwitchToDecimalComma()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Confirms that the locale really uses a comma; without this the test could pass while proving
  // nothing.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  ExpectInvariantNumbers();
}

// The same under the C++ global locale, which needs no installed locale.
TEST_F(TrackerTest, NumbersAreInvariantUnderAGlobalLocaleWithADecimalComma) {
  // Makes C++ streams that take up the global locale write 1234.5 as "1.234,5", which shows up
  // grouping mistakes as well as a wrong decimal sign.
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, meaning groups of three digits, not the digit "3".
    std::string do_grouping() const override { return "\3"; }
  };
  // Setting the global locale returns the one before it, which is kept here and put back when the
  // test leaves. The new locale owns the facet and deletes it.
  struct Restore {
    std::locale previous;
    ~Restore() { std::locale::global(previous); }
  } restore{std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))};
  ExpectInvariantNumbers();
}

}  // namespace

// A stored count at or near the top of an int saturates there, in memory and in the file.
TEST_F(TrackerTest, StoredCountsNearTheTopSaturateInsteadOfWrapping) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Pairs a stored key with the action that raises its counter and the getter that reads it.
  struct Case {
    const char* key;
    std::function<void()> count;
    std::function<int32_t()> read;
  };
  // The lambdas look the tracker up on each call, so they still work after a restart has replaced
  // the instance. Impressions carry no revenue, which leaves the counters as the only thing that
  // moves.
  const Case cases[] = {
      {"Orv.CVT.I.B", [] { tracker().OnImpression(AdUnitType::Banner, 0.0f); },
       [] { return tracker().GetBannerImpressions(); }},
      {"Orv.CVT.I.I", [] { tracker().OnImpression(AdUnitType::Interstitial, 0.0f); },
       [] { return tracker().GetInterstitialImpressions(); }},
      {"Orv.CVT.I.R", [] { tracker().OnImpression(AdUnitType::Rewarded, 0.0f); },
       [] { return tracker().GetRewardedImpressions(); }},
      {"Orv.CVT.Lvl", [] { tracker().OnLevel(LevelStatus::Fail); }, [] { return tracker().GetSumLevelEvents(); }},
      {"Orv.CVT.SLvl", [] { tracker().OnLevel(LevelStatus::Success); },
       [] { return tracker().GetSumSuccessfulLevelEvents(); }},
  };
  OpenPrefsFile();
  for (const Case& c : cases) {
    // From one below the top, the first count reaches it and the second must stay there. From the
    // top, both must stay.
    for (int32_t stored : {kMax - 1, kMax}) {
      SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(stored));
      Engine::PlayerPrefs::SetInt(c.key, stored);
      // Written to the file now, because the restart replaces the store that holds the value.
      Engine::PlayerPrefs::Save();
      RestartTracker();
      // Shows that the value was loaded before counting starts, so a result at the top cannot come
      // from anywhere else.
      EXPECT_EQ(c.read(), stored);
      c.count();
      c.count();
      EXPECT_EQ(c.read(), kMax);
      // The stored value must match the one in memory, since the next start continues from it.
      EXPECT_EQ(Engine::PlayerPrefs::GetInt(c.key), kMax);
      RestartTracker();
      EXPECT_EQ(c.read(), kMax) << "the saturated count is what was saved";
    }
  }
}
