/*
 * Keeps analytics events as rows of a SQLite table in the order they were added, with a run count
 * on each row. Opening brings an older table up to date and reads the number of rows into _count,
 * which later writes adjust so that they need not count again. Put, PutKeepingAtMost, Remove and
 * CountRun call Follow before they fetch a statement or begin a transaction, because a move to a
 * new file replaces the connection and drops the cached statements. Checkpoints of the write-ahead
 * log run on a second connection in their own thread, requested by the commit hook.
 */
#include "sdk/analytics/event_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/core/log.h"

namespace Orv::Analytics {

namespace {

// Resets the statement when the scope ends, so it can be reused.
struct StatementScope {
  sqlite3_stmt* statement;
  // A statement must be reset before it can be bound again, and a SELECT left unreset would keep
  // its read snapshot open. Reset alone keeps the bound values, hence the second call.
  ~StatementScope() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before the
// step. The explicit size keeps embedded zero bytes.
void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The text is fetched before its size, because fetching may convert the value and change the byte
// count. The copy is needed as the pointer ends with the next step or reset. NULL reads as an
// empty text.
std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  int size = sqlite3_column_bytes(statement, column);
  return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

// AUTOINCREMENT keeps the number of a deleted row from being given out again, and UNIQUE on id is
// what makes a second insert of the same event a no-op. The same columns stand in
// kCreateRenewedTable and in Renumber; change the three together.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS analytics_events ("
    "seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL, "
    "runs INTEGER NOT NULL DEFAULT 0)";
constexpr const char* kCreateRenewedTable =
    "CREATE TABLE IF NOT EXISTS renewed.analytics_events ("
    "seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL, "
    "runs INTEGER NOT NULL DEFAULT 0)";

// NOMUTEX leaves out SQLite's own locking, so one connection must not be used by two threads at
// once; the checkpointer therefore opens its own.
sqlite3* OpenConnection(const std::string& path) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    // A failed open usually still hands back a handle, which has to be closed after its message is
    // copied; closing null does nothing.
    sqlite3_close(db);
    throw std::runtime_error("Cannot open the analytics event store " + path + ": " + message);
  }
  // The preferences store shares the file; wait for its writes instead of failing.
  sqlite3_busy_timeout(db, 5000);
  // In WAL mode commits then do not wait for a disk sync: a power cut can lose the latest ones but
  // does not corrupt the file.
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

// Owns the connection it is given and closes it only after the thread has ended. Requests made
// while a checkpoint runs merge into one flag, so they lead to one further run and not to a queue.
class EventStore::Checkpointer {
 public:
  explicit Checkpointer(sqlite3* db) : _db(db), _thread([this] { Run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_one();
    _thread.join();
    sqlite3_close(_db);
  }
  void Request() {
    {
      std::lock_guard lock(_mutex);
      _due = true;
    }
    _wake.notify_one();
  }
  size_t runs() const { return _runs.load(); }

 private:
  void Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _stop || _due; });
      // Stop goes before a pending request, so closing does not start another checkpoint.
      if (_stop) return;
      _due = false;
      // Unlocked during the disk work, so that Request, called from a commit, does not wait for
      // it.
      lock.unlock();
      // Passive: it never waits for, nor holds up, a writer; what it could not copy goes next time.
      sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      _runs.fetch_add(1);
      lock.lock();
    }
  }

  sqlite3* _db;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _stop = false;
  bool _due = false;
  std::atomic<size_t> _runs{0};
  std::thread _thread;  // last: it starts once the rest is ready
};

std::unique_ptr<EventStore> EventStore::Open(const std::string& path) {
  std::unique_ptr<EventStore> store(new EventStore());
  store->Connect(path);
  return store;
}

void EventStore::Connect(const std::string& path) {
  _path = path;
  _db = OpenConnection(path);
  // The order matters: the table must exist before its columns are listed, and the runs column
  // must be there before RenumberIfNear, whose copy reads it.
  Exec("PRAGMA journal_mode=WAL");
  Exec(kCreateTable);
  // A table of an earlier version has no run count yet.
  bool hasRuns = false;
  {
    sqlite3_stmt* columns = Statement("PRAGMA table_info(analytics_events)");
    // Column 1 of table_info is the column's name. The scope ends the listing before the table is
    // altered.
    StatementScope scope{columns};
    while (sqlite3_step(columns) == SQLITE_ROW) hasRuns = hasRuns || ColumnText(columns, 1) == "runs";
  }
  if (!hasRuns) Exec("ALTER TABLE analytics_events ADD COLUMN runs INTEGER NOT NULL DEFAULT 0");
  {
    sqlite3_stmt* count = Statement("SELECT COUNT(*) FROM analytics_events");
    StatementScope scope{count};
    if (sqlite3_step(count) == SQLITE_ROW) _count = static_cast<size_t>(sqlite3_column_int64(count, 0));
  }
  RenumberIfNear();
  RememberIdentity();
  StartCheckpointer();
}

void EventStore::StartCheckpointer() {
  _checkpointer.reset();
  // A second connection to :memory: would open a separate, empty database.
  if (_path == ":memory:") return;
  // Without it the connection checkpoints itself.
  sqlite3* db = nullptr;
  try {
    db = OpenConnection(_path);
    _checkpointer = std::make_unique<Checkpointer>(db);
  } catch (const std::exception&) {
    // When the constructor throws, for instance because no thread can start, the destructor that
    // would close the connection never runs.
    if (db && !_checkpointer) sqlite3_close(db);
    return;
  }
  // Takes the place of the connection's own checkpoints after its commits.
  sqlite3_wal_hook(_db, &EventStore::OnCommit, this);
}

// Runs on the committing thread after each commit in WAL mode; pages is the present length of the
// log. It only raises a flag, and a result other than SQLITE_OK would show up as an error of the
// commit's statement.
int EventStore::OnCommit(void* self, sqlite3*, const char*, int pages) {
  auto* store = static_cast<EventStore*>(self);
  if (pages >= kCheckpointPages && store->_checkpointer) store->_checkpointer->Request();
  return SQLITE_OK;
}

size_t EventStore::CheckpointsRun() const { return _checkpointer ? _checkpointer->runs() : 0; }

// Device and inode tell the open file from another one that later takes the same path. For a
// database in memory, or when stat fails, there is no identity and Follow leaves the connection
// alone.
void EventStore::RememberIdentity() {
  struct stat st {};
  _haveIdentity = _path != ":memory:" && ::stat(_path.c_str(), &st) == 0;
  _dev = st.st_dev;
  _ino = st.st_ino;
}

// True when the open connection belongs to the file at the path, if need be after a move. Must be
// called outside a transaction, since MoveTo begins its own, and statements fetched earlier are
// invalid after a move.
bool EventStore::Follow(bool onlyToAFileThere) {
  if (!_haveIdentity) return true;
  struct stat st {};
  auto namesOpenFile = [&] { return ::stat(_path.c_str(), &st) == 0 && st.st_dev == _dev && st.st_ino == _ino; };
  if (namesOpenFile()) return true;
  if (onlyToAFileThere && ::stat(_path.c_str(), &st) != 0) return false;
  // Only the preferences store may make the new file: one made here would look to it like
  // somebody else's file and be moved aside.
  if (!_renewed || !_renewed()) return false;
  // The callback may have left the open file at its path. This call also refreshes st for a later
  // look.
  if (namesOpenFile()) return true;
  if (::stat(_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  try {
    MoveTo(_path);
  } catch (const std::exception& e) {
    // The rows stay in the open file; the next write tries again.
    if (!_moveFailing)
      Engine::Debug::LogError(std::string("Analytics event store: the stored events cannot move to the new file at ") +
                              _path + " (" + e.what() + "); they are kept and moved at the next write.");
    _moveFailing = true;
    return false;
  }
  _moveFailing = false;
  Engine::Debug::LogWarning("Analytics event store: " + std::to_string(_count) +
                            " stored events moved to the new file at " + _path + ".");
  return true;
}

// Copies through the old connection with the new file attached, and swaps connections only after
// the commit. On failure the new handle is closed and the store goes on with the old file.
void EventStore::MoveTo(const std::string& path) {
  sqlite3* fresh = OpenConnection(path);
  try {
    sqlite3_stmt* attach = nullptr;
    if (sqlite3_prepare_v2(_db, "ATTACH DATABASE ?1 AS renewed", -1, &attach, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(_db));
    Bind(attach, 1, path);
    int step = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (step != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
    // The new file holds a copy of the table as it was when it was written: this connection's
    // rows are the newer ones, so they replace it whole, numbers and run counts kept.
    try {
      Exec("BEGIN IMMEDIATE");
      Exec(kCreateRenewedTable);
      Exec("DELETE FROM renewed.analytics_events");
      Exec(
          "INSERT INTO renewed.analytics_events (seq, id, body, runs) "
          "SELECT seq, id, body, runs FROM main.analytics_events ORDER BY seq");
      // The copy sets the counter to the highest number copied. If 10 numbers were given out and
      // rows 9 and 10 are gone, that would be 8 and the next row would get 9 again; taking over
      // the old counter gives 11. The delete comes first because this table does not enforce
      // unique names.
      Exec("DELETE FROM renewed.sqlite_sequence WHERE name = 'analytics_events'");
      Exec(
          "INSERT INTO renewed.sqlite_sequence (name, seq) "
          "SELECT name, seq FROM main.sqlite_sequence WHERE name = 'analytics_events'");
      Exec("COMMIT");
    } catch (...) {
      // Rolled back before the detach, as SQLite does not detach a database that is still in a
      // transaction.
      sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_exec(_db, "DETACH DATABASE renewed", nullptr, nullptr, nullptr);
      throw;
    }
    sqlite3_exec(_db, "DETACH DATABASE renewed", nullptr, nullptr, nullptr);
  } catch (...) {
    sqlite3_close(fresh);
    throw;
  }
  _checkpointer.reset();
  // sqlite3_close refuses a connection that still has statements, so they go first. The hook
  // belongs to a connection as well, which is why StartCheckpointer sets it again on the new one.
  Finalize();
  sqlite3_close(_db);
  _db = fresh;
  RememberIdentity();
  StartCheckpointer();
}

int64_t EventStore::LastSeq() const {
  sqlite3_stmt* statement = Statement("SELECT COALESCE(MAX(seq), 0) FROM analytics_events");
  StatementScope scope{statement};
  return sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
}

void EventStore::RenumberIfNear() {
  if (LastSeq() >= kRenumberAbove) Renumber();
}

// A row numbered near the 64-bit end (written by hand, or by a broken writer) would make every
// later insert fail with "database or disk is full"; numbering again keeps the order.
void EventStore::Renumber() {
  // Cached statements refer to the table that is dropped below; they are prepared again at their
  // next use.
  Finalize();
  // A savepoint and not BEGIN, because PutKeepingAtMost can get here with its transaction open,
  // where a second BEGIN fails.
  Exec("SAVEPOINT renumber");
  try {
    Exec("DROP TABLE IF EXISTS analytics_events_renumbered");
    Exec(
        "CREATE TABLE analytics_events_renumbered ("
        "seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL, "
        "runs INTEGER NOT NULL DEFAULT 0)");
    // Without seq in the list the rows are numbered afresh: 5, 9 and 9223372036854775807 become 1,
    // 2 and 3, and the next insert gets 4. Numbers read before this no longer name the same rows.
    Exec(
        "INSERT INTO analytics_events_renumbered (id, body, runs) "
        "SELECT id, body, runs FROM analytics_events ORDER BY seq");
    Exec("DROP TABLE analytics_events");
    Exec("ALTER TABLE analytics_events_renumbered RENAME TO analytics_events");
    Exec("RELEASE renumber");
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK TO renumber", nullptr, nullptr, nullptr);
    // ROLLBACK TO undoes the changes but leaves the savepoint open; the release ends it.
    sqlite3_exec(_db, "RELEASE renumber", nullptr, nullptr, nullptr);
    throw;
  }
}

// Growth past the limit fails with SQLITE_FULL, the same code as running out of row numbers;
// PutRow tells them apart by the last number.
void EventStore::SetMaxPageCount(int64_t pages) { Exec(("PRAGMA max_page_count=" + std::to_string(pages)).c_str()); }

EventStore::~EventStore() {
  // Rows written since the preferences store made its new file would end with the unlinked one.
  // With no file there yet nothing is made: that store's next save copies them from the open file.
  try {
    if (_db) Follow(true);
  } catch (...) {}
  _checkpointer.reset();
  Finalize();
  if (_db) sqlite3_close(_db);
}

void EventStore::Finalize() {
  for (auto& entry : _statements) sqlite3_finalize(entry.second);
  _statements.clear();
}

void EventStore::Exec(const char* sql) const {
  char* error = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(_db);
    sqlite3_free(error);
    throw std::runtime_error(std::string("Analytics event store: ") + message);
  }
}

void EventStore::Step(const char* sql) {
  sqlite3_stmt* statement = Statement(sql);
  StatementScope scope{statement};
  if (sqlite3_step(statement) != SQLITE_DONE)
    throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errmsg(_db));
}

// The cache owns the statement: callers reset it and never finalize it, and the pointer is good
// until Finalize runs.
sqlite3_stmt* EventStore::Statement(const char* sql) const {
  for (auto& entry : _statements)
    if (entry.first == sql) return entry.second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errmsg(_db));
  _statements.emplace_back(sql, statement);
  return statement;
}

// Returns the raw step code so that PutRow can react to SQLITE_FULL. A known id still gives
// SQLITE_DONE, only with no row changed.
int EventStore::Insert(const std::string& id, const std::string& body) {
  static const char* sql = "INSERT OR IGNORE INTO analytics_events (id, body) VALUES (?1, ?2)";
  sqlite3_stmt* statement = Statement(sql);
  StatementScope scope{statement};
  Bind(statement, 1, id);
  Bind(statement, 2, body);
  return sqlite3_step(statement);
}

bool EventStore::Put(const std::string& id, const std::string& body) {
  Follow(false);
  return PutRow(id, body);
}

// Does not call Follow, since it also runs inside a transaction. Returns false for an id already
// stored, whose old body stays.
bool EventStore::PutRow(const std::string& id, const std::string& body) {
  int step = Insert(id, body);
  // Another writer may have numbered a row near the end since the store was opened.
  if (step == SQLITE_FULL && LastSeq() >= kRenumberAbove) {
    Renumber();
    step = Insert(id, body);
  }
  // The statement is reset already: the code names the failure, not the connection's message.
  if (step != SQLITE_DONE) throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errstr(step));
  bool inserted = sqlite3_changes(_db) > 0;
  if (inserted) ++_count;
  return inserted;
}

// Inserts and trims in one transaction and returns the ids dropped. With 103 rows and a limit of
// 100 the insert makes 104, so the 4 oldest go. A duplicate id inserts nothing and therefore drops
// nothing.
std::vector<std::string> EventStore::PutKeepingAtMost(const std::string& id, const std::string& body,
                                                      size_t keepAtMost) {
  Follow(false);
  // There is room for one more row, so a single insert, which commits by itself, is enough.
  if (_count < keepAtMost) {
    PutRow(id, body);
    return {};
  }
  static const char* oldest = "SELECT seq, id FROM analytics_events ORDER BY seq LIMIT ?1";
  static const char* remove = "DELETE FROM analytics_events WHERE seq = ?1";
  const size_t before = _count;
  std::vector<std::string> ids;
  Step("BEGIN IMMEDIATE");
  try {
    if (PutRow(id, body) && _count > keepAtMost) {
      std::vector<int64_t> seqs;
      {
        sqlite3_stmt* statement = Statement(oldest);
        StatementScope scope{statement};
        sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(_count - keepAtMost));
        while (sqlite3_step(statement) == SQLITE_ROW) {
          seqs.push_back(sqlite3_column_int64(statement, 0));
          ids.push_back(ColumnText(statement, 1));
        }
      }
      // Fetched only after PutRow, because a renumbering there finalizes the statements in the
      // cache.
      sqlite3_stmt* statement = Statement(remove);
      for (const int64_t seq : seqs) {
        StatementScope scope{statement};
        sqlite3_bind_int64(statement, 1, seq);
        if (sqlite3_step(statement) != SQLITE_DONE)
          throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errmsg(_db));
      }
    }
    Step("COMMIT");
    _count -= std::min(_count, ids.size());
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // PutRow has already counted the row that the rollback takes away.
    _count = before;
    throw;
  }
  return ids;
}

bool EventStore::Contains(const std::string& id) const {
  static const char* sql = "SELECT 1 FROM analytics_events WHERE id = ?1";
  sqlite3_stmt* statement = Statement(sql);
  StatementScope scope{statement};
  Bind(statement, 1, id);
  return sqlite3_step(statement) == SQLITE_ROW;
}

// All the deletes happen or none. Unknown ids and repeats change no row and so are not counted in
// the result.
size_t EventStore::Remove(const std::vector<std::string>& ids) {
  if (ids.empty()) return 0;
  Follow(false);
  static const char* sql = "DELETE FROM analytics_events WHERE id = ?1";
  Step("BEGIN IMMEDIATE");
  size_t removed = 0;
  try {
    sqlite3_stmt* statement = Statement(sql);
    for (const auto& id : ids) {
      StatementScope scope{statement};
      Bind(statement, 1, id);
      if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errmsg(_db));
      removed += static_cast<size_t>(sqlite3_changes(_db));
    }
    Step("COMMIT");
    // Lowered only after the commit, so a rollback has nothing to restore; min keeps the unsigned
    // count from wrapping below zero.
    _count -= std::min(_count, removed);
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return removed;
}

// Expects id, body, seq and runs in this order from its queries. An error in the middle throws, so
// a short list is not mistaken for the whole.
std::vector<EventStore::Row> EventStore::ReadRows(sqlite3_stmt* statement) const {
  std::vector<Row> rows;
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW)
    rows.push_back({ColumnText(statement, 0), ColumnText(statement, 1), sqlite3_column_int64(statement, 2),
                    sqlite3_column_int(statement, 3)});
  if (step != SQLITE_DONE) throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errmsg(_db));
  return rows;
}

std::vector<EventStore::Row> EventStore::LoadAll() const {
  static const char* sql = "SELECT id, body, seq, runs FROM analytics_events ORDER BY seq";
  sqlite3_stmt* statement = Statement(sql);
  StatementScope scope{statement};
  return ReadRows(statement);
}

// The lower bound is excluded and the upper one included, so the last row's seq can be passed as
// the next afterSeq. With rows 1, 2, 4 and 7, after 2 through 7 with limit 1 gives 4, and after 4
// gives 7.
std::vector<EventStore::Row> EventStore::LoadAfter(int64_t afterSeq, int64_t throughSeq, size_t limit) const {
  static const char* sql =
      "SELECT id, body, seq, runs FROM analytics_events WHERE seq > ?1 AND seq <= ?2 ORDER BY seq LIMIT ?3";
  sqlite3_stmt* statement = Statement(sql);
  StatementScope scope{statement};
  sqlite3_bind_int64(statement, 1, afterSeq);
  sqlite3_bind_int64(statement, 2, throughSeq);
  sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(limit));
  return ReadRows(statement);
}

// One transaction, so a failure leaves no run counted for only part of the ids; an id no longer
// stored is passed over.
void EventStore::CountRun(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  Follow(false);
  static const char* sql = "UPDATE analytics_events SET runs = runs + 1 WHERE id = ?1";
  Step("BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* statement = Statement(sql);
    for (const auto& id : ids) {
      StatementScope scope{statement};
      Bind(statement, 1, id);
      if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error(std::string("Analytics event store: ") + sqlite3_errmsg(_db));
    }
    Step("COMMIT");
  } catch (...) {
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<std::string> EventStore::DropOldest(size_t count) {
  std::vector<std::string> ids;
  if (count == 0) return ids;
  static const char* sql = "SELECT id FROM analytics_events ORDER BY seq LIMIT ?1";
  {
    // The scope closes before Remove, which may move to a new file and finalize this statement. A
    // count above the number of rows simply yields them all.
    sqlite3_stmt* statement = Statement(sql);
    StatementScope scope{statement};
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(count));
    while (sqlite3_step(statement) == SQLITE_ROW) ids.push_back(ColumnText(statement, 0));
  }
  Remove(ids);
  return ids;
}

}  // namespace Orv::Analytics
