#pragma once
// Stand-in for the remote-config service: defaults, fetch, activate, values by key, last fetch
// status; the last activated values are kept in the data folder, so a run starts with them.
// Its source is a JSON object of key to value read from a URL setting (file:// or https://). An
// empty URL means no service: every fetch fails at once and the defaults hold.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {
class MainThreadDispatcher;
class TaskExecutor;
}  // namespace Engine

namespace Platform {

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Unknown, Error, Throttled };

// The value of one key as the service hands it out.
class ConfigValue {
 public:
  ConfigValue() = default;
  explicit ConfigValue(nlohmann::json value, bool fromDefault) : _value(std::move(value)), _default(fromDefault) {}
  // Text of the value: strings as they are, numbers in the invariant form, arrays and objects as
  // JSON text, booleans "true"/"false", a missing key as "".
  std::string StringValue() const;
  // true for a JSON true or the texts "true", "1", "yes", "on" (any case); false otherwise.
  bool BooleanValue() const;
  bool IsDefault() const { return _default; }
  bool Exists() const { return !_value.is_null(); }

 private:
  nlohmann::json _value;
  bool _default = false;
};

struct RemoteConfigSettings {
  std::string url;  // empty: no service
  std::chrono::milliseconds timeout{10000};
  // Bounds of the source: a larger or deeper one is refused as corrupt.
  size_t maxBytes = 1024 * 1024;
  size_t maxDepth = 64;
  // Where the active values are kept between runs, as a device keeps them: read as the active
  // values when the service is made, written at each activation. Empty: not kept.
  std::string activatedFile;
};

struct FetchOutcome {
  bool completed = false;  // the task ended without being cancelled and without a fault
  LastFetchStatus status = LastFetchStatus::Pending;
  FetchFailureReason reason = FetchFailureReason::Unknown;
};

class RemoteConfigService {
 public:
  // Fetches run on `tasks`; without one, on the running engine's task executor (or, with no
  // engine running, on the service's own).
  RemoteConfigService(RemoteConfigSettings settings, std::shared_ptr<Engine::MainThreadDispatcher> dispatcher,
                      Engine::TaskExecutor* tasks = nullptr);
  ~RemoteConfigService();
  RemoteConfigService(const RemoteConfigService&) = delete;
  RemoteConfigService& operator=(const RemoteConfigService&) = delete;

  void SetDefaults(const std::map<std::string, nlohmann::json>& defaults);
  // Fetches on a worker. A fetch younger than cacheAge is reused without a request. The
  // continuation runs on the main thread (through the dispatcher), once.
  void FetchAsync(std::chrono::seconds cacheAge, std::function<void(const FetchOutcome&)> continuation);
  // Makes the last fetched values the active ones; false when there was nothing new.
  bool Activate();
  ConfigValue GetValue(const std::string& key) const;
  LastFetchStatus lastFetchStatus() const;
  FetchFailureReason lastFailureReason() const;
  std::vector<std::string> Keys() const;

 private:
  FetchOutcome RunFetch();
  void ReadActivated();
  void WriteActivated() const;
  Engine::TaskExecutor& Tasks();

  RemoteConfigSettings _settings;
  std::shared_ptr<Engine::MainThreadDispatcher> _dispatcher;
  mutable std::mutex _mutex;
  std::map<std::string, nlohmann::json> _defaults;
  std::map<std::string, nlohmann::json> _active;
  std::optional<std::map<std::string, nlohmann::json>> _fetched;
  std::optional<std::chrono::steady_clock::time_point> _lastFetchTime;
  LastFetchStatus _status = LastFetchStatus::Pending;
  FetchFailureReason _reason = FetchFailureReason::Unknown;
  // Fetches still running; the destructor waits for them (each ends within its timeout).
  int _running = 0;
  std::condition_variable _finished;
  Engine::TaskExecutor* _tasks;
  std::unique_ptr<Engine::TaskExecutor> _ownTasks;
};

// A source that was read but cannot be used: too large, not a regular file, or corrupt JSON.
class SourceRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a URL's body (file:// or https://; other schemes refused). file:// reads regular files only;
// a body longer than maxBytes is refused (SourceRefused). Throws std::runtime_error.
std::string FetchUrlText(const std::string& url, std::chrono::milliseconds timeout, size_t maxBytes = 1024 * 1024);

}  // namespace Platform
