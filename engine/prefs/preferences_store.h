#pragma once
// The stored-preferences store: typed int, float and string values in one SQLite file.
// Every write has reached the database's write-ahead log when the call returns, so it survives a
// crash of the process. A file that cannot be opened or read is moved aside, never deleted.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

class PreferencesStore {
 public:
  // ":memory:" gives a private in-memory store.
  static std::unique_ptr<PreferencesStore> Open(const std::string& path);
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // Reads return the default when the key is missing or holds another type.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes are durable on return already; kept for callers that expect it.
  void Save() {}

  std::vector<std::string> Keys() const;
  const std::string& path() const { return _path; }
  // Set when the file was damaged and moved aside at open.
  const std::optional<std::string>& movedAsideTo() const { return _movedAside; }

 private:
  enum class Kind { Int = 0, Float = 1, String = 2 };
  PreferencesStore() = default;
  bool OpenDatabase(const std::string& path);
  void Close();
  // Prepared once per statement text and reused; the caller holds _mutex.
  sqlite3_stmt* Cached(const char* sql) const;
  sqlite3_stmt* Prepare(const char* sql) const;
  void Write(const std::string& key, Kind kind, const void* value);

  sqlite3* _db = nullptr;
  mutable std::mutex _mutex;
  mutable std::map<const char*, sqlite3_stmt*> _statements;
  std::string _path;
  std::optional<std::string> _movedAside;
};

// Process-wide access used by game and SDK code. Until the app sets a store, an in-memory store is
// used, so nothing touches the user's files by accident.
class PlayerPrefs {
 public:
  static void SetStore(std::shared_ptr<PreferencesStore> store);
  static PreferencesStore& Store();

  static int GetInt(const std::string& key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
  static float GetFloat(const std::string& key, float defaultValue = 0.0f) {
    return Store().GetFloat(key, defaultValue);
  }
  static std::string GetString(const std::string& key, const std::string& defaultValue = "") {
    return Store().GetString(key, defaultValue);
  }
  static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
  static void SetFloat(const std::string& key, float value) { Store().SetFloat(key, value); }
  static void SetString(const std::string& key, const std::string& value) { Store().SetString(key, value); }
  static bool HasKey(const std::string& key) { return Store().HasKey(key); }
  static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
  static void DeleteAll() { Store().DeleteAll(); }
  static void Save() {}
};

// The user's data folder: --data-dir, else $CUPDUEL_DATA_DIR, else $XDG_DATA_HOME/cupduel, else
// ~/.local/share/cupduel. Created when missing.
std::string ResolveDataDirectory(const std::string& overrideDir = {});

}  // namespace Engine
