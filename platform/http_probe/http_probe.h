#pragma once
// Connectivity probe: one HTTP HEAD request to a configured address. A 2xx answer means the
// device is connected; any other status, a timeout, a refused connection or a TLS failure means
// it is not. The address is a setting and empty by default: with no address nothing is sent and
// the answer is always "not connected".

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Engine {
class TaskExecutor;
}

namespace Platform {

struct HttpProbeSettings {
  // http:// or https:// address; redirects are not followed. Empty: never connected.
  std::string url;
  // Limit for the whole request, connection included. Values below 1 ms count as 1 ms.
  std::chrono::milliseconds timeout{std::chrono::seconds(5)};
};

class HttpProbe {
 public:
  using ResultCallback = std::function<void(bool connected)>;

  // Checks run on `tasks`; without one, on the running engine's task executor (or, with no
  // engine running, on the probe's own).
  explicit HttpProbe(HttpProbeSettings settings = {}, Engine::TaskExecutor* tasks = nullptr);
  // Waits for checks started with CheckAsync that are still running (each ends within the
  // timeout), so no callback runs after the probe is gone.
  ~HttpProbe();
  HttpProbe(const HttpProbe&) = delete;
  HttpProbe& operator=(const HttpProbe&) = delete;

  const HttpProbeSettings& Settings() const;

  // Blocks until the answer is in or the timeout has passed. Safe to call from any thread.
  bool Check() const;

  // Runs Check on a worker and calls onResult there, exactly once; the caller hands the result on
  // to its own thread. Only when the executor takes no work is onResult called at once, with
  // false, on the calling thread. An empty onResult starts nothing. Start checks and destroy
  // the probe from one thread.
  void CheckAsync(ResultCallback onResult);

  // How many requests this probe has started (checks with an empty address start none).
  std::size_t RequestsStarted() const;

 private:
  struct State;
  Engine::TaskExecutor& Tasks();

  std::shared_ptr<State> _state;  // shared with running checks
  Engine::TaskExecutor* _tasks;
  std::unique_ptr<Engine::TaskExecutor> _ownTasks;
};

}  // namespace Platform
