/*
 * Checks how the settings asset is loaded, cached and rejected. The fixture starts each test with
 * an empty asset folder and no cached settings, so a test first puts an asset in place, or leaves
 * it out, and then reads. Errors are checked through captured log lines, as a failed load shows
 * callers only a null pointer.
 */
#include "sdk/core/settings.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "sdk/core/sdk_test_support.h"

using Orv::Components::LogLevel;
using Orv::Data::Settings;
using Orv::Data::Version;

namespace {

class SettingsTest : public Orv::Testing::SdkTest {};

TEST_F(SettingsTest, TheAuthoredAssetLoads) {
  // Leaves the temporary folder for the repository's own data, so this test guards the file that
  // is really delivered.
  Engine::Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
  const Settings* loaded = Settings::NullableInstance();
  ASSERT_NE(loaded, nullptr);
  // The same address shows that both accessors share one cached object.
  EXPECT_EQ(&Settings::Instance(), loaded);
  EXPECT_EQ(loaded->GameName, "Cup Duel");
  EXPECT_FALSE(loaded->VUPGameId.empty());
  EXPECT_FALSE(loaded->AndroidBannerAdUnitId.empty());
  EXPECT_FALSE(loaded->AndroidInterstitialAdUnitId.empty());
  EXPECT_FALSE(loaded->AndroidRewardedVideoAdUnitId.empty());
  EXPECT_EQ(loaded->LogLevel, LogLevel::Error);
  // No default points at a public host.
  EXPECT_EQ(loaded->GameConfigHost, "");
  EXPECT_EQ(loaded->AnalyticsHost, "");
  EXPECT_EQ(loaded->MediationSdkKey, "") << "the mediation key is supplied with a build";
}

TEST_F(SettingsTest, WithoutTheAssetAnEmptyOneIsKept) {
  // The null result is not cached, so the next line still goes through the fallback.
  EXPECT_EQ(Settings::NullableInstance(), nullptr);
  const Settings& first = Settings::Instance();
  EXPECT_EQ(first.VUPGameId, "");
  EXPECT_FALSE(first.UsePushNotifications);
  EXPECT_FALSE(first.UseCrossPromotion);
  EXPECT_EQ(first.LogLevel, LogLevel::Error);
  // Once the empty asset is handed out, a later asset is not loaded.
  std::ofstream(assetDir / "OrvSettings.json")
      << std::ifstream(std::string(CUPDUEL_SOURCE_DIR) + "/data/OrvSettings.json").rdbuf();
  EXPECT_EQ(&Settings::Instance(), &first);
  // The copied asset names the game, so an empty name proves that the file was not read.
  EXPECT_EQ(Settings::Instance().GameName, "");
}

TEST_F(SettingsTest, AFailedLoadIsTriedAgain) {
  EXPECT_EQ(Settings::NullableInstance(), nullptr);
  WriteSettings({{"LogLevel", "Debug"}});
  const Settings* loaded = Settings::NullableInstance();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->LogLevel, LogLevel::Debug);
  // Once a load has succeeded, further reads return the cached object.
  EXPECT_EQ(Settings::NullableInstance(), loaded);
}

// One member change and the name the error must mention. The doubled braces in the table make a
// JSON object with a single member.
struct BadCase {
  nlohmann::json changes;
  const char* member;
};

TEST_F(SettingsTest, InvalidAssetsAreReportedWithFileAndMember) {
  const BadCase cases[] = {
      {{{"VUPGameId", 7}}, "VUPGameId"},
      {{{"UsePushNotifications", "yes"}}, "UsePushNotifications"},
      {{{"LogLevel", "Verbose"}}, "LogLevel"},
      {{{"LogLevel", 4}}, "LogLevel"},
      {{{"KeystorePass", "secret"}}, "KeystorePass"},
      {{{"GameConfigHost", "https://example.invalid/"}}, "GameConfigHost"},
  };
  for (const auto& c : cases) {
    // Starts from the repository's asset each time, so changes from earlier cases do not add up
    // and each file has exactly one fault.
    WriteSettings(c.changes);
    Engine::LogCapture capture;
    EXPECT_EQ(Settings::NullableInstance(), nullptr) << c.member;
    // Exactly one error: reading stops at the first bad member. The assertion also protects the
    // index [0] below.
    ASSERT_EQ(capture.Count(Engine::LogLevel::Error), 1u) << c.member;
    std::string line = capture.Lines(Engine::LogLevel::Error)[0];
    EXPECT_NE(line.find("OrvSettings.json"), std::string::npos) << line;
    // The quotes make sure the member itself is named, and not just a longer word containing it.
    EXPECT_NE(line.find(std::string("'") + c.member + "'"), std::string::npos) << line;
  }
}

TEST_F(SettingsTest, MissingMembersAreReported) {
  // Writes a complete valid asset first; the member is then erased by hand, because WriteSettings
  // can only replace or add.
  WriteSettings();
  auto path = assetDir / "OrvSettings.json";
  nlohmann::json settings = nlohmann::json::parse(std::ifstream(path));
  settings.erase("AndroidRewardedVideoAdUnitId");
  std::ofstream(path) << settings.dump();
  Engine::LogCapture capture;
  EXPECT_EQ(Settings::NullableInstance(), nullptr);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "missing member 'AndroidRewardedVideoAdUnitId'"));
}

TEST_F(SettingsTest, LevelsByNameOrNumber) {
  WriteSettings({{"LogLevel", 2}});
  EXPECT_EQ(Settings::Instance().LogLevel, LogLevel::Info);
  // Writing again also clears the cache; otherwise the Info level from the first file would still
  // be returned.
  WriteSettings({{"LogLevel", "Warning"}});
  EXPECT_EQ(Settings::Instance().LogLevel, LogLevel::Warning);
}

TEST(Version, IsSixZeroZero) { EXPECT_EQ(Version::Number, "6.0.0"); }

}  // namespace
