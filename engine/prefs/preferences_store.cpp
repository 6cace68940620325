/*
 * Keeps typed key/value pairs in one SQLite table and carries on in memory when the file cannot
 * take them. Open prepares the file, checks or migrates the table and settles the store's state. A
 * set goes through Write, which puts the value in _pending and then tries to flush the whole map;
 * typed reads and HasKey look in _pending before the table. _mutex guards the connection, the
 * cached statements and _pending, and a path that stops naming the open file leads to a copy into
 * a new one. The rest holds the process-wide store and the choice, check and lock of the data
 * folder.
 */
#include "engine/prefs/preferences_store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "engine/core/log.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

// Owns a one-off statement and finalizes it at the end of the scope. Statements from Cached must
// not go in here: the map would keep a dead pointer.
struct Statement {
  sqlite3_stmt* stmt;
  ~Statement() {
    if (stmt) sqlite3_finalize(stmt);
  }
};

// Resets a cached statement when the operation ends, keeping it for the next call.
struct Use {
  sqlite3_stmt* stmt;
  ~Use() {
    if (stmt) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  }
};

// Sets all three value columns, so a key that changes type leaves nothing of its old value behind:
// an int 5 overwritten by a string gets a null ivalue.
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key) DO UPDATE SET kind=excluded.kind, ivalue=excluded.ivalue, fvalue=excluded.fvalue, "
    "svalue=excluded.svalue;";
// The kind numbers here and in the next two queries are the values of the Kind enum and are stored
// in files, so they cannot be renumbered. A row of another kind gives no row, which the getters
// turn into the default.
constexpr const char* kGetInt = "SELECT ivalue FROM prefs WHERE key=?1 AND kind=0;";
constexpr const char* kGetFloat = "SELECT fvalue FROM prefs WHERE key=?1 AND kind=1;";
constexpr const char* kGetString = "SELECT svalue FROM prefs WHERE key=?1 AND kind=2;";
constexpr const char* kHas = "SELECT 1 FROM prefs WHERE key=?1;";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key=?1;";

// UTC to the second. Two calls within one second give the same text, so callers add -1, -2 and so
// on until the name is free.
std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

// Makes one last attempt at the kept values, then logs the keys that are lost. It does not look at
// the path again: with _fileLost set, FlushPending returns at once, so a retry needs a Save()
// before this.
PreferencesStore::~PreferencesStore() {
  {
    std::lock_guard lock(_mutex);
    if (!_pending.empty() && !FlushPending()) _pending.clear();
    if (!_pending.empty()) {
      std::string names;
      for (const auto& [key, value] : _pending) names += (names.empty() ? "" : ", ") + key;
      Debug::LogError("Preferences: closing " + _path + " with " + names + " not saved: " + _pendingWhy);
    }
  }
  Close();
}

// Statements go first, because sqlite3_close_v2 keeps a connection alive until its last statement
// is finalized. Clearing the map and _db makes a second call harmless, which OpenDatabase relies
// on when it starts with Close().
void PreferencesStore::Close() {
  for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
  _statements.clear();
  if (_db) sqlite3_close_v2(_db);
  _db = nullptr;
}

namespace {

// Busy or locked is another program at work; only a file SQLite calls damaged is damaged.
enum class Failure { Busy, Damaged, Unusable };
Failure Classify(int rc) {
  // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
  // 517 & 0xff is 5, SQLITE_BUSY. The distinction matters because Open moves a file aside only for
  // Damaged.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Failure::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: return Failure::Damaged;
    default: return Failure::Unusable;
  }
}

// Creates the file 0600 before SQLite does, and narrows an older file: it holds the player's ids.
// SQLite gives the -wal and -shm files the mode of the database file.
std::optional<std::string> PrepareFile(const std::string& path) {
  // The mode applies only to a file created here; an existing one is narrowed by the fchmod below.
  // A folder or a write-protected file already fails at this open, and the system's reason becomes
  // the message.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::string("it is not a regular file");
  }
  if ((st.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
  ::close(fd);
  // Journals left from an earlier run keep their old mode, so they are narrowed too. Usually they
  // do not exist, and the failing chmod is ignored.
  for (const char* suffix : {"-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
  return std::nullopt;
}

// SQLite stores the CREATE TABLE text as it was typed, so the case is folded before the search.
// The cast to unsigned char is needed because toupper is undefined for negative values.
bool HasWithoutRowid(const std::string& sql) {
  std::string upper;
  for (char c : sql) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("WITHOUT ROWID") != std::string::npos;
}

// Names, types, order and primary key must match the shape string in Setup and the copy table of
// its migration. If only one of them changes, the next start takes the program's own file for a
// damaged one and moves it aside.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, fvalue REAL, "
    "svalue TEXT);";

}  // namespace

// Opens the path and runs Setup on it. Any result but Ok leaves _db null. _problem says why for
// Unusable, while for Damaged it may stay empty and Open then supplies the wording.
PreferencesStore::OpenResult PreferencesStore::OpenDatabase(const std::string& path) {
  Close();
  if (path != ":memory:") {
    if (auto problem = PrepareFile(path)) {
      _problem = path + " cannot be opened for writing: " + *problem;
      return OpenResult::Unusable;
    }
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &_db, flags, _vfs);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a connection even when the open fails; it carries the message and
    // still has to be closed. It is null only when there was no memory for it, hence
    // sqlite3_errstr.
    _problem = path + " cannot be opened: " + (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
    Close();
    return OpenResult::Unusable;
  }
  // Set before Setup, whose first statement may already meet another program's lock.
  sqlite3_busy_timeout(_db, _busyTimeoutMs);
  // SQLite can fall back to a read-only connection and still report success, so the open result
  // alone does not prove that writes will work.
  if (sqlite3_db_readonly(_db, "main") == 1) {
    _problem = path + " is read-only";
    Close();
    return OpenResult::Unusable;
  }
  OpenResult result = Setup();
  if (result != OpenResult::Ok) {
    // The message belongs to the connection, so it is read before Close().
    if (result != OpenResult::Damaged && _problem.empty()) _problem = path + ": " + sqlite3_errmsg(_db);
    Close();
  }
  if (result == OpenResult::Ok) RememberIdentity();
  return result;
}

// Device and inode identify the open file whatever its path names later. An in-memory store has no
// identity, which turns CheckFileIdentity off for it. Clearing _fileLost lets FlushPending write
// again.
void PreferencesStore::RememberIdentity() {
  struct stat st {};
  _haveIdentity = _path != ":memory:" && ::stat(_path.c_str(), &st) == 0;
  _dev = st.st_dev;
  _ino = st.st_ino;
  _fileLost = false;
}

// Goes from journal mode to table lookup, page check, column check and migration, and stops at the
// first failure. A file without the table gets a new one and skips the checks.
PreferencesStore::OpenResult PreferencesStore::Setup() {
  auto failed = [&](int rc) {
    switch (Classify(rc)) {
      case Failure::Busy: return OpenResult::Busy;
      case Failure::Damaged: return OpenResult::Damaged;
      default: return OpenResult::Unusable;
    }
  };
  // Opening does not read the content, so a file that is no database first shows up here, as
  // SQLITE_NOTADB. In WAL mode with NORMAL a commit survives a crash of the process, though a
  // power cut may take the latest ones.
  int rc = sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  std::optional<std::string> tableSql;
  {
    // The block finalizes the statement before anything below runs. One still in the middle of its
    // rows would make the DROP TABLE of the migration fail as locked.
    Statement table{Prepare("SELECT sql FROM sqlite_master WHERE name='prefs';")};
    if (!table.stmt) return failed(sqlite3_errcode(_db));
    rc = sqlite3_step(table.stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(table.stmt, 0);
      // A null text becomes an empty string, so that tableSql still says the name is taken and no
      // second table is created.
      tableSql = text ? reinterpret_cast<const char*>(text) : "";
    } else if (rc != SQLITE_DONE) {
      return failed(rc);
    }
  }
  if (!tableSql) {
    rc = sqlite3_exec(_db, kCreateTable, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? OpenResult::Ok : failed(rc);
  }
  // A damaged file can open and still fail on its pages: check the table before trusting it. Only
  // this table: the other modules' rows in the file (thousands of stored analytics events) would
  // make every start read the whole file.
  {
    Statement check{Prepare("PRAGMA quick_check(prefs);")};
    if (!check.stmt) return failed(sqlite3_errcode(_db));
    rc = sqlite3_step(check.stmt);
    if (rc != SQLITE_ROW) return failed(rc);
    const unsigned char* text = sqlite3_column_text(check.stmt, 0);
    // A sound table gives the single row "ok"; otherwise the rows describe faults, so the first
    // row is enough.
    if (!text || std::string(reinterpret_cast<const char*>(text)) != "ok") return OpenResult::Damaged;
  }
  // A table of another shape can hold nothing of ours: the file is not a preferences file.
  {
    Statement columns{Prepare("SELECT name, type, pk FROM pragma_table_info('prefs') ORDER BY cid;")};
    if (!columns.stmt) return failed(sqlite3_errcode(_db));
    std::string shape;
    // Each column adds "name type pk;", so the first row of a good table gives "key TEXT 1;" and
    // the second "kind INTEGER 0;". The order by cid makes the column order part of the
    // comparison.
    while ((rc = sqlite3_step(columns.stmt)) == SQLITE_ROW) {
      for (int i = 0; i < 3; ++i) {
        const unsigned char* text = sqlite3_column_text(columns.stmt, i);
        shape += text ? reinterpret_cast<const char*>(text) : "";
        shape += i < 2 ? ' ' : ';';
      }
    }
    if (rc != SQLITE_DONE) return failed(rc);
    if (shape != "key TEXT 1;kind INTEGER 0;ivalue INTEGER 0;fvalue REAL 0;svalue TEXT 0;") {
      _problem = "the preferences table has another shape (" + shape + ")";
      return OpenResult::Damaged;
    }
  }
  if (!HasWithoutRowid(*tableSql)) return OpenResult::Ok;
  // Older files keep their keys in a WITHOUT ROWID table, slow for long values: copy them over.
  rc = sqlite3_exec(_db,
                    "BEGIN IMMEDIATE;"
                    "CREATE TABLE prefs_migrating (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                    "ivalue INTEGER, fvalue REAL, svalue TEXT);"
                    "INSERT INTO prefs_migrating(key, kind, ivalue, fvalue, svalue) "
                    "SELECT key, kind, ivalue, fvalue, svalue FROM prefs;"
                    "DROP TABLE prefs;"
                    "ALTER TABLE prefs_migrating RENAME TO prefs;"
                    "COMMIT;",
                    nullptr, nullptr, nullptr);
  // sqlite3_exec stops at the first statement that fails, which can leave the transaction open.
  // ROLLBACK then brings the old table back; if BEGIN itself failed there is nothing to undo and
  // its error is ignored.
  if (rc != SQLITE_OK) {
    OpenResult result = failed(rc);
    sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return result;
  }
  return OpenResult::Ok;
}

// Hands back a store in every case, so callers look at state() instead of testing for null. A
// store that is not Ok has no connection: sets return false and their values live in memory until
// it is destroyed.
std::unique_ptr<PreferencesStore> PreferencesStore::Open(const std::string& path, const PreferencesOptions& options) {
  std::unique_ptr<PreferencesStore> store(new PreferencesStore());
  store->_path = path;
  store->_busyTimeoutMs = options.busyTimeoutMs;
  store->_fileCheckIntervalMs = options.fileCheckIntervalMs;
  // "unix-excl" keeps the log index in memory and holds the file for this process alone.
  if (options.soleUser && path != ":memory:") store->_vfs = "unix-excl";
  if (path != ":memory:") {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) ::mkdir(parent.c_str(), 0700);
  }
  OpenResult result = store->OpenDatabase(path);
  if (result == OpenResult::Ok) return store;
  if (path == ":memory:") {
    Debug::LogError("Preferences: cannot open an in-memory store.");
    store->_state = State::Unusable;
    return store;
  }
  if (result == OpenResult::Busy || result == OpenResult::Unusable) {
    store->_state = result == OpenResult::Busy ? State::Busy : State::Unusable;
    if (result == OpenResult::Busy)
      store->_problem =
          path + " is in use by another program (still locked after " + std::to_string(options.busyTimeoutMs) + " ms)";
    Debug::LogError("Preferences: " + store->_problem + "; nothing will be stored.");
    return store;
  }
  // Move the file (and its journal files) aside under a timestamped name, then start fresh.
  std::string why = store->_problem.empty() ? "could not be read" : store->_problem;
  // The reason is now in why. Left in place, it would make problem() report a fault on a store
  // that has since opened well.
  store->_problem.clear();
  std::string aside = path + ".damaged-" + Timestamp();
  std::error_code ec;
  // A second damaged file within the same second gets the ending -1, so an earlier one is not
  // overwritten.
  for (int n = 1; fs::exists(aside, ec); ++n) aside = path + ".damaged-" + Timestamp() + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  // SQLite finds a journal by the database's name plus the suffix, so the journals take the new
  // base name as well. One left at the old path would sit beside the fresh file.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ec2;
    if (fs::exists(path + suffix, ec2)) fs::rename(path + suffix, aside + suffix, ec2);
  }
  if (ec) {
    store->_state = State::Unusable;
    store->_problem = path + " is damaged and could not be moved aside (" + ec.message() + ")";
    Debug::LogError("Preferences: " + store->_problem + "; nothing will be stored.");
    return store;
  }
  Debug::LogError("Preferences: " + path + " " + why + "; moved aside to " + aside + " and started fresh.");
  store->_movedAside = aside;
  // Tried once only: if the fresh file fails too, the store becomes Unusable instead of moving
  // files in a loop.
  if (store->OpenDatabase(path) != OpenResult::Ok) {
    store->_state = State::Unusable;
    Debug::LogError("Preferences: " + store->_problem + "; nothing will be stored.");
  }
  return store;
}

// The map compares the pointer, not the text, so pass only the file-level constants: a temporary
// buffer could be reused at the same address for other SQL. A failed prepare is not stored and is
// tried again at the next call.
sqlite3_stmt* PreferencesStore::Cached(const char* sql) const {
  auto it = _statements.find(sql);
  if (it != _statements.end()) return it->second;
  sqlite3_stmt* stmt = Prepare(sql);
  if (stmt) _statements[sql] = stmt;
  return stmt;
}

sqlite3_stmt* PreferencesStore::Prepare(const char* sql) const {
  if (!_db) return nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    Debug::LogError(std::string("Preferences: ") + sqlite3_errmsg(_db));
    return nullptr;
  }
  return stmt;
}

namespace {

// The steady clock does not jump when the system time is set. Only differences between two
// readings mean anything.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One counter for all stores. It starts at 1, so 0 is not among the first stamps a reader can get.
std::atomic<uint64_t> g_changeStamp{1};
void NoteChange() { g_changeStamp.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace

uint64_t PlayerPrefs::ChangeStamp() { return g_changeStamp.load(std::memory_order_acquire); }

// Runs one insert-or-replace; the caller holds _mutex. All three value columns are bound to null
// first and then the one that fits the kind is filled.
bool PreferencesStore::Upsert(const std::string& key, const Value& value) {
  Use st{Cached(kUpsert)};
  if (!st.stmt) return false;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.stmt, 2, static_cast<int>(value.kind));
  sqlite3_bind_null(st.stmt, 3);
  sqlite3_bind_null(st.stmt, 4);
  sqlite3_bind_null(st.stmt, 5);
  switch (value.kind) {
    case Kind::Int: sqlite3_bind_int64(st.stmt, 3, value.i); break;
    case Kind::Float: sqlite3_bind_double(st.stmt, 4, value.f); break;
    case Kind::String:
      // data() of an empty string is not null, so an empty value is stored as empty text and not
      // as SQL NULL.
      sqlite3_bind_text(st.stmt, 5, value.s.data(), static_cast<int>(value.s.size()), SQLITE_TRANSIENT);
      break;
  }
  return sqlite3_step(st.stmt) == SQLITE_DONE;
}

// An empty result means that nothing is pending any more. On failure _pending stays whole, so the
// next call tries every value again.
std::optional<std::string> PreferencesStore::FlushPending() {
  if (_pending.empty()) return std::nullopt;
  if (!_db) return _problem.empty() ? std::string("the store is not open") : _problem;
  // The connection still points at a file the path no longer names. A write would succeed there
  // and clear values that nobody could find afterwards.
  if (_fileLost) return _pendingWhy;
  // All kept values or none, so the file never holds half of a run's changes.
  bool many = _pending.size() > 1;
  if (many && sqlite3_exec(_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::string(sqlite3_errmsg(_db));
  for (const auto& [key, value] : _pending) {
    if (Upsert(key, value)) continue;
    std::string why = sqlite3_errmsg(_db);
    if (many) sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return why;
  }
  if (many && sqlite3_exec(_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(_db);
    sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return why;
  }
  _pending.clear();
  return std::nullopt;
}

bool PreferencesStore::Write(const std::string& key, Value value) {
  // The stamp moves even if the file write fails below, because reads return the kept value from
  // then on.
  NoteChange();
  std::lock_guard lock(_mutex);
  CheckFileIdentity(false);
  // The value enters _pending before the flush, replacing an older one for the same key. Nothing
  // more is needed to keep it on failure, and values kept earlier go out along with it.
  _pending[key] = std::move(value);
  std::optional<std::string> why = FlushPending();
  if (!why) {
    if (_failureReported)
      Debug::Log("Preferences: saving to " + _path + " works again; everything kept in memory is saved.");
    _failureReported = false;
    _pendingWhy.clear();
    return true;
  }
  _pendingWhy = *why;
  // Once per run of failures: a full disk would otherwise print a line for every save.
  if (!_failureReported)
    Debug::LogError("Preferences: writing '" + key + "' failed: " + *why +
                    "; it is kept in memory and retried at the next save.");
  _failureReported = true;
  return false;
}

// True means the path can go on being used, or was not looked at this time. The caller flushes
// afterwards, so that kept values go to the new file if one was made.
bool PreferencesStore::CheckFileIdentity(bool force) {
  if (!_db || !_haveIdentity) return true;
  long long now = NowMs();
  // With an interval of 1000 and a last check at 5000, a write at 5900 skips the stat and one at
  // 6000 does it. An interval of 0 never skips. While the file is lost, each call tries again.
  if (!force && !_fileLost && now - _lastCheckMs < _fileCheckIntervalMs) return true;
  _lastCheckMs = now;
  struct stat st {};
  bool same = ::stat(_path.c_str(), &st) == 0 && st.st_dev == _dev && st.st_ino == _ino;
  if (same) return true;
  bool deleted = !fs::exists(_path);
  return WriteToNewFile(deleted ? "was deleted while in use" : "was replaced by another file while in use");
}

// Clears the path, copies the database through the still open connection into a new file and then
// swaps connections. This works because an unlinked or renamed file stays readable while it is
// open. Until the swap _db is untouched, so every failure can go through lost.
bool PreferencesStore::WriteToNewFile(const std::string& why) {
  auto lost = [&](const std::string& problem) {
    if (!_fileLost)
      Debug::LogError("Preferences: " + _path + " " + why + ", and a new file cannot be made (" + problem +
                      "); what is stored is kept in memory and retried at the next save.");
    _fileLost = true;
    _pendingWhy = _path + " " + why + " and a new file cannot be made (" + problem + ")";
    // Every value lives only in the open, unlinked file now: keep each of them for the retry.
    Statement all{Prepare("SELECT key, kind, ivalue, fvalue, svalue FROM prefs;")};
    while (all.stmt && sqlite3_step(all.stmt) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all.stmt, 0)));
      // A kept value is newer than the row for the same key, so the row must not replace it.
      if (_pending.count(key)) continue;
      Value v{static_cast<Kind>(sqlite3_column_int(all.stmt, 1))};
      v.i = sqlite3_column_int64(all.stmt, 2);
      v.f = sqlite3_column_double(all.stmt, 3);
      const void* data = sqlite3_column_blob(all.stmt, 4);
      if (data) v.s.assign(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(all.stmt, 4)));
      _pending[key] = std::move(v);
    }
    return false;
  };
  std::error_code ec;
  fs::path parent = fs::path(_path).parent_path();
  if (!parent.empty() && !fs::exists(parent, ec)) fs::create_directories(parent, ec);
  // Another file in its place is somebody's: keep it, as a damaged file is kept.
  if (fs::exists(_path, ec)) {
    std::string aside = _path + ".replaced-" + Timestamp();
    for (int n = 1; fs::exists(aside, ec); ++n) aside = _path + ".replaced-" + Timestamp() + "-" + std::to_string(n);
    fs::rename(_path, aside, ec);
    if (ec) return lost("it cannot be moved aside: " + ec.message());
    for (const char* suffix : {"-wal", "-shm"}) {
      std::error_code ec2;
      if (fs::exists(_path + suffix, ec2)) fs::rename(_path + suffix, aside + suffix, ec2);
    }
  } else {
    // Journals of the deleted file must not lie beside the new one, where SQLite would look for
    // its own.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::error_code ec2;
      fs::remove(_path + suffix, ec2);
    }
  }
  if (auto problem = PrepareFile(_path)) return lost(*problem);
  sqlite3* fresh = nullptr;
  int rc =
      sqlite3_open_v2(_path.c_str(), &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, _vfs);
  if (rc != SQLITE_OK) {
    std::string problem = fresh ? sqlite3_errmsg(fresh) : sqlite3_errstr(rc);
    sqlite3_close_v2(fresh);
    return lost(problem);
  }
  sqlite3_busy_timeout(fresh, _busyTimeoutMs);
  sqlite3_backup* backup = sqlite3_backup_init(fresh, "main", _db, "main");
  // -1 copies all pages in one step, and SQLITE_DONE is the success code. The copy includes what
  // is still in the old write-ahead log, since it reads through the connection.
  rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(fresh);
  // Finishing releases the new connection, which cannot be used for other statements while it is
  // the target of a backup.
  if (backup) sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE)
    rc = sqlite3_exec(fresh, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    std::string problem = sqlite3_errmsg(fresh);
    sqlite3_close_v2(fresh);
    std::error_code ec2;
    // A half-made file left here would be taken for somebody else's at the next try and moved
    // aside.
    fs::remove(_path, ec2);
    return lost(problem);
  }
  // Cached statements are bound to the old connection. If kept, they would go on reading and
  // writing the lost file after the swap.
  for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
  _statements.clear();
  sqlite3_close_v2(_db);
  _db = fresh;
  RememberIdentity();
  Debug::LogError("Preferences: " + _path + " " + why + "; everything stored was written to a new file at " + _path +
                  ".");
  return true;
}

// The check is forced, whatever the interval, and comes before the flush so that kept values go to
// the file the path names.
void PreferencesStore::Save() {
  std::lock_guard lock(_mutex);
  CheckFileIdentity(true);
  if (auto why = FlushPending()) {
    _pendingWhy = *why;
  } else if (_failureReported) {
    Debug::Log("Preferences: saving to " + _path + " works again; everything kept in memory is saved.");
    _failureReported = false;
    _pendingWhy.clear();
  }
}

void PreferencesStore::Checkpoint() {
  std::lock_guard lock(_mutex);
  if (!_db) return;
  // PASSIVE copies what it can without waiting for readers or writers on other connections.
  int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  // Busy is another connection reading: the close checkpoints what is left.
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    Debug::LogWarning("Preferences: the log of " + _path + " was not copied into the file: " + sqlite3_errmsg(_db));
}

bool PreferencesStore::CheckFile() {
  // Save() takes and releases _mutex itself. The lock below has to come after it, as std::mutex
  // cannot be taken twice by one thread.
  Save();
  std::lock_guard lock(_mutex);
  return _db && !_fileLost;
}

std::vector<std::string> PreferencesStore::UnsavedKeys() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> keys;
  for (const auto& [key, value] : _pending) keys.push_back(key);
  return keys;
}

std::optional<std::string> PreferencesStore::UnsavedProblem() const {
  std::lock_guard lock(_mutex);
  if (_pending.empty()) return std::nullopt;
  std::string names;
  for (const auto& [key, value] : _pending) names += (names.empty() ? "" : ", ") + key;
  // With keys a and b kept, the text begins "2 values (a, b) did not reach", followed by the path
  // and the reason of the last attempt.
  std::string why = _pendingWhy.empty() ? std::string("the store is not open") : _pendingWhy;
  return std::to_string(_pending.size()) + (_pending.size() == 1 ? " value" : " values") + " (" + names +
         ") did not reach " + _path + ": " + why;
}

// Null sends the caller on to the table. If the key is kept with another kind, the result is a
// dummy whose kind matches none. Say the file holds int 5 and a later SetString failed: GetInt
// with default 7 then gives 7, not the outdated 5.
const PreferencesStore::Value* PreferencesStore::PendingValue(const std::string& key, Kind kind) const {
  auto it = _pending.find(key);
  if (it == _pending.end()) return nullptr;
  static const Value other{static_cast<Kind>(-1)};
  return it->second.kind == kind ? &it->second : &other;
}

bool PreferencesStore::SetInt(const std::string& key, int value) {
  Value v{Kind::Int};
  v.i = value;
  return Write(key, std::move(v));
}
// Widening to double is exact, so GetFloat's cast back returns the same finite float.
bool PreferencesStore::SetFloat(const std::string& key, float value) {
  Value v{Kind::Float};
  v.f = value;
  return Write(key, std::move(v));
}
bool PreferencesStore::SetString(const std::string& key, const std::string& value) {
  Value v{Kind::String};
  v.s = value;
  return Write(key, std::move(v));
}

int PreferencesStore::GetInt(const std::string& key, int defaultValue) const {
  std::lock_guard lock(_mutex);
  if (const Value* v = PendingValue(key, Kind::Int))
    return v->kind == Kind::Int ? static_cast<int>(v->i) : defaultValue;
  Use st{Cached(kGetInt)};
  if (!st.stmt) return defaultValue;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.stmt) != SQLITE_ROW) return defaultValue;
  sqlite3_int64 stored = sqlite3_column_int64(st.stmt, 0);
  // Cut to 32 bits, 4294967297 would read as 1: such a value was never written by us.
  if (stored < INT_MIN || stored > INT_MAX) {
    if (!_reportedOutOfRange[key])
      Debug::LogError("Preferences: '" + key + "' holds " + std::to_string(stored) +
                      ", outside the range of an int; it reads as missing.");
    _reportedOutOfRange[key] = true;
    return defaultValue;
  }
  return static_cast<int>(stored);
}

float PreferencesStore::GetFloat(const std::string& key, float defaultValue) const {
  std::lock_guard lock(_mutex);
  if (const Value* v = PendingValue(key, Kind::Float))
    return v->kind == Kind::Float ? static_cast<float>(v->f) : defaultValue;
  Use st{Cached(kGetFloat)};
  if (!st.stmt) return defaultValue;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.stmt) != SQLITE_ROW) return defaultValue;
  return static_cast<float>(sqlite3_column_double(st.stmt, 0));
}

std::string PreferencesStore::GetString(const std::string& key, const std::string& defaultValue) const {
  std::lock_guard lock(_mutex);
  if (const Value* v = PendingValue(key, Kind::String)) return v->kind == Kind::String ? v->s : defaultValue;
  Use st{Cached(kGetString)};
  if (!st.stmt) return defaultValue;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.stmt) != SQLITE_ROW) return defaultValue;
  // For a zero-length value SQLite returns a null pointer. The row exists all the same, so the
  // result is an empty string and not the default. Building from pointer and size keeps zero bytes
  // inside a value.
  const void* data = sqlite3_column_blob(st.stmt, 0);
  int size = sqlite3_column_bytes(st.stmt, 0);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

// Looks at the key alone, so it can be true where a getter returns its default: for another type,
// or for an integer out of range.
bool PreferencesStore::HasKey(const std::string& key) const {
  std::lock_guard lock(_mutex);
  if (_pending.count(key)) return true;
  Use st{Cached(kHas)};
  if (!st.stmt) return false;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.stmt) == SQLITE_ROW;
}

void PreferencesStore::DeleteKey(const std::string& key) {
  NoteChange();
  std::lock_guard lock(_mutex);
  // A kept value has to go as well, or the next flush would write the deleted key back.
  _pending.erase(key);
  Use st{Cached(kDelete)};
  if (!st.stmt) return;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_step(st.stmt);
}

void PreferencesStore::DeleteAll() {
  NoteChange();
  std::lock_guard lock(_mutex);
  _pending.clear();
  Statement st{Prepare("DELETE FROM prefs;")};
  if (st.stmt) sqlite3_step(st.stmt);
}

std::vector<std::string> PreferencesStore::Keys() const {
  // The set merges keys that are both stored and kept, and returns them sorted.
  std::set<std::string> keys;
  std::lock_guard lock(_mutex);
  Statement st{Prepare("SELECT key FROM prefs;")};
  while (st.stmt && sqlite3_step(st.stmt) == SQLITE_ROW)
    keys.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 0)));
  for (const auto& [key, value] : _pending) keys.insert(key);
  return {keys.begin(), keys.end()};
}

// ---- process-wide access -----------------------------------------------------------------------

namespace {
std::mutex g_storeMutex;
// A function-local static is built at first use, so calls from initializers of other files find it
// ready.
std::shared_ptr<PreferencesStore>& CurrentStore() {
  static std::shared_ptr<PreferencesStore> store;
  return store;
}
}  // namespace

void PlayerPrefs::SetStore(std::shared_ptr<PreferencesStore> store) {
  std::lock_guard lock(g_storeMutex);
  CurrentStore() = std::move(store);
  NoteChange();
}

// Creates the in-memory store at the first call if none was set. The reference owns nothing: it is
// valid while that store stays current or another shared_ptr holds it, so do not keep it across
// SetStore.
PreferencesStore& PlayerPrefs::Store() {
  std::lock_guard lock(g_storeMutex);
  auto& store = CurrentStore();
  if (!store) store = PreferencesStore::Open(":memory:");
  return *store;
}

// The first non-empty source wins; a variable set to an empty string counts as unset. Failures to
// create a folder are not reported here but come out in DataDirectoryProblem.
std::string ResolveDataDirectory(const std::string& overrideDir) {
  fs::path dir;
  if (!overrideDir.empty()) {
    dir = overrideDir;
  } else if (const char* env = std::getenv("CUPDUEL_DATA_DIR"); env && *env) {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    dir = fs::path(xdg) / "cupduel";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = fs::path(home) / ".local" / "share" / "cupduel";
  } else {
    dir = fs::current_path() / "cupduel-data";
  }
  // Missing folders are made private: the preferences hold the player's ids.
  std::error_code ec;
  fs::path made;
  // Builds the path up one part at a time: /a/b is tried as /, /a and /a/b. Existing folders keep
  // their mode.
  for (const auto& part : dir) {
    made /= part;
    if (!fs::exists(made, ec)) ::mkdir(made.c_str(), 0700);
  }
  return dir.string();
}

std::optional<std::string> DataDirectoryProblem(const std::string& dir) {
  // Tests the longest file name the folder must hold, 20 characters plus a slash. PATH_MAX counts
  // the closing zero byte, so with 4096 a folder path of 4074 characters still fits and one of
  // 4075 does not.
  const std::string longest = (fs::path(dir) / "prefs.sqlite-journal").string();
  if (longest.size() >= PATH_MAX) return "the path " + dir + " is too long";
  for (const auto& part : fs::path(dir))
    if (part.string().size() > NAME_MAX)
      return "the path " + dir + " has a name longer than " + std::to_string(NAME_MAX);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENAMETOOLONG) return "the path " + dir + " is too long";
    return dir + " cannot be used: " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return dir + " is on a read-only file system";
  // Creating files in a folder takes both write and search permission.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    if (errno == EROFS) return dir + " is on a read-only file system";
    return dir + " is not writable";
  }
  return std::nullopt;
}

// The lock is on the open file, not in its existence, so a cupduel.lock left from an earlier run
// blocks nobody. O_CLOEXEC keeps programs started from this one from inheriting the descriptor and
// holding the lock on.
std::unique_ptr<DataDirectoryLock> DataDirectoryLock::Acquire(const std::string& dir, std::string* problem) {
  std::string path = (fs::path(dir) / "cupduel.lock").string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (problem) *problem = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because close may change errno.
    int err = errno;
    ::close(fd);
    if (problem)
      *problem = err == EWOULDBLOCK ? "another cupduel is using the data folder " + dir
                                    : "cannot lock " + path + ": " + std::strerror(err);
    return nullptr;
  }
  return std::unique_ptr<DataDirectoryLock>(new DataDirectoryLock(fd));
}

// Closing the descriptor releases the lock, so the object has to live as long as the folder is in
// use. The file itself stays.
DataDirectoryLock::~DataDirectoryLock() {
  if (_fd >= 0) ::close(_fd);
}

}  // namespace Engine
