/*
 * Pins down the keys the SDK stores under and the behaviour of its typed preferences wrapper. The
 * key strings matter because data already on a device is found only under the same text. The
 * wrapper is tested on a real file, so that closing and reopening it can play a restart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/prefs/preferences_store.h"
#include "sdk/core/constants.h"
#include "sdk/core/prefs_storage.h"

using Orv::Internal::Storage::PrefsStorage;
using Orv::Internal::Utils::Constants;

namespace {

TEST(Constants, StoredKeysOfTheSdk) {
  // Keyed by the constant's own value, so two constants with the same text would fall together and
  // the size check below would fail.
  const std::map<std::string, std::string> keys = {
      {Constants::GDPRPrefKey, "Orv.GDPR"},
      {Constants::VIPUserKey, "VUP.VIPUser"},
      {Constants::AnalyticsData, "Orv.AnalyticsUserData"},
      {Constants::EventData, "Orv.EventData"},
      {Constants::EventDatagRPC, "Orv.EventData.gRPC"},
      {Constants::ConfigLogLevel, "Orv.Config.LogLevel"},
      {Constants::ConfigDebugConsole, "Orv.Config.DebugConsole"},
      {Constants::CrossPromotionData, "Orv.CrossPromo"},
      {Constants::CrossPromotionCacheTime, "Orv.CrossPromoCacheTime"},
      {Constants::AppVersion, "Orv.AppVersion"},
      {Constants::RateUs, "Orv.RateUsShown"},
      {Constants::ConversionValueData, "Orv.ConversionValueData"},
      {Constants::WasStepbackSamplingUser, "Orv.StepbackSamplingUser"},
      {Constants::DebugConsoleState, "Orv.DebugConsoleState"},
      {Constants::MessagingToken, "Orv.MessagingToken"},
  };
  EXPECT_EQ(keys.size(), 15u);  // fifteen distinct keys
  for (const auto& [field, key] : keys) EXPECT_EQ(field, key);
}

class PrefsStorageTest : public ::testing::Test {
 protected:
  // Each test gets its own folder and so starts with an empty store.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("sdk-prefs-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    Open();
  }
  void TearDown() override {
    Engine::PlayerPrefs::SetStore(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // (Re)opens the store file, as a restart of the process does.
  void Open() {
    // Takes the old store out before the same file is opened again, so the new one reads what was
    // written to disk.
    Engine::PlayerPrefs::SetStore(nullptr);
    Engine::PlayerPrefs::SetStore(
        std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open((dir / "prefs.db").string())));
  }
  std::filesystem::path dir;
  // The wrapper is one object for the whole process and stays the same across Open; only the store
  // behind it changes.
  PrefsStorage& storage = PrefsStorage::Instance();
};

TEST_F(PrefsStorageTest, TypedValuesAndDefaults) {
  EXPECT_FALSE(storage.HasKey("k"));
  EXPECT_EQ(storage.GetInt(Constants::ConfigLogLevel, 0), 0);
  EXPECT_EQ(storage.GetString("k", "def"), "def");
  // 1.5 and 0.25 have exact binary forms, so comparing floats for equality is sound here.
  EXPECT_EQ(storage.GetFloat("f", 1.5f), 1.5f);
  storage.SetInt("i", 3);
  storage.SetFloat("f", 0.25f);
  storage.SetString("s", "text");
  EXPECT_EQ(storage.GetInt("i", 0), 3);
  EXPECT_EQ(storage.GetFloat("f", 0), 0.25f);
  EXPECT_EQ(storage.GetString("s", ""), "text");
  EXPECT_TRUE(storage.HasKey("i") && storage.HasKey("f") && storage.HasKey("s"));
  // A key of another type reads as the default.
  EXPECT_EQ(storage.GetInt("s", -4), -4);
}

// The first delete must neither fail nor touch the other key; the second shows that a key which
// exists does go.
TEST_F(PrefsStorageTest, DeleteOfAnAbsentKeyDoesNothing) {
  storage.SetInt("keep", 1);
  storage.Delete("absent");
  EXPECT_TRUE(storage.HasKey("keep"));
  storage.Delete("keep");
  EXPECT_FALSE(storage.HasKey("keep"));
}

TEST_F(PrefsStorageTest, ValuesSurviveARestart) {
  storage.SetString(Constants::AppVersion, "1.2.3");
  storage.SetInt(Constants::ConfigLogLevel, 2);
  Open();
  EXPECT_TRUE(storage.HasKey(Constants::AppVersion));
  // The default "x" differs from the stored text, so a lost value could not pass unnoticed;
  // likewise 0 against 2 below.
  EXPECT_EQ(storage.GetString(Constants::AppVersion, "x"), "1.2.3");
  EXPECT_EQ(storage.GetInt(Constants::ConfigLogLevel, 0), 2);
}

}  // namespace
