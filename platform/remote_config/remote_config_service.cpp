#include "platform/remote_config/remote_config_service.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/tasks/task_executor.h"

namespace Platform {

namespace {

std::string InvariantNumber(const nlohmann::json& v) {
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get<double>());
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string ConfigValue::StringValue() const {
  if (_value.is_null()) return "";
  if (_value.is_string()) return _value.get<std::string>();
  if (_value.is_boolean()) return _value.get<bool>() ? "true" : "false";
  if (_value.is_number()) return InvariantNumber(_value);
  return _value.dump();
}

bool ConfigValue::BooleanValue() const {
  if (_value.is_boolean()) return _value.get<bool>();
  if (_value.is_number_integer()) return _value.get<long long>() == 1;
  std::string text = StringValue();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "true" || text == "1" || text == "yes" || text == "on";
}

std::string FetchUrlText(const std::string& url, std::chrono::milliseconds timeout) {
  if (url.rfind("https://", 0) != 0 && url.rfind("file://", 0) != 0)
    throw std::runtime_error("only file:// and https:// sources are allowed");
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("curl could not start");
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,file");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
  return body;
}

RemoteConfigService::RemoteConfigService(RemoteConfigSettings settings,
                                         std::shared_ptr<Engine::MainThreadDispatcher> dispatcher,
                                         Engine::TaskExecutor* tasks)
    : _settings(std::move(settings)), _dispatcher(std::move(dispatcher)), _tasks(tasks) {}

RemoteConfigService::~RemoteConfigService() {
  std::unique_lock lock(_mutex);
  _finished.wait(lock, [&] { return _running == 0; });
}

Engine::TaskExecutor& RemoteConfigService::Tasks() {
  if (_tasks) return *_tasks;
  if (auto* runtime = Engine::Runtime::TryCurrent(); runtime && runtime->IsMainThread())
    return runtime->Service<Engine::TaskExecutor>();
  if (!_ownTasks) _ownTasks = std::make_unique<Engine::TaskExecutor>();
  return *_ownTasks;
}

void RemoteConfigService::SetDefaults(const std::map<std::string, nlohmann::json>& defaults) {
  std::lock_guard lock(_mutex);
  _defaults = defaults;
}

FetchOutcome RemoteConfigService::RunFetch() {
  FetchOutcome outcome;
  outcome.completed = true;
  if (_settings.url.empty()) {
    outcome.status = LastFetchStatus::Failure;
    outcome.reason = FetchFailureReason::Error;
    return outcome;
  }
  try {
    std::string text = FetchUrlText(_settings.url, _settings.timeout);
    auto doc = nlohmann::json::parse(text);
    if (!doc.is_object()) throw std::runtime_error("the source is not a JSON object");
    std::map<std::string, nlohmann::json> values;
    for (auto& [key, value] : doc.items()) values[key] = value;
    std::lock_guard lock(_mutex);
    _fetched = std::move(values);
    _lastFetchTime = std::chrono::steady_clock::now();
    outcome.status = LastFetchStatus::Success;
  } catch (const std::exception& e) {
    Engine::Debug::LogWarning(std::string("Remote config fetch failed: ") + e.what());
    outcome.status = LastFetchStatus::Failure;
    outcome.reason = FetchFailureReason::Error;
  }
  return outcome;
}

void RemoteConfigService::FetchAsync(std::chrono::seconds cacheAge,
                                     std::function<void(const FetchOutcome&)> continuation) {
  {
    std::lock_guard lock(_mutex);
    _status = LastFetchStatus::Pending;
    bool fresh = _lastFetchTime && cacheAge.count() > 0 &&
                 std::chrono::steady_clock::now() - *_lastFetchTime < cacheAge;
    if (fresh) {
      _status = LastFetchStatus::Success;
      FetchOutcome cached{true, LastFetchStatus::Success, FetchFailureReason::Unknown};
      _dispatcher->Post([continuation, cached] {
        if (continuation) continuation(cached);
      });
      return;
    }
  }
  {
    std::lock_guard lock(_mutex);
    ++_running;
  }
  auto finish = [this](const FetchOutcome& outcome) {
    std::lock_guard lock(_mutex);
    _status = outcome.status;
    _reason = outcome.reason;
    --_running;
    _finished.notify_all();
  };
  bool posted = Tasks().Post([this, continuation, finish] {
    FetchOutcome outcome = RunFetch();
    auto dispatcher = _dispatcher;
    finish(outcome);  // `this` may go from here on
    dispatcher->Post([continuation, outcome] {
      if (continuation) continuation(outcome);
    });
  }) != 0;
  if (!posted) {
    FetchOutcome refused{false, LastFetchStatus::Failure, FetchFailureReason::Error};
    finish(refused);
    _dispatcher->Post([continuation, refused] {
      if (continuation) continuation(refused);
    });
  }
}

bool RemoteConfigService::Activate() {
  std::lock_guard lock(_mutex);
  if (!_fetched) return false;
  _active = std::move(*_fetched);
  _fetched.reset();
  return true;
}

ConfigValue RemoteConfigService::GetValue(const std::string& key) const {
  std::lock_guard lock(_mutex);
  if (auto it = _active.find(key); it != _active.end()) return ConfigValue(it->second, false);
  if (auto it = _defaults.find(key); it != _defaults.end()) return ConfigValue(it->second, true);
  return ConfigValue();
}

LastFetchStatus RemoteConfigService::lastFetchStatus() const {
  std::lock_guard lock(_mutex);
  return _status;
}

FetchFailureReason RemoteConfigService::lastFailureReason() const {
  std::lock_guard lock(_mutex);
  return _reason;
}

std::vector<std::string> RemoteConfigService::Keys() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> keys;
  for (auto& [k, v] : _defaults) keys.push_back(k);
  for (auto& [k, v] : _active)
    if (!_defaults.count(k)) keys.push_back(k);
  return keys;
}

}  // namespace Platform
