#pragma once
// The analytics event record: every SDK event derives from EventBase. Values end up as text;
// only the two times are numbers. Events are made, changed and sent on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Orv::Analytics {

using OptionalText = std::optional<std::string>;

// A key and its text value; numbers are turned into their invariant text form here.
class EventParameter {
 public:
  EventParameter() = default;
  EventParameter(std::string key, OptionalText value) : _key(std::move(key)), _value(std::move(value)) {}
  EventParameter(std::string key, const char* value)
      : _key(std::move(key)), _value(value ? OptionalText(value) : std::nullopt) {}
  EventParameter(std::string key, int32_t value);
  EventParameter(std::string key, float value);
  EventParameter(std::string key, double value);
  EventParameter(std::string key, int64_t value);

  const OptionalText& Key() const { return _key; }
  const OptionalText& Value() const { return _value; }

 private:
  OptionalText _key;
  OptionalText _value;
};

// A text map that keeps its insertion order; keys are unique.
class OrderedParameters {
 public:
  using Entry = std::pair<std::string, OptionalText>;
  // False (and nothing changed) when the key is present already.
  bool Add(const std::string& key, OptionalText value);
  const OptionalText* Find(const std::string& key) const;
  void Clear() { _entries.clear(); }
  size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return _entries.end(); }
  bool operator==(const OrderedParameters& other) const = default;

 private:
  std::vector<Entry> _entries;
};

// A caller's boxed extra value: absent, 32-bit, float, double, 64-bit, flag or text.
using ExtraValue = std::variant<std::monostate, int32_t, float, double, int64_t, bool, std::string>;
// Extra parameters in the caller's order.
using ExtraParameters = std::vector<std::pair<std::string, ExtraValue>>;

// The parameter an extra value becomes: numbers in their forms, a flag as "True"/"False", a text
// unchanged, an absent value as an absent text.
EventParameter ExtraParameter(const std::string& key, const ExtraValue& value);

struct DeviceData {
  std::string DeviceModel;
  std::string OperatingSystem;
  std::string OperatingSystemVersion;
  std::string DeviceLanguage;
  std::string DeviceId;
  std::string Carrier;
  std::string Locale;
  std::string IsTablet;  // "1" or "0"
  // From the platform; read once per device bridge.
  static DeviceData FromPlatform();
  // The next read asks the platform again (a test that changes the bridge's answers).
  static void ForgetPlatformFacts();
  bool operator==(const DeviceData&) const = default;
};

struct AppInfo {
  std::string Id;
  std::string AppVersion;
  std::string EngineVersion;
  std::string SdkVersion;
  std::string VUPGameId;
  static AppInfo FromPlatform();
  bool operator==(const AppInfo&) const = default;
};

struct GeoLocation {
  OptionalText Continent;
  OptionalText Country;
  OptionalText Region;
  OptionalText City;
  bool operator==(const GeoLocation&) const = default;
};

// The app and device facts the events carry.
class DeviceDataUtil {
 public:
  static std::string AppVersion();
  static std::string BundleId();
  static std::string BuildNumber();
  static std::string DeviceId();
  static std::string GameId();
  static std::string Platform() { return "android"; }
  // "Android " and the last word of the description split at single spaces; the whole
  // description when that split gives nothing.
  static std::string OsVersion();
  static std::string OsVersion(const std::string& description);
  static std::string OperatingSystem();
  static std::string EngineVersion();
  static std::string SDKVersion();
};

// What the user properties are made of, taken from the analytics facade at the moment they are
// set. Absent user: the event keeps what it had.
struct UserPropertySnapshot {
  std::string UserId;
  int64_t FirstTouchTimestamp = 0;
  int64_t SessionId = 0;
  int32_t AmountSession = 0;
  OptionalText AdvertisingIdentifier;
  std::string MessagingToken;
  std::string CloudInstanceId;
};

class EventBase {
 public:
  virtual ~EventBase() = default;
  EventBase(const EventBase&) = default;
  EventBase& operator=(const EventBase&) = default;

  // The wire type name.
  virtual std::string EventType() const { return "event_base"; }
  // The name that rebuilds this class from its stored form.
  virtual std::string ClassName() const = 0;

  // Takes the user id, the first-touch time and the seventeen user properties from the analytics
  // facade; does nothing while the facade has no user record.
  void SetUserProperties();
  void SetUserProperties(const std::optional<UserPropertySnapshot>& snapshot);
  // A parameter whose key the event holds already is not added (the first value stays).
  bool AppendData(const EventParameter& parameter);

  const std::string& Id() const { return _id; }
  int64_t Time() const { return _time; }
  const OptionalText& UserId() const { return _userId; }
  int64_t FirstEventTimestamp() const { return _firstEventTimestamp; }
  const std::string& Platform() const { return _platform; }
  const OrderedParameters& EventData() const { return _eventData; }
  const OrderedParameters& UserProperties() const { return _userProperties; }
  // Made on first read, then kept.
  const DeviceData& Device() const;
  const Orv::Analytics::AppInfo& App() const;

  // Selects the constructor that leaves every member empty, for restoring.
  struct RestoreTag {};

  // Restoring a stored event: every member set as it was stored.
  struct Stored {
    std::string Id;
    int64_t Time = 0;
    OptionalText UserId;
    int64_t FirstEventTimestamp = 0;
    std::string Platform;
    OrderedParameters EventData;
    OrderedParameters UserProperties;
    std::optional<DeviceData> Device;
    std::optional<Orv::Analytics::AppInfo> App;
  };
  void Restore(Stored stored);

  // The facade's user facts now; absent without a user record. Provided by the analytics facade.
  static std::optional<UserPropertySnapshot> CurrentUserSnapshot();

 protected:
  // A new id, the time now, the platform, empty maps, then SetUserProperties().
  EventBase();
  explicit EventBase(RestoreTag) {}

 private:
  std::string _id;
  int64_t _time = 0;
  OptionalText _userId;
  int64_t _firstEventTimestamp = 0;
  std::string _platform;
  OrderedParameters _eventData;
  OrderedParameters _userProperties;
  mutable std::optional<DeviceData> _device;
  mutable std::optional<Orv::Analytics::AppInfo> _app;
};

using EventPtr = std::shared_ptr<EventBase>;

// UTC Unix milliseconds now; tests may replace the source.
class WallClock {
 public:
  static int64_t NowUnixMs();
  static void SetForTesting(std::function<int64_t()> source);
};

// The facade's sender: hands each event to the transport.
class AnalyticsGRPC {
 public:
  void Send(const EventPtr& ev);
};

}  // namespace Orv::Analytics
