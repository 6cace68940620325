#pragma once
// Connectivity probe: one HTTP HEAD request to a configured address. A 2xx answer means the
// device is connected; any other status, a timeout, a refused connection or a TLS failure means
// it is not. The address is a setting and empty by default: with no address nothing is sent and
// the answer is always "not connected".

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

  explicit HttpProbe(HttpProbeSettings settings = {});
  // Waits for checks started with CheckAsync that are still running (each ends within the
  // timeout), so no callback runs after the probe is gone.
  ~HttpProbe();
  HttpProbe(const HttpProbe&) = delete;
  HttpProbe& operator=(const HttpProbe&) = delete;

  const HttpProbeSettings& Settings() const { return _settings; }

  // Blocks until the answer is in or the timeout has passed. Safe to call from any thread.
  bool Check() const;

  // Runs Check on a worker thread and calls onResult there, exactly once; the caller hands the
  // result on to its own thread. Only when no thread can be started is onResult called at once,
  // with false, on the calling thread. An empty onResult starts nothing. Start checks and destroy
  // the probe from one thread.
  void CheckAsync(ResultCallback onResult);

  // How many requests this probe has started (checks with an empty address start none).
  std::size_t RequestsStarted() const { return _requestsStarted.load(); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void JoinFinishedWorkers();

  HttpProbeSettings _settings;
  mutable std::atomic<std::size_t> _requestsStarted{0};
  std::vector<Worker> _workers;
};

}  // namespace Platform
