/*
 * Serves configuration values by key from two layers, values activated from a fetched JSON object
 * and defaults behind them. FetchAsync sends RunFetch to a task executor, which downloads or reads
 * the source, checks it and parks the result in _fetched, so readers see no change until Activate
 * moves it into _active and writes it to disk. The constructor reads that file back before any
 * fetch. _mutex guards the maps and the fetch status shared between worker and callers, and
 * _running counts the fetches the destructor has to wait for. Outcomes reach the caller's
 * continuation through the dispatcher.
 */
#include "platform/remote_config/remote_config_service.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/bounded_json.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/tasks/task_executor.h"
#include "platform/curl/curl_library.h"

namespace Platform {

namespace {

// Uses to_chars for floating values because it ignores the locale and gives the shortest text that
// reads back equal: 0.35 gives "0.35" and 3.0 gives "3".
std::string InvariantNumber(const nlohmann::json& v) {
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get<double>());
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Receives a download through curl's write callback. tooLong records that Collect itself stopped
// the transfer, which curl would report only as a general write error.
struct Body {
  std::string text;
  size_t maxBytes;
  bool tooLong = false;
};

// Curl's write callback, called once per chunk with size * count bytes. Returning fewer bytes than
// were offered makes curl abort. A body of exactly maxBytes still passes.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<Body*>(out);
  // A body past the bound ends the transfer rather than growing without end.
  if (body->text.size() + size * count > body->maxBytes) {
    body->tooLong = true;
    return 0;
  }
  body->text.append(data, size * count);
  return size * count;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file:// URL ("file:///p" or "file://localhost/p"), percent-decoded.
std::string FilePath(const std::string& url) {
  std::string rest = url.substr(7);
  if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') throw std::runtime_error("a file:// URL names a local absolute path");
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Decodes only a full escape: "%20" gives 2 * 16 + 0 = 32, a space. A "%" without two hex
    // digits after it stays as it is.
    if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      char c = static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
      // A NUL would end the path early in C file calls, so another file than the one named could
      // be opened.
      if (c == '\0') throw std::runtime_error("a file:// URL holds a NUL byte");
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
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
  // An integer is true only when it equals 1, so 2 is false. A floating 1.0 passes this test by,
  // becomes the text "1" and is true as well.
  if (_value.is_boolean()) return _value.get<bool>();
  if (_value.is_number_integer()) return _value.get<long long>() == 1;
  std::string text = StringValue();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "true" || text == "1" || text == "yes" || text == "on";
}

std::string FetchUrlText(const std::string& url, std::chrono::milliseconds timeout, size_t maxBytes) {
  if (url.rfind("https://", 0) != 0 && url.rfind("file://", 0) != 0)
    throw std::runtime_error("only file:// and https:// sources are allowed");
  // Read local files ourselves: a FIFO or a device would block curl's read for good.
  if (url.rfind("file://", 0) == 0) {
    std::string path = FilePath(url);
    try {
      return Engine::ReadRegularFile(path, maxBytes);
    } catch (const std::system_error& e) {
      throw std::runtime_error(e.what());
    } catch (const std::runtime_error& e) {
      throw SourceRefused(e.what());
    }
  }
  std::string problem;
  const Curl::Library* lib = Curl::Load(&problem);
  if (!lib) throw std::runtime_error(problem);
  Curl::Easy handle(*lib);
  if (!handle) throw std::runtime_error("curl could not start");
  Body body{{}, maxBytes};
  handle.Set(CURLOPT_URL, url.c_str());
  handle.Set(CURLOPT_PROTOCOLS_STR, "https");
  // This stops a transfer whose announced length is too large before its body is read; Collect
  // covers bodies that announce no length.
  handle.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  handle.Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  handle.Set(CURLOPT_FOLLOWLOCATION, 1L);
  handle.Set(CURLOPT_MAXREDIRS, 3L);
  // Keeps curl from using signals for its timeouts, which do not suit transfers run on worker
  // threads.
  handle.Set(CURLOPT_NOSIGNAL, 1L);
  // Curl takes a timeout of 0 as no limit, so the value is at least 1 ms. The destructor waits for
  // running fetches and relies on their ending.
  handle.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
  handle.Set(CURLOPT_WRITEFUNCTION, Collect);
  handle.Set(CURLOPT_WRITEDATA, &body);
  // Turns an HTTP status of 400 or above into an error, so an error page is not parsed as
  // configuration.
  handle.Set(CURLOPT_FAILONERROR, 1L);
  handle.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
  CURLcode rc = handle.Perform();
  if (body.tooLong || rc == CURLE_FILESIZE_EXCEEDED)
    throw SourceRefused("the source is more than the " + std::to_string(maxBytes) + " bytes allowed");
  if (rc != CURLE_OK) throw std::runtime_error(lib->easyStrerror(rc));
  return std::move(body.text);
}

RemoteConfigService::RemoteConfigService(RemoteConfigSettings settings,
                                         std::shared_ptr<Engine::MainThreadDispatcher> dispatcher,
                                         Engine::TaskExecutor* tasks)
    : _settings(std::move(settings)), _dispatcher(std::move(dispatcher)), _tasks(tasks) {
  ReadActivated();
}

// Called from the constructor, before another thread can know the object, so it takes no lock. A
// missing file is normal on a first run; unreadable content costs a warning and leaves _active
// empty.
void RemoteConfigService::ReadActivated() {
  if (_settings.activatedFile.empty()) return;
  std::ifstream in(_settings.activatedFile, std::ios::binary);
  if (!in) return;  // nothing activated yet
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    nlohmann::json doc = Engine::Json::Parse(text, {_settings.maxDepth, _settings.maxBytes});
    if (!doc.is_object()) throw Engine::JsonError("not a JSON object");
    for (auto& [key, value] : doc.items()) _active[key] = value;
  } catch (const Engine::JsonError& e) {
    _active.clear();
    Engine::Debug::LogWarning("Remote config: the kept values in " + _settings.activatedFile +
                              " are not readable and are not used: " + e.what());
  }
}

// The caller holds _mutex, so the file gets exactly the values just activated. Failures are only
// logged: the new values stay active for this run.
void RemoteConfigService::WriteActivated() const {
  if (_settings.activatedFile.empty()) return;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : _active) doc[key] = value;
  // Written beside and moved over, so a killed run leaves the old values or the new ones.
  const std::string partial = _settings.activatedFile + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    // Invalid UTF-8 in a string is replaced, since dump would throw on it by default.
    out << doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Flushing brings out write errors such as a full disk before the rename, so an incomplete
    // file does not replace the good one.
    if (!out.flush()) {
      Engine::Debug::LogWarning("Remote config: cannot keep the active values in " + _settings.activatedFile);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, _settings.activatedFile, ec);
  if (ec)
    Engine::Debug::LogWarning("Remote config: cannot keep the active values in " + _settings.activatedFile + ": " +
                              ec.message());
}

RemoteConfigService::~RemoteConfigService() {
  std::unique_lock lock(_mutex);
  _finished.wait(lock, [&] { return _running == 0; });
}

// Prefers the executor given at construction, then the running engine's, asked for only on its
// main thread, and last one created here on first need and kept for later fetches.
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

// Runs on the executor and turns the failures it meets into an outcome, with completed still true.
// The lock is taken only to store the result, so GetValue does not wait for a download. A failed
// fetch leaves earlier _fetched values and their time untouched.
FetchOutcome RemoteConfigService::RunFetch() {
  FetchOutcome outcome;
  outcome.completed = true;
  if (_settings.url.empty()) {
    outcome.status = LastFetchStatus::Failure;
    outcome.reason = FetchFailureReason::Error;
    return outcome;
  }
  try {
    std::string text = FetchUrlText(_settings.url, _settings.timeout, _settings.maxBytes);
    nlohmann::json doc;
    try {
      doc = Engine::Json::Parse(text, {_settings.maxDepth, _settings.maxBytes});
    } catch (const Engine::JsonError& e) {
      throw SourceRefused(e.what());
    }
    if (!doc.is_object()) throw SourceRefused("the source is not a JSON object");
    std::map<std::string, nlohmann::json> values;
    for (auto& [key, value] : doc.items()) values[key] = value;
    std::lock_guard lock(_mutex);
    _fetched = std::move(values);
    _lastFetchTime = std::chrono::steady_clock::now();
    outcome.status = LastFetchStatus::Success;
  } catch (const SourceRefused& e) {
    Engine::Debug::LogError(std::string("Remote config source refused as corrupt: ") + e.what());
    outcome.status = LastFetchStatus::Failure;
    outcome.reason = FetchFailureReason::Error;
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
    // Only successful fetches set _lastFetchTime. With a cacheAge of 60 s, a success 30 s ago is
    // reused; a cacheAge of 0 always fetches.
    bool fresh =
        _lastFetchTime && cacheAge.count() > 0 && std::chrono::steady_clock::now() - *_lastFetchTime < cacheAge;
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
    // Counted before posting, so a destructor that starts before the task runs still waits for it.
    ++_running;
  }
  // Publishes the status before the continuation is posted, so the continuation can already read
  // it. Of overlapping fetches, the last to finish sets the status.
  auto finish = [this](const FetchOutcome& outcome) {
    std::lock_guard lock(_mutex);
    _status = outcome.status;
    _reason = outcome.reason;
    --_running;
    _finished.notify_all();
  };
  bool posted = Tasks().Post([this, continuation, finish] {
    FetchOutcome outcome = RunFetch();
    // This copy keeps the dispatcher alive once finish has let the destructor go on.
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

// Replaces the active values as a whole: a key absent from the new source falls back to its
// default. Clearing _fetched makes a second call return false until another fetch succeeds.
bool RemoteConfigService::Activate() {
  std::lock_guard lock(_mutex);
  if (!_fetched) return false;
  _active = std::move(*_fetched);
  _fetched.reset();
  WriteActivated();
  return true;
}

// An active null still hides the default of its key and reads as not existing. A key in neither
// map gives an empty value that is not marked as a default.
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

// Lists default keys first, then active keys without a default, each once: defaults a, c and
// active b, c give a, c, b.
std::vector<std::string> RemoteConfigService::Keys() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> keys;
  for (auto& [k, v] : _defaults) keys.push_back(k);
  for (auto& [k, v] : _active)
    if (!_defaults.count(k)) keys.push_back(k);
  return keys;
}

}  // namespace Platform
