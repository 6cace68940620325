/*
 * Tests the SDK's game configuration through its singleton, from built-in defaults up to a start
 * of the whole facade. A lookup can draw on three layers: a cloud value under the override key, a
 * fetched value under the SDK key, and the default from the tunables table. Most tests call Init
 * first, fill the layers through the fixture's fake cloud and Remote, then compare typed results
 * together with captured log lines. The later tests register the configuration with the SDK and
 * drive it by frames, a quit request or a real remote-config service.
 */
#include "sdk/config/orv_game_config.h"
#include "sdk/config/registration.h"

#include <gtest/gtest.h>

#include <set>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/tasks/task_executor.h"
#include "platform/remote_config/remote_config_service.h"
#include "sdk/config/remote_config_cloud_source.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/constants.h"
#include "sdk/core/orv.h"
#include "sdk/core/prefs_storage.h"
#include "sdk/core/sdk_test_support.h"

using Orv::Components::Log;
using Orv::Components::LogLevel;
using Orv::Internal::GameConfig::ICloudRemoteConfig;
using Orv::Internal::GameConfig::OrvGameConfig;
using Orv::Internal::GameConfig::SdkTunable;
using Orv::Internal::GameConfig::SdkTunables;
using Orv::Internal::Utils::Constants;
using Keys = OrvGameConfig::GlobalConfigKeys;
using OverrideKeys = OrvGameConfig::RemoteConfigGlobalConfigKeys;

namespace {

// In-memory cloud source whose map and failure flag the tests change between lookups, so each
// lookup sees the state of that moment.
class FakeCloud : public ICloudRemoteConfig {
 public:
  // The failure flag is checked before the map, so a failing cloud throws even for a key it holds.
  // A key stored with an empty string comes back as an engaged optional, which lets tests tell an
  // empty value from an absent one.
  std::optional<std::string> GetValue(const std::string& key) override {
    if (failing) throw std::runtime_error("remote config not ready");
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> values;
  bool failing = false;
};

// Gives each test a fresh configuration wired to its own fake cloud. The base SetUp runs before
// the configuration is touched, and the instance is reset again in TearDown because the next test
// shares the same singleton.
class GameConfigTest : public Orv::Testing::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    OrvGameConfig::ResetInstance();
    // The lambda hands out a pointer into this fixture, so it may be called only while the fixture
    // lives; gtest destroys the fixture after TearDown.
    config().SetCloudRemoteConfig([this] { return &cloud; });
    Log::Instance().SetLogLevel(LogLevel::Warning);
  }
  void TearDown() override {
    SdkTest::TearDown();
    OrvGameConfig::ResetInstance();
  }
  static OrvGameConfig& config() { return OrvGameConfig::Instance(); }
  // Stands in for a finished fetch: the pairs go in under SDK keys, not override keys.
  void Remote(std::vector<std::pair<std::string, std::string>> values) { config().ApplyRemoteValues(values); }
  FakeCloud cloud;
};

// Pins every default and its position. A new, removed or moved row in the tunables list has to be
// matched here, in the table and in the count of 42.
TEST_F(GameConfigTest, DefaultsInTheirOrder) {
  config().Init();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"enable_debug_console", "0"},
      {"first_interstitial_delay_seconds", "30"},
      {"interstitial_interval_seconds", "30"},
      {"rewarded_grace_seconds", "5"},
      {"stepback_config_id", "0"},
      {"force_log_level", "0"},
      {"log_level", "0"},
      {"use_cross_promotion", "0"},
      {"ltv_trigger", "0"},
      {"ltv_conversion_type", "1"},
      {"ltv_trigger_delay", "2"},
      {"ltv_prediction_first_n_seconds", "3600"},
      {"enable_ltv_prediction", "0"},
      {"line_item_sampling_percentage", "0"},
      {"stepback_sampling_reset_in_sessions", "3"},
      {"ad_interval_config_id", "0"},
      {"ad_interval_days_config", "[30]"},
      {"ad_interval_sessions_config", "[30]"},
      {"ad_interval_ads_config", "[30]"},
      {"ad_interval_session_ads_config", "[30]"},
      {"rate_us_title_text", "Like the game?"},
      {"rate_us_text", "Please rate us"},
      {"rate_us_type", "1"},
      {"rate_us_show_level", "-1"},
      {"rate_us_show_session", "-1"},
      {"lose_inter_config", "[]"},
      {"rewarded_inter_config", "[]"},
      {"rewarded_lose_config", "0"},
      {"orv_remote_config_check", "0"},
      {"stepback_ad_timeout", "30"},
      {"stepback_exclude_networks", "[]"},
      {"stepback_banner_lat_restricted_networks", "[]"},
      {"stepback_interstitial_lat_restricted_networks", "[]"},
      {"stepback_rewarded_lat_restricted_networks", "[]"},
      {"low_fps_threshold", "0"},
      {"optin_where", "0"},
      {"optin_id", ""},
      {"optin_id_existing", ""},
      {"show_att", "0"},
      {"att_ios_version_condition", "0"},
      {"enable_cvt", "0"},
      {"disable_att_gdpr_mechanism", "0"},
  };
  ASSERT_NE(config().GetDefaults(), nullptr);
  // Copying into a vector of pairs makes the comparison depend on order as well as on content.
  std::vector<std::pair<std::string, std::string>> actual(config().GetDefaults()->begin(),
                                                          config().GetDefaults()->end());
  EXPECT_EQ(actual, expected);
  ASSERT_NE(config().GetRemoteData(), nullptr);
  EXPECT_TRUE(config().GetRemoteData()->empty());
  // Init starts over with fresh dictionaries.
  Remote({{"rate_us_type", "2"}});
  config().Init();
  EXPECT_TRUE(config().GetRemoteData()->empty());
  EXPECT_EQ(config().GetDefaults()->size(), 42u);
}

// Five tunables are read from the cloud under a name other than their SDK key. The test fixes
// those names, then shows by lookups that only the override name is consulted in the cloud.
TEST_F(GameConfigTest, OverrideKeysThatDifferFromTheSdkKeys) {
  const std::pair<const std::string&, const std::string&> differing[] = {
      {Keys::StepbackConfigId, OverrideKeys::StepbackConfigId},
      {Keys::FirstInterstitialDelaySeconds, OverrideKeys::FirstInterstitialDelaySeconds},
      {Keys::InterstitialIntervalSeconds, OverrideKeys::InterstitialIntervalSeconds},
      {Keys::RewardedGraceSeconds, OverrideKeys::RewardedGraceSeconds},
      {Keys::OptinConfigIDExisting, OverrideKeys::OptinConfigIDExisting},
  };
  const char* overrides[] = {"sb", "orv_first_interstitial_delay_seconds", "orv_interstitial_interval_seconds",
                             "orv_rewarded_grace", "optin_id_e"};
  // The bound matches the length of both arrays; a pair added to one needs its partner in the
  // other and a higher bound.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(differing[i].second, overrides[i]);
    EXPECT_NE(differing[i].first, differing[i].second);
  }
  EXPECT_EQ(OverrideKeys::RateUsShowLevel, Keys::RateUsShowLevel);
  EXPECT_EQ(OverrideKeys::OptinConfigWhere, Keys::OptinConfigWhere);

  // A cloud value under the override key counts; one under the SDK key does not.
  config().Init();
  cloud.values = {{"rewarded_grace_seconds", "9"}};
  // The cloud holds 9 under the SDK key, which is not the override key, so the default 5 is
  // returned.
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::RewardedGraceSeconds, OverrideKeys::RewardedGraceSeconds), 5);
  cloud.values = {{"orv_rewarded_grace", "9"}};
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::RewardedGraceSeconds, OverrideKeys::RewardedGraceSeconds), 9);
  cloud.values = {{"orv_interstitial_interval_seconds", "45"}, {"orv_first_interstitial_delay_seconds", "60"}};
  EXPECT_EQ(
      config().GetIntValueWithOverride(Keys::InterstitialIntervalSeconds, OverrideKeys::InterstitialIntervalSeconds),
      45);
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::FirstInterstitialDelaySeconds,
                                             OverrideKeys::FirstInterstitialDelaySeconds),
            60);
  cloud.values = {{"optin_id_e", "existing-b"}};
  EXPECT_EQ(config().GetStringValueWithOverride(Keys::OptinConfigIDExisting, OverrideKeys::OptinConfigIDExisting),
            "existing-b");
}

// Walks the table row by row, so a new tunable is covered without editing this test. For each row
// it checks that the key is unique, that the default is returned without an override, and that the
// override key leads to this row alone.
TEST_F(GameConfigTest, EveryTunableRowIsOneKeyWithItsDefaultAndItsOwnOverride) {
  config().Init();
  std::set<std::string> keys;
  // Both loops run over the same static vector, which is why comparing row addresses further down
  // identifies a row.
  for (const SdkTunable& row : SdkTunables()) {
    SCOPED_TRACE(row.property);
    // insert reports false in second when the key is already in the set, that is, when an earlier
    // row used it.
    EXPECT_TRUE(keys.insert(row.key).second) << "a key in two rows";
    cloud.values.clear();
    EXPECT_EQ(config().GetValue(row.key), row.defaultValue);
    // Rows read without an override carry an empty override key and have nothing more to check.
    if (std::string(row.overrideKey).empty()) continue;
    // An override key that is some row's SDK key must be this row's own.
    for (const SdkTunable& other : SdkTunables()) {
      // The row itself is left out because many rows use their SDK key as override key too, such
      // as rate_us_type.
      if (&other != &row) {
        EXPECT_NE(std::string(other.key), row.overrideKey);
      }
    }
    // The value contains the row's own key, so a lookup that reached a different row would show
    // up: orv_rewarded_grace holds "cloud rewarded_grace_seconds".
    cloud.values = {{row.overrideKey, std::string("cloud ") + row.key}};
    EXPECT_EQ(config().GetStringValueWithOverride(row.key, row.overrideKey), std::string("cloud ") + row.key);
  }
  EXPECT_EQ(OrvGameConfig::StepbackExcludeNetworksKey, "stepback_exclude_networks");
  EXPECT_EQ(Keys::OptinConfigIDExisting, "optin_id_existing");
  EXPECT_EQ(OverrideKeys::OptinConfigIDExisting, "optin_id_e");
}

// One row of the lookup table: what the cloud and the fetch hold, and what the text and integer
// lookups must then return and log. An absent optional leaves the key out of its layer, while an
// empty string stores an empty value.
struct LookupCase {
  const char* name;
  std::optional<std::string> cloud;   // under the override key
  std::optional<std::string> remote;  // fetched, under the SDK key
  std::string text;                   // GetStringValueWithOverride
  int integer;                        // GetIntValueWithOverride
  // Both counts cover the text and the integer lookup together.
  size_t warnings;
  size_t errors;
};

// rate_us_type (default "1"), read with its override key.
TEST_F(GameConfigTest, LookupsWithOverrideAsATable) {
  // Text comes back unparsed from the first layer that has a non-empty cloud value or a fetched
  // one. The integer lookup also parses: cloud "abc" over fetched "3" gives the text "abc", but
  // one warning and the integer 3. An unreadable fetched value such as "30s" gives -1 and one
  // error instead of the default 1, and an empty fetched value gives -1 without a log line.
  const LookupCase cases[] = {
      {"default", std::nullopt, std::nullopt, "1", 1, 0, 0},
      {"fetched", std::nullopt, "3", "3", 3, 0, 0},
      {"empty fetched value", std::nullopt, "", "", -1, 0, 0},
      {"cloud override wins", "7", "3", "7", 7, 0, 0},
      {"cloud zero is an override", "0", "3", "0", 0, 0, 0},
      {"empty cloud value is none", "", "3", "3", 3, 0, 0},
      {"cloud with blanks", " 4 ", std::nullopt, " 4 ", 4, 0, 0},
      {"bad cloud value falls back to fetched", "abc", "3", "abc", 3, 1, 0},
      {"bad cloud value falls back to default", "2.5", std::nullopt, "2.5", 1, 1, 0},
      {"bad fetched value", std::nullopt, "30s", "30s", -1, 0, 1},
      {"fraction fetched", std::nullopt, "1.5", "1.5", -1, 0, 1},
  };
  for (const auto& c : cases) {
    // Each case needs a new instance so that fetched values of the case before are gone. The cloud
    // source is set again for that instance, and the fake cloud, which belongs to the fixture, is
    // emptied by hand.
    OrvGameConfig::ResetInstance();
    config().SetCloudRemoteConfig([this] { return &cloud; });
    config().Init();
    cloud.values.clear();
    if (c.cloud) cloud.values[OverrideKeys::RateUsType] = *c.cloud;
    if (c.remote) Remote({{Keys::RateUsType, *c.remote}});
    // Capturing starts after the setup, so only lines from the two lookups are counted.
    Engine::LogCapture capture;
    EXPECT_EQ(config().GetStringValueWithOverride(Keys::RateUsType, OverrideKeys::RateUsType), c.text) << c.name;
    EXPECT_EQ(config().GetIntValueWithOverride(Keys::RateUsType, OverrideKeys::RateUsType), c.integer) << c.name;
    EXPECT_EQ(capture.Count(Engine::LogLevel::Warning), c.warnings) << c.name;
    EXPECT_EQ(capture.Count(Engine::LogLevel::Error), c.errors) << c.name;
  }
}

// One fetched text read both as a bool and as a float, with the results expected from each.
struct TypedCase {
  std::optional<std::string> remote;  // under force_log_level (default "0") and low_fps_threshold
  bool boolean;
  float floating;
  size_t errors;  // from the bool and the float lookups together
};

// Covers parsing without overrides. Only the number 1 is true: "2" is false but still a valid
// integer, so it logs nothing. "2.5" fails as a bool and succeeds as a float, hence one error;
// "true" and "2,5" fail as both, hence two. An empty value gives false and -1 with no error.
TEST_F(GameConfigTest, TypedLookupsAsATable) {
  const TypedCase cases[] = {
      {std::nullopt, false, 0.0f, 0}, {"1", true, 1.0f, 0},    {"2", false, 2.0f, 0},
      {"0", false, 0.0f, 0},          {" 1 ", true, 1.0f, 0},  {"", false, -1.0f, 0},
      {"true", false, -1.0f, 2},      {"2.5", false, 2.5f, 1}, {"2,5", false, -1.0f, 2},
  };
  for (const auto& c : cases) {
    OrvGameConfig::ResetInstance();
    config().Init();
    if (c.remote) Remote({{Keys::ForceLogLevel, *c.remote}, {Keys::LowFPSThreshold, *c.remote}});
    Engine::LogCapture capture;
    EXPECT_EQ(config().GetBoolValue(Keys::ForceLogLevel), c.boolean) << c.remote.value_or("(none)");
    EXPECT_EQ(config().GetFloatValue(Keys::LowFPSThreshold), c.floating) << c.remote.value_or("(none)");
    EXPECT_EQ(capture.Count(Engine::LogLevel::Error), c.errors) << c.remote.value_or("(none)");
  }
  config().Init();
  // This key is not among the tunables, so a fetched value can be read without having a default.
  // 0.125 has an exact binary form, which makes the equality check sound.
  Remote({{"ratio", "0.125"}});
  EXPECT_EQ(config().GetDoubleValue("ratio"), 0.125);
  EXPECT_EQ(config().GetJsonObject<std::vector<int>>(Keys::AdIntervalDaysConfig), (std::vector<int>{30}));
  // Malformed JSON gives an empty vector, neither the part already read, {1}, nor the default
  // [30].
  Remote({{Keys::AdIntervalDaysConfig, "[1,"}});
  EXPECT_TRUE(config().GetJsonObject<std::vector<int>>(Keys::AdIntervalDaysConfig).empty());
  // A backend value nested past the bound is refused before a tree is built.
  {
    Engine::LogCapture capture;
    // The brackets balance, so the text is well-formed JSON and the refusal can come only from its
    // depth of 100000.
    Remote({{Keys::AdIntervalDaysConfig, std::string(100000, '[') + std::string(100000, ']')}});
    EXPECT_TRUE(config().GetJsonObject<std::vector<int>>(Keys::AdIntervalDaysConfig).empty());
    EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "nests deeper than"));
  }
}

// Before Init the warning says that remote data was null; after Init it says that the key was in
// neither dictionary. A key that exists with an empty or -1 default must stay silent although it
// returns the same result as a missing one.
TEST_F(GameConfigTest, MissingKeysWarn) {
  Engine::LogCapture capture;
  EXPECT_EQ(config().GetValue("anything"), "");
  EXPECT_TRUE(capture.Contains(
      Engine::LogLevel::Warning,
      "[WARN]Orv/GetValue: Remote Data was null and requested key anything was not found in defaults"));
  config().Init();
  capture.Clear();
  // The integer and the bool lookup each fall back, to -1 and false, and each adds one warning,
  // which is why the same line is expected twice below.
  EXPECT_EQ(config().GetIntValue("no_such_key"), -1);
  EXPECT_FALSE(config().GetBoolValue("no_such_key"));
  EXPECT_EQ(
      capture.Lines(Engine::LogLevel::Warning),
      (std::vector<std::string>{"[WARN]Orv/GetValue: Requested key no_such_key was neither in Remote or defaults",
                                "[WARN]Orv/GetValue: Requested key no_such_key was neither in Remote or defaults"}));
  capture.Clear();
  EXPECT_EQ(config().GetStringValueWithOverride(Keys::OptinConfigID, OverrideKeys::OptinConfigID), "");
  EXPECT_EQ(config().GetIntValue(Keys::RateUsShowLevel), -1);
  EXPECT_EQ(capture.Lines().size(), 0u);  // empty and -1 defaults are no missing keys
}

// An exception from the cloud source must not reach the reader of a value. The same key counts as
// an override again once the source stops throwing, so the failure is not remembered.
TEST_F(GameConfigTest, CloudFailuresCountAsNoOverride) {
  config().Init();
  cloud.values = {{OverrideKeys::RateUsType, "9"}};
  cloud.failing = true;
  EXPECT_FALSE(config().HasOverride(OverrideKeys::RateUsType));
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::RateUsType, OverrideKeys::RateUsType), 1);
  cloud.failing = false;
  EXPECT_TRUE(config().HasOverride(OverrideKeys::RateUsType));
  // With no source set at all, the override is absent even though the fake still holds the value.
  config().SetCloudRemoteConfig(nullptr);
  EXPECT_FALSE(config().HasOverride(OverrideKeys::RateUsType));
}

// The stepback check asks for more than presence: "abc", an empty value and -1 do not count, while
// 0 does and blanks around the number are accepted.
TEST_F(GameConfigTest, StepbackOverride) {
  config().Init();
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {"-1", false}, {"abc", false}, {"12", true}, {"0", true}, {" 7", true},
  };
  for (const auto& [value, expected] : cases) {
    cloud.values.clear();
    if (value) cloud.values["sb"] = *value;
    EXPECT_EQ(config().HasStepbackRemoteConfigOverride(), expected) << value.value_or("(none)");
  }
  cloud.values = {{"sb", "12"}};
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::StepbackConfigId, OverrideKeys::StepbackConfigId), 12);
  cloud.failing = true;
  EXPECT_FALSE(config().HasStepbackRemoteConfigOverride());
}

// One row for the log level switch: the fetched values, the level before and after, what is
// stored, and the switch's return value. An absent stored value means that the preference key must
// not exist afterwards.
struct LevelSwitchCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> remote;
  int levelBefore;
  int levelAfter;
  std::optional<int> stored;  // under Orv.Config.LogLevel afterwards
  bool forced;
};

// Without force_log_level the fetched log_level of 3 is ignored, and both the level and the stored
// value become 0. When forced with a text that is no number, the level stays as it was and nothing
// is stored, yet the switch still returns true.
TEST_F(GameConfigTest, LogLevelSwitchOfAFetch) {
  const LevelSwitchCase cases[] = {
      {"forced debug", {{"force_log_level", "1"}, {"log_level", "3"}}, 0, 3, 3, true},
      {"not forced", {{"log_level", "3"}}, 2, 0, 0, false},
      {"forced, not a number", {{"force_log_level", "1"}, {"log_level", "verbose"}}, 2, 2, std::nullopt, true},
      {"forced, empty", {{"force_log_level", "1"}, {"log_level", ""}}, 1, 1, std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Preferences outlive the configuration instance, so they are cleared for each case; otherwise
    // a value stored by the first case would make HasKey true in a later one.
    Engine::PlayerPrefs::DeleteAll();
    OrvGameConfig::ResetInstance();
    config().Init();
    Remote(c.remote);
    // The starting level is set last before the switch, so the setup steps above cannot alter it.
    Log::Instance().SetLevelValue(c.levelBefore);
    EXPECT_EQ(config().ApplyLogLevelSwitch(), c.forced) << c.name;
    EXPECT_EQ(Log::Instance().LevelValue(), c.levelAfter) << c.name;
    auto& prefs = Orv::Internal::Storage::PrefsStorage::Instance();
    EXPECT_EQ(prefs.HasKey(Constants::ConfigLogLevel), c.stored.has_value()) << c.name;
    if (c.stored) {
      // The fallback -99 matches no expected level, so a failed read cannot pass as a stored one.
      EXPECT_EQ(prefs.GetInt(Constants::ConfigLogLevel, -99), *c.stored) << c.name;
    }
  }
}

TEST_F(GameConfigTest, InitMakesTheBreakerAndQuitCancels) {
  config().Init();
  auto breaker = config().CircuitBreaker();
  ASSERT_NE(breaker, nullptr);
  // Two failures leave the circuit closed and the third opens it. ExecuteAndCapture keeps the
  // exception from leaving the call, so the test can go on to read the state.
  for (int i = 0; i < 2; ++i) breaker->ExecuteAndCapture([] { throw std::runtime_error("down"); });
  EXPECT_EQ(breaker->State(), Platform::Resilience::CircuitState::Closed);
  breaker->ExecuteAndCapture([] { throw std::runtime_error("down"); });
  EXPECT_EQ(breaker->State(), Platform::Resilience::CircuitState::Open);  // after three failures
  ASSERT_TRUE(config().Cancellation().has_value());
  EXPECT_FALSE(config().Cancellation()->IsCancellationRequested());
  config().OnQuit();
  EXPECT_TRUE(config().Cancellation()->IsCancellationRequested());
}

// The whole start with the real facade: with no host the fetch ends in its failure path, the
// defaults stay, and the facade reports the SDK initialised.
class GameConfigStartTest : public GameConfigTest {};

// Clears the registration first, so that one made earlier cannot make the last check pass by
// itself.
TEST_F(GameConfigTest, TheRegistrationHeaderMakesThisTheSdksGameConfig) {
  Orv::Core::SdkModules::SetGameConfig(nullptr);
  EXPECT_NE(Orv::Core::SdkModules::GameConfig(), &OrvGameConfig::Instance());
  Orv::Internal::GameConfig::RegisterGameConfigWithSdk();
  EXPECT_EQ(Orv::Core::SdkModules::GameConfig(), &OrvGameConfig::Instance());
}

TEST_F(GameConfigStartTest, FetchWithoutAHostFailsAndKeepsTheDefaults) {
  // The fixture starts at the Warning level, while this test looks for [DEBUG] and [INFO] lines
  // later on.
  WriteSettings({{"LogLevel", "Debug"}});
  OrvGameConfig::RegisterWithSdk();
  Orv::Testing::FakeAnalytics analytics{journal};
  // The provider refers to the local fake, which writes into the fixture's journal.
  Orv::Core::SdkModules::SetAnalytics([&] { return &analytics; });
  Orv::Components::AutoInitialize::OnLoadBeforeScene();
  auto* orv = Orv::Core::Orv::Registered();
  ASSERT_NE(orv, nullptr);
  EXPECT_EQ(config().GetIntValue(Keys::RateUsType), 1);  // Init ran at the facade's creation
  EXPECT_EQ(config().Client().Endpoint(), "");

  int fetched = 0;
  // Both handlers are added before Init, so no notification can be missed, and the counters show
  // that each fires exactly once.
  config().GameConfigFetched().Add([&] { ++fetched; });
  int complete = 0;
  orv->OnSDKInitComplete.Add([&] { ++complete; });
  Engine::LogCapture capture;
  orv->Init();
  EXPECT_FALSE(config().GameConfigInitialized);  // waits for the advertising id first
  // Frames are run until the flag is set, because the fetch does not finish within Init.
  ASSERT_TRUE(FramesUntil([&] { return config().GameConfigInitialized; }));
  EXPECT_EQ(fetched, 1);
  EXPECT_EQ(complete, 1);
  // Comparing the whole journal also proves that the fake recorded no other analytics call.
  EXPECT_EQ(journal, (Orv::Testing::Journal{"analytics.SetAdvertisingIdentifier(" + bridge->advertisingId + ")"}));
  // A failed fetch still leaves a cached opt-in configuration with one config and one text.
  ASSERT_TRUE(config().CachedOptinConfig.has_value());
  EXPECT_EQ(config().CachedOptinConfig->configs_size(), 1);
  EXPECT_EQ(config().CachedOptinConfig->texts_size(), 1);
  EXPECT_EQ(config().GetIntValue(Keys::RateUsType), 1);
  EXPECT_FALSE(orv->UserCountryCode.has_value());

  auto lines = capture.Lines();
  // Finds a whole line, not a part of it, and gives the number of lines when there is no match.
  auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  auto failed =
      at("[DEBUG]Orv/RequestGameConfigAsync: GameConfig request failed with no game-configuration host is set");
  auto warned = at("[WARN]Orv/OnGetGameConfigError: GameConfig fetch failed");
  auto chain = at("[INFO]Orv/OnSdkInitComplete: <--");
  // Checking that the last of the three lines exists is enough: a missing earlier line would get
  // the index lines.size() and fail the comparisons that follow.
  ASSERT_LT(chain, static_cast<long>(lines.size()));
  EXPECT_LT(failed, warned);
  EXPECT_LT(warned, chain);
}

// An empty reply still sets the country, to an empty string, which differs from the unset state
// left by a request without a host.
TEST_F(GameConfigTest, CountryReplySetsTheFacadesCountry) {
  WriteSettings({{"LogLevel", "Debug"}});
  OrvGameConfig::RegisterWithSdk();
  Orv::Components::AutoInitialize::OnLoadBeforeScene();
  auto* orv = Orv::Core::Orv::Registered();
  config().FindMe();  // no host: the country stays unset, silently
  EXPECT_FALSE(orv->UserCountryCode.has_value());
  Engine::LogCapture capture;
  config().OnFindMe("");
  EXPECT_EQ(orv->UserCountryCode, std::optional<std::string>(""));
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"[DEBUG]Orv/FindMe: Set user country to "}));
  config().OnFindMe("DE");
  EXPECT_EQ(orv->UserCountryCode, std::optional<std::string>("DE"));
}

// The quit request goes to the runtime, not to the configuration, so the test covers the path
// between them.
TEST_F(GameConfigTest, QuitOfTheFacadeReachesTheConfiguration) {
  OrvGameConfig::RegisterWithSdk();
  Orv::Components::AutoInitialize::OnLoadBeforeScene();
  runtime->RequestQuit();
  EXPECT_TRUE(config().Cancellation()->IsCancellationRequested());
}

}  // namespace

namespace {

// The game's remote-config service is the SDK's cloud source: fetched and activated values under
// the override keys reach the SDK's lookups; values the service does not have do not.
TEST_F(GameConfigTest, ThePlatformRemoteConfigServiceFeedsTheOverrides) {
  // mkdtemp replaces the X characters in place, so the name has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/cupduel-cloud-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/remote.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the fetch reads it. One value is a JSON number, the others are strings.
  std::ofstream(file) << R"({"orv_rewarded_grace": "9", "sb": 7, "optin_where": "settings"})";
  runtime->Service<Engine::TaskExecutor>().SetSimulated(true);
  Platform::RemoteConfigService service({"file://" + file}, runtime->Dispatcher());
  bool fetched = false;
  service.FetchAsync(std::chrono::seconds(0), [&](const Platform::FetchOutcome&) { fetched = true; });
  // This single frame must be enough to deliver the callback that sets the flag.
  Frame();
  ASSERT_TRUE(fetched);

  // Replaces the fixture's fake cloud. The provider refers to the local service and is itself
  // replaced below, before that service is destroyed.
  Orv::Internal::GameConfig::RemoteConfigCloudSource::UseFor(config(), [&] { return &service; });
  config().Init();
  // Fetched but not active yet: no override.
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::RewardedGraceSeconds, OverrideKeys::RewardedGraceSeconds), 5);
  ASSERT_TRUE(service.Activate());
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::RewardedGraceSeconds, OverrideKeys::RewardedGraceSeconds), 9);
  // The number 7 in the file counts as a value just as the quoted ones do.
  EXPECT_TRUE(config().HasOverride(OverrideKeys::StepbackConfigId));
  EXPECT_EQ(config().GetStringValueWithOverride(Keys::OptinConfigWhere, OverrideKeys::OptinConfigWhere), "settings");
  EXPECT_FALSE(config().HasOverride(OverrideKeys::InterstitialIntervalSeconds));

  // Without a running service there are no overrides.
  Orv::Internal::GameConfig::RemoteConfigCloudSource::UseFor(config(), [] { return nullptr; });
  // The activated 9 is gone at once and the default 5 returns, so the override is read from the
  // source at each lookup.
  EXPECT_EQ(config().GetIntValueWithOverride(Keys::RewardedGraceSeconds, OverrideKeys::RewardedGraceSeconds), 5);
  std::filesystem::remove_all(folder);
}

}  // namespace
