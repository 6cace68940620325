#include "engine/prefs/preferences_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "engine/core/log.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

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

constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key) DO UPDATE SET kind=excluded.kind, ivalue=excluded.ivalue, fvalue=excluded.fvalue, "
    "svalue=excluded.svalue;";
constexpr const char* kGetInt = "SELECT ivalue FROM prefs WHERE key=?1 AND kind=0;";
constexpr const char* kGetFloat = "SELECT fvalue FROM prefs WHERE key=?1 AND kind=1;";
constexpr const char* kGetString = "SELECT svalue FROM prefs WHERE key=?1 AND kind=2;";
constexpr const char* kHas = "SELECT 1 FROM prefs WHERE key=?1;";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key=?1;";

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

PreferencesStore::~PreferencesStore() { Close(); }

void PreferencesStore::Close() {
  for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
  _statements.clear();
  if (_db) sqlite3_close_v2(_db);
  _db = nullptr;
}

bool PreferencesStore::OpenDatabase(const std::string& path) {
  Close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  sqlite3_busy_timeout(_db, 2000);
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
      "ivalue INTEGER, fvalue REAL, svalue TEXT) WITHOUT ROWID;";
  if (sqlite3_exec(_db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  // A damaged file can open and still fail on its pages: check it before trusting it.
  Statement check{Prepare("PRAGMA quick_check;")};
  bool ok = check.stmt && sqlite3_step(check.stmt) == SQLITE_ROW;
  if (ok) {
    const unsigned char* text = sqlite3_column_text(check.stmt, 0);
    ok = text && std::string(reinterpret_cast<const char*>(text)) == "ok";
  }
  if (check.stmt) sqlite3_finalize(check.stmt);
  check.stmt = nullptr;
  if (!ok) {
    Close();
    return false;
  }
  return true;
}

std::unique_ptr<PreferencesStore> PreferencesStore::Open(const std::string& path) {
  std::unique_ptr<PreferencesStore> store(new PreferencesStore());
  store->_path = path;
  if (path != ":memory:") {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
  }
  if (store->OpenDatabase(path)) return store;
  if (path == ":memory:") {
    Debug::LogError("Preferences: cannot open an in-memory store.");
    return store;
  }
  // Move the file (and its journal files) aside under a timestamped name, then start fresh.
  std::string aside = path + ".damaged-" + Timestamp();
  std::error_code ec;
  for (int n = 1; fs::exists(aside, ec); ++n) aside = path + ".damaged-" + Timestamp() + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ec2;
    if (fs::exists(path + suffix, ec2)) fs::rename(path + suffix, aside + suffix, ec2);
  }
  if (ec) {
    Debug::LogError("Preferences: " + path + " is damaged and could not be moved aside (" + ec.message() +
                    "); using an in-memory store.");
    store->OpenDatabase(":memory:");
    return store;
  }
  Debug::LogError("Preferences: " + path + " could not be read; moved aside to " + aside + " and started fresh.");
  store->_movedAside = aside;
  if (!store->OpenDatabase(path)) store->OpenDatabase(":memory:");
  return store;
}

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

void PreferencesStore::Write(const std::string& key, Kind kind, const void* value) {
  std::lock_guard lock(_mutex);
  Use st{Cached(kUpsert)};
  if (!st.stmt) return;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.stmt, 2, static_cast<int>(kind));
  sqlite3_bind_null(st.stmt, 3);
  sqlite3_bind_null(st.stmt, 4);
  sqlite3_bind_null(st.stmt, 5);
  switch (kind) {
    case Kind::Int: sqlite3_bind_int64(st.stmt, 3, *static_cast<const int*>(value)); break;
    case Kind::Float: sqlite3_bind_double(st.stmt, 4, *static_cast<const float*>(value)); break;
    case Kind::String: {
      auto* s = static_cast<const std::string*>(value);
      sqlite3_bind_text(st.stmt, 5, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      break;
    }
  }
  if (sqlite3_step(st.stmt) != SQLITE_DONE)
    Debug::LogError("Preferences: writing '" + key + "' failed: " + sqlite3_errmsg(_db));
}

void PreferencesStore::SetInt(const std::string& key, int value) { Write(key, Kind::Int, &value); }
void PreferencesStore::SetFloat(const std::string& key, float value) { Write(key, Kind::Float, &value); }
void PreferencesStore::SetString(const std::string& key, const std::string& value) {
  Write(key, Kind::String, &value);
}

int PreferencesStore::GetInt(const std::string& key, int defaultValue) const {
  std::lock_guard lock(_mutex);
  Use st{Cached(kGetInt)};
  if (!st.stmt) return defaultValue;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.stmt) != SQLITE_ROW) return defaultValue;
  return static_cast<int>(sqlite3_column_int64(st.stmt, 0));
}

float PreferencesStore::GetFloat(const std::string& key, float defaultValue) const {
  std::lock_guard lock(_mutex);
  Use st{Cached(kGetFloat)};
  if (!st.stmt) return defaultValue;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.stmt) != SQLITE_ROW) return defaultValue;
  return static_cast<float>(sqlite3_column_double(st.stmt, 0));
}

std::string PreferencesStore::GetString(const std::string& key, const std::string& defaultValue) const {
  std::lock_guard lock(_mutex);
  Use st{Cached(kGetString)};
  if (!st.stmt) return defaultValue;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.stmt) != SQLITE_ROW) return defaultValue;
  const void* data = sqlite3_column_blob(st.stmt, 0);
  int size = sqlite3_column_bytes(st.stmt, 0);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

bool PreferencesStore::HasKey(const std::string& key) const {
  std::lock_guard lock(_mutex);
  Use st{Cached(kHas)};
  if (!st.stmt) return false;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.stmt) == SQLITE_ROW;
}

void PreferencesStore::DeleteKey(const std::string& key) {
  std::lock_guard lock(_mutex);
  Use st{Cached(kDelete)};
  if (!st.stmt) return;
  sqlite3_bind_text(st.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_step(st.stmt);
}

void PreferencesStore::DeleteAll() {
  std::lock_guard lock(_mutex);
  Statement st{Prepare("DELETE FROM prefs;")};
  if (st.stmt) sqlite3_step(st.stmt);
}

std::vector<std::string> PreferencesStore::Keys() const {
  std::vector<std::string> out;
  std::lock_guard lock(_mutex);
  Statement st{Prepare("SELECT key FROM prefs ORDER BY key;")};
  if (!st.stmt) return out;
  while (sqlite3_step(st.stmt) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, 0)));
  return out;
}

// ---- process-wide access -----------------------------------------------------------------------

namespace {
std::mutex g_storeMutex;
std::shared_ptr<PreferencesStore>& CurrentStore() {
  static std::shared_ptr<PreferencesStore> store;
  return store;
}
}  // namespace

void PlayerPrefs::SetStore(std::shared_ptr<PreferencesStore> store) {
  std::lock_guard lock(g_storeMutex);
  CurrentStore() = std::move(store);
}

PreferencesStore& PlayerPrefs::Store() {
  std::lock_guard lock(g_storeMutex);
  auto& store = CurrentStore();
  if (!store) store = PreferencesStore::Open(":memory:");
  return *store;
}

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
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir.string();
}

}  // namespace Engine
