/*
 * Finds out whether a web address answers by sending a HEAD request through libcurl; only a 2xx
 * status counts as connected. Check does this on the calling thread, while CheckAsync posts the
 * same work to a task executor and passes the answer to a callback. Settings and counters live in
 * a State shared with the posted tasks, so a check that outlasts the probe still has its data. The
 * destructor waits for running checks, but not without limit.
 */
#include "platform/http_probe/http_probe.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/tasks/task_executor.h"
#include "platform/curl/curl_library.h"

namespace Platform {

namespace {

// libcurl, loaded with the first check; a library that cannot be loaded is said once.
const Curl::Library* CurlLibrary() {
  std::string problem;
  const Curl::Library* curl = Curl::Load(&problem);
  static std::once_flag told;
  if (!curl) std::call_once(told, [&] { Engine::Debug::LogError("HTTP probe: " + problem); });
  return curl;
}

void Deliver(const HttpProbe::ResultCallback& onResult, bool connected) {
  Engine::Guard("HTTP probe", "result callback", [&] { onResult(connected); });
}

}  // namespace

struct HttpProbe::State {
  HttpProbeSettings settings;
  std::atomic<std::size_t> requestsStarted{0};
  std::mutex mutex;
  std::condition_variable finished;
  // Checks posted and not yet finished; changed only under mutex, which the destructor's wait
  // relies on.
  int running = 0;

  bool Check();
};

HttpProbe::HttpProbe(HttpProbeSettings settings, Engine::TaskExecutor* tasks)
    : _state(std::make_shared<State>()), _tasks(tasks) {
  _state->settings = std::move(settings);
}

HttpProbe::~HttpProbe() {
  // Each check ends within its timeout; the margin covers a loaded machine.
  const auto limit = std::chrono::steady_clock::now() + 2 * _state->settings.timeout + std::chrono::seconds(10);
  // With a timeout of 3 s this waits at most 16 s: twice 3, plus 10.
  std::unique_lock lock(_state->mutex);
  if (!_state->finished.wait_until(lock, limit, [&] { return _state->running == 0; }))
    Engine::Debug::LogWarning("HTTP probe: a check outlived its timeout; its answer is dropped");
}

const HttpProbeSettings& HttpProbe::Settings() const { return _state->settings; }

std::size_t HttpProbe::RequestsStarted() const { return _state->requestsStarted.load(); }

bool HttpProbe::Check() const { return _state->Check(); }

// An executor given to the constructor comes first, then the runtime's own when called on its main
// thread, and otherwise one that the probe makes on first need and keeps.
Engine::TaskExecutor& HttpProbe::Tasks() {
  if (_tasks) return *_tasks;
  if (auto* runtime = Engine::Runtime::TryCurrent(); runtime && runtime->IsMainThread())
    return runtime->Service<Engine::TaskExecutor>();
  if (!_ownTasks) _ownTasks = std::make_unique<Engine::TaskExecutor>();
  return *_ownTasks;
}

bool HttpProbe::State::Check() {
  if (settings.url.empty()) {
    return false;
  }
  const Curl::Library* lib = CurlLibrary();
  if (!lib) {
    return false;
  }
  Curl::Easy handle(*lib);
  if (!handle) {
    Engine::Debug::LogWarning("HTTP probe: no request handle");
    return false;
  }
  // Counted only here, so an empty address or a missing library does not count as a request.
  ++requestsStarted;

  // curl reads 0 as "no limit", so a zero or negative setting is held at 1 ms.
  const long timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(settings.timeout.count(), 1));
  // curl writes into this buffer during Perform, so it must live until then. It starts empty, so
  // an empty text afterwards means curl gave no details.
  char error[CURL_ERROR_SIZE] = {};
  handle.Set(CURLOPT_URL, settings.url.c_str());
  handle.Set(CURLOPT_NOBODY, 1L);
  handle.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed, so a 301 reaches the status test below and counts as not
  // connected.
  handle.Set(CURLOPT_FOLLOWLOCATION, 0L);
  handle.Set(CURLOPT_TIMEOUT_MS, timeoutMs);
  handle.Set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Signals would reach the wrong thread; the resolver times out on its own.
  handle.Set(CURLOPT_NOSIGNAL, 1L);
  handle.Set(CURLOPT_ERRORBUFFER, error);

  const CURLcode result = handle.Perform();
  if (result != CURLE_OK) {
    Engine::Debug::LogDebug(std::string("HTTP probe: HEAD request failed: ") +
                            (error[0] != '\0' ? error : lib->easyStrerror(result)));
    return false;
  }
  long status = 0;
  handle.Get(CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    Engine::Debug::LogDebug("HTTP probe: HEAD request answered with status " + std::to_string(status));
    return false;
  }
  return true;
}

void HttpProbe::CheckAsync(ResultCallback onResult) {
  if (!onResult) {
    return;
  }
  auto callback = std::make_shared<ResultCallback>(std::move(onResult));
  {
    std::lock_guard lock(_state->mutex);
    // Counted before posting; otherwise the destructor could see zero while the task still waits
    // in the queue.
    ++_state->running;
  }
  auto state = _state;
  auto finish = [state] {
    std::lock_guard lock(state->mutex);
    --state->running;
    state->finished.notify_all();
  };
  const bool posted = Tasks().Post([state, callback, finish] {
    Deliver(*callback, state->Check());
    // Runs after the callback has returned, so the destructor waits for callbacks too.
    finish();
  }) != 0;
  if (!posted) {
    // Callers wait for the answer, so it must come even without a worker.
    Engine::Debug::LogError("HTTP probe: no worker takes the check");
    // No task will lower the count, so it is done here. The callback then gets false on the
    // calling thread, before CheckAsync returns.
    finish();
    Deliver(*callback, false);
  }
}

}  // namespace Platform
