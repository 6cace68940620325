/*
 * Checks, keeps and counts analytics events, and appends them as JSON lines when a file is given.
 * LogEvent builds its line first, then updates the kept events, the counts and the file under one
 * mutex, so memory and file agree on the order. The constructor settles the instance id through a
 * small file beside the log. A second mutex guards the process-wide instance, which is made on
 * first use or replaced when its file is set.
 */
#include "platform/cloud_analytics/cloud_analytics_service.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/log.h"

namespace Platform {

namespace {
std::string RandomHex(size_t chars) {
  static const char* digits = "0123456789abcdef";
  std::random_device rd;
  std::string out;
  for (size_t i = 0; i < chars; ++i) out += digits[rd() % 16];
  return out;
}
}  // namespace

bool IsValidAnalyticsEventName(const std::string& name) {
  // The empty test comes before name[0] is read. The cast matters because isalpha is undefined for
  // negative char values.
  if (name.empty() || name.size() > 40 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

namespace {
// Accepts just the form RandomHex(32) produces, so a cut-off or edited id is replaced.
bool IsInstanceId(const std::string& text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The id kept next to the events file, or a new one written there.
std::string InstallationId(const std::string& logFile) {
  if (logFile.empty()) return RandomHex(32);
  const auto path = std::filesystem::path(logFile).parent_path() / CloudAnalyticsService::kInstanceIdFile;
  std::string id;
  // If the file cannot be opened the id stays empty, fails the check below and a new one is made.
  if (std::ifstream in(path); in) std::getline(in, id);
  if (IsInstanceId(id)) return id;
  id = RandomHex(32);
  std::ofstream out(path, std::ios::trunc);
  if (!(out << id << '\n'))
    Engine::Debug::LogWarning("Cloud analytics: cannot keep the instance id in " + path.string() +
                              "; it lasts for this run only");
  return id;
}
}  // namespace

// The id depends on _logFile, which the class declares first and so initialises first; keep that
// order. The messaging token is not stored and differs for each service object.
CloudAnalyticsService::CloudAnalyticsService(std::string logFile)
    : _logFile(std::move(logFile)), _instanceId(InstallationId(_logFile)), _messagingToken(RandomHex(64)) {}

void CloudAnalyticsService::LogEvent(const std::string& name,
                                     const std::map<std::string, AnalyticsParameter>& parameters) {
  // A bad name is dropped before anything is counted, kept or written.
  if (!IsValidAnalyticsEventName(name)) {
    Engine::Debug::LogWarning("Cloud analytics: event name '" + name + "' is not valid; dropped.");
    return;
  }
  nlohmann::json line;
  line["event"] = name;
  line["time_ms"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Starts as an object so that an event without parameters writes {} and not null.
  nlohmann::json params = nlohmann::json::object();
  for (auto& [k, v] : parameters) std::visit([&](auto& x) { params[k] = x; }, v);
  line["parameters"] = params;
  std::lock_guard lock(_mutex);
  _events.push_back({name, parameters});
  // Each call adds one event, so removing one is enough. The counts are not reduced.
  if (_events.size() > kKeptEvents) _events.pop_front();
  ++_counts[name];
  if (_logFile.empty()) return;
  std::ofstream out(_logFile, std::ios::app);
  if (!out) {
    Engine::Debug::LogWarning("Cloud analytics: cannot append to " + _logFile);
    return;
  }
  // Invalid UTF-8 is replaced; the default handler would throw.
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::vector<CloudAnalyticsEvent> CloudAnalyticsService::Events() const {
  std::lock_guard lock(_mutex);
  // Copies under the lock, so the caller can read on while others log.
  return {_events.begin(), _events.end()};
}

size_t CloudAnalyticsService::Count(const std::string& name) const {
  std::lock_guard lock(_mutex);
  auto it = _counts.find(name);
  return it == _counts.end() ? 0 : it->second;
}

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<CloudAnalyticsService>& InstanceSlot() {
  static std::unique_ptr<CloudAnalyticsService> instance;
  return instance;
}
}  // namespace

CloudAnalyticsService& CloudAnalyticsService::Instance() {
  std::lock_guard lock(g_instanceMutex);
  auto& slot = InstanceSlot();
  if (!slot) slot = std::make_unique<CloudAnalyticsService>();
  return *slot;
}

void CloudAnalyticsService::SetInstanceLogFile(const std::string& logFile) {
  std::lock_guard lock(g_instanceMutex);
  // Destroys the previous instance with its events and counts, so references taken from Instance()
  // before this call must not be used after it.
  InstanceSlot() = std::make_unique<CloudAnalyticsService>(logFile);
}

}  // namespace Platform
