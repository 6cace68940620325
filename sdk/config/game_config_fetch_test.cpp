// The configuration fetch against the local test backend over TLS: the request it sends, the
// apply of a reply, the failure path, and the one end of the fetch.

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "platform/debug_console/debug_console.h"
#include "sdk/config/game_config_test_support.h"
#include "sdk/core/constants.h"
#include "sdk/core/prefs_storage.h"

namespace {

using namespace std::chrono_literals;
using google::protobuf::util::MessageDifferencer;
using Orv::Components::Log;
using Orv::Data::Responses::Stepback::StepbackConfig;
using Orv::Data::Responses::Stepback::StepbackConfigThreshold;
using Orv::Internal::GameConfig::AnalyticsUserFacts;
using Orv::Internal::GameConfig::GameConfigRequests;
using Orv::Internal::GameConfig::OrvGameConfig;
using Orv::Internal::Storage::PrefsStorage;
using Orv::Internal::Utils::Constants;
using Tools::Rpc;
namespace cfg = gameconfig::v6::config;

// Used in two ways: the request carries it as the advertising id when the bridge has none, and a
// user record holding it marks a limited ad tracking user in the stepback tests.
constexpr const char* kEmptyGuid = "00000000-0000-0000-0000-000000000000";

// Sets the process time zone for one test.
class TimeZone {
 public:
  // Changes TZ for the whole process, not for one thread, so code that needs the old zone must
  // wait until this object is gone.
  explicit TimeZone(const char* tz) {
    // getenv returns a pointer into the environment, which the setenv below may invalidate, so the
    // text is copied first. An unset variable leaves _old without a value.
    if (const char* old = std::getenv("TZ")) _old = old;
    setenv("TZ", tz, 1);
    // The C library need not look at TZ again by itself, so both the change here and the restore
    // in the destructor call tzset.
    tzset();
  }
  ~TimeZone() {
    // An unset TZ means the system's own zone while an empty one means UTC, so a variable that was
    // absent is removed rather than set to an empty text.
    if (_old) {
      setenv("TZ", _old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> _old;
};

// The base fixture supplies backend, analytics, cloud, bridge and config(). A test arranges
// replies and facts through them, runs FetchAndWait(), then reads the recorded request or the
// cached results.
class FetchTest : public Orv::Testing::GameConfigBackendTest {
 protected:
  // Returns the one recorded configuration call and marks the test failed when there are none or
  // several. With no call it returns a default request instead of reading the front of an empty
  // list. A test that fetches more than once has to clear the recorded calls in between.
  cfg::services::GetConfigRequest SentRequest() {
    auto calls = backend.Calls(Rpc::ConfigGet);
    EXPECT_EQ(calls.size(), 1u);
    if (calls.empty()) return {};
    return calls.front().Request<cfg::services::GetConfigRequest>();
  }
  size_t Lines(const Engine::LogCapture& capture, const std::string& line) { return CountLines(capture, line); }
};

// ---- the request -------------------------------------------------------------------------------

TEST_F(FetchTest, RequestCarriesTheDeviceAppAndUserFacts) {
  // Three hours are 3 times 3600 seconds, which is the 10800 expected in timezone_offset below.
  TimeZone zone("UTC-3");  // POSIX notation: three hours east of Greenwich
  analytics.user = AnalyticsUserFacts{"user-1", 1, "ad-1", 1700000000000};
  analytics.firstSession = true;
  StartSdk();
  ASSERT_TRUE(FetchAndWait());

  // The whole message is compared, not single fields, so a field the request fills unexpectedly
  // fails the test just as a missing one does. A new request field with a value must be added here
  // too.
  cfg::services::GetConfigRequest expected;
  expected.set_app_bundle_id("com.cupduel.game");
  expected.set_os("android");
  expected.set_build_number("42");
  expected.set_app_bundle_version("1.2.3");
  expected.set_sdk_version("6.0.0");
  expected.set_device_id("device-1");
  expected.set_game_id("cupduel");
  expected.set_user_id("user-1");
  expected.set_stepback_config_id(0);
  expected.set_eligible_for_stepback_sampling(true);
  expected.set_language("English");
  expected.set_is_tablet(true);
  expected.set_isp("Test Carrier");
  expected.set_locale("en_US");
  expected.set_device_model("Test Model");
  expected.set_device_os_version("Android 12");
  expected.set_timezone_offset("10800");
  expected.set_free_diskpace("-1");
  expected.set_total_diskspace("-1");
  expected.set_att_status(0);
  expected.set_advertising_id(bridge->advertisingId);  // from the facade, not the user record
  auto sent = SentRequest();
  EXPECT_TRUE(MessageDifferencer::Equals(sent, expected)) << sent.DebugString();
  // The journal must hold this one entry alone: the fetch hands the bridge's advertising id to
  // analytics once and makes no other journaled call.
  EXPECT_EQ(journal, (Orv::Testing::Journal{"analytics.SetAdvertisingIdentifier(" + bridge->advertisingId + ")"}));
}

// An empty id from the bridge is replaced by kEmptyGuid in the request, while an absent user
// record leaves the user id empty.
TEST_F(FetchTest, RequestWithoutUserRecordOrAdvertisingId) {
  bridge->advertisingId = "";
  StartSdk();
  ASSERT_TRUE(FetchAndWait());
  auto sent = SentRequest();
  EXPECT_EQ(sent.user_id(), "");
  EXPECT_EQ(sent.advertising_id(), kEmptyGuid);
  EXPECT_FALSE(sent.eligible_for_stepback_sampling());  // no analytics record: not a first session
}

// One row of the table below. An empty cloudSb means the cloud has no "sb" value at all, and
// samplingLine tells whether the debug line about a returning sampling user is expected.
struct StepbackIdCase {
  const char* name;
  bool firstSession;
  bool storedSamplingFlag;
  std::optional<std::string> cloudSb;
  int64_t id;
  bool eligible;
  bool samplingLine;
};

// The rows fix the precedence. A cloud "sb" of 7 wins over the stored flag, the flag wins over a
// first session and gives 99, and otherwise the id is 0. Eligibility needs a first session and id
// 0, so the row with both first session and flag is not eligible.
TEST_F(FetchTest, StepbackConfigIdAndEligibilityAsATable) {
  const StepbackIdCase cases[] = {
      {"first session", true, false, std::nullopt, 0, true, false},
      {"returning sampling user", false, true, std::nullopt, 99, false, true},
      {"first session with the flag", true, true, std::nullopt, 99, false, true},
      {"cloud 7", true, false, "7", 7, false, false},
      {"cloud 7 with the flag", false, true, "7", 7, false, false},
      {"cloud -1 is no override", true, false, "-1", 0, true, false},
  };
  // The second value, 4, is the session number that the expected log line repeats.
  analytics.user = AnalyticsUserFacts{"user-1", 4, "ad-1", 1};
  StartSdk();
  for (const auto& c : cases) {
    // A new instance for each row keeps the results of one fetch out of the next. The providers
    // set on the old instance are given again before Init().
    OrvGameConfig::ResetInstance();
    config().SetCloudRemoteConfig([this] { return &cloud; });
    config().SetAnalytics([this] { return &analytics; });
    config().SetDeviceFacts([] { return Orv::Testing::TestDeviceFacts(); });
    config().Init();
    // SentRequest() demands exactly one recorded call, so those of the earlier rows have to go.
    backend.ClearCalls();
    analytics.firstSession = c.firstSession;
    cloud.values.clear();
    if (c.cloudSb) cloud.values["sb"] = *c.cloudSb;
    auto& prefs = PrefsStorage::Instance();
    // The preferences outlive ResetInstance(), so the flag of an earlier row must be deleted
    // explicitly. Flag, session and cloud value are all set after Init(), so the rows pass only if
    // they are read when the request is built.
    prefs.Delete(Constants::WasStepbackSamplingUser);
    if (c.storedSamplingFlag) prefs.SetInt(Constants::WasStepbackSamplingUser, 1);

    Engine::LogCapture capture;
    // Set again for each row because applying a reply can change the level, and the line looked
    // for below is a debug line.
    Log::Instance().SetLogLevel(Orv::Components::LogLevel::Debug);
    ASSERT_TRUE(FetchAndWait()) << c.name;
    auto sent = SentRequest();
    EXPECT_EQ(sent.stepback_config_id(), c.id) << c.name;
    EXPECT_EQ(sent.eligible_for_stepback_sampling(), c.eligible) << c.name;
    const std::string line =
        "[DEBUG]Orv/Fetch: Setting stepback config (because user was stepback sampling user before and session num "
        "is 4)) ID from OrvGameConfig to 99";
    EXPECT_EQ(Lines(capture, line), c.samplingLine ? 1u : 0u) << c.name;
  }
}

TEST(TimezoneOffset, SecondsEastOfUtcAsInvariantText) {
  // The sign in TZ is the reverse of the result: EST5 lies five hours west and gives -5 times
  // 3600, or -18000, while IST-5:30 lies east and gives 5.5 times 3600, or 19800.
  const std::pair<const char*, const char*> cases[] = {
      {"UTC0", "0"}, {"UTC-3", "10800"}, {"EST5", "-18000"}, {"IST-5:30", "19800"}, {"NPT-5:45", "20700"},
  };
  for (const auto& [tz, text] : cases) {
    TimeZone zone(tz);
    EXPECT_EQ(GameConfigRequests::TimezoneOffsetText(), text) << tz;
  }
  // The offset of the moment asked for: summer and winter in a zone with daylight saving time.
  TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  // The zone is one hour ahead of UTC and daylight time, from the last Sunday of March to the last
  // Sunday of October, adds another. July therefore gives 2 times 3600 and January 1 times 3600.
  EXPECT_EQ(GameConfigRequests::TimezoneOffsetText(1719835200), "7200");  // 2024-07-01
  EXPECT_EQ(GameConfigRequests::TimezoneOffsetText(1704110400), "3600");  // 2024-01-01
}

// ---- the apply ---------------------------------------------------------------------------------

cfg::resources::Config FullReply() {
  // Several tests share this reply and rely on its details, such as the two thresholds and the
  // game record that one of them removes, so a change here reaches all of them.
  cfg::resources::Config reply;
  auto& values = *reply.mutable_game()->mutable_values();
  values["rate_us_type"] = "3";
  // The level 3 below takes effect together with this switch. A reply without it ends at level 0,
  // as the test with the game record only shows.
  values["force_log_level"] = "1";
  values["log_level"] = "3";
  values["enable_debug_console"] = "1";
  values["orv_remote_config_check"] = "5";
  values["stepback_ad_timeout"] = "45";
  values["stepback_exclude_networks"] = R"(["net-x"])";
  values["stepback_banner_lat_restricted_networks"] = R"(["lat-b"])";
  values["stepback_interstitial_lat_restricted_networks"] = R"(["lat-i"])";
  values["stepback_rewarded_lat_restricted_networks"] = "[]";
  // The order matters: the success test reads index 1 and expects percentile 90 with 2.5.
  for (auto [percentile, value] : {std::pair{"10", "0.05"}, std::pair{"90", "2.5"}}) {
    auto* threshold = reply.add_thresholds();
    threshold->set_percentile(percentile);
    threshold->set_value(value);
  }
  auto* stepback = reply.mutable_stepback();
  // The empty CPM of step 2 is a valid input that becomes 0.0. It does not make the whole
  // configuration fall back, as a text such as "cheap" does.
  for (auto [step, cpm] : {std::pair{1, "2.5"}, std::pair{2, ""}}) {
    auto* banner = stepback->add_banner_cpm_thresholds();
    banner->set_stepback(step);
    banner->set_cpm(cpm);
  }
  auto* rewarded = stepback->add_rewarded_cpm_thresholds();
  rewarded->set_stepback(7);
  rewarded->set_cpm("0.75");
  stepback->set_sampled(true);
  reply.mutable_gdpr()->set_needs_consent(true);
  reply.mutable_gdpr()->mutable_localization()->set_id("en");
  return reply;
}

TEST_F(FetchTest, SuccessAppliesTheReplyInOrderThenEndsTheFetchOnce) {
  analytics.user = AnalyticsUserFacts{"user-1", 1, kEmptyGuid, 1};  // limited ad tracking
  backend.Reply(Rpc::ConfigGet, FullReply());
  StartSdk();
  // What a subscriber sees when the event comes: everything applied.
  struct Seen {
    int rateUsType = 0;
    size_t thresholds = 0;
    bool stepback = false;
    int level = -1;
    int storedLevel = -1;
    bool consent = false;
  };
  std::vector<Seen> seen;
  // The state is recorded inside the handler. Read only after FetchAndWait(), it would look the
  // same even if the event had come before the values were applied.
  config().GameConfigFetched().Add([&] {
    seen.push_back({config().GetIntValue(OrvGameConfig::GlobalConfigKeys::RateUsType),
                    config().CachedBraloThresholds ? config().CachedBraloThresholds->size() : 0,
                    config().CachedStepbackConfig.has_value(), Log::Instance().LevelValue(),
                    PrefsStorage::Instance().GetInt(Constants::ConfigLogLevel, -1),
                    config().CachedGDPRConsentResponse.has_value()});
  });
  Engine::LogCapture capture;
  ASSERT_TRUE(FetchAndWait());
  // Further frames give a second end of the fetch the chance to show up before the count is
  // checked.
  MoreFrames();

  // Stops the test on any other count, since the lines below read seen[0].
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rateUsType, 3);
  EXPECT_EQ(seen[0].thresholds, 2u);
  EXPECT_TRUE(seen[0].stepback);
  EXPECT_EQ(seen[0].level, 3);
  EXPECT_EQ(seen[0].storedLevel, 3);
  EXPECT_TRUE(seen[0].consent);

  ASSERT_TRUE(config().CachedBraloThresholds.has_value());
  EXPECT_EQ((*config().CachedBraloThresholds)[1].percentile(), "90");
  EXPECT_EQ((*config().CachedBraloThresholds)[1].value(), "2.5");

  // Built by hand from FullReply() and the limited tracking user. A threshold is written as CPM
  // then step, so step 1 with "2.5" becomes {2.5, 1} and step 7 with "0.75" becomes {0.75, 7}.
  StepbackConfig expected;
  expected.AdTimeout = 45;
  expected.EnableLogging = true;
  expected.ExcludeNetworks = {"net-x"};
  expected.IsUserLat = true;
  expected.BannerLatRestrictedNetworks = {"lat-b"};
  expected.InterstitialLatRestrictedNetworks = {"lat-i"};
  expected.BannerCPMThresholds = std::vector<StepbackConfigThreshold>{{2.5, 1}, {0.0, 2}};
  // The reply names no interstitial steps, and the result is a list that is present and empty, not
  // an unset one.
  expected.InterstitialCPMThresholds = std::vector<StepbackConfigThreshold>{};
  expected.RewardedCPMThresholds = std::vector<StepbackConfigThreshold>{{0.75, 7}};
  ASSERT_TRUE(config().CachedStepbackConfig.has_value());
  EXPECT_EQ(nlohmann::json(*config().CachedStepbackConfig), nlohmann::json(expected));
  // Comes from the sampled mark in the reply and is what makes a later run ask for configuration
  // 99.
  EXPECT_EQ(PrefsStorage::Instance().GetInt(Constants::WasStepbackSamplingUser, 0), 1);
  EXPECT_FALSE(config().CachedOptinConfig.has_value());  // the reply's opt-in set is not used
  ASSERT_NE(Platform::DebugConsole::Instance(), nullptr);
  EXPECT_TRUE(Platform::DebugConsole::Instance()->Initialized());
  EXPECT_TRUE(Platform::DebugConsole::Instance()->TriggerEnabled());

  // The steps in their order, then the facade's chain.
  auto lines = capture.Lines();
  // Gives the index of the first line that holds the fragment but not the excluded text, or -1.
  // The default exclusion is a control character not expected in a log line, so it filters nothing
  // out.
  auto at = [&](const std::string& fragment, const std::string& without = "\x01") {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(fragment) != std::string::npos && lines[i].find(without) == std::string::npos)
        return static_cast<long>(i);
    return -1L;
  };
  // The remote map as JSON, then the whole reply as JSON.
  const long values = at("\"rate_us_type\":\"3\"", "{\"game\"");
  const long replyJson = at("[DEBUG]Orv/OnGetGameConfigSuccess: {\"game\":");
  const long admin = at("[DEBUG]Orv/OnGetGameConfigSuccess: You're an admin. How cool is that?");
  const long console = at("enables the debug console");
  const long check = at("[WARN]Orv/OnGetGameConfigSuccess: Remote config check orv_remote_config_check: 5");
  const long chain = at("[INFO]Orv/GameConfigFetched: <--");
  // This check and the chain of comparisons after it also prove that every line was found: a
  // missing one has index -1, which cannot be greater than the index before it.
  EXPECT_GE(values, 0);
  EXPECT_LT(values, replyJson);
  EXPECT_LT(replyJson, admin);
  EXPECT_LT(admin, console);
  EXPECT_LT(console, check);
  EXPECT_LT(check, chain);
  EXPECT_FALSE(capture.Contains("GameConfig fetch failed"));
}

// Shows which parts are optional. A reply with a game record alone still counts as a success, and
// the absent parts get an empty list, the default stepback configuration or no value.
TEST_F(FetchTest, ReplyWithTheGameRecordOnly) {
  cfg::resources::Config reply;
  (*reply.mutable_game()->mutable_values())["rate_us_type"] = "2";
  (*reply.mutable_game()->mutable_values())["enable_debug_console"] = "1";  // without a forced level: off
  backend.Reply(Rpc::ConfigGet, reply);
  StartSdk();
  CountFetches();
  ASSERT_TRUE(FetchAndWait());
  MoreFrames();
  EXPECT_EQ(fetched, 1);
  EXPECT_EQ(config().GetIntValue(OrvGameConfig::GlobalConfigKeys::RateUsType), 2);
  // Present but empty, which tells an applied reply without thresholds from a failed fetch, where
  // the optional has no value.
  ASSERT_TRUE(config().CachedBraloThresholds.has_value());
  EXPECT_TRUE(config().CachedBraloThresholds->empty());
  EXPECT_EQ(config().CachedStepbackConfig, OrvGameConfig::GetDefaultStepbackConfig());
  EXPECT_FALSE(config().CachedGDPRConsentResponse.has_value());
  EXPECT_FALSE(config().CachedOptinConfig.has_value());
  // Not forced: Error, stored for the next start too, whatever the settings asked for.
  EXPECT_EQ(Log::Instance().LevelValue(), 0);
  EXPECT_EQ(PrefsStorage::Instance().GetInt(Constants::ConfigLogLevel, -1), 0);
  EXPECT_FALSE(Platform::DebugConsole::Instance()->Initialized());
}

// One row of the table below. The LAT result is checked only for rows that do not fall back.
struct StepbackFallbackCase {
  const char* name;
  std::string excludeNetworks;
  std::string cpm;
  std::optional<std::string> advertisingId;
  bool fallsBack;
  bool lat;
};

// One malformed value discards the whole built configuration in favour of the default, not just
// the field it belongs to. "[1,2]" is valid JSON but holds numbers where texts are needed, and
// "1,5" is refused rather than read as 1 or 1.5.
TEST_F(FetchTest, StepbackBuildAsATable) {
  const StepbackFallbackCase cases[] = {
      {"valid, LAT user", R"(["a"])", "1.5", kEmptyGuid, false, true},
      {"valid, tracked user", R"(["a"])", "1.5", "ad-1", false, false},
      {"excluded networks not JSON", "[a", "1.5", "ad-1", true, false},
      {"excluded networks not texts", "[1,2]", "1.5", "ad-1", true, false},
      {"CPM not a number", "[]", "cheap", "ad-1", true, false},
      {"CPM with a decimal comma", "[]", "1,5", "ad-1", true, false},
  };
  StartSdk();
  for (const auto& c : cases) {
    OrvGameConfig::ResetInstance();
    config().SetAnalytics([this] { return &analytics; });
    config().SetDeviceFacts([] { return Orv::Testing::TestDeviceFacts(); });
    config().Init();
    // The user record's advertising id decides the LAT state here, in contrast to the request,
    // which takes its id from the bridge.
    analytics.user = AnalyticsUserFacts{"user-1", 1, c.advertisingId, 1};
    cfg::resources::Config reply;
    (*reply.mutable_game()->mutable_values())["stepback_exclude_networks"] = c.excludeNetworks;
    (*reply.mutable_game()->mutable_values())["stepback_banner_lat_restricted_networks"] = R"(["lat"])";
    auto* step = reply.mutable_stepback()->add_banner_cpm_thresholds();
    step->set_cpm(c.cpm);
    step->set_stepback(5);
    backend.Reply(Rpc::ConfigGet, reply);
    ASSERT_TRUE(FetchAndWait()) << c.name;
    ASSERT_TRUE(config().CachedStepbackConfig.has_value()) << c.name;
    const auto& built = *config().CachedStepbackConfig;
    // The comparison with the default covers every field, so the single checks below are for the
    // rows that were built from the reply.
    if (c.fallsBack) {
      EXPECT_EQ(built, OrvGameConfig::GetDefaultStepbackConfig()) << c.name;
      continue;
    }
    EXPECT_EQ(built.IsUserLat, c.lat) << c.name;
    // The restricted list is carried over only for a LAT user. For a tracked user it stays empty
    // although the reply names a network.
    EXPECT_EQ(built.BannerLatRestrictedNetworks, c.lat ? std::vector<std::string>{"lat"} : std::vector<std::string>{})
        << c.name;
    ASSERT_TRUE(built.BannerCPMThresholds.has_value()) << c.name;
    EXPECT_EQ(*built.BannerCPMThresholds, (std::vector<StepbackConfigThreshold>{{1.5, 5}})) << c.name;
    // The reply gives no stepback_ad_timeout, so this is the value used in its absence.
    EXPECT_EQ(built.AdTimeout, 30) << c.name;
  }
}

// Two runs are played in one process. Resetting the instance drops what was cached in memory,
// while the flag in the preferences stays and links the first run to the second.
TEST_F(FetchTest, SamplingFlagFromOneRunMakesTheNextRunAskForConfiguration99) {
  cfg::resources::Config reply;
  // Creates an empty game record, without which the reply would be treated as a failure and the
  // sampled mark would not be applied.
  reply.mutable_game();
  reply.mutable_stepback()->set_sampled(true);
  backend.Reply(Rpc::ConfigGet, reply);
  analytics.user = AnalyticsUserFacts{"user-1", 1, "ad-1", 1};
  analytics.firstSession = true;
  StartSdk();
  ASSERT_TRUE(FetchAndWait());
  EXPECT_EQ(SentRequest().stepback_config_id(), 0);

  // The next run.
  OrvGameConfig::ResetInstance();
  config().SetAnalytics([this] { return &analytics; });
  config().SetDeviceFacts([] { return Orv::Testing::TestDeviceFacts(); });
  config().Init();
  analytics.firstSession = false;
  // The first run's request has to go, or SentRequest() would find two calls and look at the older
  // one.
  backend.ClearCalls();
  ASSERT_TRUE(FetchAndWait());
  EXPECT_EQ(SentRequest().stepback_config_id(), 99);
  EXPECT_FALSE(SentRequest().eligible_for_stepback_sampling());
}

// ---- failure and the one end ---------------------------------------------------------------------

TEST_F(FetchTest, FailedCallKeepsTheDefaults) {
  // The status code and the detail given here come back word for word in the debug line expected
  // below.
  backend.Fail(Rpc::ConfigGet, grpc::StatusCode::UNAVAILABLE, "backend down");
  StartSdk();
  CountFetches();
  Engine::LogCapture capture;
  ASSERT_TRUE(FetchAndWait());
  MoreFrames();
  EXPECT_EQ(fetched, 1);
  EXPECT_EQ(config().GetIntValue(OrvGameConfig::GlobalConfigKeys::RateUsType), 1);
  EXPECT_TRUE(config().GetRemoteData()->empty());
  // Without a value, not empty: nothing from a reply was applied. The opt-in configuration is the
  // reverse case, filled with a default by the failure path.
  EXPECT_FALSE(config().CachedBraloThresholds.has_value());
  EXPECT_FALSE(config().CachedStepbackConfig.has_value());
  ASSERT_TRUE(config().CachedOptinConfig.has_value());
  EXPECT_EQ(config().CachedOptinConfig->configs_size(), 1);
  EXPECT_EQ(config().CachedOptinConfig->texts_size(), 1);
  EXPECT_EQ(Log::Instance().LevelValue(), 3);  // the settings' level stays
  // The failure path stores no level either, so the next start is not influenced by a fetch that
  // failed.
  EXPECT_FALSE(PrefsStorage::Instance().HasKey(Constants::ConfigLogLevel));
  auto lines = capture.Lines();
  const std::vector<std::string> expected = {
      "[DEBUG]Orv/RequestGameConfigAsync: GameConfig request failed with Status(StatusCode=\"UNAVAILABLE\", "
      "Detail=\"backend down\")",
      "[WARN]Orv/OnGetGameConfigError: GameConfig fetch failed",
      "[INFO]Orv/GameConfigFetched: <--",
  };
  // Each search starts at the previous match, so the lines must come in this order, but others may
  // lie between them. After one miss the iterator is at the end and the remaining lines are
  // reported too.
  auto it = lines.begin();
  for (const auto& line : expected) {
    it = std::find(it, lines.end(), line);
    EXPECT_NE(it, lines.end()) << line;
  }
}

// The call itself succeeds, yet the reply goes down the failure path. The thresholds, stepback and
// consent parts are still in it, so the checks prove that none of them is applied before the game
// record is looked for.
TEST_F(FetchTest, ReplyWithoutItsGameRecordIsAFailure) {
  cfg::resources::Config reply = FullReply();
  reply.clear_game();
  backend.Reply(Rpc::ConfigGet, reply);
  StartSdk();
  CountFetches();
  Engine::LogCapture capture;
  ASSERT_TRUE(FetchAndWait());
  MoreFrames();
  EXPECT_EQ(fetched, 1);
  EXPECT_FALSE(config().CachedBraloThresholds.has_value());
  EXPECT_FALSE(config().CachedStepbackConfig.has_value());
  EXPECT_FALSE(config().CachedGDPRConsentResponse.has_value());
  EXPECT_TRUE(config().CachedOptinConfig.has_value());
  EXPECT_EQ(Log::Instance().LevelValue(), 3);
  // Both lines must appear once: the first gives the reason, the second shows that the common
  // failure path was taken.
  EXPECT_EQ(CountLines(capture, "[WARN]Orv/OnGetGameConfigSuccess: GameConfig reply carries no game record"), 1u);
  EXPECT_EQ(CountLines(capture, "[WARN]Orv/OnGetGameConfigError: GameConfig fetch failed"), 1u);
}

// An exception from a subscriber must neither reach the later subscribers nor turn an applied
// reply into a failure. Both ways of ending the fetch are tried.
TEST_F(FetchTest, ThrowingSubscriberDoesNotEndTheFetchTwice) {
  struct Case {
    const char* name;
    bool replyOk;
  };
  StartSdk();
  for (const Case c : {Case{"success", true}, Case{"failure", false}}) {
    // A new instance also starts without the handlers of the previous row, which refer to that
    // row's local counters.
    OrvGameConfig::ResetInstance();
    config().SetAnalytics([this] { return &analytics; });
    config().SetDeviceFacts([] { return Orv::Testing::TestDeviceFacts(); });
    if (c.replyOk) {
      backend.Reply(Rpc::ConfigGet, FullReply());
    } else {
      backend.Fail(Rpc::ConfigGet, grpc::StatusCode::INTERNAL, "broken");
    }
    config().Init();
    int before = 0;
    int after = 0;
    config().GameConfigFetched().Add([&] {
      ++before;
      throw std::runtime_error("subscriber broke");
    });
    config().GameConfigFetched().Add([&] { ++after; });
    Engine::LogCapture capture;
    ASSERT_TRUE(FetchAndWait()) << c.name;
    MoreFrames();
    EXPECT_EQ(before, 1) << c.name;
    EXPECT_EQ(after, 1) << c.name;  // the later subscriber still hears the end
    // The opt-in default is filled in by the failure path alone, so its absence in the success row
    // shows that the exception did not lead there.
    EXPECT_EQ(config().CachedOptinConfig.has_value(), !c.replyOk) << c.name;
    EXPECT_EQ(CountLines(capture, "[WARN]Orv/OnGetGameConfigError: GameConfig fetch failed"), c.replyOk ? 0u : 1u)
        << c.name;
    EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "A GameConfigFetched handler failed: subscriber broke"))
        << c.name;
  }
}

// Calls the client directly, below the configuration object, to show that an exception from the
// success handler is logged there and does not trigger the failure handler.
TEST_F(FetchTest, SuccessHandlerThatThrowsIsNoFailedCall) {
  backend.Reply(Rpc::ConfigGet, FullReply());
  StartSdk();
  int successes = 0;
  int failures = 0;
  Engine::LogCapture capture;
  config().Client().RequestGameConfigAsync(
      cfg::services::GetConfigRequest(),
      [&](const cfg::resources::Config& reply) {
        ++successes;
        EXPECT_EQ(reply.thresholds_size(), 2);
        throw std::runtime_error("apply broke");
      },
      [&] { ++failures; });
  // The reply is handed over through the engine's dispatcher, so frames have to run before the
  // handler can be called.
  ASSERT_TRUE(FramesUntil([&] { return successes == 1; }));
  MoreFrames();
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "GameConfig reply handler failed: apply broke"));
  EXPECT_FALSE(capture.Contains("GameConfig request failed"));
}

}  // namespace
