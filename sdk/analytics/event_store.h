#pragma once
// The analytics events waiting for delivery: a table of its own in the preferences database, one
// row per event keyed by its id, in the order they were stored. Adding or removing one row costs
// the same whatever the count. Every write is in the database's log when the call returns, so the
// rows survive a killed process. When the file is deleted or replaced under the running program and
// the preferences store writes everything to a new file, the rows follow it there. Main thread only;
// the log is copied into the file (a checkpoint, which waits for the disk) on a thread of the
// store's own, so no write waits for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Orv::Analytics {

class EventStore {
 public:
  struct Row {
    std::string id;
    std::string body;
    int64_t seq = 0;
    int runs = 0;  // runs that read the row for sending before this one
  };

  // The database file of the preferences store (":memory:" gives a private in-memory table).
  // Throws std::runtime_error when the file cannot be opened.
  static std::unique_ptr<EventStore> Open(const std::string& path);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Asked when the path no longer names the open file: it makes the preferences store look at
  // its file now, and says whether the path then names the file that store writes to. The rows
  // then move there, each once; until then they stay in the open file and every write asks again.
  // Every write looks first, and so does the store's end.
  void FollowFileOf(std::function<bool()> renewed) { _renewed = std::move(renewed); }

  // False when a row with that id is stored already (nothing changes).
  bool Put(const std::string& id, const std::string& body);
  // Put, then the oldest rows past `keepAtMost`, in one transaction (one write to the log).
  // Returns the ids of the rows that went, oldest first.
  std::vector<std::string> PutKeepingAtMost(const std::string& id, const std::string& body, size_t keepAtMost);
  bool Contains(const std::string& id) const;
  // Removes the rows of those ids in one transaction; unknown ids are ignored. Returns how many went.
  size_t Remove(const std::vector<std::string>& ids);
  // Every row, oldest first.
  std::vector<Row> LoadAll() const;
  // At most `limit` rows after `afterSeq` and up to `throughSeq`, oldest first: a run reads its
  // backlog chunk by chunk as it sends it.
  std::vector<Row> LoadAfter(int64_t afterSeq, int64_t throughSeq, size_t limit) const;
  // The newest row's sequence number (0 when empty).
  int64_t LastSeq() const;
  // Counts one more run that read these rows for sending.
  void CountRun(const std::vector<std::string>& ids);
  // Limits the file to this many pages (tests: a disk that fills up).
  void SetMaxPageCount(int64_t pages);
  size_t Count() const { return _count; }
  // Removes the `count` oldest rows and returns their ids, oldest first.
  std::vector<std::string> DropOldest(size_t count);

  // Checkpoints the store's thread has run (tests).
  size_t CheckpointsRun() const;
  // Past this many pages in the log the store's thread copies it into the file.
  static constexpr int kCheckpointPages = 256;

  static constexpr const char* kTable = "analytics_events";
  // Past this sequence number the rows are numbered again (far from the 64-bit end).
  static constexpr int64_t kRenumberAbove = int64_t{1} << 62;

 private:
  EventStore() = default;
  // Opens the file and readies the table; throws when it cannot.
  void Connect(const std::string& path);
  void RememberIdentity();
  // Moves the rows when the path names a new file of the preferences store. True when the path
  // names the open file afterwards.
  bool Follow(bool onlyToAFileThere);
  // Copies every row to the file the path names now, then works on that file.
  void MoveTo(const std::string& path);
  bool PutRow(const std::string& id, const std::string& body);
  void Finalize();
  sqlite3_stmt* Statement(const char* sql) const;
  // Runs a cached statement without results (the transactions' own: parsed once).
  void Step(const char* sql);
  // Numbers the rows again from 1, in order, when the sequence nears its end.
  void RenumberIfNear();
  void Renumber();
  int Insert(const std::string& id, const std::string& body);
  std::vector<Row> ReadRows(sqlite3_stmt* statement) const;
  void Exec(const char* sql) const;

  class Checkpointer;
  // The thread, on a connection of its own; none when it could not start (the connection then
  // checkpoints itself, as SQLite does by default).
  void StartCheckpointer();
  static int OnCommit(void* self, sqlite3* db, const char* schema, int pages);

  sqlite3* _db = nullptr;
  std::unique_ptr<Checkpointer> _checkpointer;
  std::string _path;
  // The open file, to tell when the path names another one.
  bool _haveIdentity = false;
  unsigned long long _dev = 0, _ino = 0;
  std::function<bool()> _renewed;
  bool _moveFailing = false;  // said once per run of failures
  size_t _count = 0;          // kept here: counting the table would read every row
  mutable std::vector<std::pair<const char*, sqlite3_stmt*>> _statements;
};

}  // namespace Orv::Analytics
