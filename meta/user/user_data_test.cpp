/*
 * Tests the player record from its text form up to the controller, and with it the UTF-8 repair
 * and the loading of the authored default. UserRecord tests get a fresh in-memory store; typically
 * they write a raw entry, construct a controller as a game start would, and compare the live
 * record, the stored entry, the copies put aside and the log. Tests that need a restart or a
 * locked database swap in a store on a file. DefaultRecordAsset tests use a temporary copy of the
 * data folder, so they can damage the default record freely.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sqlite3.h>

#include "engine/core/log.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/prefs/preferences_store.h"
#include "game/data/game_assets.h"
#include "game/data/value_bounds.h"
#include "meta/user/user_data_controller.h"
#include "meta/user/user_progress_store.h"

using namespace Core::Data;
using namespace Core::Data::User;
using Engine::PlayerPrefs;
namespace fs = std::filesystem;

namespace {

const fs::path kAuthoredData = fs::path(CUPDUEL_SOURCE_DIR) / "data";

// The coins, ids and owned lists differ from a bare UserData, so a test can tell a value taken
// from this default from a plain zero. FlagIndex stays 0, which is where the flag cases out of
// range have to land.
UserData SampleDefault() {
  UserData d;
  d.ProfileInfo.Nickname = "Player";
  d.UserEarning.CoinAmount = 100;
  d.UserEarning.CurrentFormationLevelId = 601;
  d.UserEarning.CurrentCupId = 1;
  d.UserEarning.CurrentSkinId = 1;
  d.UserEarning.OwnedFormationLevels = {601};
  d.UserEarning.OwnedCups = {1};
  d.UserEarning.OwnedSkins = {1};
  return d;
}

// Positions matter here: US is 0, DE is 1 and FR is 2, and the language tests expect these
// indices.
FlagContainer SampleFlags() {
  FlagContainer f;
  f.Flags = {Sprite{"Flags/US"}, Sprite{"Flags/DE"}, Sprite{"Flags/FR"}};
  f.LanguageFlags = {{"English", Sprite{"Flags/US"}}, {"German", Sprite{"Flags/DE"}}, {"French", Sprite{"Flags/FR"}}};
  return f;
}

// Parsing takes indentation and key order out of the comparison. An entry that is not JSON throws
// and so fails the test.
nlohmann::json Stored() { return nlohmann::json::parse(PlayerPrefs::GetString(UserDataController::UserDataKey)); }

// PlayerPrefs is global. A store on ":memory:" starts without keys, and TearDown takes it away so
// that nothing reaches the next test.
class UserRecord : public ::testing::Test {
 protected:
  UserData defaults = SampleDefault();
  FlagContainer flags = SampleFlags();
  void SetUp() override { PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:")); }
  void TearDown() override { PlayerPrefs::SetStore(nullptr); }
  // The prefix is spelled out instead of taken from the controller, so a change of the key format
  // shows up as a failing test.
  std::vector<std::string> AsideKeys() const {
    std::vector<std::string> keys;
    for (const auto& k : PlayerPrefs::Store().Keys())
      if (k.rfind("UserDataKey.corrupt-", 0) == 0) keys.push_back(k);
    return keys;
  }
};

// The expected text is written out in full because a comparison of parsed JSON would not see a
// changed order or indent.
TEST_F(UserRecord, StoredTextHasTheFieldNamesInOrderIndented) {
  UserData r = SampleDefault();
  r.UserProgress.LastPlayedHouseIndex = 3;
  r.UserEarning.OwnedCups = {1, 4};
  const char* expected = R"({
    "ProfileInfo": {
        "Nickname": "Player"
    },
    "UserProgress": {
        "LastPlayedLevelIndex": 0,
        "TotalWinCountInCurrentHouse": 0,
        "TotalMatchCountInCurrentHouse": 0,
        "LastPlayedHouseIndex": 3,
        "LastPlayedHouseLevelIndex": 0,
        "TournamentRankIndex": 0,
        "LastPlayedBonusLevelIndex": 0
    },
    "UserEarning": {
        "CoinAmount": 100,
        "TrophyAmount": 0,
        "FlagIndex": 0,
        "CurrentFormationLevelId": 601,
        "CurrentCupId": 1,
        "CurrentSkinId": 1,
        "OwnedFormationLevels": [
            601
        ],
        "OwnedCups": [
            1,
            4
        ],
        "OwnedSkins": [
            1
        ]
    }
})";
  EXPECT_EQ(ToIndentedJson(r), expected);
  // Starts as a bare UserData, so the values that are not zero can only have come from the text.
  UserData back;
  EXPECT_TRUE(ReadOver(back, nlohmann::json::parse(expected)).empty());
  EXPECT_EQ(back, r);
}

// No key exists beforehand, which makes this a first run. "German" maps to Flags/DE at index 1,
// and that index must reach the live record, the stored text and SelectedFlagKey.
TEST_F(UserRecord, FirstRunSeedsTheDefaultAndPicksTheFlagOfTheLanguage) {
  UserDataController c(defaults, flags, "German");
  EXPECT_EQ(c.Earning().FlagIndex, 1);
  // -9 is no flag index, so a key that was never written could not pass for one.
  EXPECT_EQ(PlayerPrefs::GetInt(UserDataController::SelectedFlagKey, -9), 1);
  UserData expected = defaults;
  expected.UserEarning.FlagIndex = 1;
  EXPECT_EQ(Stored(), nlohmann::json::parse(ToIndentedJson(expected)));
  EXPECT_EQ(defaults.UserEarning.FlagIndex, 0) << "the default record is never changed";
  EXPECT_FALSE(c.KeptAsideKey());
}

// LanguageFlags has no entry for Finnish, so the expected index 0 comes from the fallback.
TEST_F(UserRecord, AnUnmappedLanguageGetsTheEnglishFlagAndLaterRunsNeverRepick) {
  {
    UserDataController c(defaults, flags, "Finnish");
    EXPECT_EQ(c.Earning().FlagIndex, 0);
    c.Earning().FlagIndex = 2;  // chosen on the flag screen
    c.Save();
  }
  // SelectedFlagKey is left from the first run, so "German" has no effect here; a second pick
  // would give 1 instead of the chosen 2.
  UserDataController again(defaults, flags, "German");
  EXPECT_EQ(again.Earning().FlagIndex, 2);
  EXPECT_EQ(PlayerPrefs::GetInt(UserDataController::SelectedFlagKey, -9), 0) << "keeps its first-run value";
}

// Absent members, a whole absent section and an unknown name such as SomethingElse do not count as
// damage, so no copy is put aside.
TEST_F(UserRecord, DefaultsFillWhatAPartialRecordLacks) {
  // Setting this key first makes the construction a later run. Without it the constructor would
  // pick a flag and save over the prepared entry. Other tests below do the same.
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  PlayerPrefs::SetString(UserDataController::UserDataKey, R"({
    "ProfileInfo": {"Nickname": "Old Build"},
    "UserProgress": {"LastPlayedHouseIndex": 4, "LastPlayedHouseLevelIndex": 2},
    "SomethingElse": 1
  })");
  UserDataController c(defaults, flags, "English");
  EXPECT_EQ(c.Profile().Nickname, "Old Build");
  EXPECT_EQ(c.Progress().LastPlayedHouseIndex, 4);
  EXPECT_EQ(c.Progress().LastPlayedHouseLevelIndex, 2);
  EXPECT_EQ(c.Progress().TournamentRankIndex, 0);
  EXPECT_EQ(c.Earning(), defaults.UserEarning) << "the whole absent sub-record comes from the default";
  EXPECT_FALSE(c.KeptAsideKey());
  EXPECT_TRUE(AsideKeys().empty());
}

TEST_F(UserRecord, ChangesAreStoredWholeOnlyBySave) {
  UserDataController c(defaults, flags, "English");
  // Taken as raw text, so that any write at all before Save() would show, even one that changes
  // only the layout.
  std::string before = PlayerPrefs::GetString(UserDataController::UserDataKey);
  c.Earning().CoinAmount = 350;
  c.Earning().OwnedSkins.push_back(5);
  EXPECT_EQ(PlayerPrefs::GetString(UserDataController::UserDataKey), before);
  c.Save();
  nlohmann::json stored = Stored();
  EXPECT_EQ(stored, nlohmann::json::parse(ToIndentedJson(c.Record())));
  EXPECT_EQ(stored["UserEarning"]["CoinAmount"], 350);
  EXPECT_EQ(stored["UserEarning"]["OwnedSkins"], nlohmann::json::array({1, 5}));
  EXPECT_EQ(stored["ProfileInfo"]["Nickname"], "Player") << "untouched members are written too";
  // Seven progress ints, and below nine earning members: six ints and three lists. A field added
  // to the tables changes these counts.
  EXPECT_EQ(stored["UserProgress"].size(), 7u);
  EXPECT_EQ(stored["UserEarning"].size(), 9u);
}

// Closing the store and opening the same file again plays the part of a restart. The values read
// at the end differ from the defaults, so they must have come from the file.
TEST_F(UserRecord, TheRecordSurvivesARestart) {
  Engine::Testing::TemporaryFolder folder("cupduel-user");
  const std::filesystem::path& dir = folder.Path();
  std::string file = (dir / "prefs.sqlite").string();
  PlayerPrefs::SetStore(Engine::PreferencesStore::Open(file));
  {
    UserDataController c(defaults, flags, "French");
    c.Profile().Nickname = "Zoë";
    c.Progress().LastPlayedHouseIndex = 6;
    c.Earning().OwnedFormationLevels = {601, 603};
    c.Save();
  }
  // The first store is dropped before the file is opened again, so nothing can be answered from
  // the old one.
  PlayerPrefs::SetStore(nullptr);
  PlayerPrefs::SetStore(Engine::PreferencesStore::Open(file));
  // The language differs from the first run on purpose: picking again would give 0, while the
  // French flag is 2.
  UserDataController after(defaults, flags, "English");
  EXPECT_EQ(after.Profile().Nickname, "Zoë");
  EXPECT_EQ(after.Progress().LastPlayedHouseIndex, 6);
  EXPECT_EQ(after.Earning().OwnedFormationLevels, (std::vector<int>{601, 603}));
  EXPECT_EQ(after.Earning().FlagIndex, 2) << "the first run's French flag";
  // TearDown runs only after `folder` is gone, so the store is dropped here, while its file still
  // exists.
  PlayerPrefs::SetStore(nullptr);
}

// The cases cover the ways in which a text entry is refused as a whole: it does not parse, it is
// no object, or it has none of the three sections. All must end alike, with the default live and
// stored, the old text kept and one error line. Empty text belongs here and is not a first run,
// because the key exists.
TEST_F(UserRecord, AnUnreadableRecordIsKeptAsideAndTheDefaultUsed) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", R"({"ProfileInfo": {"Nickname": "Lost")"},
      {"not an object", R"([1, 2, 3])"},
      {"empty text", ""},
      {"an empty object", "{}"},
      {"no member of the record", R"({"coins": 5})"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // The cases share one store, so the previous copy has to go. This removes the flag key as
    // well, which is why it is set again.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
    PlayerPrefs::SetString(UserDataController::UserDataKey, text);
    // Capture starts after the setup, so the count below covers the construction only.
    Engine::LogCapture log;
    UserDataController c(defaults, flags, "English");
    EXPECT_EQ(c.Record(), defaults);
    ASSERT_TRUE(c.KeptAsideKey());
    EXPECT_EQ(c.KeptAsideKey()->rfind("UserDataKey.corrupt-", 0), 0u);
    EXPECT_EQ(PlayerPrefs::GetString(*c.KeptAsideKey()), text) << "the damaged text is kept as it was";
    EXPECT_EQ(Stored(), nlohmann::json::parse(ToIndentedJson(defaults)));
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, *c.KeptAsideKey()));
  }
}

// Good and bad members share a section here, so the test shows that one bad value does not cost
// its neighbours: 5 and 40 are taken, while 7, 2.5 and "lots" are refused. OwnedCups is refused
// whole because of its second item.
TEST_F(UserRecord, MembersOfTheWrongKindKeepTheirDefaultsAndTheTextIsKept) {
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  std::string text = R"({"ProfileInfo": {"Nickname": 7},
    "UserProgress": {"LastPlayedHouseIndex": 5, "TournamentRankIndex": 2.5},
    "UserEarning": {"CoinAmount": "lots", "TrophyAmount": 40, "OwnedCups": [1, "x"]}})";
  PlayerPrefs::SetString(UserDataController::UserDataKey, text);
  Engine::LogCapture log;
  UserDataController c(defaults, flags, "English");
  EXPECT_EQ(c.Profile().Nickname, "Player");
  EXPECT_EQ(c.Progress().LastPlayedHouseIndex, 5);
  EXPECT_EQ(c.Progress().TournamentRankIndex, 0);
  EXPECT_EQ(c.Earning().CoinAmount, 100);
  EXPECT_EQ(c.Earning().TrophyAmount, 40);
  EXPECT_EQ(c.Earning().OwnedCups, defaults.UserEarning.OwnedCups);
  ASSERT_TRUE(c.KeptAsideKey());
  EXPECT_EQ(PlayerPrefs::GetString(*c.KeptAsideKey()), text);
  // The error must name each refused member with its section, so the log alone tells what fell
  // back to a default.
  for (const char* member :
       {"ProfileInfo.Nickname", "UserProgress.TournamentRankIndex", "UserEarning.CoinAmount", "UserEarning.OwnedCups"})
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, member)) << member;
}

// Each row puts a single bad number into an otherwise good record. The expected value is the
// nearest end of the range, except for FlagIndex, which takes the default's 0.
TEST_F(UserRecord, StoredNumbersOutOfRangeAreBroughtIntoRangeWithOneLine) {
  struct Case {
    const char* section;
    const char* member;
    long long stored;
    int expected;
  };
  // All these numbers fit an int, so ReadOver accepts them and it is the range pass that has to
  // act.
  const Case cases[] = {
      {"UserProgress", "LastPlayedHouseIndex", 2147483647, Bounds::StoredHouseIndex.max},
      {"UserProgress", "LastPlayedHouseIndex", -100, 0},
      {"UserProgress", "LastPlayedHouseLevelIndex", 2000000000, Bounds::StoredHouseLevelIndex.max},
      {"UserProgress", "LastPlayedHouseLevelIndex", -1, 0},
      {"UserProgress", "TotalWinCountInCurrentHouse", -5, 0},
      {"UserProgress", "TotalMatchCountInCurrentHouse", INT_MIN, 0},
      {"UserProgress", "TournamentRankIndex", -3, 0},
      {"UserProgress", "LastPlayedBonusLevelIndex", -1, 0},
      {"UserEarning", "CoinAmount", -5760, 0},
      {"UserEarning", "TrophyAmount", -2430, 0},
      {"UserEarning", "FlagIndex", 99, 0},
      {"UserEarning", "FlagIndex", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.stored));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
    // Built from the default's own text, so the record differs in just the one member.
    nlohmann::json text = nlohmann::json::parse(ToIndentedJson(defaults));
    text[c.section][c.member] = c.stored;
    PlayerPrefs::SetString(UserDataController::UserDataKey, text.dump());
    Engine::LogCapture log;
    UserDataController controller(defaults, flags, "English");
    nlohmann::json live = ToJson(controller.Record());
    EXPECT_EQ(live[c.section][c.member], c.expected);
    EXPECT_EQ(Stored()[c.section][c.member], c.expected) << "the repaired record is stored";
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1u);
    // The line must carry the old number, for example "CoinAmount -5760", since the live record no
    // longer has it.
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, std::string(c.member) + " " + std::to_string(c.stored)));
    ASSERT_TRUE(controller.KeptAsideKey()) << "the text as it was is kept";
    // The copy must still hold the number from before the clamp, which proves that it was made
    // before Save.
    EXPECT_EQ(nlohmann::json::parse(PlayerPrefs::GetString(*controller.KeptAsideKey()))[c.section][c.member], c.stored);
  }
  // The limits themselves are values the game keeps.
  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  UserData edge = defaults;
  // Values right at the upper ends: the last house index, the largest int for coins and 2 as the
  // last of three flags. An equal record and no error line show that the limits are inclusive.
  edge.UserProgress.LastPlayedHouseIndex = Bounds::StoredHouseIndex.max;
  edge.UserEarning.CoinAmount = INT_MAX;
  edge.UserEarning.FlagIndex = 2;
  PlayerPrefs::SetString(UserDataController::UserDataKey, ToIndentedJson(edge));
  Engine::LogCapture log;
  UserDataController controller(defaults, flags, "English");
  EXPECT_EQ(controller.Record(), edge);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
}

// The catalogues hold one cup, one skin and one formation, with the ids that SampleDefault uses,
// so the first report has to be empty.
TEST_F(UserRecord, UnknownOwnedAndChosenIdsAreNamedOnce) {
  StoreContainer store;
  auto cup = std::make_shared<CupData>();
  cup->Id = 1;
  store.Cups = {cup};
  auto skin = std::make_shared<SkinData>();
  skin->Id = 1;
  store.Skins = {skin};
  FormationContainer formations;
  auto formation = std::make_shared<FormationData>();
  formation->LevelId = 601;
  formations.Formations = {formation};
  UserDataController known(defaults, flags, "English");
  Engine::LogCapture quiet;
  EXPECT_TRUE(known.ReportUnknownReferences(store, formations).empty());
  EXPECT_EQ(quiet.Count(Engine::LogLevel::Error), 0u);

  // Unknown ids stand beside known ones, in owned lists and as a chosen id. The report is expected
  // in its own order, formations, cups, skins, and not in the order set here.
  known.Earning().OwnedCups = {1, 42};
  known.Earning().CurrentSkinId = 7;
  known.Earning().OwnedFormationLevels = {601, 9999};
  known.Save();
  Engine::LogCapture log;
  // A new controller reads the ids back from the store, which shows that loading leaves unknown
  // ids alone.
  UserDataController c(defaults, flags, "English");
  EXPECT_EQ(c.ReportUnknownReferences(store, formations),
            (std::vector<std::string>{"UserEarning.OwnedFormationLevels 9999", "UserEarning.OwnedCups 42",
                                      "UserEarning.CurrentSkinId 7"}));
  // The capture began before the construction, so a single line for three unknown ids also means
  // that loading them logged no error.
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1u);
  EXPECT_EQ(c.Earning().OwnedCups, (std::vector<int>{1, 42})) << "kept, not dropped";
}

// Three starts follow each bad text. The first keeps a copy and stores a repaired record, so the
// other two find nothing wrong. The last case brings back the first text, which must be matched to
// its old copy, so the count stays at 2.
TEST_F(UserRecord, ABadRecordIsKeptAsideOnceHoweverOftenItIsMet) {
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  // The wrong Nickname sits beside a good TrophyAmount, so the repaired record must still have the
  // 40.
  const std::string wrongKind = R"({"ProfileInfo": {"Nickname": 7}, "UserEarning": {"TrophyAmount": 40}})";
  // The brackets balance, so this is valid JSON that nests 20000 arrays deep. None of it can be
  // used, and TrophyAmount ends as the default 0.
  const std::string deep = "{\"ProfileInfo\": " + std::string(20000, '[') + std::string(20000, ']') + "}";
  struct Case {
    const char* name;
    std::string text;
    size_t asideAfter;  // copies kept once this text was met on three starts
  };
  const Case cases[] = {
      {"members of the wrong kind", wrongKind, 1},
      {"a record nested too deep", deep, 2},
      {"the first text again", wrongKind, 2},
  };
  // The store is not cleared between cases, so asideAfter counts the copies of earlier cases too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::SetString(UserDataController::UserDataKey, c.text);
    for (int start = 0; start < 3; ++start) {
      Engine::LogCapture log;
      UserDataController controller(defaults, flags, "English");
      // In the third case no new copy is written, yet the key is set: KeepAside remembers the
      // existing copy that matched.
      if (start == 0) {
        EXPECT_TRUE(controller.KeptAsideKey());
      } else {
        EXPECT_FALSE(controller.KeptAsideKey()) << "the repaired record replaced the live value";
      }
      // The repaired record is what is stored now, and reads clean.
      EXPECT_EQ(Stored()["UserEarning"]["TrophyAmount"], c.text == deep ? 0 : 40);
      EXPECT_EQ(Stored()["ProfileInfo"]["Nickname"], "Player");
    }
    EXPECT_EQ(AsideKeys().size(), c.asideAfter);
  }
  ASSERT_EQ(AsideKeys().size(), 2u);
  // A set compares the kept texts without regard to key order, and two entries prove that no text
  // was kept twice.
  std::set<std::string> kept;
  for (const auto& k : AsideKeys()) kept.insert(PlayerPrefs::GetString(k));
  EXPECT_EQ(kept, (std::set<std::string>{wrongKind, deep}));
}

// When the copy cannot be written, KeepAside returns false and Reset is skipped, so the damaged
// entry is still there after the lock is gone.
TEST_F(UserRecord, AKeepAsideThatCannotBeWrittenSaysSoAndLeavesTheRecord) {
  Engine::Testing::TemporaryFolder folder("cupduel-user");
  const std::filesystem::path& dir = folder.Path();
  std::string file = (dir / "prefs.sqlite").string();
  // A file is needed because a second connection could not open, let alone lock, a private
  // in-memory database.
  PlayerPrefs::SetStore(Engine::PreferencesStore::Open(file, Engine::PreferencesOptions{50}));
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  const std::string bad = R"({"ProfileInfo": )";
  PlayerPrefs::SetString(UserDataController::UserDataKey, bad);
  // Another program holds the write lock: reads go on, writes fail.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, while a plain BEGIN would take none until its
  // first write.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    Engine::LogCapture log;
    UserDataController c(defaults, flags, "English");
    EXPECT_FALSE(c.KeptAsideKey());
    EXPECT_FALSE(log.Contains(Engine::LogLevel::Error, "it was kept under"));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "keeping it aside failed"));
    // This text is not one of the controller's messages. It comes from the layer below and names
    // the key whose write failed.
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "writing 'UserDataKey.corrupt-"));
  }
  // The lock is given up before the entry is read again and before the folder goes away.
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(PlayerPrefs::GetString(UserDataController::UserDataKey), bad) << "nothing was replaced unkept";
  PlayerPrefs::SetStore(nullptr);
}

// StoredText gives nothing for a number, so this takes the first way out of ReadStoredRecord.
// GetInt returns 42 with either default, so the copy is made as an int, and Reset then puts the
// default text in place of the number.
TEST_F(UserRecord, ARecordStoredAsANumberIsKeptAside) {
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  PlayerPrefs::SetInt(UserDataController::UserDataKey, 42);
  Engine::LogCapture log;
  UserDataController c(defaults, flags, "English");
  ASSERT_TRUE(c.KeptAsideKey());
  // The default of -1 differs from 42, so a missing copy or one stored as text would fail here.
  EXPECT_EQ(PlayerPrefs::GetInt(*c.KeptAsideKey(), -1), 42);
  EXPECT_EQ(Stored(), nlohmann::json::parse(ToIndentedJson(defaults)));
}

// Covers both places of repair: the stored text on reading, and the live nickname in Save().
TEST_F(UserRecord, NicknameBytesThatAreNotUtf8AreRepairedNotFatal) {
  PlayerPrefs::SetInt(UserDataController::SelectedFlagKey, 0);
  // 0xFF can start no sequence, and 0xC3 is a lead byte followed by the closing quote instead of a
  // continuation byte. Each gets its own replacement, and the quote survives, so the text still
  // parses.
  PlayerPrefs::SetString(
      UserDataController::UserDataKey,
      "{\"ProfileInfo\": {\"Nickname\": \"Ace\xFF\xC3\"}, \"UserProgress\": {\"LastPlayedHouseIndex\": 3}}");
  Engine::LogCapture log;
  UserDataController c(defaults, flags, "English");
  EXPECT_EQ(c.Profile().Nickname, "Ace\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(c.Progress().LastPlayedHouseIndex, 3) << "the rest of the record is kept";
  EXPECT_FALSE(c.KeptAsideKey());
  // A repaired byte is worth a warning only: no error, and no copy put aside.
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 1u);

  // The two bytes after "Bo" begin a three-byte character. As one valid start they get one
  // replacement, not two.
  c.Profile().Nickname = std::string("Bo\xE2\x82", 4);  // cut inside a character
  c.Save();
  EXPECT_EQ(Stored()["ProfileInfo"]["Nickname"], "Bo\xEF\xBF\xBD");
  EXPECT_EQ(c.Profile().Nickname, "Bo\xEF\xBF\xBD") << "what is shown is what is stored";
}

TEST(Utf8Repair, ReplacesEachBrokenSequenceOnce) {
  // The number of replacements follows the longest valid start. E2 82 begins a real character and
  // gives one; C0 can begin nothing and the 80 after it is a stray byte, which gives two. ED A0 80
  // gives three, because A0 may not follow ED. The literals split before "b" keep it from being
  // read as a further hex digit of \x80.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8F\x93", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8F\x93"},  // ë, €, 🏓
      {"a\xC0\x80"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},                                                                     // overlong NUL: two stray bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"x\xE2\x82", "x\xEF\xBF\xBD"},                                            // truncated at the end
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF5y", "\xEF\xBF\xBDy"},
  };
  for (const auto& [input, output] : cases) {
    std::string text = input;
    // The pair itself tells the expected result: true when the text had to change, false when both
    // sides are equal.
    EXPECT_EQ(RepairUtf8(text), input != output) << input;
    EXPECT_EQ(text, output);
  }
}

// The data folder is copied because the broken cases rewrite the default record in place. The
// asset directory is a global setting, so TearDown points it away from the temporary folder.
class DefaultRecordAsset : public ::testing::Test {
 protected:
  Engine::Testing::TemporaryFolder folder{"cupduel-defaultuser"};
  // Must stay below `folder`: members are initialised in declaration order, and this one reads
  // from it.
  const std::filesystem::path dir = folder.Path();
  void SetUp() override {
    fs::copy(kAuthoredData, dir, fs::copy_options::recursive);
    Engine::Resources::SetAssetDirectory(dir.string());
  }
  void TearDown() override { Engine::Resources::SetAssetDirectory(""); }
};

TEST_F(DefaultRecordAsset, TheAuthoredDefaultLoadsAndFitsTheCatalogues) {
  GameAssets catalogues = GameAssets::Load();
  // Passing the catalogues turns on the checks for existence, ownership and the flag index. Much
  // of the test is this call, which throws if the authored default does not fit them.
  auto d = LoadDefaultUserData(DefaultUserDataPath, &catalogues);
  EXPECT_FALSE(d->ProfileInfo.Nickname.empty());
  EXPECT_NE(catalogues.Formations->GetFormation(d->UserEarning.CurrentFormationLevelId), nullptr);
  EXPECT_NE(catalogues.Store->FindCup(d->UserEarning.CurrentCupId), nullptr);
  EXPECT_NE(catalogues.Store->FindSkin(d->UserEarning.CurrentSkinId), nullptr);
  EXPECT_EQ(d->UserProgress.LastPlayedHouseIndex, 0) << "a new player starts in the training house";
}

// Each case damages the authored default in one place and gives words that the error must contain.
// Together they cover a missing and an unknown member, an empty text, a negative number and
// references that do not fit the catalogues.
TEST_F(DefaultRecordAsset, BrokenDefaultsNameTheMember) {
  // Some cases lean on the authored catalogues. Cup 5 must exist there without being owned by
  // default, or the message would be that the catalogue lacks it; formation 609 must not exist at
  // all.
  const std::vector<std::pair<std::function<void(nlohmann::json&)>, std::string>> cases = {
      {[](auto& j) { j["UserEarning"].erase("CoinAmount"); }, "missing member 'UserEarning.CoinAmount'"},
      {[](auto& j) { j["UserProgress"]["Bogus"] = 1; }, "'UserProgress.Bogus' is not a member"},
      {[](auto& j) { j["UserEarning"]["CurrentCupId"] = 5; }, "'UserEarning.CurrentCupId' must be one of OwnedCups"},
      {[](auto& j) {
         // Skin 1 has to be known, or the error would name OwnedSkins[0] and never reach 77.
         j["UserEarning"]["OwnedSkins"] = {1, 77};
       },
       "'UserEarning.OwnedSkins[1]' refers to skin 77"},
      {[](auto& j) { j["UserEarning"]["CurrentFormationLevelId"] = 609; },
       "'UserEarning.CurrentFormationLevelId' refers to formation 609"},
      {[](auto& j) { j["UserEarning"]["FlagIndex"] = 999; }, "'UserEarning.FlagIndex' must be an index"},
      {[](auto& j) { j["ProfileInfo"]["Nickname"] = ""; }, "'ProfileInfo.Nickname' must not be empty"},
      {[](auto& j) { j["UserProgress"]["LastPlayedHouseIndex"] = -1; },
       "'UserProgress.LastPlayedHouseIndex' must be at least 0"},
  };
  // Loaded once, as only the default record's file changes from case to case.
  GameAssets catalogues = GameAssets::Load();
  fs::path file = dir / "User/DefaultUserData.json";
  nlohmann::json original = nlohmann::json::parse(std::ifstream(file));
  for (const auto& [breakIt, message] : cases) {
    // Each case starts from the unbroken original, so the damage does not add up.
    nlohmann::json broken = original;
    breakIt(broken);
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the load opens it.
    std::ofstream(file) << broken.dump(2);
    try {
      LoadDefaultUserData(DefaultUserDataPath, &catalogues);
      // Reached only when the load accepted the broken record without throwing.
      ADD_FAILURE() << message;
    } catch (const Engine::DataError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("DefaultUserData.json"), std::string::npos) << what;
      EXPECT_NE(what.find(message), std::string::npos) << what;
    }
  }
}

// Writes through the store and reads through the controller, then the other way round. Both must
// see each change at once, which shows that the store works on the live record and not on a copy.
TEST_F(UserRecord, TheGamesProgressViewWritesEachFieldOfTheLiveRecord) {
  using Core::Services::ProgressField;
  UserDataController c(defaults, flags, "English");
  UserProgressStore store(c);
  struct Case {
    ProgressField field;
    int UserProgress::*member;
  } cases[] = {{ProgressField::LastPlayedHouseIndex, &UserProgress::LastPlayedHouseIndex},
               {ProgressField::LastPlayedHouseLevelIndex, &UserProgress::LastPlayedHouseLevelIndex},
               {ProgressField::TotalWinCountInCurrentHouse, &UserProgress::TotalWinCountInCurrentHouse},
               {ProgressField::TotalMatchCountInCurrentHouse, &UserProgress::TotalMatchCountInCurrentHouse},
               {ProgressField::TournamentRankIndex, &UserProgress::TournamentRankIndex},
               {ProgressField::LastPlayedBonusLevelIndex, &UserProgress::LastPlayedBonusLevelIndex}};
  // The value grows with each row, so a field mapped to the wrong member cannot pass on a number
  // left by an earlier row.
  int value = 11;
  for (const auto& k : cases) {
    SCOPED_TRACE(value);
    store.SetProgress(k.field, value);
    EXPECT_EQ(c.Progress().*k.member, value);
    c.Progress().*k.member = value + 100;
    EXPECT_EQ(store.GetProgress(k.field), value + 100);
    ++value;
  }
  EXPECT_EQ(store.CurrentFormationLevelId(), 601);
  EXPECT_EQ(store.Nickname(), "Player");
  store.Save();
  // The first row set 11 through the store and then 111 through the controller, so the saved
  // record must have the later value.
  EXPECT_EQ(Stored()["UserProgress"]["LastPlayedHouseIndex"], 111);
}

}  // namespace
