#include "platform/http_probe/http_probe.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/log.h"

namespace Platform {

namespace {

// libcurl's global set-up is not safe to race with the first requests, so it runs once here.
bool CurlReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) {
      Engine::Debug::LogError("HTTP probe: libcurl could not be initialised");
    }
  });
  return ready;
}

void Deliver(const HttpProbe::ResultCallback& onResult, bool connected) {
  try {
    onResult(connected);
  } catch (const std::exception& e) {
    Engine::Debug::LogError(std::string("HTTP probe: result callback threw: ") + e.what());
  } catch (...) {
    Engine::Debug::LogError("HTTP probe: result callback threw");
  }
}

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

HttpProbe::HttpProbe(HttpProbeSettings settings) : _settings(std::move(settings)) {}

HttpProbe::~HttpProbe() {
  for (auto& worker : _workers) {
    worker.thread.join();
  }
}

bool HttpProbe::Check() const {
  if (_settings.url.empty()) {
    return false;
  }
  if (!CurlReady()) {
    return false;
  }
  std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
  if (!handle) {
    Engine::Debug::LogWarning("HTTP probe: no request handle");
    return false;
  }
  ++_requestsStarted;

  // curl reads 0 as "no limit", so a zero or negative setting is held at 1 ms.
  const long timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(_settings.timeout.count(), 1));
  char error[CURL_ERROR_SIZE] = {};
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, _settings.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Signals would reach the wrong thread; the resolver times out on its own.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    Engine::Debug::LogDebug(std::string("HTTP probe: HEAD request failed: ") +
                            (error[0] != '\0' ? error : curl_easy_strerror(result)));
    return false;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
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
  JoinFinishedWorkers();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto callback = std::make_shared<ResultCallback>(std::move(onResult));
  std::thread thread;
  try {
    thread = std::thread([this, callback, done] {
      Deliver(*callback, Check());
      done->store(true);
    });
  } catch (const std::system_error& e) {
    // Callers wait for the answer, so it must come even without a worker.
    Engine::Debug::LogError(std::string("HTTP probe: no worker thread: ") + e.what());
    Deliver(*callback, false);
    return;
  }
  _workers.push_back(Worker{std::move(thread), std::move(done)});
}

void HttpProbe::JoinFinishedWorkers() {
  auto finished = std::partition(_workers.begin(), _workers.end(),
                                 [](const Worker& worker) { return !worker.done->load(); });
  for (auto it = finished; it != _workers.end(); ++it) {
    it->thread.join();
  }
  _workers.erase(finished, _workers.end());
}

}  // namespace Platform
