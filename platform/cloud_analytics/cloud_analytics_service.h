#pragma once
// Stand-in for the cloud analytics service: events with parameters, an instance id and a
// messaging token. Events are appended as JSON lines to a file in the user's data folder; the
// last kKeptEvents are kept in memory so tests can read them, and every name's count. The
// instance id is the installation's: kept in a file next to the events file, as the service
// keeps it on the device.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace Platform {

using AnalyticsParameter = std::variant<std::string, long long, double>;

struct CloudAnalyticsEvent {
  std::string name;
  std::map<std::string, AnalyticsParameter> parameters;
};

class CloudAnalyticsService {
 public:
  static constexpr size_t kKeptEvents = 200;
  static constexpr const char* kInstanceIdFile = "cloud_analytics_instance_id";

  // An empty path keeps events in memory only, with an instance id of this process.
  explicit CloudAnalyticsService(std::string logFile = {});

  void LogEvent(const std::string& name, const std::map<std::string, AnalyticsParameter>& parameters = {});
  const std::string& InstanceId() const { return _instanceId; }
  const std::string& MessagingToken() const { return _messagingToken; }
  // The last kKeptEvents events, oldest first.
  std::vector<CloudAnalyticsEvent> Events() const;
  // Every event of that name logged by this instance.
  size_t Count(const std::string& name) const;

  // Process-wide instance used by game and SDK code; the app gives it its file.
  static CloudAnalyticsService& Instance();
  static void SetInstanceLogFile(const std::string& logFile);

 private:
  std::string _logFile;
  std::string _instanceId;
  std::string _messagingToken;
  mutable std::mutex _mutex;
  std::deque<CloudAnalyticsEvent> _events;
  std::map<std::string, size_t> _counts;
};

// Event names are 1-40 letters, digits and underscores, starting with a letter.
bool IsValidAnalyticsEventName(const std::string& name);

}  // namespace Platform
