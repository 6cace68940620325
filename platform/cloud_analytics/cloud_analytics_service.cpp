#include "platform/cloud_analytics/cloud_analytics_service.h"

#include <chrono>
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
  if (name.empty() || name.size() > 40 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

CloudAnalyticsService::CloudAnalyticsService(std::string logFile)
    : _logFile(std::move(logFile)), _instanceId(RandomHex(32)), _messagingToken(RandomHex(64)) {}

void CloudAnalyticsService::LogEvent(const std::string& name,
                                     const std::map<std::string, AnalyticsParameter>& parameters) {
  if (!IsValidAnalyticsEventName(name)) {
    Engine::Debug::LogWarning("Cloud analytics: event name '" + name + "' is not valid; dropped.");
    return;
  }
  nlohmann::json line;
  line["event"] = name;
  line["time_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  nlohmann::json params = nlohmann::json::object();
  for (auto& [k, v] : parameters) std::visit([&](auto& x) { params[k] = x; }, v);
  line["parameters"] = params;
  std::lock_guard lock(_mutex);
  _events.push_back({name, parameters});
  if (_logFile.empty()) return;
  std::ofstream out(_logFile, std::ios::app);
  if (!out) {
    Engine::Debug::LogWarning("Cloud analytics: cannot append to " + _logFile);
    return;
  }
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::vector<CloudAnalyticsEvent> CloudAnalyticsService::Events() const {
  std::lock_guard lock(_mutex);
  return _events;
}

size_t CloudAnalyticsService::Count(const std::string& name) const {
  std::lock_guard lock(_mutex);
  size_t n = 0;
  for (auto& e : _events) n += e.name == name;
  return n;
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
  InstanceSlot() = std::make_unique<CloudAnalyticsService>(logFile);
}

}  // namespace Platform
