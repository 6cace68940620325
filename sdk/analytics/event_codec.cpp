/*
 * Turns an event into JSON text and back. The stored text is written directly by RecordWriter,
 * while the debug text and the reference form go through the tree that Record builds, so the two
 * paths must agree on member names, order and escaping. Reading goes the other way: the text is
 * parsed, an event is obtained from its class and type names, the members are checked for their
 * kind, and one Stored is handed to Restore at the end. No state is kept between calls.
 */
#include "sdk/analytics/event_codec.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/bounded_json.h"
#include "engine/core/utf8.h"
#include "sdk/analytics/events.h"

namespace Orv::Analytics {

namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes null and an empty one "", so the two stay distinct when OptionalString
// reads them back.
Json Text(const OptionalText& text) { return text ? Json(*text) : Json(nullptr); }

// Starting from an object makes an empty map come out as {} and not as null. The ordered tree
// keeps the insertion order of the parameters.
Json Map(const OrderedParameters& parameters) {
  Json object = Json::object();
  for (const auto& [key, value] : parameters) object[key] = Text(value);
  return object;
}

// The order of assignment here is the order in the text. ToStoredJson repeats it by hand, so a new
// member has to be added in both places and read in FromStoredJson.
Json Record(const EventBase& ev, bool withType) {
  Json object = Json::object();
  if (withType) object["$type"] = ev.ClassName();
  const DeviceData& d = ev.Device();
  const AppInfo& a = ev.App();
  object["event_id"] = ev.Id();
  object["event_timestamp"] = ev.Time();
  object["event_type"] = ev.EventType();
  object["user_id"] = Text(ev.UserId());
  object["first_event_timestamp"] = ev.FirstEventTimestamp();
  // A braced list of pairs that each begin with a text is taken by the library as an object, not
  // as an array.
  object["device"] = Json{{"model", d.DeviceModel},
                          {"operating_system", d.OperatingSystem},
                          {"operating_system_version", d.OperatingSystemVersion},
                          {"language", d.DeviceLanguage},
                          {"device_id", d.DeviceId},
                          {"carrier", d.Carrier},
                          {"locale", d.Locale},
                          {"is_tablet", d.IsTablet}};
  object["app_info"] = Json{{"id", a.Id},
                            {"app_version", a.AppVersion},
                            {"engine_version", a.EngineVersion},
                            {"sdk_version", a.SdkVersion},
                            {"game_id", a.VUPGameId}};
  object["platform"] = ev.Platform();
  object["event_data"] = Map(ev.EventData());
  object["user_properties"] = Map(ev.UserProperties());
  return object;
}

// Ids that identify the person or the device: a short prefix only in debug lines.
std::string Masked(const std::string& text) { return text.size() <= 8 ? text : text.substr(0, 8) + "..."; }

// A missing member or a null passes untouched, so an absent property does not turn into a masked
// text.
void MaskMember(Json& object, const char* name) {
  auto it = object.find(name);
  if (it != object.end() && it->is_string()) *it = Masked(it->get<std::string>());
}

// One line, with UTF-8 left unescaped. With the replace handler a broken byte sequence becomes a
// replacement character; the library's default would throw and lose the whole record.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

[[noreturn]] void Bad(const std::string& what) { throw std::invalid_argument(what); }

// A missing member and a null both read as absent; another kind throws, so a user_id of 5 is
// refused and not converted.
OptionalText OptionalString(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) Bad(std::string("member ") + name + " is no text");
  return it->get<std::string>();
}

// Missing, null and empty all end as an empty text here; use OptionalString where the difference
// counts.
std::string String(const Json& object, const char* name) { return OptionalString(object, name).value_or(""); }

// Missing or null gives 0. A number written as 1.0 is a floating value to the library and is
// refused, even though it is whole.
int64_t Long(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return 0;
  if (!it->is_number_integer()) Bad(std::string("member ") + name + " is no whole number");
  return it->get<int64_t>();
}

// A null value keeps its key with an absent text. Numbers and flags are refused, since parameters
// are held as text only.
OrderedParameters Parameters(const Json& object, const char* name) {
  OrderedParameters parameters;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return parameters;
  if (!it->is_object()) Bad(std::string("member ") + name + " is no object");
  for (const auto& [key, value] : it->items()) {
    if (value.is_null()) {
      parameters.Add(key, std::nullopt);
    } else if (value.is_string()) {
      parameters.Add(key, value.get<std::string>());
    } else {
      Bad(std::string("member ") + name + "." + key + " is no text");
    }
  }
  return parameters;
}

// The pointer leads into the object passed in, so it is valid only while that tree lives
// unchanged.
const Json* Object(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_object()) Bad(std::string("member ") + name + " is no object");
  return &*it;
}

// The stored record is written straight into its text, as Dump(Record(ev, true)) would write it:
// building the tree first costs more than the row's write.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : _out(out) {}
  void Open() {
    _out += '{';
    _first = true;
  }
  // One flag is enough for nested objects: a closed object is itself a member of the outer one, so
  // the next key there needs a comma. In {"a":{},"b":1} the inner Open sets the flag, Close clears
  // it, and "b" gets its comma although the inner object was empty.
  void Close() {
    _out += '}';
    _first = false;
  }
  // Written without escaping, so it is for fixed member names only; keys that come from data take
  // the std::string overload.
  void Key(const char* key) {
    if (!_first) _out += ',';
    _first = false;
    _out += '"';
    _out += key;
    _out += "\":";
  }
  void Key(const std::string& key) {
    if (!_first) _out += ',';
    _first = false;
    String(key);
    _out += ':';
  }
  void String(const std::string& text) {
    // Text that is not valid UTF-8 is left to the library, for its replacement characters.
    if (!Engine::IsValidUtf8(text)) {
      _out += Dump(Json(text));
      return;
    }
    _out += '"';
    for (const char ch : text) {
      // Where char is signed, the bytes of a multi-byte character are negative and would pass the
      // test for control characters below.
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': _out += "\\\""; break;
        case '\\': _out += "\\\\"; break;
        case '\b': _out += "\\b"; break;
        case '\f': _out += "\\f"; break;
        case '\n': _out += "\\n"; break;
        case '\r': _out += "\\r"; break;
        case '\t': _out += "\\t"; break;
        default:
          if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            _out += "\\u00";
            _out += hex[c >> 4];
            _out += hex[c & 0xf];
          } else {
            _out += ch;
          }
      }
    }
    _out += '"';
  }
  void Text(const OptionalText& text) {
    if (text)
      String(*text);
    else
      _out += "null";
  }
  void Number(int64_t value) { _out += std::to_string(value); }
  void Map(const OrderedParameters& parameters) {
    Open();
    for (const auto& [key, value] : parameters) {
      Key(key);
      Text(value);
    }
    Close();
  }

 private:
  // Only a reference: the text must outlive the writer.
  std::string& _out;
  bool _first = true;
};

}  // namespace

// Has to give the same bytes as ToStoredJsonByTree, so the keys follow the order in Record.
std::string ToStoredJson(const EventBase& ev) {
  std::string out;
  out.reserve(1024);
  RecordWriter w(out);
  const DeviceData& d = ev.Device();
  const AppInfo& a = ev.App();
  w.Open();
  w.Key("$type");
  w.String(ev.ClassName());
  w.Key("event_id");
  w.String(ev.Id());
  w.Key("event_timestamp");
  w.Number(ev.Time());
  w.Key("event_type");
  w.String(ev.EventType());
  w.Key("user_id");
  w.Text(ev.UserId());
  w.Key("first_event_timestamp");
  w.Number(ev.FirstEventTimestamp());
  w.Key("device");
  w.Open();
  // The pairs hold pointers, so no text is copied on the way. The first pair spells out its type
  // because the bare braces after it give the compiler nothing to deduce one from.
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"model", &d.DeviceModel},
                                   {"operating_system", &d.OperatingSystem},
                                   {"operating_system_version", &d.OperatingSystemVersion},
                                   {"language", &d.DeviceLanguage},
                                   {"device_id", &d.DeviceId},
                                   {"carrier", &d.Carrier},
                                   {"locale", &d.Locale},
                                   {"is_tablet", &d.IsTablet}}) {
    w.Key(key);
    w.String(*value);
  }
  w.Close();
  w.Key("app_info");
  w.Open();
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"id", &a.Id},
                                   {"app_version", &a.AppVersion},
                                   {"engine_version", &a.EngineVersion},
                                   {"sdk_version", &a.SdkVersion},
                                   {"game_id", &a.VUPGameId}}) {
    w.Key(key);
    w.String(*value);
  }
  w.Close();
  w.Key("platform");
  w.String(ev.Platform());
  w.Key("event_data");
  w.Map(ev.EventData());
  w.Key("user_properties");
  w.Map(ev.UserProperties());
  w.Close();
  return out;
}

std::string ToStoredJsonByTree(const EventBase& ev) { return Dump(Record(ev, true)); }
// The masking works on the tree made for this call; the event keeps its full values.
std::string ToDebugJson(const EventBase& ev) {
  Json record = Record(ev, false);
  MaskMember(record["device"], "device_id");
  for (const char* key : {"advertising_id", "messaging_token", "cloud_instance_id"})
    MaskMember(record["user_properties"], key);
  MaskMember(record["event_data"], "token");
  return Dump(record);
}

EventPtr FromStoredJson(const std::string& text) {
  Json object;
  try {
    object = Engine::Json::ParseOrdered(text);
  } catch (const Engine::JsonError& e) {
    // Parse failures are turned into the one exception type that callers are told to expect.
    Bad(std::string("no JSON object: ") + e.what());
  }
  // Valid JSON that is no object, such as [] or 5, ends here, before the member lookups that need
  // an object.
  if (!object.is_object()) Bad("no JSON object");
  std::string className = String(object, "$type");
  std::string eventType = String(object, "event_type");
  EventPtr ev = Events::RebuildEvent(className, eventType);
  if (!ev) Bad("no event class named \"" + className + "\"");
  EventBase::Stored stored;
  stored.Id = String(object, "event_id");
  // The id has no usable default, unlike the times, which fall back to 0.
  if (stored.Id.empty()) Bad("no event id");
  stored.Time = Long(object, "event_timestamp");
  stored.UserId = OptionalString(object, "user_id");
  stored.FirstEventTimestamp = Long(object, "first_event_timestamp");
  stored.Platform = String(object, "platform");
  stored.EventData = Parameters(object, "event_data");
  stored.UserProperties = Parameters(object, "user_properties");
  // Without a stored block the member stays absent, which is different from a block of empty
  // texts.
  if (const Json* d = Object(object, "device")) {
    // Filled by position: the order must match the fields of DeviceData, and as they are all
    // strings the compiler would not notice a swap.
    stored.Device =
        DeviceData{String(*d, "model"),    String(*d, "operating_system"), String(*d, "operating_system_version"),
                   String(*d, "language"), String(*d, "device_id"),        String(*d, "carrier"),
                   String(*d, "locale"),   String(*d, "is_tablet")};
  }
  if (const Json* a = Object(object, "app_info")) {
    stored.App = AppInfo{String(*a, "id"), String(*a, "app_version"), String(*a, "engine_version"),
                         String(*a, "sdk_version"), String(*a, "game_id")};
  }
  // Done last, so a member of the wrong kind throws before anything is put into the event.
  ev->Restore(std::move(stored));
  return ev;
}

}  // namespace Orv::Analytics
