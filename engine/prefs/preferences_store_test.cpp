#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

class PrefsFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/cupduel-prefs-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string File() const { return (dir / "prefs.sqlite").string(); }
};

TEST(PreferencesStore, TypedValuesAndDefaults) {
  auto store = PreferencesStore::Open(":memory:");
  store->SetInt("coins", 120);
  store->SetFloat("volume", 0.75f);
  store->SetString("name", "Player'); DROP TABLE prefs; --");
  EXPECT_EQ(store->GetInt("coins"), 120);
  EXPECT_FLOAT_EQ(store->GetFloat("volume"), 0.75f);
  EXPECT_EQ(store->GetString("name"), "Player'); DROP TABLE prefs; --");
  EXPECT_EQ(store->GetInt("missing", 7), 7);
  EXPECT_EQ(store->GetInt("volume", -1), -1) << "another type reads as the default";
  EXPECT_EQ(store->GetString("coins", "x"), "x");
  store->SetString("coins", "now text");
  EXPECT_EQ(store->GetInt("coins", -1), -1);
  EXPECT_EQ(store->GetString("coins"), "now text");
  EXPECT_TRUE(store->HasKey("name"));
  store->DeleteKey("name");
  EXPECT_FALSE(store->HasKey("name"));
  store->DeleteAll();
  EXPECT_TRUE(store->Keys().empty());
}

TEST(PreferencesStore, TextWithNulAndUnicodeSurvives) {
  auto store = PreferencesStore::Open(":memory:");
  std::string value("a\0b\xC3\xA9", 5);
  store->SetString("k", value);
  EXPECT_EQ(store->GetString("k"), value);
  store->SetInt("", 3);
  EXPECT_EQ(store->GetInt(""), 3);
}

TEST_F(PrefsFileTest, ValuesSurviveCloseAndReopen) {
  {
    auto store = PreferencesStore::Open(File());
    store->SetInt("UserDataKey.version", 3);
    store->SetString("UserDataKey", "{\"coins\": 5}");
  }
  auto again = PreferencesStore::Open(File());
  EXPECT_EQ(again->GetInt("UserDataKey.version"), 3);
  EXPECT_EQ(again->GetString("UserDataKey"), "{\"coins\": 5}");
  EXPECT_FALSE(again->movedAsideTo().has_value());
}

TEST_F(PrefsFileTest, WriteSurvivesSigkillRightAfterItReturned) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    auto store = PreferencesStore::Open(File());
    store->SetInt("TotalAiPointKey", 42);
    store->SetString("LevelResultKey", "AAEC");
    char ok = 'w';
    if (write(pipeFds[1], &ok, 1) != 1) _exit(3);
    pause();  // killed here, with the store still open
    _exit(0);
  }
  close(pipeFds[1]);
  char got = 0;
  ASSERT_EQ(read(pipeFds[0], &got, 1), 1);
  close(pipeFds[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto store = PreferencesStore::Open(File());
  EXPECT_EQ(store->GetInt("TotalAiPointKey"), 42);
  EXPECT_EQ(store->GetString("LevelResultKey"), "AAEC");
}

TEST_F(PrefsFileTest, DamagedFileIsMovedAsideNotDeleted) {
  struct Case {
    const char* name;
    std::string content;
  };
  std::string header("SQLite format 3\0", 16);
  for (const Case& c : {Case{"garbage", std::string(4096, 'x')},
                        Case{"truncated database", header + std::string(84, '\xff') + "junk"}}) {
    {
      std::ofstream out(File(), std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    LogCapture log;
    auto store = PreferencesStore::Open(File());
    ASSERT_TRUE(store->movedAsideTo().has_value()) << c.name;
    EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.name;
    std::ifstream aside(*store->movedAsideTo(), std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, c.content) << "the damaged file is kept as it was";
    store->SetInt("fresh", 1);
    EXPECT_EQ(store->GetInt("fresh"), 1);
    store.reset();
    EXPECT_EQ(PreferencesStore::Open(File())->GetInt("fresh"), 1) << c.name;
    fs::remove(File());
    fs::remove(File() + "-wal");
    fs::remove(File() + "-shm");
  }
}

TEST_F(PrefsFileTest, DataDirectoryResolution) {
  std::string explicitDir = (dir / "explicit").string();
  EXPECT_EQ(ResolveDataDirectory(explicitDir), explicitDir);
  EXPECT_TRUE(fs::is_directory(explicitDir));
  setenv("CUPDUEL_DATA_DIR", (dir / "env").c_str(), 1);
  EXPECT_EQ(ResolveDataDirectory(), (dir / "env").string());
  unsetenv("CUPDUEL_DATA_DIR");
  setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  EXPECT_EQ(ResolveDataDirectory(), (dir / "xdg" / "cupduel").string());
  unsetenv("XDG_DATA_HOME");
}

TEST(PlayerPrefsFacade, DefaultsToAPrivateInMemoryStore) {
  PlayerPrefs::SetStore(nullptr);
  PlayerPrefs::SetInt("VibrationStatusKey", 1);
  EXPECT_EQ(PlayerPrefs::GetInt("VibrationStatusKey"), 1);
  EXPECT_EQ(PlayerPrefs::Store().path(), ":memory:");
  auto other = std::shared_ptr<PreferencesStore>(PreferencesStore::Open(":memory:"));
  PlayerPrefs::SetStore(other);
  EXPECT_FALSE(PlayerPrefs::HasKey("VibrationStatusKey"));
  PlayerPrefs::SetStore(nullptr);
}

}  // namespace
