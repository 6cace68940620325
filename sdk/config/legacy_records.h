/*
 * Defines plain value records and pairs each with a table of JSON names, from which its conversion
 * functions are generated. Fields() ties a JSON name to a member pointer, and the macro after the
 * struct turns that list into to_json and from_json. Writing emits every listed member, defaults
 * included, while reading throws if the JSON is not an object. A member left out of Fields() would
 * be neither written nor read.
 */
#pragma once
// Records from the time when the SDK spoke HTTP with JSON bodies to its backend. Nothing builds,
// sends or reads them any longer; they stay as the SDK's data vocabulary, with their JSON names.

#include <cstdint>
#include <map>
#include <string>

#include "sdk/config/json_fields.h"

namespace Orv::Data::Error {

// The JSON library stores an enum without a mapping of its own as its number, so these values are
// the JSON form and renumbering changes what stored text means. Reading does no range check: 42
// would become an SDKError with no enumerator.
enum class SDKError {
  EncryptionError = 0,
  DecryptionError = 1,
  InvalidRequestURL = 2,
  JSONSerializationError = 3,
  JSONNoDataError = 4,
  Exception = 5,
  RequestError = 6,
};

}  // namespace Orv::Data::Error

namespace Orv::Data::HTTP {

// No record below has a member of this type, so its numbers do not enter the JSON written here.
enum class HttpMethod { Get = 0, Post = 1 };

// Had one member per backend path; none are left.
enum class RequestType {};

struct HttpError {
  // 0 is not a valid HTTP status, so it can stand for "none filled in".
  int32_t StatusCode = 0;
  std::string Message;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    // The names are spelled like the members, unlike the lower-case names of the later records.
    // {"StatusCode": 404} sets the status and leaves Message empty.
    return std::make_tuple(Field("StatusCode", &HttpError::StatusCode), Field("Message", &HttpError::Message));
  }
};
// Must stand in the record's own namespace, because the JSON library finds these functions by
// argument-dependent lookup.
ORV_JSON_FIELDS(HttpError)

struct RequestError {
  // A nested record, converted by HttpError's own functions. A null here leaves the default, but a
  // value that is neither null nor an object throws.
  HttpError Error;
  Data::Error::SDKError SDKError = Data::Error::SDKError::EncryptionError;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    // Example: {"Error": {"StatusCode": 500}, "SDKError": 6} reads as status 500, an empty message
    // and SDKError::RequestError.
    return std::make_tuple(Field("Error", &RequestError::Error), Field("SDKError", &RequestError::SDKError));
  }
};
ORV_JSON_FIELDS(RequestError)

class HttpPaths {
 public:
  // No path is left: always the empty text.
  static std::string GetURL(RequestType /*type*/, bool /*debug*/, bool /*preRelease*/) { return {}; }
};

}  // namespace Orv::Data::HTTP

namespace Orv::Data::Responses::GameConfig {

struct ConfigResponse {
  // Reading replaces the whole map rather than merging into it, and a value that is not a string
  // throws. An empty map is written as {"data": {}}.
  std::map<std::string, std::string> Data;
  static constexpr auto Fields() { return std::make_tuple(Internal::Json::Field("data", &ConfigResponse::Data)); }
};
ORV_JSON_FIELDS(ConfigResponse)

struct GetGameConfigResponse {
  // The flags accept only JSON true or false; {"force_log_level": 1} throws.
  bool ForceLogLevel = false;
  // A plain integer, so a level unknown to this code is kept as it came.
  int32_t LogLevel = 0;
  bool UseCrossPromotion = false;
  int32_t RequestMethod = 0;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    using R = GetGameConfigResponse;
    return std::make_tuple(Field("force_log_level", &R::ForceLogLevel), Field("log_level", &R::LogLevel),
                           Field("use_cross_promotion", &R::UseCrossPromotion),
                           Field("request_method", &R::RequestMethod));
  }
};
ORV_JSON_FIELDS(GetGameConfigResponse)

}  // namespace Orv::Data::Responses::GameConfig

namespace Orv::Data::Responses::GA {

struct GAResponse {
  // Kept as text: {"t": "1700000000"} is read, while the same value as a bare number throws.
  std::string Timestamp;
  static constexpr auto Fields() { return std::make_tuple(Internal::Json::Field("t", &GAResponse::Timestamp)); }
};
ORV_JSON_FIELDS(GAResponse)

}  // namespace Orv::Data::Responses::GA

namespace Orv::Data::Responses::Analytics {

struct PushBatchResponse {
  // A reply without "ok" reads as false.
  bool Ok = false;
  static constexpr auto Fields() { return std::make_tuple(Internal::Json::Field("ok", &PushBatchResponse::Ok)); }
};
ORV_JSON_FIELDS(PushBatchResponse)

}  // namespace Orv::Data::Responses::Analytics

namespace Orv::Data::Responses::Identity {

struct GetLocationResponse {
  // Empty text stands for a missing part. {"country": "FR"} read and written again has all four
  // members, three of them empty.
  std::string Continent;
  std::string Region;
  std::string City;
  std::string Country;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    using R = GetLocationResponse;
    return std::make_tuple(Field("continent", &R::Continent), Field("region", &R::Region), Field("city", &R::City),
                           Field("country", &R::Country));
  }
};
ORV_JSON_FIELDS(GetLocationResponse)

}  // namespace Orv::Data::Responses::Identity

namespace Orv::Data::Requests::Stepback {

struct GetStepbackRequest {
  std::string UserAdvertisingId;
  std::string BundleId;
  std::string OperatingSystem;
  std::string AppVersion;
  std::string SdkVersion;
  std::string DeviceId;
  std::string Version;
  // 32 bits wide, while the stepback id that GameConfigRequests::Config takes has 64.
  int32_t ConfigId = 0;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    using R = GetStepbackRequest;
    // Renaming a C++ member is harmless, but changing a quoted name alters the JSON. The order of
    // the list does not matter, as the library's default object sorts its keys.
    return std::make_tuple(Field("idfa", &R::UserAdvertisingId), Field("bundle_id", &R::BundleId),
                           Field("os", &R::OperatingSystem), Field("app_version", &R::AppVersion),
                           Field("sdk_version", &R::SdkVersion), Field("device_id", &R::DeviceId),
                           Field("version", &R::Version), Field("config_id", &R::ConfigId));
  }
};
ORV_JSON_FIELDS(GetStepbackRequest)

}  // namespace Orv::Data::Requests::Stepback

namespace Orv::Data::Requests::GameConfig {

// These nine JSON names match the protobuf fields that FillCommonFacts sets.
struct ConfigRequest {
  std::string AdvertisingId;
  std::string BundleId;
  std::string Os;
  std::string BuildNumber;
  std::string BundleVersion;
  std::string SdkVersion;
  std::string DeviceId;
  std::string GameId;
  std::string UserId;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    using R = ConfigRequest;
    return std::make_tuple(Field("advertising_id", &R::AdvertisingId), Field("app_bundle_id", &R::BundleId),
                           Field("os", &R::Os), Field("build_number", &R::BuildNumber),
                           Field("app_bundle_version", &R::BundleVersion), Field("sdk_version", &R::SdkVersion),
                           Field("device_id", &R::DeviceId), Field("game_id", &R::GameId),
                           Field("user_id", &R::UserId));
  }
};
ORV_JSON_FIELDS(ConfigRequest)

struct GetGameConfigRequest {
  // Uses "idfa" and "bundle_id" like GetStepbackRequest, where ConfigRequest has "advertising_id"
  // and "app_bundle_id", so the JSON of one does not fill the other.
  std::string UserAdvertisingId;
  std::string BundleId;
  std::string Locale;
  std::string OperatingSystem;
  std::string AppVersion;
  std::string SdkVersion;
  std::string DeviceId;
  std::string Version;
  std::string VUPId;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    using R = GetGameConfigRequest;
    return std::make_tuple(Field("idfa", &R::UserAdvertisingId), Field("bundle_id", &R::BundleId),
                           Field("locale", &R::Locale), Field("os", &R::OperatingSystem),
                           Field("app_version", &R::AppVersion), Field("sdk_version", &R::SdkVersion),
                           Field("device_id", &R::DeviceId), Field("version", &R::Version), Field("vup_id", &R::VUPId));
  }
};
ORV_JSON_FIELDS(GetGameConfigRequest)

}  // namespace Orv::Data::Requests::GameConfig

namespace Orv::Data::Requests::GA {

struct GARequest {
  std::string Idfv;
  std::string BundleId;
  std::string Fot;
  std::string AdvertisingId;
  std::string Os;
  static constexpr auto Fields() {
    using Internal::Json::Field;
    using R = GARequest;
    // The advertising id travels under the short name "a", a third spelling beside "idfa" and
    // "advertising_id".
    return std::make_tuple(Field("idfv", &R::Idfv), Field("bundle_id", &R::BundleId), Field("fot", &R::Fot),
                           Field("a", &R::AdvertisingId), Field("os", &R::Os));
  }
};
ORV_JSON_FIELDS(GARequest)

}  // namespace Orv::Data::Requests::GA
