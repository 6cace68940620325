/*
 * Gives an analytics event its id, time, platform, user properties and ordered key/value data,
 * with property values held as text. Constructing an event takes a new id and a clock reading,
 * then copies user properties from the current snapshot if there is one. Device and app facts are
 * read on first request and kept in the event; device facts also pass through a process-wide cache
 * behind its own mutex. Restore overwrites all of these with stored values, so a reloaded event
 * keeps its earlier identity and time.
 */
#include "sdk/analytics/event_base.h"

#include <chrono>
#include <mutex>

#include "engine/core/application.h"
#include "platform/device/device_bridge.h"
#include "platform/device/uuid.h"
#include "sdk/analytics/processor_event_parameters.h"
#include "sdk/config/game_config_requests.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/network_event_parameters.h"
#include "sdk/core/settings.h"

namespace Orv::Analytics {

using Internal::Utils::DeviceUtils;
using Internal::Utils::InvariantText;

namespace {

constexpr const char* kZeroGuid = "00000000-0000-0000-0000-000000000000";
constexpr const char* kEngineVersion = "2022.3.cupduel";

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}
// Read and write this only with ClockMutex held. An empty function means the system clock.
std::function<int64_t()>& ClockSource() {
  static std::function<int64_t()> source;
  return source;
}

// User properties and IsTablet carry booleans as "1" or "0", unlike ExtraParameter, which writes
// "True" or "False".
const char* Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

EventParameter::EventParameter(std::string key, int32_t value)
    : _key(std::move(key)), _value(InvariantText::Format(value)) {}
EventParameter::EventParameter(std::string key, float value)
    : _key(std::move(key)), _value(InvariantText::Format(value)) {}
EventParameter::EventParameter(std::string key, double value)
    : _key(std::move(key)), _value(InvariantText::Format(value)) {}
EventParameter::EventParameter(std::string key, int64_t value)
    : _key(std::move(key)), _value(InvariantText::Format(value)) {}

// The first value wins: adding "a" = "1" and then "a" = "2" keeps "1" and returns false. Insertion
// order is kept.
bool OrderedParameters::Add(const std::string& key, OptionalText value) {
  if (Find(key)) return false;
  _entries.emplace_back(key, std::move(value));
  return true;
}

// Null means the key is missing; a key stored without a value still gives a non-null pointer. The
// pointer refers into the entries, so do not hold it across a change to them.
const OptionalText* OrderedParameters::Find(const std::string& key) const {
  for (const auto& entry : _entries)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

// The visitor has one overload per kind of value, so an int32 or a bool is formatted as itself and
// not converted to another type. A monostate keeps its key and has no value.
EventParameter ExtraParameter(const std::string& key, const ExtraValue& value) {
  struct Visitor {
    const std::string& key;
    EventParameter operator()(std::monostate) const { return EventParameter(key, OptionalText{}); }
    EventParameter operator()(int32_t v) const { return EventParameter(key, v); }
    EventParameter operator()(float v) const { return EventParameter(key, v); }
    EventParameter operator()(double v) const { return EventParameter(key, v); }
    EventParameter operator()(int64_t v) const { return EventParameter(key, v); }
    EventParameter operator()(bool v) const { return EventParameter(key, OptionalText(v ? "True" : "False")); }
    EventParameter operator()(const std::string& v) const { return EventParameter(key, OptionalText(v)); }
  };
  return std::visit(Visitor{key}, value);
}

namespace {
// The facts do not change while one bridge answers; asking it for every event would cost more
// than storing the event.
std::mutex g_deviceMutex;
// Kept only to compare addresses, never dereferenced.
const void* g_cachedBridge = nullptr;
std::optional<DeviceData> g_cachedDevice;
}  // namespace

void DeviceData::ForgetPlatformFacts() {
  std::lock_guard lock(g_deviceMutex);
  g_cachedDevice.reset();
  g_cachedBridge = nullptr;
}

// The lock is held while the cache is filled, so concurrent callers wait for one fill. Nothing
// called below may come back here or to ForgetPlatformFacts, because the mutex is not recursive.
DeviceData DeviceData::FromPlatform() {
  std::mutex& mutex = g_deviceMutex;
  const void*& cachedBridge = g_cachedBridge;
  std::optional<DeviceData>& cached = g_cachedDevice;
  auto& bridge = ::Platform::DeviceBridge::Current();
  std::lock_guard lock(mutex);
  if (cached && cachedBridge == &bridge) return *cached;
  DeviceData data;
  data.DeviceModel = bridge.DeviceModel();
  data.OperatingSystem = DeviceDataUtil::OperatingSystem();
  data.OperatingSystemVersion = DeviceDataUtil::OsVersion();
  data.DeviceLanguage = bridge.SystemLanguage();
  data.DeviceId = DeviceDataUtil::DeviceId();
  data.Carrier = DeviceUtils::GetCarrier();
  data.Locale = DeviceUtils::GetLocale();
  data.IsTablet = Flag(DeviceUtils::IsTablet());
  cached = data;
  cachedBridge = &bridge;
  return data;
}

AppInfo AppInfo::FromPlatform() {
  // The order must match AppInfo's members: all five values are strings, so a swap would still
  // compile.
  return AppInfo{DeviceDataUtil::BundleId(), DeviceDataUtil::AppVersion(), DeviceDataUtil::EngineVersion(),
                 DeviceDataUtil::SDKVersion(), DeviceDataUtil::GameId()};
}

std::string DeviceDataUtil::AppVersion() { return Engine::Application::version(); }
std::string DeviceDataUtil::BundleId() { return Engine::Application::identifier(); }
std::string DeviceDataUtil::BuildNumber() { return Internal::GameConfig::DeviceFacts::FromPlatform().BuildNumber; }
std::string DeviceDataUtil::DeviceId() { return Internal::GameConfig::DeviceFacts::FromPlatform().DeviceId; }
std::string DeviceDataUtil::GameId() { return Data::Settings::Instance().VUPGameId; }
std::string DeviceDataUtil::OperatingSystem() { return ::Platform::DeviceBridge::Current().OperatingSystem(); }
std::string DeviceDataUtil::OsVersion() { return OsVersion(OperatingSystem()); }
// Keeps what follows the last space: "Android OS 13" gives "Android 13", and so does plain "13".
// Text that is empty or ends in a space comes back unchanged.
std::string DeviceDataUtil::OsVersion(const std::string& description) {
  size_t space = description.rfind(' ');
  std::string last = space == std::string::npos ? description : description.substr(space + 1);
  if (last.empty()) return description;
  return "Android " + last;
}
std::string DeviceDataUtil::EngineVersion() { return kEngineVersion; }
std::string DeviceDataUtil::SDKVersion() { return Data::Version::Number; }

int64_t WallClock::NowUnixMs() {
  {
    std::lock_guard lock(ClockMutex());
    // The source runs under the mutex, so it must not call NowUnixMs or SetForTesting itself.
    if (ClockSource()) return ClockSource()();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Passing nullptr empties the source and returns NowUnixMs to the system clock.
void WallClock::SetForTesting(std::function<int64_t()> source) {
  std::lock_guard lock(ClockMutex());
  ClockSource() = std::move(source);
}

EventBase::EventBase()
    : _id(::Platform::NewRandomUuid()), _time(WallClock::NowUnixMs()), _platform(DeviceDataUtil::Platform()) {
  SetUserProperties();
}

void EventBase::SetUserProperties() { SetUserProperties(CurrentUserSnapshot()); }

void EventBase::SetUserProperties(const std::optional<UserPropertySnapshot>& snapshot) {
  // Without a snapshot the event keeps whatever user id, timestamp and properties it already has.
  if (!snapshot) return;
  _firstEventTimestamp = snapshot->FirstTouchTimestamp;
  _userId = snapshot->UserId;
  // Add refuses a key that exists, so without this a second call would leave the old values in
  // place.
  _userProperties.Clear();
  auto add = [&](const char* key, OptionalText value) { _userProperties.Add(key, std::move(value)); };
  add("session_id", InvariantText::Format(snapshot->SessionId));
  add("session_number", InvariantText::Format(snapshot->AmountSession));
  add("advertising_id", snapshot->AdvertisingIdentifier);
  // An absent identifier gives "0"; only one equal to kZeroGuid gives "1".
  add("is_lat", Flag(snapshot->AdvertisingIdentifier && *snapshot->AdvertisingIdentifier == kZeroGuid));
  add("timezone_offset", Internal::GameConfig::GameConfigRequests::TimezoneOffsetText());
  add("free_diskspace", InvariantText::Format(DeviceUtils::GetFreeDiskspace()));
  add("total_diskspace", InvariantText::Format(DeviceUtils::GetTotalDiskspace()));
  add("push_notifications_status", Flag(DeviceUtils::HasUserAllowedPushNotifications()));
  add("connection_state", Flag(StaticNetworkEventParameters::IsConnectedToInternet()));
  add("wifi_state", Flag(StaticNetworkEventParameters::IsConnectedViaWifi()));
  add("processor_frequency", InvariantText::Format(StaticEventParameters::ProcessorFrequency()));
  add("processor_count", InvariantText::Format(StaticEventParameters::ProcessorCount()));
  add("processor_type", StaticEventParameters::ProcessorType());
  add("avg_fps", InvariantText::Format(StaticGameEventParameters::AvgFps()));
  // Sent as the enum's number, so renumbering the enum changes the reported value.
  add("att_status", InvariantText::Format(static_cast<int32_t>(DeviceUtils::GetAuthorizationTrackingStatus())));
  add("messaging_token", snapshot->MessagingToken);
  add("cloud_instance_id", snapshot->CloudInstanceId);
}

// False means either a parameter without a key or a key already present; in both cases the event
// data is unchanged.
bool EventBase::AppendData(const EventParameter& parameter) {
  if (!parameter.Key()) return false;
  return _eventData.Add(*parameter.Key(), parameter.Value());
}

// The first call fills the event's own copy despite const, so first calls on one event must not
// run at the same time. Later calls return that copy even if the platform's facts have changed
// since.
const DeviceData& EventBase::Device() const {
  if (!_device) _device = DeviceData::FromPlatform();
  return *_device;
}

const AppInfo& EventBase::App() const {
  if (!_app) _app = AppInfo::FromPlatform();
  return *_app;
}

void EventBase::Restore(Stored stored) {
  _id = std::move(stored.Id);
  _time = stored.Time;
  _userId = std::move(stored.UserId);
  _firstEventTimestamp = stored.FirstEventTimestamp;
  _platform = std::move(stored.Platform);
  _eventData = std::move(stored.EventData);
  _userProperties = std::move(stored.UserProperties);
  // Device() and App() read the platform only when these are unset, so stored facts take
  // precedence over those of the running process.
  _device = std::move(stored.Device);
  _app = std::move(stored.App);
}

}  // namespace Orv::Analytics
