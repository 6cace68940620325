#pragma once
// The stored-preferences store: typed int, float and string values in one SQLite file.
// Every write has reached the database's write-ahead log when the call returns, so it survives a
// crash of the process. A file that cannot be opened or read is moved aside, never deleted.
// A write that fails (a full disk) is kept in memory, read back from there and retried at the next
// write; UnsavedKeys() names what has still not reached the file.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

struct PreferencesOptions {
  // How long a call waits for another connection's lock before it gives up. A file that stays
  // busy is in use, never damaged.
  int busyTimeoutMs = 5000;
  // How often a write checks that the path still names the open file (deleted or replaced under
  // the running program). 0 checks at every write.
  int fileCheckIntervalMs = 1000;
  // The caller holds the data-folder lock, so no other process opens the file: the write-ahead
  // log's index then lives in this process's memory instead of a -shm file (one that cannot be
  // written would end the program with SIGBUS at the closing checkpoint). Other connections of
  // this process, such as the analytics event store, still share the file; another process is
  // kept out.
  bool soleUser = false;
};

class PreferencesStore {
 public:
  // Ok: the file is open. Busy: another program held it past the busy timeout; nothing was moved
  // and nothing is stored. Unusable: the file cannot be opened or written at all (a read-only file
  // or folder, a folder in its place); nothing was moved and nothing is stored.
  enum class State { Ok, Busy, Unusable };

  // ":memory:" gives a private in-memory store. The file and its journals are made 0600.
  static std::unique_ptr<PreferencesStore> Open(const std::string& path, const PreferencesOptions& options = {});
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  // Reads return the default when the key is missing or holds another type. A stored integer
  // outside the range of an int reads as missing, with an error line.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  // False when the write did not reach the file; the value is then kept in memory (reads return it)
  // and retried at the next write. The first failure of a run of failures says what and why.
  bool SetInt(const std::string& key, int value);
  bool SetFloat(const std::string& key, float value);
  bool SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes are durable on return already; this checks that the file is still the one open and
  // retries what is kept in memory. Call it before asking UnsavedKeys() at the end of a run.
  void Save();
  // Copies what the write-ahead log holds into the database file and syncs both, so that closing
  // the store afterwards has little left to do. Safe on any thread; writes wait while it runs.
  void Checkpoint();
  // Save(), then true when the path names the file the store writes to (false when the file was
  // deleted or replaced and no new one could be made): another connection to the database (the
  // analytics event store) can then follow it there.
  bool CheckFile();

  // Keys whose latest value has not reached the file.
  std::vector<std::string> UnsavedKeys() const;
  // What was not saved and why, in plain words; nothing when everything reached the file.
  std::optional<std::string> UnsavedProblem() const;

  std::vector<std::string> Keys() const;
  const std::string& path() const { return _path; }
  // Set when the file was damaged and moved aside at open.
  const std::optional<std::string>& movedAsideTo() const { return _movedAside; }
  State state() const { return _state; }
  // What is wrong when the state is not Ok, in plain words.
  const std::string& problem() const { return _problem; }

 private:
  enum class Kind { Int = 0, Float = 1, String = 2 };
  enum class OpenResult { Ok, Damaged, Busy, Unusable };
  struct Value {
    Kind kind;
    int64_t i = 0;
    double f = 0;
    std::string s;
  };
  PreferencesStore() = default;
  OpenResult OpenDatabase(const std::string& path);
  OpenResult Setup();
  void Close();
  // Prepared once per statement text and reused; the caller holds _mutex.
  sqlite3_stmt* Cached(const char* sql) const;
  sqlite3_stmt* Prepare(const char* sql) const;
  bool Write(const std::string& key, Value value);
  // Writes every kept value; the caller holds _mutex. Empty on success, else why not.
  std::optional<std::string> FlushPending();
  bool Upsert(const std::string& key, const Value& value);
  const Value* PendingValue(const std::string& key, Kind kind) const;
  // The caller holds _mutex. False when the path no longer names the open file and a new file
  // could not be made.
  bool CheckFileIdentity(bool force);
  bool WriteToNewFile(const std::string& why);
  void RememberIdentity();

  sqlite3* _db = nullptr;
  int _busyTimeoutMs = 5000;
  State _state = State::Ok;
  std::string _problem;
  mutable std::mutex _mutex;
  mutable std::map<const char*, sqlite3_stmt*> _statements;
  std::string _path;
  std::optional<std::string> _movedAside;
  int _fileCheckIntervalMs = 1000;
  const char* _vfs = nullptr;
  // Values that did not reach the file, newest per key, and why the last attempt failed.
  std::map<std::string, Value> _pending;
  std::string _pendingWhy;
  bool _failureReported = false;
  // The open file as it was when opened, and whether the path still names it.
  bool _haveIdentity = false;
  unsigned long long _dev = 0, _ino = 0;
  long long _lastCheckMs = 0;
  bool _fileLost = false;
  mutable std::map<std::string, bool> _reportedOutOfRange;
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
  static bool SetInt(const std::string& key, int value) { return Store().SetInt(key, value); }
  static bool SetFloat(const std::string& key, float value) { return Store().SetFloat(key, value); }
  static bool SetString(const std::string& key, const std::string& value) { return Store().SetString(key, value); }
  static bool HasKey(const std::string& key) { return Store().HasKey(key); }
  static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
  static void DeleteAll() { Store().DeleteAll(); }
  static void Save() { Store().Save(); }
  // The app asks at the end of a run (after Save()) and exits non-zero when something is left.
  static std::vector<std::string> UnsavedKeys() { return Store().UnsavedKeys(); }
  static std::optional<std::string> UnsavedProblem() { return Store().UnsavedProblem(); }
  // Moves on with every write or delete through any store, and when the store is swapped: a value
  // kept in memory is still what the store holds while this has not moved since it was read.
  static uint64_t ChangeStamp();
};

// The user's data folder: --data-dir, else $CUPDUEL_DATA_DIR, else $XDG_DATA_HOME/cupduel, else
// ~/.local/share/cupduel. Created (0700) when missing.
std::string ResolveDataDirectory(const std::string& overrideDir = {});

// What keeps a data folder from holding the preferences (not a folder, not writable, on a
// read-only file system, too long a path), or nothing when it can be used.
std::optional<std::string> DataDirectoryProblem(const std::string& dir);

// Held for a run so a second program on the same data folder is refused instead of racing the
// first. The lock ends with the process, however it ends.
class DataDirectoryLock {
 public:
  // Nothing when the folder is locked by another program (why: in *problem).
  static std::unique_ptr<DataDirectoryLock> Acquire(const std::string& dir, std::string* problem);
  ~DataDirectoryLock();
  DataDirectoryLock(const DataDirectoryLock&) = delete;
  DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;

 private:
  explicit DataDirectoryLock(int fd) : _fd(fd) {}
  int _fd;
};

}  // namespace Engine
