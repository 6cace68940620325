/*
 * Tests the Linux bridge, the UUID functions and the vibrator's record. Bridges that need fixed
 * facts get their environment and os-release path through Sources, so the machine's own settings
 * do not matter. The tests of stored ids put their own store behind PlayerPrefs and take it away
 * at the end. The vibrator's record belongs to the whole process, so its tests clear it before
 * they count.
 */
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/prefs/preferences_store.h"
#include "platform/device/device_bridge.h"
#include "platform/device/uuid.h"
#include "platform/device/vibrator.h"

using Platform::LinuxDeviceBridge;

namespace {

using Env = std::map<std::string, std::string>;

// The returned function refers to env and hands out pointers into its strings, so the map must
// outlive the bridge and stay unchanged while it is in use. A temporary map would leave it
// dangling.
std::function<const char*(const char*)> EnvOf(const Env& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

struct LocaleCase {
  Env env;
  std::string locale;
  std::string language;
};

TEST(LinuxDeviceBridge, LocaleAndLanguageFromTheEnvironment) {
  // The cases cover the order of the variables as well as the names. In the fourth, an empty
  // LC_ALL and a "C.UTF-8" LC_MESSAGES are both passed over to reach LANG. The unlisted "tlh"
  // keeps its locale and loses only the language name.
  const LocaleCase cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, "en_US", "English"},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "fr_FR", "French"},
      {{{"LC_MESSAGES", "de_DE@euro"}, {"LANG", "en_US.UTF-8"}}, "de_DE", "German"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "C.UTF-8"}, {"LANG", "pt_BR.UTF-8"}}, "pt_BR", "Portuguese"},
      {{{"LANG", "zh_TW.UTF-8"}}, "zh_TW", "ChineseTraditional"},
      {{{"LANG", "zh_CN.UTF-8"}}, "zh_CN", "ChineseSimplified"},
      {{{"LANG", "nb_NO.UTF-8"}}, "nb_NO", "Norwegian"},
      {{{"LANG", "tlh_XX"}}, "tlh_XX", "Unknown"},
      {{{"LANG", "POSIX"}}, "", "Unknown"},
      {{}, "", "Unknown"},
  };
  for (const auto& c : cases) {
    LinuxDeviceBridge bridge(LinuxDeviceBridge::Sources{EnvOf(c.env), "/nonexistent"});
    EXPECT_EQ(bridge.Locale(), c.locale) << c.locale;
    EXPECT_EQ(bridge.SystemLanguage(), c.language) << c.locale;
  }
}

TEST(LinuxDeviceBridge, OperatingSystemFromOsRelease) {
  Engine::Testing::TemporaryFolder folder("os-release");
  const std::filesystem::path path = folder.Path() / "os-release";
  {
    // The inner block closes the stream, so the text is on disk before the bridge reads it.
    std::ofstream out(path);
    out << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
  }
  Env env;
  LinuxDeviceBridge bridge(LinuxDeviceBridge::Sources{EnvOf(env), path.string()});
  EXPECT_EQ(bridge.OperatingSystem(), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(bridge.OsVersion(), "12");

  // The text in the file is '1 \"x\"': the single quotes come off first, then each backslash gives
  // way to the quote after it.
  EXPECT_EQ(LinuxDeviceBridge::OsReleaseValue("ID=debian\nVERSION='1 \\\"x\\\"'\n", "VERSION"), "1 \"x\"");
  EXPECT_EQ(LinuxDeviceBridge::OsReleaseValue("ID=debian\n", "VERSION_ID"), "");
  // Without the file the kernel's facts stand in.
  LinuxDeviceBridge bare(LinuxDeviceBridge::Sources{EnvOf(env), "/nonexistent"});
  // Only presence is checked, since the text depends on the machine's kernel.
  EXPECT_FALSE(bare.OperatingSystem().empty());
  EXPECT_FALSE(bare.OsVersion().empty());
}

TEST(LinuxDeviceBridge, NoCarrierNoScreenNoCompanionApps) {
  LinuxDeviceBridge bridge;
  EXPECT_EQ(bridge.CarrierName(), "");
  EXPECT_EQ(bridge.Screen().width, 0);
  EXPECT_FALSE(bridge.IsAppInstalled("com.example.game"));
  EXPECT_NE(bridge.DeviceModel().find("Linux"), std::string::npos);
}

TEST(LinuxDeviceBridge, AdvertisingIdIsMadeOnceAndStored) {
  auto store = std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:"));
  // The store has to be in place before the first id is asked for, because StoredUuid reaches it
  // through PlayerPrefs::Store().
  Engine::PlayerPrefs::SetStore(store);
  LinuxDeviceBridge bridge;
  std::string first = bridge.AdvertisingId();
  EXPECT_TRUE(Platform::IsUuidText(first)) << first;
  EXPECT_EQ(bridge.AdvertisingId(), first);
  EXPECT_EQ(store->GetString(LinuxDeviceBridge::kAdvertisingIdKey), first);
  EXPECT_EQ(LinuxDeviceBridge().AdvertisingId(), first);  // a new bridge reads the stored id
  // A damaged stored value is replaced by a fresh id.
  store->SetString(LinuxDeviceBridge::kAdvertisingIdKey, "not-a-uuid");
  std::string replaced = bridge.AdvertisingId();
  EXPECT_TRUE(Platform::IsUuidText(replaced));
  // The fresh id is random, so the one that was overwritten does not come back.
  EXPECT_NE(replaced, first);
  Engine::PlayerPrefs::SetStore(nullptr);
}

TEST(Uuid, StoredIdsThatAreNotUuidsAreLoggedAndKeptAside) {
  auto store = std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:"));
  Engine::PlayerPrefs::SetStore(store);
  const std::string key = "Platform.AdvertisingId";
  // One function plants the bad value, the other checks the copy under the name it was kept by.
  struct Case {
    const char* name;
    std::function<void()> store;
    std::function<void(const std::string& kept)> check;
  };
  // The number is read back with GetInt, so the copy must keep its type and not turn into text.
  // The last value fails for its braces, which make it 38 characters long; capitals alone would
  // pass.
  const Case cases[] = {
      {"a text that is not a UUID", [&] { store->SetString(key, "secret-old-id"); },
       [&](const std::string& kept) { EXPECT_EQ(store->GetString(kept), "secret-old-id"); }},
      {"a number", [&] { store->SetInt(key, 42); },
       [&](const std::string& kept) { EXPECT_EQ(store->GetInt(kept), 42); }},
      {"a UUID in capitals with a brace", [&] { store->SetString(key, "{0F0E0D0C-0B0A-4908-8706-050403020100}"); },
       [&](const std::string& kept) { EXPECT_EQ(store->GetString(kept), "{0F0E0D0C-0B0A-4908-8706-050403020100}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.store();
    // A new capture for each case, begun after the bad value is planted, makes the count of one
    // warning exact.
    Engine::LogCapture log;
    std::string id = Platform::StoredUuid(key, "advertising id");
    EXPECT_TRUE(Platform::IsUuidText(id)) << id;
    EXPECT_EQ(store->GetString(key), id);
    ASSERT_EQ(log.Count(Engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "advertising id (Platform.AdvertisingId) is not a UUID"));
    EXPECT_FALSE(log.Contains("secret-old-id")) << "the old value is not logged";
    std::string kept;
    // Copies from earlier cases are still in the store, so the right one is the key that this
    // case's warning names. The quotes in the search keep a name ending in 1 from matching one
    // ending in 10.
    for (const auto& k : store->Keys())
      if (k.rfind(key + ".invalid-", 0) == 0 && log.Contains("\"" + k + "\"")) kept = k;
    ASSERT_FALSE(kept.empty());
    c.check(kept);
    EXPECT_EQ(Platform::StoredUuid(key, "advertising id"), id) << "a good id is kept";
  }
  // The same bad value met again is not kept twice.
  size_t before = store->Keys().size();
  store->SetString(key, "secret-old-id");
  Platform::StoredUuid(key, "advertising id");
  EXPECT_EQ(store->Keys().size(), before);
  // A missing id is simply made, without a line.
  store->DeleteAll();
  Engine::LogCapture quiet;
  EXPECT_TRUE(Platform::IsUuidText(Platform::StoredUuid(key, "advertising id")));
  EXPECT_TRUE(quiet.Entries().empty());
  Engine::PlayerPrefs::SetStore(nullptr);
}

TEST(Uuid, RandomVersion4Texts) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = Platform::NewRandomUuid();
    ASSERT_TRUE(Platform::IsUuidText(id)) << id;
    // Character 14 is the high half of byte 6, fixed at 4. Character 19 is the high half of byte
    // 8, whose top two bits are 10, which leaves 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id, [&] {
      std::string lower = id;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return lower;
    }());
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
  // The first text is one digit short and the second has a letter where a dash belongs. The third
  // passes although its version digit is not 4, because only the form is checked.
  EXPECT_FALSE(Platform::IsUuidText("00000000-0000-0000-0000-00000000000"));
  EXPECT_FALSE(Platform::IsUuidText("00000000x0000-0000-0000-000000000000"));
  EXPECT_TRUE(Platform::IsUuidText("00000000-0000-0000-0000-000000000000"));
}

TEST(Vibrator, RecordsPulsesInOrder) {
  using Platform::VibrationPulse;
  using Platform::Vibrator;
  Vibrator::ClearPulses();
  Vibrator::Vibrate(8);
  Vibrator::Vibrate({0, 100, 50, 100}, -1);
  Vibrator::DefaultVibration();
  Vibrator::Cancel();
  auto pulses = Vibrator::Pulses();
  ASSERT_EQ(pulses.size(), 4u);
  // The comparison covers all fields, so those a kind does not use must hold their defaults: no
  // pattern and a repeat of -1.
  EXPECT_EQ(pulses[0], (VibrationPulse{VibrationPulse::Kind::OneShot, 8, {}, -1}));
  EXPECT_EQ(pulses[1], (VibrationPulse{VibrationPulse::Kind::Pattern, 0, {0, 100, 50, 100}, -1}));
  EXPECT_EQ(pulses[2].kind, VibrationPulse::Kind::Default);
  EXPECT_EQ(pulses[3].kind, VibrationPulse::Kind::Cancel);
  // The pulses above were recorded all the same; recording does not depend on this flag.
  EXPECT_FALSE(Vibrator::HasVibrator());
  Vibrator::ClearPulses();
  EXPECT_TRUE(Vibrator::Pulses().empty());
}

TEST(Vibrator, KeepsOnlyTheLatestPulsesAndCountsThemAll) {
  using Platform::Vibrator;
  Vibrator::ClearPulses();
  // With 256 kept, the total is 296. Pulses 1 to 40 fall out, so the list runs from 41 to 296
  // while the count still says 296.
  const int64_t total = static_cast<int64_t>(Vibrator::kMaxPulses) + 40;
  for (int64_t i = 1; i <= total; ++i) Vibrator::Vibrate(i);
  auto pulses = Vibrator::Pulses();
  ASSERT_EQ(pulses.size(), Vibrator::kMaxPulses);
  EXPECT_EQ(pulses.front().milliseconds, 41);
  EXPECT_EQ(pulses.back().milliseconds, total);
  EXPECT_EQ(Vibrator::PulseCount(), static_cast<uint64_t>(total));
  Vibrator::ClearPulses();
  EXPECT_EQ(Vibrator::PulseCount(), 0u);
}

}  // namespace
