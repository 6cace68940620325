/*
 * Exercises a SQLite-backed key/value store, the static facade over it and the data folder
 * helpers, mostly against real files in a temporary folder. A typical test brings a file into some
 * state through the store or a raw sqlite3 connection, opens the store on it, and checks values,
 * state(), movedAsideTo() and the captured log. It then destroys the store and opens the path
 * again, because only a second open shows what reached the disk. Tests that loop over cases in one
 * folder clear the store's files between rounds. Process-wide settings such as the umask, file
 * size limit and facade store are put back before a test ends.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, so files left by one test cannot be seen by another. Stores
// declared in a test body are destroyed before TearDown removes the folder under them.
class PrefsFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/cupduel-prefs-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string File() const { return (dir / "prefs.sqlite").string(); }
  // Runs SQL on its own connection, as another program would.
  static void Exec(sqlite3* db, const char* sql) {
    // A fatal assertion in a helper returns from the helper only: the calling test is marked
    // failed but runs on.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  // Sorted because directory_iterator gives no fixed order; two snapshots can then be compared
  // with ==.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns the CREATE statement as SQLite stored it, or an empty string when there is no such
  // table. The text is copied before sqlite3_finalize, which invalidates the column pointer.
  std::string TableSql() const {
    sqlite3* db = nullptr;
    sqlite3_open(File().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string sql;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name='prefs';", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return sql;
  }
};

TEST(PreferencesStore, TypedValuesAndDefaults) {
  auto store = PreferencesStore::Open(":memory:");
  store->SetInt("coins", 120);
  store->SetFloat("volume", 0.75f);
  // The quote and parenthesis would end an INSERT built by pasting text together, so reading the
  // value back unchanged shows that it is handled as data.
  store->SetString("name", "Player'); DROP TABLE prefs; --");
  EXPECT_EQ(store->GetInt("coins"), 120);
  EXPECT_FLOAT_EQ(store->GetFloat("volume"), 0.75f);
  EXPECT_EQ(store->GetString("name"), "Player'); DROP TABLE prefs; --");
  EXPECT_EQ(store->GetInt("missing", 7), 7);
  EXPECT_EQ(store->GetInt("volume", -1), -1) << "another type reads as the default";
  EXPECT_EQ(store->GetString("coins", "x"), "x");
  // A key holds one value of one type. Writing text over the integer 120 replaces it, so GetInt
  // falls back to its default instead of finding the old number.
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
  // The explicit length 5 counts 'a', the NUL, 'b' and the two UTF-8 bytes of one accented letter.
  // Without it the string would end at the NUL and hold just "a".
  std::string value("a\0b\xC3\xA9", 5);
  store->SetString("k", value);
  EXPECT_EQ(store->GetString("k"), value);
  // The empty string is a key like another, not a sign for "no key".
  store->SetInt("", 3);
  EXPECT_EQ(store->GetInt(""), 3);
}

TEST_F(PrefsFileTest, ValuesSurviveCloseAndReopen) {
  {
    // The inner scope closes this store before the second open, so the values below must come from
    // the file.
    auto store = PreferencesStore::Open(File());
    store->SetInt("UserDataKey.version", 3);
    store->SetString("UserDataKey", "{\"coins\": 5}");
  }
  auto again = PreferencesStore::Open(File());
  EXPECT_EQ(again->GetInt("UserDataKey.version"), 3);
  EXPECT_EQ(again->GetString("UserDataKey"), "{\"coins\": 5}");
  EXPECT_FALSE(again->movedAsideTo().has_value());
}

TEST_F(PrefsFileTest, ACheckpointPutsEveryWriteIntoTheFileItself) {
  for (bool sole : {false, true}) {
    SCOPED_TRACE(sole ? "sole user" : "shared");
    fs::remove_all(dir);
    fs::create_directories(dir);
    PreferencesOptions options;
    options.soleUser = sole;
    auto store = PreferencesStore::Open(File(), options);
    store->SetInt("coins", 40);
    store->SetString("name", "Ayla");
    // The writes stand in the log while the store is open: the file alone does not hold them.
    auto copyOfFileAlone = [&](const char* name) {
      fs::path copy = dir / name;
      fs::copy_file(File(), copy);
      return PreferencesStore::Open(copy.string());
    };
    EXPECT_EQ(copyOfFileAlone("before.sqlite")->GetInt("coins", -1), -1);
    // Runs on a second thread, joined at once: a checkpoint has to work away from the thread that
    // opened the store, though nothing here overlaps with it.
    std::thread([&] { store->Checkpoint(); }).join();
    auto after = copyOfFileAlone("after.sqlite");
    EXPECT_EQ(after->GetInt("coins", -1), 40);
    EXPECT_EQ(after->GetString("name"), "Ayla");
    // The store goes on writing after it.
    EXPECT_TRUE(store->SetInt("coins", 41));
    EXPECT_EQ(store->GetInt("coins"), 41);
  }
}

TEST_F(PrefsFileTest, WriteSurvivesSigkillRightAfterItReturned) {
  // Read back as the next run reads it: shared, or as the data folder's sole user (whose log index
  // lives in memory, recovering the log a killed shared run left behind).
  for (bool sole : {false, true}) {
    SCOPED_TRACE(sole ? "read back as sole user" : "read back shared");
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    // The pipe orders the two processes. The child sends its byte after both setters have
    // returned, so the kill cannot come before the writes it is meant to test.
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
      // _exit skips destructors, so even on this failure path the child neither closes the store
      // in an orderly way nor runs the fixture's TearDown on the shared folder.
      if (write(pipeFds[1], &ok, 1) != 1) _exit(3);
      pause();  // killed here, with the store still open
      _exit(0);
    }
    // The parent must drop its own write end; otherwise a child that died early would leave the
    // read below waiting forever instead of returning 0.
    close(pipeFds[1]);
    char got = 0;
    ASSERT_EQ(read(pipeFds[0], &got, 1), 1);
    close(pipeFds[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Proves the child died from the signal. Had it reached _exit, the run would say nothing about
    // a kill.
    ASSERT_TRUE(WIFSIGNALED(status));

    // SQLite removes the log when the last connection closes cleanly, so its presence confirms
    // that the next open really has something to recover.
    ASSERT_TRUE(fs::exists(File() + "-wal")) << "the kill left the log behind";
    PreferencesOptions options;
    options.soleUser = sole;
    auto store = PreferencesStore::Open(File(), options);
    EXPECT_EQ(store->GetInt("TotalAiPointKey"), 42);
    EXPECT_EQ(store->GetString("LevelResultKey"), "AAEC");
  }
}

TEST_F(PrefsFileTest, DamagedFileIsMovedAsideNotDeleted) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Length 16 keeps the terminating NUL, which is part of the magic string that starts every
  // SQLite 3 file.
  std::string header("SQLite format 3\0", 16);
  // The first case has no SQLite header at all. The second starts with the right 16 bytes, then 84
  // bytes of 0xff complete the 100-byte header and "junk" follows: 104 bytes, less than the
  // smallest page of 512.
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
    // Closing first makes the next line read the replacement file from disk, which shows that the
    // path is usable again after the move.
    store.reset();
    EXPECT_EQ(PreferencesStore::Open(File())->GetInt("fresh"), 1) << c.name;
    fs::remove(File());
    fs::remove(File() + "-wal");
    fs::remove(File() + "-shm");
  }
}

// The check at open reads the preferences table only: damage in another module's table (stored
// analytics events) keeps the player's progress, damage in this one moves the file aside.
TEST_F(PrefsFileTest, OnlyDamageInThePreferencesTableMovesTheFileAside) {
  for (const char* damaged : {"prefs", "other"}) {
    SCOPED_TRACE(damaged);
    // The temporary store is destroyed at the end of this statement, so the raw connection below
    // is alone on the file.
    PreferencesStore::Open(File())->SetInt("TotalAiPointKey", 7);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
      // Adds 200 rows of 2000 characters, about 400,000 bytes, so the second table spreads over
      // many pages and has a root page well apart from the preferences.
      ASSERT_EQ(sqlite3_exec(db,
                             "CREATE TABLE other (body TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                             "INSERT INTO other SELECT printf('%.2000c', 'x') FROM n;",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_stmt* root = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &root, nullptr),
                SQLITE_OK);
      sqlite3_bind_text(root, 1, damaged, -1, SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(root), SQLITE_ROW);
      const long page = sqlite3_column_int64(root, 0);
      sqlite3_finalize(root);
      sqlite3_close(db);  // the last connection: everything is in the file now
      std::fstream file(File(), std::ios::binary | std::ios::in | std::ios::out);
      // SQLite numbers pages from 1, so page 2 starts at byte (2 - 1) * 4096 = 4096. The
      // arithmetic and the 4096 bytes written next rely on a 4096-byte page size; with another
      // size the damage would land elsewhere.
      file.seekp((page - 1) * 4096);
      file << std::string(4096, '\xab');
    }
    auto store = PreferencesStore::Open(File());
    const bool prefsDamaged = std::string(damaged) == "prefs";
    EXPECT_EQ(store->movedAsideTo().has_value(), prefsDamaged);
    // A file moved aside leaves an empty store, hence the default -1. With damage in the other
    // table the stored 7 must still be there.
    EXPECT_EQ(store->GetInt("TotalAiPointKey", -1), prefsDamaged ? -1 : 7);
    store.reset();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
  }
}

TEST_F(PrefsFileTest, AFileHeldByAnotherProgramIsBusyNeverDamaged) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "a healthy file" : "a file the other program is creating");
    // In the second round no file exists yet, so the other connection is the one that creates it
    // and the store meets a database without a preferences table.
    if (existing) PreferencesStore::Open(File())->SetString("UserDataKey", "{\"coins\": 5}");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
    // The transaction stays open until the COMMIT further down, so the lock is held during the
    // whole attempt to open the store.
    Exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS theirs(x);");
    // Taken after the lock, so the list includes whatever files the other connection made for
    // itself.
    std::vector<std::string> before = Files();
    {
      LogCapture log;
      auto store = PreferencesStore::Open(File(), PreferencesOptions{50});
      EXPECT_EQ(store->state(), PreferencesStore::State::Busy);
      EXPECT_FALSE(store->movedAsideTo());
      EXPECT_NE(store->problem().find("in use by another program"), std::string::npos) << store->problem();
      EXPECT_FALSE(store->SetInt("ConsentKey", 1));
      EXPECT_TRUE(log.Contains(LogLevel::Error, "writing 'ConsentKey' failed"));
      EXPECT_EQ(Files(), before) << "nothing was renamed under the other program";
    }
    Exec(other, "COMMIT;");
    // Exclusive locking mode keeps the lock even after COMMIT; closing the connection is what lets
    // the store in.
    sqlite3_close(other);
    auto store = PreferencesStore::Open(File());
    EXPECT_EQ(store->state(), PreferencesStore::State::Ok);
    // When the other program created the file it holds just its own table. The store accepts such
    // a database as Ok and the key reads as the empty default.
    EXPECT_EQ(store->GetString("UserDataKey"), existing ? "{\"coins\": 5}" : "");
    store.reset();
    for (const auto& name : Files()) fs::remove(dir / name);
  }
}

TEST_F(PrefsFileTest, ATableOfAnotherShapeIsDamagedAndKeptAside) {
  // The first shape has none of the expected columns, the second lacks svalue, and the third has
  // every column but no primary key, without which a key could occur twice.
  const char* shapes[] = {
      "CREATE TABLE prefs(a, b);",
      "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, fvalue REAL);",
      "CREATE TABLE prefs(key TEXT NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, fvalue REAL, svalue TEXT);",
  };
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    Exec(db, shape);
    sqlite3_close(db);
    LogCapture log;
    auto store = PreferencesStore::Open(File());
    ASSERT_TRUE(store->movedAsideTo());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "another shape"));
    EXPECT_TRUE(store->SetInt("fresh", 1));
    store.reset();
    EXPECT_EQ(PreferencesStore::Open(File())->GetInt("fresh"), 1);
    for (const auto& name : Files()) fs::remove(dir / name);
  }
}

TEST_F(PrefsFileTest, AnOldWithoutRowidTableIsMigratedInPlace) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  // The rows show the stored layout: kind 0 keeps its value in ivalue, kind 1 in fvalue and kind 2
  // in svalue, with the other two columns NULL. Changing these numbers would make existing files
  // unreadable.
  Exec(db,
       "PRAGMA journal_mode=WAL;"
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, fvalue REAL, "
       "svalue TEXT) WITHOUT ROWID;"
       "INSERT INTO prefs VALUES('coins', 0, 120, NULL, NULL), ('volume', 1, NULL, 0.5, NULL), "
       "('UserDataKey', 2, NULL, NULL, '{\"a\": 1}');");
  sqlite3_close(db);
  {
    auto store = PreferencesStore::Open(File());
    EXPECT_FALSE(store->movedAsideTo());
    EXPECT_EQ(store->GetInt("coins"), 120);
    EXPECT_FLOAT_EQ(store->GetFloat("volume"), 0.5f);
    EXPECT_EQ(store->GetString("UserDataKey"), "{\"a\": 1}");
    // A write after the migration checks that the rebuilt table accepts updates of a migrated key;
    // 130 is read back after a reopen.
    store->SetInt("coins", 130);
  }
  EXPECT_EQ(TableSql().find("WITHOUT ROWID"), std::string::npos) << TableSql();
  EXPECT_NE(TableSql().find("PRIMARY KEY"), std::string::npos) << "keys stay unique";
  auto store = PreferencesStore::Open(File());
  EXPECT_EQ(store->GetInt("coins"), 130);
  // The order is by byte value, so the capital 'U' comes before the lowercase keys.
  EXPECT_EQ(store->Keys(), (std::vector<std::string>{"UserDataKey", "coins", "volume"}));
}

TEST_F(PrefsFileTest, TheFileAndItsJournalsArePrivate) {
  // Under umask 022 plain creation gives 0755 folders and 0644 files. The modes 0700 and 0600
  // expected below therefore have to be set by the code itself.
  mode_t old = umask(022);
  std::string file = (dir / "made" / "prefs.sqlite").string();
  ResolveDataDirectory((dir / "made").string());
  auto store = PreferencesStore::Open(file);
  store->SetInt("AdvertisingIdKey", 1);
  umask(old);
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode((dir / "made").string()), 0700u);
  // Checked while the store is open, because a clean close removes the -wal and -shm files.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(file + suffix), 0600u) << suffix;
  store.reset();
  // An older file made with looser modes is narrowed.
  chmod(file.c_str(), 0644);
  PreferencesStore::Open(file);
  EXPECT_EQ(mode(file), 0600u);
}

TEST_F(PrefsFileTest, UnusableFoldersAndFilesAreNamedNeverPlayedOn) {
  std::ofstream(dir / "plain") << "x";
  fs::create_directories(dir / "folder-in-place" / "prefs.sqlite");
  struct Case {
    std::string dir;
    const char* problem;  // empty: usable
  };
  // A 300-character name is over the usual 255-byte limit for one path component. The 4096 extra
  // slashes would still name the same folder, but the path as a whole exceeds what the system
  // accepts.
  const Case cases[] = {
      {dir.string(), ""},
      {(dir / "plain").string(), "is not a folder"},
      {(dir / "plain" / "below").string(), "cannot be used"},
      {(dir / std::string(300, 'n')).string(), "longer than"},
      {dir.string() + std::string(4096, '/'), "too long"},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters so that the case with thousands of slashes does not flood the failure
    // output.
    SCOPED_TRACE(c.dir.substr(0, 80));
    auto problem = DataDirectoryProblem(c.dir);
    if (!*c.problem) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
  // Permission bits do not bind root.
  if (geteuid() != 0) {
    fs::create_directories(dir / "locked");
    std::ofstream(dir / "locked" / "prefs.sqlite") << "";
    // Mode 0500 lets the owner list and enter the folder but not create files in it, which SQLite
    // needs for its journals even when the database file is writable.
    chmod((dir / "locked").c_str(), 0500);
    auto problem = DataDirectoryProblem((dir / "locked").string());
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("is not writable"), std::string::npos) << *problem;
    // Write permission has to come back before TearDown, which could not delete the file inside
    // otherwise.
    chmod((dir / "locked").c_str(), 0700);
  }
  // The store itself: a folder where the file should be is unusable, not damaged.
  LogCapture log;
  auto store = PreferencesStore::Open((dir / "folder-in-place" / "prefs.sqlite").string());
  EXPECT_EQ(store->state(), PreferencesStore::State::Unusable);
  EXPECT_FALSE(store->movedAsideTo());
  // The folder must still stand where it was: an unusable path is reported, while moving things
  // aside is kept for damaged databases.
  EXPECT_TRUE(fs::is_directory(dir / "folder-in-place" / "prefs.sqlite"));
  EXPECT_FALSE(store->SetString("UserConsentKey", "1"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "writing 'UserConsentKey' failed"));
  EXPECT_FALSE(log.Contains(LogLevel::Error, "moved aside"));
}

TEST_F(PrefsFileTest, ASecondProgramOnTheSameFolderIsRefused) {
  std::string problem;
  // The returned object is the lock: it is held as long as the object lives, so it must not be
  // dropped while the folder is in use.
  auto first = DataDirectoryLock::Acquire(dir.string(), &problem);
  ASSERT_TRUE(first) << problem;
  // A second open file description conflicts like a second process does.
  EXPECT_FALSE(DataDirectoryLock::Acquire(dir.string(), &problem));
  EXPECT_NE(problem.find("another cupduel is using the data folder " + dir.string()), std::string::npos) << problem;
  first.reset();
  EXPECT_TRUE(DataDirectoryLock::Acquire(dir.string(), &problem)) << "released with its holder";
}

TEST_F(PrefsFileTest, DataDirectoryResolution) {
  std::string explicitDir = (dir / "explicit").string();
  EXPECT_EQ(ResolveDataDirectory(explicitDir), explicitDir);
  EXPECT_TRUE(fs::is_directory(explicitDir));
  // This variable names the folder itself, while XDG_DATA_HOME names a parent to which "cupduel"
  // is added. It is unset before the next lookup so that it cannot supply that answer.
  setenv("CUPDUEL_DATA_DIR", (dir / "env").c_str(), 1);
  EXPECT_EQ(ResolveDataDirectory(), (dir / "env").string());
  unsetenv("CUPDUEL_DATA_DIR");
  setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  EXPECT_EQ(ResolveDataDirectory(), (dir / "xdg" / "cupduel").string());
  unsetenv("XDG_DATA_HOME");
}

TEST_F(PrefsFileTest, AnIntegerOutsideTheIntRangeReadsAsMissing) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    // The out-of-range values would turn into plausible ones if cut to 32 bits: 4294967297 is 2^32
    // + 1 and would read as 1, -2147483649 as 2147483647, and the largest 64-bit value as -1. None
    // of these equals the default -7. The last two rows are the exact int limits and must still be
    // accepted.
    Exec(db,
         "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, fvalue REAL, "
         "svalue TEXT);"
         "INSERT INTO prefs VALUES('ConsentKey', 0, 4294967297, NULL, NULL), ('low', 0, -2147483649, NULL, NULL), "
         "('huge', 0, 9223372036854775807, NULL, NULL), ('max', 0, 2147483647, NULL, NULL), "
         "('min', 0, -2147483648, NULL, NULL);");
    sqlite3_close(db);
  }
  auto store = PreferencesStore::Open(File());
  LogCapture log;
  struct Case {
    const char* key;
    int expected;  // read with the default -7
  };
  // Three rounds make nine refused reads, yet three log lines are expected, so the store has to
  // remember which keys it has already reported.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c :
         {Case{"ConsentKey", -7}, Case{"low", -7}, Case{"huge", -7}, Case{"max", INT_MAX}, Case{"min", INT_MIN}})
      EXPECT_EQ(store->GetInt(c.key, -7), c.expected) << c.key;
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 3u) << "one line for each refused value, however often it is read";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "'ConsentKey' holds 4294967297"));
}

// Files may not grow while it lives: a write that needs more room fails as on a full disk.
class NoRoomToGrow {
 public:
  // The limit is one number for the whole process, so it is set to the largest of the given files.
  // A smaller file can still grow up to that size, and a file that does not exist is skipped.
  explicit NoRoomToGrow(const std::vector<std::string>& files) {
    rlim_t largest = 0;
    for (const auto& f : files) {
      std::error_code ec;
      auto size = fs::file_size(f, ec);
      if (!ec) largest = std::max<rlim_t>(largest, size);
    }
    getrlimit(RLIMIT_FSIZE, &_old);
    // By default SIGXFSZ kills the process at the first write past the limit. Ignored, it lets
    // write() fail with EFBIG, an error the store can handle.
    _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = _old;
    // Just the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = largest;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first: restoring the handler earlier would leave a moment in which a long
  // write could kill the process.
  ~NoRoomToGrow() {
    setrlimit(RLIMIT_FSIZE, &_old);
    std::signal(SIGXFSZ, _oldHandler);
  }

 private:
  rlimit _old{};
  void (*_oldHandler)(int) = nullptr;
};

TEST_F(PrefsFileTest, AFailedWriteIsKeptInMemoryRetriedAndNamed) {
  auto store = PreferencesStore::Open(File());
  ASSERT_TRUE(store->SetString("UserDataKey", "house 1"));
  EXPECT_FALSE(store->UnsavedProblem());
  std::string big(20000, 'h');
  {
    // The log may be larger than the database, so both are passed; taking the database alone could
    // set a limit already below the log's size.
    NoRoomToGrow full({File(), File() + "-wal"});
    LogCapture log;
    // Each value is 20,000 bytes and more, so it takes several new pages and cannot fit into the
    // files as they stand.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(store->SetString("UserDataKey", big + std::to_string(i)));
    EXPECT_FALSE(store->SetInt("TotalAiPointKey", 9));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u) << "said once, not at every save";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "writing 'UserDataKey' failed"));
    EXPECT_EQ(store->GetString("UserDataKey"), big + "19") << "the state is kept in memory";
    EXPECT_EQ(store->GetInt("TotalAiPointKey"), 9);
    EXPECT_TRUE(store->HasKey("TotalAiPointKey"));
    // Twenty failed writes of one key leave one entry, holding the latest value: what is kept is
    // the state per key and not a queue of writes.
    EXPECT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"TotalAiPointKey", "UserDataKey"}));
    store->Save();
    auto problem = store->UnsavedProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("2 values (TotalAiPointKey, UserDataKey) did not reach " + File()), std::string::npos)
        << *problem;
  }
  // Room again: the next save takes everything kept.
  LogCapture log;
  // This write touches a third key, yet it must also carry the two kept ones to disk; the reopen
  // at the end confirms both.
  EXPECT_TRUE(store->SetInt("VibrationStatusKey", 1));
  EXPECT_TRUE(store->UnsavedKeys().empty());
  EXPECT_FALSE(store->UnsavedProblem());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "works again"));
  store.reset();
  auto reopened = PreferencesStore::Open(File());
  EXPECT_EQ(reopened->GetString("UserDataKey"), big + "19");
  EXPECT_EQ(reopened->GetInt("TotalAiPointKey"), 9);
}

TEST_F(PrefsFileTest, AFileDeletedOrReplacedWhileOpenIsWrittenAnew) {
  enum class Fault { DeleteFile, ReplaceFile, DeleteFolder };
  enum class Notice { Write, Save, Check };
  struct Case {
    const char* name;
    Fault fault;
    Notice notice;  // what looks at the file first
  };
  for (const Case& c : {Case{"file deleted", Fault::DeleteFile, Notice::Write},
                        Case{"file replaced", Fault::ReplaceFile, Notice::Write},
                        Case{"folder deleted", Fault::DeleteFolder, Notice::Write},
                        Case{"noticed at save", Fault::DeleteFile, Notice::Save},
                        Case{"noticed by a check", Fault::ReplaceFile, Notice::Check}}) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir / "data");
    std::string file = (dir / "data" / "prefs.sqlite").string();
    // With 0 as the second option a plain write already looks at the file. The interval test
    // passes 3600 * 1000 there and its write does not notice the deletion.
    auto store = PreferencesStore::Open(file, PreferencesOptions{5000, 0, true});
    ASSERT_TRUE(store->SetString("UserDataKey", "three houses"));
    ASSERT_TRUE(store->SetInt("ConsentKey", 1));
    // On POSIX systems an open file outlives its name, so without a look at the path the store
    // would go on writing successfully into a file nobody can open again.
    switch (c.fault) {
      case Fault::DeleteFile: fs::remove(file); break;
      case Fault::ReplaceFile:
        // Removing first makes the new content a separate file. Opening the existing one for
        // writing would truncate the very file the store has open.
        fs::remove(file);
        std::ofstream(file) << "someone else's";
        break;
      case Fault::DeleteFolder: fs::remove_all(dir / "data"); break;
    }
    LogCapture log;
    switch (c.notice) {
      case Notice::Write: EXPECT_TRUE(store->SetInt("TotalAiPointKey", 4)); break;
      case Notice::Save: store->Save(); break;
      case Notice::Check: EXPECT_TRUE(store->CheckFile()); break;
    }
    EXPECT_TRUE(log.Contains(LogLevel::Error, "written to a new file at " + file))
        << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(store->UnsavedKeys().empty());
    store.reset();
    auto reopened = PreferencesStore::Open(file);
    EXPECT_FALSE(reopened->movedAsideTo());
    EXPECT_EQ(reopened->GetString("UserDataKey"), "three houses");
    EXPECT_EQ(reopened->GetInt("ConsentKey"), 1);
    // Only the Write cases store this key, as the act that notices the fault; in the others it was
    // never set and reads as -1.
    EXPECT_EQ(reopened->GetInt("TotalAiPointKey", -1), c.notice == Notice::Write ? 4 : -1);
    // Looks for the foreign text in a file whose name contains ".replaced-", so the check covers
    // the content kept and not just that some file was renamed.
    bool keptOther = false;
    for (const auto& e : fs::directory_iterator(dir / "data")) {
      if (e.path().filename().string().find(".replaced-") == std::string::npos) continue;
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      keptOther = keptOther || text == "someone else's";
    }
    EXPECT_EQ(keptOther, c.fault == Fault::ReplaceFile) << "another file in its place is kept aside";
    reopened.reset();
    fs::remove_all(dir / "data");
  }
}

// Another connection to the database follows the store only to a file the store writes to.
TEST_F(PrefsFileTest, ACheckSaysWhetherThePathNamesTheFileTheStoreWritesTo) {
  fs::create_directories(dir / "data");
  std::string file = (dir / "data" / "prefs.sqlite").string();
  auto store = PreferencesStore::Open(file, PreferencesOptions{5000, 3600 * 1000, true});
  ASSERT_TRUE(store->SetInt("ConsentKey", 1));
  EXPECT_TRUE(store->CheckFile());
  // A plain file where the folder was: no new file can be made.
  fs::remove_all(dir / "data");
  // With a plain file in the parent's place the folder cannot be recreated, so the store has no
  // way to put a new database at its path.
  std::ofstream(dir / "data") << "not a folder";
  LogCapture log;
  EXPECT_FALSE(store->CheckFile());
  EXPECT_FALSE(store->CheckFile()) << "and not at a second look";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "a new file cannot be made"));
  fs::remove(dir / "data");
  // With the obstacle gone the same call recovers by itself: it makes the folder and file anew and
  // writes the values held so far, with no setter in between.
  EXPECT_TRUE(store->CheckFile());
  EXPECT_TRUE(store->UnsavedKeys().empty());
  store.reset();
  EXPECT_EQ(PreferencesStore::Open(file)->GetInt("ConsentKey"), 1);
}

TEST_F(PrefsFileTest, TheFileIsCheckedAtMostOncePerInterval) {
  auto store = PreferencesStore::Open(File(), PreferencesOptions{5000, 3600 * 1000});
  ASSERT_TRUE(store->SetInt("a", 1));
  fs::remove(File());
  LogCapture log;
  // Succeeds although the name is gone, because the write goes to the deleted file that is still
  // open. The value 2 must therefore be carried over when Save finds out.
  EXPECT_TRUE(store->SetInt("b", 2));
  EXPECT_FALSE(fs::exists(File())) << "no look at the file between checks";
  store->Save();
  EXPECT_TRUE(fs::exists(File())) << "a save always looks";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "was deleted while in use"));
  store.reset();
  auto reopened = PreferencesStore::Open(File());
  EXPECT_EQ(reopened->GetInt("a"), 1);
  EXPECT_EQ(reopened->GetInt("b"), 2);
}

// Another program on the file, in a fresh process (a forked copy would inherit SQLite's view of
// the locks this process holds).
PreferencesStore::State StateInAnotherProcess(const std::string& file) {
  // The helper reports through its exit code: 0 means Ok and 2 Busy. Anything else counts as
  // Unusable, including a helper that was killed or that the shell could not start.
  std::string command = std::string(OPEN_HELPER_PROGRAM) + " '" + file + "'";
  int status = std::system(command.c_str());
  if (!WIFEXITED(status)) return PreferencesStore::State::Unusable;
  return WEXITSTATUS(status) == 0   ? PreferencesStore::State::Ok
         : WEXITSTATUS(status) == 2 ? PreferencesStore::State::Busy
                                    : PreferencesStore::State::Unusable;
}

TEST_F(PrefsFileTest, TheSoleUserNeedsNoShmFileAndItsProcessShares) {
  for (bool sole : {true, false}) {
    SCOPED_TRACE(sole ? "sole user" : "shared file");
    // A -shm that cannot be made at all (a folder in its place) must not matter to the sole user.
    if (sole) fs::create_directories(File() + "-shm");
    PreferencesOptions options;
    options.soleUser = sole;
    auto store = PreferencesStore::Open(File(), options);
    ASSERT_EQ(store->state(), PreferencesStore::State::Ok) << store->problem();
    ASSERT_TRUE(store->SetString("UserDataKey", "x"));
    // The analytics event store opens its own connection on the same file.
    sqlite3* events = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so this fails unless the store has already made the file.
    ASSERT_EQ(sqlite3_open_v2(File().c_str(), &events, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    // Lets this connection wait up to two seconds for the store's lock instead of failing at once
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(events, 2000);
    Exec(events,
         "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS events(id TEXT); INSERT INTO events VALUES('e1');");
    ASSERT_TRUE(store->SetString("UserDataKey", "y"));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(events, "SELECT svalue FROM prefs WHERE key='UserDataKey';", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "y") << "both see each other's writes";
    sqlite3_finalize(st);
    Exec(events, "INSERT INTO events VALUES('e2');");
    // Another process: kept out of the sole user's file, welcome on a shared one.
    EXPECT_EQ(StateInAnotherProcess(File()), sole ? PreferencesStore::State::Busy : PreferencesStore::State::Ok);
    sqlite3_close(events);
    store.reset();
    if (sole) {
      EXPECT_TRUE(fs::is_directory(File() + "-shm")) << "never opened";
      // The reopen below uses the default options and shares the file, so it needs a real -shm
      // there and the folder has to go first.
      fs::remove(File() + "-shm");
    }
    auto reopened = PreferencesStore::Open(File());
    EXPECT_EQ(reopened->GetString("UserDataKey"), "y");
    // The key "other" is never set here. It comes from the helper process, so it is found just in
    // the shared round, where that process was let in.
    EXPECT_EQ(reopened->GetInt("other", -1), sole ? -1 : 1);
    reopened.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM events;", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Both rows 'e1' and 'e2' must be there: the second connection's writes last as well,
    // whichever way the store was opened.
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (const auto& name : Files()) fs::remove_all(dir / name);
  }
}

TEST(PlayerPrefsFacade, DefaultsToAPrivateInMemoryStore) {
  // Setting no store makes the next use start with a fresh in-memory one, so this test does not
  // depend on what an earlier test left in the facade.
  PlayerPrefs::SetStore(nullptr);
  PlayerPrefs::SetInt("VibrationStatusKey", 1);
  EXPECT_EQ(PlayerPrefs::GetInt("VibrationStatusKey"), 1);
  EXPECT_EQ(PlayerPrefs::Store().path(), ":memory:");
  auto other = std::shared_ptr<PreferencesStore>(PreferencesStore::Open(":memory:"));
  PlayerPrefs::SetStore(other);
  // The value was kept in the replaced store; switching stores carries nothing over.
  EXPECT_FALSE(PlayerPrefs::HasKey("VibrationStatusKey"));
  // The facade's store is shared by the whole process, so it is dropped again for the tests that
  // run later.
  PlayerPrefs::SetStore(nullptr);
}

}  // namespace
