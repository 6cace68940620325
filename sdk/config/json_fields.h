#pragma once
// Reading plain records from JSON the way the SDK's records are read: members that are present
// fill their properties, missing or null members leave the defaults, unknown members are ignored.

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

namespace Orv::Internal::Json {

inline void RequireObject(const nlohmann::json& json, const char* record) {
  if (!json.is_object()) throw std::invalid_argument(std::string("JSON of ") + record + " is not an object");
}

template <class T>
void Read(const nlohmann::json& json, const char* name, T& field) {
  auto it = json.find(name);
  if (it == json.end() || it->is_null()) return;
  it->get_to(field);
}

// A null member makes the property absent again.
template <class T>
void Read(const nlohmann::json& json, const char* name, std::optional<T>& field) {
  auto it = json.find(name);
  if (it == json.end()) return;
  if (it->is_null()) {
    field.reset();
    return;
  }
  field = it->get<T>();
}

template <class T>
nlohmann::json Write(const std::optional<T>& field) {
  return field ? nlohmann::json(*field) : nlohmann::json(nullptr);
}

// Records that list their members as `static constexpr auto Fields()` returning a tuple of
// Field(json name, member pointer) get their JSON form from the list (see ORV_JSON_FIELDS).
template <class Record, class T>
struct FieldRef {
  const char* name;
  T Record::*member;
};

template <class Record, class T>
constexpr FieldRef<Record, T> Field(const char* name, T Record::*member) {
  return {name, member};
}

template <class Record>
void WriteFields(nlohmann::json& json, const Record& record) {
  json = nlohmann::json::object();
  std::apply([&](const auto&... field) { ((json[field.name] = record.*(field.member)), ...); }, Record::Fields());
}

template <class Record>
void ReadFields(const nlohmann::json& json, Record& record, const char* name) {
  RequireObject(json, name);
  std::apply([&](const auto&... field) { (Read(json, field.name, record.*(field.member)), ...); }, Record::Fields());
}

}  // namespace Orv::Internal::Json

// Declares the JSON functions of a record with a Fields() list, in the record's namespace.
#define ORV_JSON_FIELDS(Type)                                                                                       \
  inline void to_json(nlohmann::json& json, const Type& value) { ::Orv::Internal::Json::WriteFields(json, value); } \
  inline void from_json(const nlohmann::json& json, Type& value) {                                                  \
    ::Orv::Internal::Json::ReadFields(json, value, #Type);                                                          \
  }
