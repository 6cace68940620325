// A 1.2 KB preference write (about the size of a player record) through the store, next to the same
// write on a bare SQLite table, on one kind of file (WAL, synchronous=NORMAL).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "engine/prefs/preferences_store.h"

namespace {

const std::string kValue(1200, 'r');

std::string TempDir() {
  char tmpl[] = "/tmp/cupduel-bench-XXXXXX";
  return mkdtemp(tmpl);
}

void BM_PreferenceWrite1200Bytes(benchmark::State& state) {
  std::string dir = TempDir();
  auto store = Engine::PreferencesStore::Open(dir + "/prefs.sqlite");
  int i = 0;
  // Cycles through 64 keys: i = 64 is back at key0, so nearly all writes replace a stored value.
  for (auto _ : state) store->SetString("key" + std::to_string(i++ % 64), kValue);
  // Only the value's 1200 bytes count, not the key's, the same as in the plain SQLite benchmark.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kValue.size()));
  store.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferenceWrite1200Bytes);

void BM_PlainSqliteWrite1200Bytes(benchmark::State& state) {
  std::string dir = TempDir();
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/plain.sqlite").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT);",
               nullptr, nullptr, nullptr);
  // Prepared once outside the loop, so parsing the SQL is not timed.
  sqlite3_stmt* upsert = nullptr;
  // The upsert keeps the table at 64 rows at most; a plain INSERT would fail on the first repeated
  // key.
  sqlite3_prepare_v2(db,
                     "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value=excluded.value;",
                     -1, &upsert, nullptr);
  int i = 0;
  for (auto _ : state) {
    std::string key = "key" + std::to_string(i++ % 64);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the bind.
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert, 2, kValue.data(), static_cast<int>(kValue.size()), SQLITE_TRANSIENT);
    // No transaction is open, so each step commits on its own.
    sqlite3_step(upsert);
    // A stepped statement must be reset before it can be bound again for the next write.
    sqlite3_reset(upsert);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kValue.size()));
  // Finalized first, because sqlite3_close refuses to close a connection that still has prepared
  // statements.
  sqlite3_finalize(upsert);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlainSqliteWrite1200Bytes);

}  // namespace
