// Checks the generated schema set against the backend's published shapes: every file, message,
// field, enumeration and rpc, the encodings the clients rely on, and in-process gRPC calls.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/analytics.grpc.pb.h"
#include "game/v1/resources/store.pb.h"
#include "gameconfig/config/v3/resources/gdpr.pb.h"
#include "gameconfig/config/v5/resources/bralo.pb.h"
#include "gameconfig/config/v6/resources/config.pb.h"
#include "gameconfig/config/v6/services/config.grpc.pb.h"
#include "gameconfig/country/v1/country.grpc.pb.h"
#include "gameconfig/exchange/v1/exchange.grpc.pb.h"
#include "gameconfig/gdpr/v1/services/gdpr.grpc.pb.h"
#include "gameconfig/postinit/v2/services/postinit.grpc.pb.h"
#include "gameconfig/stepback/v1/resources/config.pb.h"
#include "tamsy/v1/resources/app.pb.h"

namespace {

namespace pb = google::protobuf;
namespace cfg6 = gameconfig::v6::config;
using pb::util::MessageDifferencer;

// ---------------------------------------------------------------------------------------------
// The expected schema set.
//
// A field is written "<number> <name> [repeated | map <EntryName>] <type>"; a type with a point
// is the full name of a message or enumeration of the set, anything else a scalar.

struct FileCase {
  // Key for the lookup in the generated pool, so it has to be spelled exactly as the schema
  // compiler registered it, which is also how other rows spell it in their import lists.
  std::string path;
  // Compared with the file's own package, and also put in front of the short names below when the
  // coverage test builds full names: "analyticspb" and "Event" become "analyticspb.Event".
  std::string package;
  // Compared element by element with the file's dependencies, so the order counts. The version 6
  // config resources, for example, must import stepback first, then optin, gdpr and bralo.
  std::vector<std::string> imports;
  // Short names of the top-level messages in the order they are declared. Entry messages of map
  // fields are nested, so they never belong here; the field table names them instead.
  std::vector<std::string> messages;
  std::vector<std::string> enums;
  std::vector<std::string> services;
};

// One message of the schema set. The name is looked up in the generated pool, and the field text
// is parsed by ParseFields only when the field test runs, so a malformed row shows up there and
// not when the table is built.
struct MessageCase {
  std::string fullName;
  // Rows stand in declaration order, which is compared too. An empty string means a message
  // without fields.
  std::string fields;
};

// One enumeration, looked up by its full name. ExpectType also uses these names to decide whether
// a dotted type word in the field table means an enumeration or a message.
struct EnumCase {
  std::string fullName;
  std::string values;  // "<number> <name>; ..."
};

// One rpc with the full names of its request and reply types. The fields are filled by position in
// the service table, so swapping two members here would silently swap request and reply there.
struct RpcCase {
  std::string name;
  std::string request;
  std::string response;
  // Written out in full instead of being put together from the other columns, so a renamed package
  // or service shows up as a difference from the path clients call.
  std::string wirePath;
};

// A service and its rpcs in declaration order. The rpc test pairs them with the descriptor's
// methods by index, so a row in the wrong place fails even when its contents are right.
struct ServiceCase {
  std::string fullName;
  std::vector<RpcCase> rpcs;
};

// The expected files. The table is a function-local static, built on the first call and shared by
// reference afterwards. The order of the rows themselves does not matter, since files are looked
// up by path; the order inside the lists of a row does. A new row also needs the count of 37 in
// the file test raised, and matching rows for what the file declares in the tables below.
const std::vector<FileCase>& Files() {
  static const std::vector<FileCase> files = {
      {"analytics/analytics.proto",
       "analyticspb",
       {},
       {"Event", "Device", "AppInfo", "AttributionInfo", "Location", "Events", "EventResponse"},
       {},
       {"Tracker"}},

      {"gameconfig/config/v6/services/config.proto",
       "gameconfig.v6.config.services",
       {"gameconfig/config/v6/resources/config.proto"},
       {"GetConfigRequest"},
       {},
       {"ConfigService"}},
      {"gameconfig/config/v6/resources/config.proto",
       "gameconfig.v6.config.resources",
       {"gameconfig/stepback/v2/resources/config.proto", "gameconfig/config/v3/resources/optin.proto",
        "gameconfig/config/v3/resources/gdpr.proto", "gameconfig/config/v6/resources/bralo.proto"},
       {"GameConfig", "Config"},
       {},
       {}},
      {"gameconfig/config/v6/resources/bralo.proto", "gameconfig.v6.config.resources", {}, {"Threshold"}, {}, {}},

      {"gameconfig/stepback/v2/resources/config.proto",
       "gameconfig.v2.stepback.resources",
       {},
       {"Config", "CPMThreshold"},
       {},
       {}},
      {"gameconfig/config/v3/resources/optin.proto",
       "gameconfig.v3.config.resources",
       {},
       {"DataButton", "DataExtra", "Data", "OptinConfig", "OptinText", "Optin"},
       {},
       {}},
      {"gameconfig/config/v3/resources/gdpr.proto",
       "gameconfig.v3.config.resources",
       {},
       {"Localization", "Consent", "History", "ConsentResponse"},
       {},
       {}},

      {"gameconfig/postinit/v2/services/postinit.proto",
       "gameconfig.v2.postinit.services",
       {},
       {"PostInitRequest", "Nothing", "GetConversionValueRequest", "ConversionValue"},
       {},
       {"PostInitService"}},
      {"gameconfig/gdpr/v1/services/gdpr.proto",
       "gameconfig.v1.gdpr.services",
       {},
       {"GiveConsentRequest", "Nothing"},
       {},
       {"GDPRService"}},
      {"gameconfig/exchange/v1/exchange.proto",
       "gameconfig.v1.exchange.services",
       {},
       {"ConvertRequest", "ConvertResponse"},
       {},
       {"ExchangeService"}},
      {"gameconfig/country/v1/country.proto",
       "gameconfig.v1.country.services",
       {},
       {"FindMeRequest", "FindMeResponse"},
       {},
       {"CountryService"}},
      {"gameconfig/crosspromo/v1/services/promo.proto",
       "gameconfig.v1.crosspromo.services",
       {},
       {"GetAdRequest", "GetAdResponse"},
       {},
       {"CrossPromoService"}},

      {"gameconfig/config/v3/services/config.proto",
       "gameconfig.v3.config.services",
       {"gameconfig/config/v3/resources/config.proto"},
       {"GetConfigRequest"},
       {},
       {"ConfigService"}},
      {"gameconfig/config/v3/resources/config.proto",
       "gameconfig.v3.config.resources",
       {"gameconfig/stepback/v1/resources/config.proto", "gameconfig/config/v3/resources/optin.proto",
        "gameconfig/config/v3/resources/gdpr.proto"},
       {"GameConfig", "Config"},
       {},
       {}},
      {"gameconfig/config/v4/services/config.proto",
       "gameconfig.v4.config.services",
       {"gameconfig/config/v4/resources/config.proto"},
       {"GetConfigRequest"},
       {},
       {"ConfigService"}},
      {"gameconfig/config/v4/resources/config.proto",
       "gameconfig.v4.config.resources",
       {"gameconfig/stepback/v2/resources/config.proto", "gameconfig/config/v3/resources/optin.proto",
        "gameconfig/config/v3/resources/gdpr.proto"},
       {"GameConfig", "Config"},
       {},
       {}},
      {"gameconfig/config/v5/services/config.proto",
       "gameconfig.v5.config.services",
       {"gameconfig/config/v5/resources/config.proto"},
       {"GetConfigRequest"},
       {},
       {"ConfigService"}},
      {"gameconfig/config/v5/resources/config.proto",
       "gameconfig.v5.config.resources",
       {"gameconfig/stepback/v2/resources/config.proto", "gameconfig/config/v3/resources/optin.proto",
        "gameconfig/config/v3/resources/gdpr.proto", "gameconfig/config/v5/resources/bralo.proto"},
       {"GameConfig", "Config"},
       {},
       {}},
      {"gameconfig/config/v5/resources/bralo.proto", "gameconfig.v5.config.resources", {}, {"Threshold"}, {}, {}},
      {"gameconfig/stepback/v1/resources/config.proto",
       "gameconfig.v1.stepback.resources",
       {},
       {"Config", "CPMThreshold"},
       {},
       {}},
      {"gameconfig/stepback/v1/services/config_service.proto",
       "gameconfig.v1.stepback.services",
       {"gameconfig/stepback/v1/resources/config.proto"},
       {"GetStepbackConfigRequest", "GetStepbackConfigResponse", "CreateStepbackConfigRequest",
        "CreateStepbackConfigResponse"},
       {},
       {"StepbackConfigService"}},
      {"gameconfig/stepback/v2/services/config_service.proto",
       "gameconfig.v2.stepback.services",
       {"gameconfig/stepback/v2/resources/config.proto"},
       {"GetStepbackConfigRequest", "GetStepbackConfigResponse", "CreateStepbackConfigRequest",
        "CreateStepbackConfigResponse"},
       {},
       {"StepbackConfigService"}},
      {"gameconfig/postinit/v1/services/postinit.proto",
       "gameconfig.v1.postinit.services",
       {},
       {"PostInitRequest", "Nothing", "GetConversionValueRequest", "ConversionValue"},
       {},
       {"PostInitService"}},

      {"type/platform.proto", "type", {}, {}, {"Platform"}, {}},
      {"types/ad_unit.proto", "types", {}, {}, {"AdUnit"}, {}},
      {"types/network.proto", "types", {}, {}, {"Network"}, {}},
      {"ostra/v1/enums/country_codes.proto", "ostra.v1.enums", {}, {}, {"CountryCode"}, {}},

      {"game/v1/enums/status.proto", "kiv.game.v1.store.enums", {}, {}, {"Status", "DataSourceType"}, {}},
      {"game/v1/resources/store.proto",
       "kiv.game.v1.store.resources",
       {"game/v1/enums/status.proto"},
       {"Document",
        "GetDocumentRequest",
        "GetDocumentResponse",
        "SetDocumentRequest",
        "SetDocumentResponse",
        "DeleteDocumentRequest",
        "DeleteDocumentResponse",
        "SetSocialIDRequest",
        "SetSocialIDResponse",
        "SetAppleIDRequest",
        "SetAppleIDResponse",
        "GetByAppleIDRequest",
        "GetByAppleIDResponse",
        "GetBySocialIDRequest",
        "GetBySocialIDResponse",
        "GetAllIDsRequest",
        "GetAllIDsResponse",
        "SetAllIDsRequest",
        "SetAllIDsResponse",
        "DeleteAllIDsRequest",
        "DeleteAllIDsResponse"},
       {},
       {}},
      {"game/v1/services/store.proto",
       "kiv.game.v1.store.services",
       {"game/v1/resources/store.proto"},
       {},
       {},
       {"DocumentStoreService"}},
      {"game/v1/services/currency.proto",
       "kiv.game.v1.store.services",
       {"game/v1/enums/status.proto"},
       {"GetPendingTransactionsRequest", "PendingTransactionsResponse", "PendingTransaction",
        "SubmitTransactionRequest", "SubmitTransactionsResponse", "AcknowledgeTransactionRequest",
        "AcknowledgeTransactionResponse"},
       {},
       {"CurrencyService"}},
      {"game/v1/services/time.proto", "kiv.game.v1.time.services", {}, {"Nothing", "Time"}, {}, {"TimeService"}},

      {"tamsy/v1/resources/app.proto",
       "vup.tamsy.proto.v1.resources",
       {"ostra/v1/enums/country_codes.proto"},
       {"Adjust", "Adwords",      "IronSource",   "Social", "MoPub",           "MoPubAdUnit", "Bigquery",
        "Quorin", "Dessa",        "PublisherAds", "Fyber",  "Ogury",           "TikTok",      "EngineAds",
        "Vungle", "MediationAds", "SearchAds",    "Tapjoy", "Mintegral",       "Verizon",     "LTV",
        "Gitlab", "Cloudbuild",   "Platform",     "App",    "AppWithVersions", "Apps"},
       {},
       {}},
      {"tamsy/v1/resources/cloudbuild.proto",
       "vup.tamsy.proto.v1.resources",
       {},
       {"CloudbuildAppleAccount", "CloudbuildAppleAccounts", "CloudbuildEngineVersion"},
       {},
       {}},
      {"tamsy/v1/services/app.proto",
       "vup.tamsy.proto.v1.services",
       {"tamsy/v1/resources/app.proto"},
       {"GetAppRequest", "GetAppAllRequest", "CreateAppRequest", "MutateAppRequest", "MutateAppResponse",
        "CreateAppResponse"},
       {},
       {"AppService"}},
      {"tamsy/v1/services/cloudbuild.proto",
       "vup.tamsy.proto.v1.services",
       {"tamsy/v1/resources/cloudbuild.proto"},
       {"GetAppleAccountsRequest", "GetEngineVersionsRequest", "GetCloudbuildYAMLRequest", "CloudbuildYAMLResponse"},
       {},
       {"CloudbuildService"}},
      {"app/v1/app.proto",
       "app.v1",
       {"types/network.proto", "types/ad_unit.proto", "type/platform.proto"},
       {"GetAppNamesRequest",
        "GetAppStoreIDsRequest",
        "GetAppUANetworkIDsRequest",
        "GetAppMonetizationNetworkIDsRequest",
        "GetAppAdUnitsRequest",
        "GetAppRequest",
        "CreateAppRequest",
        "PutAppRequest",
        "PutUAIDRequest",
        "PutMonetizationIDRequest",
        "PutAppStoreIDRequest",
        "PutAppAdUnitRequest",
        "AppName",
        "AppNetworkID",
        "AppStoreID",
        "AppAdUnit",
        "GetAppNamesResponse",
        "GetAppResponse",
        "GetAppUANetworkIDsResponse",
        "GetAppMonetizationNetworkIDsResponse",
        "GetAppStoreIDsResponse",
        "GetAppAdUnitsResponse",
        "CreateAppResponse",
        "PutAppResponse",
        "PutUAIDResponse",
        "PutMonetizationIDResponse",
        "PutAppStoreIDResponse",
        "PutAppAdUnitResponse"},
       {},
       {"AppService"}},
  };
  return files;
}

// Shapes shared by several versions.
const std::string kConfigRequestFields =
    "1 app_bundle_id string; 2 os string; 3 build_number string; 4 app_bundle_version string; "
    "5 sdk_version string; 6 device_id string; 7 game_id string; 8 user_id string; 9 stepback_config_id int64; "
    "10 eligible_for_stepback_sampling bool; 11 language string; 12 is_tablet bool; 13 isp string; "
    "14 locale string; 15 device_model string; 16 device_os_version string; 17 timezone_offset string; "
    "18 free_diskpace string; 19 total_diskspace string; 20 att_status int64; 21 advertising_id string";

// Holds the config request's fields without the two stepback ones, and with the advertising id
// moved from last place to first. The shared fields therefore have other numbers: att_status is 20
// in the config request and 19 here. The two texts cannot be merged. Fields 20 and 21 exist only
// in this one.
const std::string kPostInitFields =
    "1 advertising_id string; 2 app_bundle_id string; 3 os string; 4 build_number string; "
    "5 app_bundle_version string; 6 sdk_version string; 7 device_id string; 8 game_id string; 9 user_id string; "
    "10 language string; 11 is_tablet bool; 12 isp string; 13 locale string; 14 device_model string; "
    "15 device_os_version string; 16 timezone_offset string; 17 free_diskpace string; 18 total_diskspace string; "
    "19 att_status int64; 20 first_event_timestamp int64; 21 session_number int64";

// Begins with a separator because it is appended straight to kPostInitFields. The numbers go on
// from 21 there, so they run from 22 to 30, and a field added to the base text would collide with
// them.
const std::string kConversionSums =
    "; 22 sum_revenue float; 23 sum_banner_revenue float; 24 sum_interstitial_revenue float; "
    "25 sum_rewarded_revenue float; 26 sum_banner_impressions int64; 27 sum_interstitial_impressions int64; "
    "28 sum_rewarded_impressions int64; 29 level_events int64; 30 successful_level_events int64";

// Appended after kConversionSums for version 2 of the post-init service. Version 1 passes an empty
// string instead, so its conversion request ends at field 30.
const std::string kIapSums = "; 31 sum_iap_revenue float; 32 iap_currency string";

// Builds the three rows a config version adds: the request, the game settings and the reply. Only
// the package changes with the version; the opt-in and consent records come from the version 3
// package every time, so that part of the text is fixed. The stepback package is a parameter
// because it does not follow the config version: version 3 uses stepback v1, while 4, 5 and 6 use
// v2.
std::vector<MessageCase> ConfigVersionMessages(const std::string& v, const std::string& stepbackPackage,
                                               bool withThresholds) {
  const std::string res = "gameconfig." + v + ".config.resources";
  std::string config = "1 game " + res + ".GameConfig; 2 stepback " + stepbackPackage +
                       ".Config; 3 optin gameconfig.v3.config.resources.Optin; "
                       "4 gdpr gameconfig.v3.config.resources.ConsentResponse";
  // Appended last with its own leading separator, since versions 3 and 4 end at field 4. For "v6"
  // the text added is "; 5 thresholds repeated gameconfig.v6.config.resources.Threshold". The
  // Threshold row itself is written by hand in Messages(), because its field types differ between
  // versions 5 and 6.
  if (withThresholds) config += "; 5 thresholds repeated " + res + ".Threshold";
  return {
      {"gameconfig." + v + ".config.services.GetConfigRequest", kConfigRequestFields},
      {res + ".GameConfig", "1 values map ValuesEntry string"},
      {res + ".Config", config},
  };
}

// Rows for the stepback record and its thresholds. The two versions have the same names and
// numbers and differ in the type of cpm alone, so that word is passed in: "v2" with "string" gives
// "1 stepback int64; 2 cpm string", and "v1" with "double" gives "2 cpm double".
std::vector<MessageCase> StepbackRecordMessages(const std::string& v, const std::string& cpmType) {
  const std::string res = "gameconfig." + v + ".stepback.resources";
  return {
      {res + ".Config",
       "1 banner_cpm_thresholds repeated " + res + ".CPMThreshold; 2 interstitial_cpm_thresholds repeated " + res +
           ".CPMThreshold; 3 rewarded_cpm_thresholds repeated " + res + ".CPMThreshold; 4 sampled bool"},
      {res + ".CPMThreshold", "1 stepback int64; 2 cpm " + cpmType},
  };
}

// Rows for the request and reply messages of one stepback service version. The Create pair is
// listed although the service table has no rpc that uses it: the messages are declared in the
// file, and the coverage test demands a row for each declaration.
std::vector<MessageCase> StepbackServiceMessages(const std::string& v) {
  const std::string svc = "gameconfig." + v + ".stepback.services";
  const std::string config = "gameconfig." + v + ".stepback.resources.Config";
  return {
      {svc + ".GetStepbackConfigRequest",
       "1 advertising_id string; 2 app_bundle_id string; 3 os string; 4 build_number string; "
       "5 app_bundle_version string; 6 sdk_version string; 7 device_id string; 8 game_id string; "
       "9 user_id string; 10 config_id int64"},
      {svc + ".GetStepbackConfigResponse", "1 config " + config},
      {svc + ".CreateStepbackConfigRequest",
       "1 app_bundle_id string; 2 os string; 3 country_code string; 4 config " + config},
      {svc + ".CreateStepbackConfigResponse", ""},
  };
}

// Rows for one post-init version. The conversion request is the post-init request with more fields
// behind it, so its text is three pieces joined without any separator of its own; each later piece
// has to bring its own leading "; " or be empty.
std::vector<MessageCase> PostInitMessages(const std::string& v, const std::string& extraSums) {
  const std::string svc = "gameconfig." + v + ".postinit.services";
  return {
      {svc + ".PostInitRequest", kPostInitFields},
      {svc + ".Nothing", ""},
      {svc + ".GetConversionValueRequest", kPostInitFields + kConversionSums + extraSums},
      {svc + ".ConversionValue", "1 value int64"},
  };
}

// The expected messages, by full name. Rows that are alike between versions come from the helper
// functions, the others are written out. Row order is free, because the tests look messages up by
// name and compare the name lists as sorted sets, but a name may occur only once.
const std::vector<MessageCase>& Messages() {
  // Filled by a lambda that runs once, on the first call. That first call comes from a running
  // test, when the namespace-scope strings the helpers use have already been constructed; calling
  // it from another global's initialiser could read them too early.
  static const std::vector<MessageCase> messages = [] {
    std::vector<MessageCase> m = {
        // Analytics tracking.
        {"analyticspb.Event",
         "1 ID string; 2 Type string; 3 Timestamp int64; 4 UserID string; 5 FirstEventTimestamp uint64; "
         "6 Platform string; 7 EventData map EventDataEntry string; 8 UserProperties map UserPropertiesEntry string; "
         "9 Device analyticspb.Device; 10 AppInfo analyticspb.AppInfo; 11 Attribution analyticspb.AttributionInfo; "
         "12 Location analyticspb.Location"},
        {"analyticspb.Device",
         "1 DeviceID string; 2 Model string; 3 OperatingSystem string; 4 OperatingSystemVersion string; "
         "5 Language string; 6 WifiState string; 7 Carrier string; 8 Locale string; 9 IsTablet string; "
         "10 IPAddress string"},
        {"analyticspb.AppInfo",
         "1 ID string; 2 AppVersion string; 3 EngineVersion string; 4 SdkVersion string; 5 GameID string"},
        {"analyticspb.AttributionInfo",
         "1 AdID string; 2 Network string; 3 AdGroup string; 4 Campaign string; 5 Creative string; "
         "6 ClickLabel string; 7 TrackerName string; 8 TrackerToken string"},
        {"analyticspb.Location", "1 Country string"},
        {"analyticspb.Events", "1 Events repeated analyticspb.Event"},
        {"analyticspb.EventResponse", "1 Success bool"},

        {"gameconfig.v6.config.resources.Threshold", "1 percentile string; 2 value string"},
        {"gameconfig.v5.config.resources.Threshold", "1 percentile double; 2 value double"},

        // Opt-in set.
        {"gameconfig.v3.config.resources.DataButton", "1 option int64; 2 text string"},
        {"gameconfig.v3.config.resources.DataExtra",
         "1 type string; 2 text string; 3 after_seconds int64; 4 text_id int64; 5 order int64"},
        {"gameconfig.v3.config.resources.Data",
         "1 buttons repeated gameconfig.v3.config.resources.DataButton; "
         "2 extras repeated gameconfig.v3.config.resources.DataExtra; 3 text_id int64"},
        {"gameconfig.v3.config.resources.OptinConfig",
         "1 data gameconfig.v3.config.resources.Data; 2 identifier string; 3 occurence string; 4 popup_type int64"},
        {"gameconfig.v3.config.resources.OptinText", "1 id int64; 2 title string; 3 desc string; 4 native_desc string"},
        {"gameconfig.v3.config.resources.Optin",
         "1 id string; 2 configs repeated gameconfig.v3.config.resources.OptinConfig; "
         "3 texts repeated gameconfig.v3.config.resources.OptinText"},

        // Consent file.
        {"gameconfig.v3.config.resources.Localization",
         "1 id string; 2 access_modify_data string; 3 am_back_btn string; 4 am_desc string; "
         "5 am_email_label string; 6 am_idfa_label string; 7 am_message_label string; 8 am_name_label string; "
         "9 am_save_btn string; 10 am_title string; 11 banner_desc string; 12 delete_desc string; "
         "13 delete_my_data string; 14 delete_title string; 15 initial_text_accept_button string; "
         "16 initial_text_ads_consent string; 17 initial_text_analytics string; 18 initial_text_desc string; "
         "19 initial_text_information string; 20 initial_text_privacy_policy string; "
         "21 initial_text_tell_more string; 22 initial_text_title string; 23 language string; "
         "24 learn_more_accept_button string; 25 learn_more_desc string; 26 learn_more_desc_2 string; "
         "27 learn_more_privacy_settings string; 28 learn_more_row_1 string; 29 learn_more_row_2 string; "
         "30 learn_more_row_3 string; 31 learn_more_title string; 32 partners_desc string; "
         "33 partners_title string; 34 privacy_button_first_phase string; 35 privacy_button_second_phase string; "
         "36 privacy_desc string; 37 privacy_desc_2 string; 38 privacy_desc_button string; "
         "40 privacy_desc_off string; 41 privacy_row_1 string; 42 privacy_row_2 string; 43 privacy_title string; "
         "44 warning_accept_button string; 45 warning_confirm string; 46 warning_desc string; "
         "47 warning_result_accept_button string; 48 warning_result_confirm string; 49 warning_result_desc string; "
         "50 warning_result_title string; 51 warning_title string"},
        {"gameconfig.v3.config.resources.Consent", "1 id string; 2 ac bool; 3 adc bool"},
        {"gameconfig.v3.config.resources.History", "1 id string; 2 hash string; 3 from int64; 4 to int64"},
        {"gameconfig.v3.config.resources.ConsentResponse",
         "1 localization gameconfig.v3.config.resources.Localization; 2 needs_consent bool; "
         "3 has_consent bool; 4 ads_consent bool"},

        // Consent, exchange, country, cross-promotion services.
        {"gameconfig.v1.gdpr.services.GiveConsentRequest",
         "1 advertising_id string; 2 ads_consent bool; 3 app_bundle_id string"},
        {"gameconfig.v1.gdpr.services.Nothing", ""},
        {"gameconfig.v1.exchange.services.ConvertRequest", "1 currency string; 2 revenue string"},
        {"gameconfig.v1.exchange.services.ConvertResponse", "1 converted_revenue string"},
        {"gameconfig.v1.country.services.FindMeRequest", ""},
        {"gameconfig.v1.country.services.FindMeResponse", "1 country string"},
        {"gameconfig.v1.crosspromo.services.GetAdRequest",
         "1 advertising_id string; 2 app_bundle_id string; 3 os string; 4 build_number string; "
         "5 app_bundle_version string; 6 sdk_version string; 7 device_id string; 8 game_id string; "
         "9 user_id string; 10 sk_ad_network_version string; 11 source_app_id string"},
        {"gameconfig.v1.crosspromo.services.GetAdResponse",
         "1 signature string; 2 campaign_id string; 3 sk_ad_network_id string; 4 nonce string; "
         "5 timestamp string; 6 source_app_id string; 7 target_app_id string; 8 sk_ad_network_version string"},

        // Game-data store.
        {"kiv.game.v1.store.resources.Document", "1 data map DataEntry string"},
        {"kiv.game.v1.store.resources.GetDocumentRequest", "1 user_id string; 2 bundle_id string"},
        {"kiv.game.v1.store.resources.GetDocumentResponse",
         "1 user_id string; 2 data kiv.game.v1.store.resources.Document; 3 status kiv.game.v1.store.enums.Status; "
         "4 social_user_id string; 5 apple_user_id string"},
        {"kiv.game.v1.store.resources.SetDocumentRequest",
         "1 user_id string; 2 timestamp int64; 3 data kiv.game.v1.store.resources.Document; 4 bundle_id string"},
        {"kiv.game.v1.store.resources.SetDocumentResponse", "1 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.DeleteDocumentRequest", "1 user_id string; 2 bundle_id string"},
        {"kiv.game.v1.store.resources.DeleteDocumentResponse", ""},
        {"kiv.game.v1.store.resources.SetSocialIDRequest",
         "1 user_id string; 2 social_user_id string; 3 bundle_id string"},
        {"kiv.game.v1.store.resources.SetSocialIDResponse", "1 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.SetAppleIDRequest",
         "1 user_id string; 2 apple_user_id string; 3 bundle_id string"},
        {"kiv.game.v1.store.resources.SetAppleIDResponse", "1 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.GetByAppleIDRequest", "1 apple_user_id string; 2 bundle_id string"},
        {"kiv.game.v1.store.resources.GetByAppleIDResponse",
         "1 apple_user_id string; 2 user_id string; 3 data kiv.game.v1.store.resources.Document; "
         "4 social_user_id string; 5 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.GetBySocialIDRequest", "1 social_user_id string; 2 bundle_id string"},
        {"kiv.game.v1.store.resources.GetBySocialIDResponse",
         "1 social_user_id string; 2 user_id string; 3 data kiv.game.v1.store.resources.Document; "
         "4 apple_user_id string; 5 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.GetAllIDsRequest",
         "1 user_id string; 2 apple_id string; 3 social_id string; 4 bundle_id string"},
        {"kiv.game.v1.store.resources.GetAllIDsResponse",
         "1 user_id string; 2 data kiv.game.v1.store.resources.Document; "
         "3 data_type kiv.game.v1.store.enums.DataSourceType; 4 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.SetAllIDsRequest",
         "1 user_id string; 2 bundle_id string; 3 apple_id string; 4 social_id string; 5 timestamp int64; "
         "6 data kiv.game.v1.store.resources.Document"},
        {"kiv.game.v1.store.resources.SetAllIDsResponse", "1 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.resources.DeleteAllIDsRequest", "1 user_id string; 3 apple_id string; 4 social_id string"},
        {"kiv.game.v1.store.resources.DeleteAllIDsResponse", "1 status kiv.game.v1.store.enums.Status"},

        // Currency and time.
        {"kiv.game.v1.store.services.GetPendingTransactionsRequest", "1 user_id string"},
        {"kiv.game.v1.store.services.PendingTransactionsResponse",
         "1 transactions repeated kiv.game.v1.store.services.PendingTransaction; "
         "2 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.services.PendingTransaction", "1 items map ItemsEntry string; 2 submit_timestamp int64"},
        {"kiv.game.v1.store.services.SubmitTransactionRequest", "1 user_id string; 2 items map ItemsEntry string"},
        {"kiv.game.v1.store.services.SubmitTransactionsResponse", "1 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.store.services.AcknowledgeTransactionRequest", "1 user_id string"},
        {"kiv.game.v1.store.services.AcknowledgeTransactionResponse", "1 status kiv.game.v1.store.enums.Status"},
        {"kiv.game.v1.time.services.Nothing", ""},
        {"kiv.game.v1.time.services.Time", "1 timestamp int64"},

        // App-management resources.
        {"vup.tamsy.proto.v1.resources.Adjust",
         "1 app_token string; 2 banner_impression_event string; 3 interstitial_impression_event string; "
         "4 interstitial_click_event string; 5 rewarded_impression_event string"},
        {"vup.tamsy.proto.v1.resources.Adwords", "1 test string"},
        {"vup.tamsy.proto.v1.resources.IronSource", "1 app_key string"},
        {"vup.tamsy.proto.v1.resources.Social", "1 app_id string"},
        {"vup.tamsy.proto.v1.resources.MoPub",
         "1 app_key string; 2 ad_units map AdUnitsEntry vup.tamsy.proto.v1.resources.MoPubAdUnit"},
        {"vup.tamsy.proto.v1.resources.MoPubAdUnit",
         "1 banner_ad_unit_id string; 2 interstitial_unit_id string; 3 rewarded_unit_id string"},
        {"vup.tamsy.proto.v1.resources.Bigquery",
         "1 analytics_id string; 2 project_id string; 3 credentials_s3_key string; 4 cloud_analytics_app_id string"},
        {"vup.tamsy.proto.v1.resources.Quorin",
         "1 cloud_analytics_s2s_api_secret string; 2 link_id string; 3 enable_troas bool; 4 enable_dessa bool; "
         "5 enable_brusk bool; 6 rules_dessa repeated vup.tamsy.proto.v1.resources.Dessa"},
        {"vup.tamsy.proto.v1.resources.Dessa",
         "1 country ostra.v1.enums.CountryCode; 2 percentile double; 3 period int64"},
        {"vup.tamsy.proto.v1.resources.PublisherAds", "1 app_id string; 2 bundle_id string"},
        {"vup.tamsy.proto.v1.resources.Fyber", "1 app_id string"},
        {"vup.tamsy.proto.v1.resources.Ogury",
         "1 app_key string; 2 app_id string; 3 banner_ad_unit_id string; 4 interstitial_ad_unit_id string; "
         "5 rewarded_ad_unit_id string"},
        {"vup.tamsy.proto.v1.resources.TikTok", "1 app_id string"},
        {"vup.tamsy.proto.v1.resources.EngineAds", "1 game_id string; 2 campaign_set_id string"},
        {"vup.tamsy.proto.v1.resources.Vungle", "1 app_id string"},
        {"vup.tamsy.proto.v1.resources.MediationAds", "1 bundle_id string"},
        {"vup.tamsy.proto.v1.resources.SearchAds", "1 org_id string"},
        {"vup.tamsy.proto.v1.resources.Tapjoy", "1 sdk_key string"},
        {"vup.tamsy.proto.v1.resources.Mintegral", "1 app_id string"},
        {"vup.tamsy.proto.v1.resources.Verizon", "1 site_id string"},
        {"vup.tamsy.proto.v1.resources.LTV",
         "1 x double; 2 three_div_zero double; 3 organic_source double; 4 organic_country double; "
         "5 min_installs int64"},
        {"vup.tamsy.proto.v1.resources.Gitlab", "1 project_id string; 2 trigger_token string"},
        {"vup.tamsy.proto.v1.resources.Cloudbuild",
         "1 enabled bool; 2 enabled_china bool; 3 account_id string; 4 provision_profile_name string"},
        {"vup.tamsy.proto.v1.resources.Platform",
         "1 display_name string; 2 plus_id int64; 3 bundle_id string; 4 store_id string; "
         "5 google_sheets_id string; "
         "6 adjust map AdjustEntry vup.tamsy.proto.v1.resources.Adjust; "
         "7 social map SocialEntry vup.tamsy.proto.v1.resources.Social; "
         "8 mopub map MopubEntry vup.tamsy.proto.v1.resources.MoPub; "
         "9 bigquery map BigqueryEntry vup.tamsy.proto.v1.resources.Bigquery; "
         "10 publisher_ads map PublisherAdsEntry vup.tamsy.proto.v1.resources.PublisherAds; "
         "11 fyber map FyberEntry vup.tamsy.proto.v1.resources.Fyber; "
         "12 iron_source map IronSourceEntry vup.tamsy.proto.v1.resources.IronSource; "
         "13 ogury map OguryEntry vup.tamsy.proto.v1.resources.Ogury; "
         "14 tiktok map TiktokEntry vup.tamsy.proto.v1.resources.TikTok; "
         "15 engine_ads map EngineAdsEntry vup.tamsy.proto.v1.resources.EngineAds; "
         "16 vungle map VungleEntry vup.tamsy.proto.v1.resources.Vungle; "
         "17 mediation_ads map MediationAdsEntry vup.tamsy.proto.v1.resources.MediationAds; "
         "18 searchads map SearchadsEntry vup.tamsy.proto.v1.resources.SearchAds; "
         "19 quorin map QuorinEntry vup.tamsy.proto.v1.resources.Quorin; "
         "20 ltv map LtvEntry vup.tamsy.proto.v1.resources.LTV; "
         "21 tapjoy map TapjoyEntry vup.tamsy.proto.v1.resources.Tapjoy; "
         "22 mintegral map MintegralEntry vup.tamsy.proto.v1.resources.Mintegral; "
         "23 verizon map VerizonEntry vup.tamsy.proto.v1.resources.Verizon"},
        {"vup.tamsy.proto.v1.resources.App",
         "1 id string; 2 version string; 3 display_name string; 4 icon_url string; 5 bundle_id string; "
         "6 enabled bool; 7 platforms map PlatformsEntry vup.tamsy.proto.v1.resources.Platform; "
         "8 gitlab vup.tamsy.proto.v1.resources.Gitlab; 9 cloudbuild vup.tamsy.proto.v1.resources.Cloudbuild; "
         "10 tiktok_account_ids repeated string; 11 social_account_ids repeated string"},
        {"vup.tamsy.proto.v1.resources.AppWithVersions",
         "1 app vup.tamsy.proto.v1.resources.App; 2 versions repeated string"},
        {"vup.tamsy.proto.v1.resources.Apps", "1 apps repeated vup.tamsy.proto.v1.resources.AppWithVersions"},
        {"vup.tamsy.proto.v1.resources.CloudbuildAppleAccount",
         "1 id string; 2 display_name string; 3 is_business bool; 4 provider_id string; "
         "5 provider_name string; 6 team_id string"},
        {"vup.tamsy.proto.v1.resources.CloudbuildAppleAccounts",
         "1 accounts repeated vup.tamsy.proto.v1.resources.CloudbuildAppleAccount"},
        {"vup.tamsy.proto.v1.resources.CloudbuildEngineVersion", "1 id string; 2 versions repeated string"},

        // App-management services.
        {"vup.tamsy.proto.v1.services.GetAppRequest", "1 id string"},
        {"vup.tamsy.proto.v1.services.GetAppAllRequest", ""},
        {"vup.tamsy.proto.v1.services.CreateAppRequest", "1 app vup.tamsy.proto.v1.resources.App"},
        {"vup.tamsy.proto.v1.services.MutateAppRequest", "1 app vup.tamsy.proto.v1.resources.App"},
        {"vup.tamsy.proto.v1.services.MutateAppResponse", "1 app vup.tamsy.proto.v1.resources.App"},
        {"vup.tamsy.proto.v1.services.CreateAppResponse", "1 app vup.tamsy.proto.v1.resources.App"},
        {"vup.tamsy.proto.v1.services.GetAppleAccountsRequest", ""},
        {"vup.tamsy.proto.v1.services.GetEngineVersionsRequest", ""},
        {"vup.tamsy.proto.v1.services.GetCloudbuildYAMLRequest",
         "1 engine_version string; 2 keystore_path string; 3 game_id string"},
        {"vup.tamsy.proto.v1.services.CloudbuildYAMLResponse", "1 yaml string; 2 provision_profile_name string"},

        {"app.v1.GetAppNamesRequest", ""},
        {"app.v1.GetAppStoreIDsRequest", "1 id string"},
        {"app.v1.GetAppUANetworkIDsRequest", "1 id string"},
        {"app.v1.GetAppMonetizationNetworkIDsRequest", "1 id string"},
        {"app.v1.GetAppAdUnitsRequest", "1 id string"},
        {"app.v1.GetAppRequest", "1 id string"},
        {"app.v1.CreateAppRequest", "1 name string"},
        {"app.v1.PutAppRequest", "1 id string; 2 name string; 3 icon_url string; 4 bundle_id string; 5 enabled bool"},
        {"app.v1.PutUAIDRequest", "1 id string; 2 network_id app.v1.AppNetworkID"},
        {"app.v1.PutMonetizationIDRequest", "1 id string; 2 network_id app.v1.AppNetworkID"},
        {"app.v1.PutAppStoreIDRequest", "1 id string; 2 store_id app.v1.AppStoreID"},
        {"app.v1.PutAppAdUnitRequest", "1 id string; 2 ad_unit app.v1.AppAdUnit"},
        {"app.v1.AppName", "1 id string; 2 name string; 3 icon_url string; 4 bundle_id string; 5 enabled bool"},
        {"app.v1.AppNetworkID",
         "1 network types.Network; 2 platform type.Platform; 3 bundle_id string; 4 ids repeated string"},
        {"app.v1.AppStoreID", "1 platform type.Platform; 2 id string; 3 bundle_id string"},
        {"app.v1.AppAdUnit", "1 platform type.Platform; 2 id string; 3 ad_unit types.AdUnit; 4 bundle_id string"},
        {"app.v1.GetAppNamesResponse", "1 apps repeated app.v1.AppName"},
        {"app.v1.GetAppResponse", "1 app app.v1.AppName"},
        {"app.v1.GetAppUANetworkIDsResponse", "1 ids repeated app.v1.AppNetworkID"},
        {"app.v1.GetAppMonetizationNetworkIDsResponse", "1 ids repeated app.v1.AppNetworkID"},
        {"app.v1.GetAppStoreIDsResponse", "1 ids repeated app.v1.AppStoreID"},
        {"app.v1.GetAppAdUnitsResponse", "1 ad_units repeated app.v1.AppAdUnit"},
        {"app.v1.CreateAppResponse", "1 id string"},
        {"app.v1.PutAppResponse", ""},
        {"app.v1.PutUAIDResponse", ""},
        {"app.v1.PutMonetizationIDResponse", ""},
        {"app.v1.PutAppStoreIDResponse", ""},
        {"app.v1.PutAppAdUnitResponse", ""},
    };
    // Copies the rows of a helper to the end of the table. It captures the vector by reference, so
    // it must not be used once m has been returned.
    auto add = [&m](const std::vector<MessageCase>& more) { m.insert(m.end(), more.begin(), more.end()); };
    // Version 6 and version 5 share the reply layout with thresholds, and version 4 shares their
    // stepback package but has no thresholds. Passing true for it would demand a fifth field and a
    // Threshold type that the version 4 package does not declare.
    add(ConfigVersionMessages("v6", "gameconfig.v2.stepback.resources", true));
    add(ConfigVersionMessages("v5", "gameconfig.v2.stepback.resources", true));
    add(ConfigVersionMessages("v4", "gameconfig.v2.stepback.resources", false));
    add(ConfigVersionMessages("v3", "gameconfig.v1.stepback.resources", false));
    // The cpm words pair with the versions: text in version 2, a double in version 1. The encoding
    // test below checks the same difference in bytes.
    add(StepbackRecordMessages("v2", "string"));
    add(StepbackRecordMessages("v1", "double"));
    add(StepbackServiceMessages("v1"));
    add(StepbackServiceMessages("v2"));
    add(PostInitMessages("v2", kIapSums));
    add(PostInitMessages("v1", ""));
    return m;
  }();
  return messages;
}

// The order is part of the data, because Enums() numbers the codes by position, starting at 1.
// Inserting or removing a code renumbers each one after it, and with that the meaning of values
// already encoded. There are 243 codes; the line breaks have no meaning.
const char* const kCountryCodes =
    "AF AX AL DZ AS AD AO AI AQ AG AR AM AW AU AT AZ BS BH BD BB BY BE BZ BJ BM BT BO BA BW BV "
    "BR IO BN BG BF BI KH CM CA CV KY CF TD CL CN CX CC CO KM CG CD CK CR CI HR CU CY CZ DK DJ "
    "DM DO EC EG SV GQ ER EE ET FK FO FJ FI FR GF PF TF GA GM GE DE GH GI GR GL GD GP GU GT GG "
    "GN GW GY HT HM VA HN HK HU IS IN ID IR IQ IE IM IL IT JM JP JE JO KZ KE KI KP KR KW KG LA "
    "LV LB LS LR LY LI LT LU MO MK MG MW MY MV ML MT MH MQ MR MU YT MX FM MD MC MN MS MA MZ MM "
    "NA NR NP NL AN NC NZ NI NE NG NU NF MP NO OM PK PW PS PA PG PY PE PH PN PL PT PR QA RE RO "
    "RU RW SH KN LC PM VC WS SM ST SA SN CS SC SL SG SK SI SB SO ZA GS ES LK SD SR SJ SZ SE CH "
    "SY TW TJ TZ TH TL TG TK TO TT TN TR TM TC TV UG UA AE GB US UM UY UZ VU VE VN VG VI WF EH "
    "YE ZM ZW";

// The expected enumerations. Values are listed as number and name in declaration order, and
// numbers may have gaps: the network list goes from 3 straight to 5. The country row is generated
// from the code list, the others are written out.
const std::vector<EnumCase>& Enums() {
  static const std::vector<EnumCase> enums = [] {
    // The zero value comes first, since proto3 requires the first value of an enumeration to be
    // zero, and it is what an absent country reads as. It is not part of the code list.
    std::string countries = "0 COUNTRY_CODE_UNSPECIFIED";
    std::istringstream codes(kCountryCodes);
    int number = 0;
    // Reads the codes one by one, skipping any white space, and raises the number before using it.
    // The text therefore starts "0 COUNTRY_CODE_UNSPECIFIED; 1 AF; 2 AX; 3 AL" and ends with ";
    // 243 ZW".
    for (std::string code; codes >> code;) countries += "; " + std::to_string(++number) + " " + code;
    return std::vector<EnumCase>{
        {"type.Platform", "0 PLATFORM_UNSPECIFIED; 1 PLATFORM_IOS; 2 PLATFORM_ANDROID"},
        {"types.AdUnit", "0 AD_UNIT_UNSPECIFIED; 1 AD_UNIT_REWARDED; 2 AD_UNIT_INTERSTITIAL; 3 AD_UNIT_BANNER"},
        {"types.Network",
         "0 NETWORK_UNSPECIFIED; 1 NETWORK_A4G; 2 NETWORK_ADTRUE; 3 NETWORK_ADWORDS; 5 NETWORK_MEDIATION_ADS; "
         "6 NETWORK_SOCIAL; 7 NETWORK_FYBER; 8 NETWORK_IRONSOURCE; 9 NETWORK_MINTEGRAL; 10 NETWORK_OGURY; "
         "11 NETWORK_SEARCHADS; 12 NETWORK_SMAATO; 13 NETWORK_TAPJOY; 14 NETWORK_TIKTOK; 15 NETWORK_ENGINE_ADS; "
         "16 NETWORK_VUNGLE; 17 NETWORK_SNAP; 18 NETWORK_PUBLISHER_ADS; 19 NETWORK_APPSTORE; "
         "20 NETWORK_PLAYSTORE; 21 NETWORK_MEDIATION_ADS_PROBABILISTIC; 22 NETWORK_MOPUB; 23 NETWORK_LINE; "
         "24 NETWORK_INMOBI; 25 NETWORK_OFF_SOCIAL; 26 NETWORK_INSTAGRAM; 27 NETWORK_ADJUST; "
         "28 NETWORK_SOCIAL_MESSENGER; 29 NETWORK_SNAP_AUDIENCE"},
        {"ostra.v1.enums.CountryCode", countries},
        {"kiv.game.v1.store.enums.Status",
         "0 OK; 1 FAILED; 2 UNKNOWN; 3 INVALID_ARGUMENT; 4 USER_ID_NOT_FOUND; 5 ALREADY_EXISTS; 6 NO_CURRENCY"},
        {"kiv.game.v1.store.enums.DataSourceType", "0 User; 1 Social; 2 Apple"},
    };
  }();
  return enums;
}

// The expected services with their rpcs. Some service names occur in several packages, such as
// ConfigService in versions 3 to 6, so the full name is the key and the package is also part of
// each path. The two AppService rows belong to different packages as well and have different rpcs.
const std::vector<ServiceCase>& Services() {
  static const std::vector<ServiceCase> services = {
      {"analyticspb.Tracker",
       {{"Track", "analyticspb.Event", "analyticspb.EventResponse", "/analyticspb.Tracker/Track"},
        {"TrackAll", "analyticspb.Events", "analyticspb.EventResponse", "/analyticspb.Tracker/TrackAll"}}},
      {"gameconfig.v6.config.services.ConfigService",
       {{"Get", "gameconfig.v6.config.services.GetConfigRequest", "gameconfig.v6.config.resources.Config",
         "/gameconfig.v6.config.services.ConfigService/Get"}}},
      {"gameconfig.v2.postinit.services.PostInitService",
       {{"PostInit", "gameconfig.v2.postinit.services.PostInitRequest", "gameconfig.v2.postinit.services.Nothing",
         "/gameconfig.v2.postinit.services.PostInitService/PostInit"},
        {"GetConversionValue", "gameconfig.v2.postinit.services.GetConversionValueRequest",
         "gameconfig.v2.postinit.services.ConversionValue",
         "/gameconfig.v2.postinit.services.PostInitService/GetConversionValue"}}},
      {"gameconfig.v1.gdpr.services.GDPRService",
       {{"GiveConsent", "gameconfig.v1.gdpr.services.GiveConsentRequest", "gameconfig.v1.gdpr.services.Nothing",
         "/gameconfig.v1.gdpr.services.GDPRService/GiveConsent"}}},
      {"gameconfig.v1.exchange.services.ExchangeService",
       {{"Convert", "gameconfig.v1.exchange.services.ConvertRequest", "gameconfig.v1.exchange.services.ConvertResponse",
         "/gameconfig.v1.exchange.services.ExchangeService/Convert"}}},
      {"gameconfig.v1.country.services.CountryService",
       {{"FindMe", "gameconfig.v1.country.services.FindMeRequest", "gameconfig.v1.country.services.FindMeResponse",
         "/gameconfig.v1.country.services.CountryService/FindMe"}}},
      {"gameconfig.v1.crosspromo.services.CrossPromoService",
       {{"GetAd", "gameconfig.v1.crosspromo.services.GetAdRequest", "gameconfig.v1.crosspromo.services.GetAdResponse",
         "/gameconfig.v1.crosspromo.services.CrossPromoService/GetAd"}}},
      {"gameconfig.v3.config.services.ConfigService",
       {{"Get", "gameconfig.v3.config.services.GetConfigRequest", "gameconfig.v3.config.resources.Config",
         "/gameconfig.v3.config.services.ConfigService/Get"}}},
      {"gameconfig.v4.config.services.ConfigService",
       {{"Get", "gameconfig.v4.config.services.GetConfigRequest", "gameconfig.v4.config.resources.Config",
         "/gameconfig.v4.config.services.ConfigService/Get"}}},
      {"gameconfig.v5.config.services.ConfigService",
       {{"Get", "gameconfig.v5.config.services.GetConfigRequest", "gameconfig.v5.config.resources.Config",
         "/gameconfig.v5.config.services.ConfigService/Get"}}},
      {"gameconfig.v1.stepback.services.StepbackConfigService",
       {{"GetStepbackConfig", "gameconfig.v1.stepback.services.GetStepbackConfigRequest",
         "gameconfig.v1.stepback.services.GetStepbackConfigResponse",
         "/gameconfig.v1.stepback.services.StepbackConfigService/GetStepbackConfig"}}},
      {"gameconfig.v2.stepback.services.StepbackConfigService",
       {{"GetStepbackConfig", "gameconfig.v2.stepback.services.GetStepbackConfigRequest",
         "gameconfig.v2.stepback.services.GetStepbackConfigResponse",
         "/gameconfig.v2.stepback.services.StepbackConfigService/GetStepbackConfig"}}},
      {"gameconfig.v1.postinit.services.PostInitService",
       {{"PostInit", "gameconfig.v1.postinit.services.PostInitRequest", "gameconfig.v1.postinit.services.Nothing",
         "/gameconfig.v1.postinit.services.PostInitService/PostInit"},
        {"GetConversionValue", "gameconfig.v1.postinit.services.GetConversionValueRequest",
         "gameconfig.v1.postinit.services.ConversionValue",
         "/gameconfig.v1.postinit.services.PostInitService/GetConversionValue"}}},
      {"kiv.game.v1.store.services.DocumentStoreService",
       {{"GetDocument", "kiv.game.v1.store.resources.GetDocumentRequest",
         "kiv.game.v1.store.resources.GetDocumentResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/GetDocument"},
        {"SetDocument", "kiv.game.v1.store.resources.SetDocumentRequest",
         "kiv.game.v1.store.resources.SetDocumentResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/SetDocument"},
        {"DeleteDocument", "kiv.game.v1.store.resources.DeleteDocumentRequest",
         "kiv.game.v1.store.resources.DeleteDocumentResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/DeleteDocument"},
        {"SetSocialID", "kiv.game.v1.store.resources.SetSocialIDRequest",
         "kiv.game.v1.store.resources.SetSocialIDResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/SetSocialID"},
        {"GetBySocialID", "kiv.game.v1.store.resources.GetBySocialIDRequest",
         "kiv.game.v1.store.resources.GetBySocialIDResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/GetBySocialID"},
        {"SetAppleID", "kiv.game.v1.store.resources.SetAppleIDRequest",
         "kiv.game.v1.store.resources.SetAppleIDResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/SetAppleID"},
        {"GetByAppleID", "kiv.game.v1.store.resources.GetByAppleIDRequest",
         "kiv.game.v1.store.resources.GetByAppleIDResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/GetByAppleID"},
        {"GetAllIDs", "kiv.game.v1.store.resources.GetAllIDsRequest", "kiv.game.v1.store.resources.GetAllIDsResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/GetAllIDs"},
        {"SetAllIDs", "kiv.game.v1.store.resources.SetAllIDsRequest", "kiv.game.v1.store.resources.SetAllIDsResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/SetAllIDs"},
        {"DeleteAllIDs", "kiv.game.v1.store.resources.DeleteAllIDsRequest",
         "kiv.game.v1.store.resources.DeleteAllIDsResponse",
         "/kiv.game.v1.store.services.DocumentStoreService/DeleteAllIDs"}}},
      {"kiv.game.v1.store.services.CurrencyService",
       {{"GetPendingTransactions", "kiv.game.v1.store.services.GetPendingTransactionsRequest",
         "kiv.game.v1.store.services.PendingTransactionsResponse",
         "/kiv.game.v1.store.services.CurrencyService/GetPendingTransactions"},
        {"SubmitTransaction", "kiv.game.v1.store.services.SubmitTransactionRequest",
         "kiv.game.v1.store.services.SubmitTransactionsResponse",
         "/kiv.game.v1.store.services.CurrencyService/SubmitTransaction"},
        {"AcknowledgeTransaction", "kiv.game.v1.store.services.AcknowledgeTransactionRequest",
         "kiv.game.v1.store.services.AcknowledgeTransactionResponse",
         "/kiv.game.v1.store.services.CurrencyService/AcknowledgeTransaction"}}},
      {"kiv.game.v1.time.services.TimeService",
       {{"GetTime", "kiv.game.v1.time.services.Nothing", "kiv.game.v1.time.services.Time",
         "/kiv.game.v1.time.services.TimeService/GetTime"}}},
      {"vup.tamsy.proto.v1.services.AppService",
       {{"Get", "vup.tamsy.proto.v1.services.GetAppRequest", "vup.tamsy.proto.v1.resources.App",
         "/vup.tamsy.proto.v1.services.AppService/Get"},
        {"GetForGame", "vup.tamsy.proto.v1.services.GetAppRequest", "vup.tamsy.proto.v1.resources.App",
         "/vup.tamsy.proto.v1.services.AppService/GetForGame"},
        {"GetAll", "vup.tamsy.proto.v1.services.GetAppAllRequest", "vup.tamsy.proto.v1.resources.Apps",
         "/vup.tamsy.proto.v1.services.AppService/GetAll"},
        {"Mutate", "vup.tamsy.proto.v1.services.MutateAppRequest", "vup.tamsy.proto.v1.services.MutateAppResponse",
         "/vup.tamsy.proto.v1.services.AppService/Mutate"},
        {"Create", "vup.tamsy.proto.v1.services.CreateAppRequest", "vup.tamsy.proto.v1.services.CreateAppResponse",
         "/vup.tamsy.proto.v1.services.AppService/Create"}}},
      {"vup.tamsy.proto.v1.services.CloudbuildService",
       {{"GetAppleAccounts", "vup.tamsy.proto.v1.services.GetAppleAccountsRequest",
         "vup.tamsy.proto.v1.resources.CloudbuildAppleAccounts",
         "/vup.tamsy.proto.v1.services.CloudbuildService/GetAppleAccounts"},
        {"GetEngineVersions", "vup.tamsy.proto.v1.services.GetEngineVersionsRequest",
         "vup.tamsy.proto.v1.resources.CloudbuildEngineVersion",
         "/vup.tamsy.proto.v1.services.CloudbuildService/GetEngineVersions"},
        {"GetCloudbuildYAML", "vup.tamsy.proto.v1.services.GetCloudbuildYAMLRequest",
         "vup.tamsy.proto.v1.services.CloudbuildYAMLResponse",
         "/vup.tamsy.proto.v1.services.CloudbuildService/GetCloudbuildYAML"}}},
      {"app.v1.AppService",
       {{"GetAppNames", "app.v1.GetAppNamesRequest", "app.v1.GetAppNamesResponse", "/app.v1.AppService/GetAppNames"},
        {"GetApp", "app.v1.GetAppRequest", "app.v1.GetAppResponse", "/app.v1.AppService/GetApp"},
        {"GetAppUANetworkIDs", "app.v1.GetAppUANetworkIDsRequest", "app.v1.GetAppUANetworkIDsResponse",
         "/app.v1.AppService/GetAppUANetworkIDs"},
        {"GetAppMonetizationNetworkIDs", "app.v1.GetAppMonetizationNetworkIDsRequest",
         "app.v1.GetAppMonetizationNetworkIDsResponse", "/app.v1.AppService/GetAppMonetizationNetworkIDs"},
        {"GetAppStoreIDs", "app.v1.GetAppStoreIDsRequest", "app.v1.GetAppStoreIDsResponse",
         "/app.v1.AppService/GetAppStoreIDs"},
        {"GetAppAdUnits", "app.v1.GetAppAdUnitsRequest", "app.v1.GetAppAdUnitsResponse",
         "/app.v1.AppService/GetAppAdUnits"},
        {"CreateApp", "app.v1.CreateAppRequest", "app.v1.CreateAppResponse", "/app.v1.AppService/CreateApp"},
        {"PutApp", "app.v1.PutAppRequest", "app.v1.PutAppResponse", "/app.v1.AppService/PutApp"},
        {"PutUAID", "app.v1.PutUAIDRequest", "app.v1.PutUAIDResponse", "/app.v1.AppService/PutUAID"},
        {"PutMonetizationID", "app.v1.PutMonetizationIDRequest", "app.v1.PutMonetizationIDResponse",
         "/app.v1.AppService/PutMonetizationID"},
        {"PutAppStoreID", "app.v1.PutAppStoreIDRequest", "app.v1.PutAppStoreIDResponse",
         "/app.v1.AppService/PutAppStoreID"},
        {"PutAppAdUnit", "app.v1.PutAppAdUnitRequest", "app.v1.PutAppAdUnitResponse",
         "/app.v1.AppService/PutAppAdUnit"}}},
  };
  return services;
}

// ---------------------------------------------------------------------------------------------
// Reading the table.

std::vector<std::string> Split(const std::string& text, char separator) {
  // Cuts the text at the separator, trims spaces from both ends of each piece and drops pieces
  // that are blank. The tables are read in two passes with it: "1 id string; 2 os string" at ';'
  // gives two items, and each item at ' ' gives its words. An empty text gives an empty list,
  // which is how a message without fields is expressed.
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    // Only spaces are trimmed; tabs or line breaks would stay in the piece and make a name
    // comparison fail.
    const auto first = part.find_first_not_of(' ');
    // Covers both the empty pieces between two neighbouring spaces and a piece made of spaces
    // alone. Without it, a doubled space in a row would shift the words behind it by one place.
    if (first == std::string::npos) continue;
    // The length runs from the first to the last character that is not a space. For " 2 os string"
    // those are at 1 and 11, so 11 characters are taken from position 1.
    parts.push_back(part.substr(first, part.find_last_not_of(' ') - first + 1));
  }
  return parts;
}

// A field row after parsing. The defaults describe a plain singular field, so ParseFields has to
// set the label only for the two other forms.
struct ExpectedField {
  int number = 0;
  std::string name;
  enum class Label { Singular, Repeated, Map } label = Label::Singular;
  // Short name of the nested entry message, filled for map fields and empty otherwise. The field
  // test puts the message's full name in front of it.
  std::string entryName;
  // For a map this is the type of the value. Keys have no column, because the field test expects a
  // string key for every map.
  std::string type;
};

// Turns a field text into rows. The third word decides the form: "repeated" puts the type at word
// 3, counted from zero, "map" puts the entry name at 3 and the type at 4, and any other word is
// the type itself. "7 EventData map EventDataEntry string" becomes number 7, a map with entry
// EventDataEntry and string values.
std::vector<ExpectedField> ParseFields(const std::string& text) {
  std::vector<ExpectedField> fields;
  for (const std::string& item : Split(text, ';')) {
    const std::vector<std::string> words = Split(item, ' ');
    ExpectedField field;
    // The words are read with at(), so a row that is too short throws, as does one whose first
    // word is not a number, and the test fails instead of reading past the end. Extra words at the
    // end of a row are ignored.
    field.number = std::stoi(words.at(0));
    field.name = words.at(1);
    if (words.at(2) == "repeated") {
      field.label = ExpectedField::Label::Repeated;
      field.type = words.at(3);
    } else if (words.at(2) == "map") {
      field.label = ExpectedField::Label::Map;
      field.entryName = words.at(3);
      field.type = words.at(4);
    } else {
      field.type = words.at(2);
    }
    fields.push_back(field);
  }
  return fields;
}

// Maps the scalar words the tables use to descriptor types. It holds those six words and not every
// protobuf scalar: a row that says int32 would be reported as an unknown scalar until the word is
// added here.
const std::map<std::string, pb::FieldDescriptor::Type>& ScalarTypes() {
  static const std::map<std::string, pb::FieldDescriptor::Type> types = {
      {"string", pb::FieldDescriptor::TYPE_STRING}, {"bool", pb::FieldDescriptor::TYPE_BOOL},
      {"int64", pb::FieldDescriptor::TYPE_INT64},   {"uint64", pb::FieldDescriptor::TYPE_UINT64},
      {"float", pb::FieldDescriptor::TYPE_FLOAT},   {"double", pb::FieldDescriptor::TYPE_DOUBLE},
  };
  return types;
}

// Linear search, which is enough for a handful of enumerations. Neither this nor the message
// lookup asks the pool, so they tell what the tables claim and not what the schema contains.
bool IsTableEnum(const std::string& fullName) {
  for (const EnumCase& e : Enums())
    if (e.fullName == fullName) return true;
  return false;
}

// Used to catch a misspelt type word in a field row. Calling Messages() from here is possible
// because building that table does not call back into this function.
bool IsTableMessage(const std::string& fullName) {
  for (const MessageCase& m : Messages())
    if (m.fullName == fullName) return true;
  return false;
}

// Checks the type of a field or map value against a table type word.
void ExpectType(const pb::FieldDescriptor* field, const std::string& expected) {
  // Shows which field is meant when one of the checks below fails, since the helper is called from
  // several places. An ASSERT here leaves only this helper; the calling test goes on with its next
  // field.
  SCOPED_TRACE(field->full_name());
  if (expected.find('.') == std::string::npos) {
    // Checked before the lookup below, where at() would throw for a missing word. The message then
    // blames the table and not the schema.
    ASSERT_TRUE(ScalarTypes().count(expected)) << "unknown scalar in table: " << expected;
    EXPECT_EQ(field->type(), ScalarTypes().at(expected)) << field->type_name();
  } else if (IsTableEnum(expected)) {
    // Has to be fatal, because enum_type() of a field that is not an enumeration gives nothing
    // whose name could be read in the next check.
    ASSERT_EQ(field->type(), pb::FieldDescriptor::TYPE_ENUM);
    EXPECT_EQ(field->enum_type()->full_name(), expected);
  } else {
    // A dotted word that is not an enumeration must be a message of the table. This separates a
    // typing mistake in a row from a real difference in the schema, which the two checks after it
    // find.
    ASSERT_TRUE(IsTableMessage(expected)) << "table names an undeclared type: " << expected;
    ASSERT_EQ(field->type(), pb::FieldDescriptor::TYPE_MESSAGE);
    // Compares full names, since short ones are ambiguous: there is a Config in several packages,
    // and a version 5 reply that pointed at version 1 stepback would otherwise pass.
    EXPECT_EQ(field->message_type()->full_name(), expected);
  }
}

// The pool in which generated code registers its descriptors. It knows the schema files whose
// generated code is linked into this program, so a file can be looked up here even when its header
// is not included above.
const pb::DescriptorPool& Pool() { return *pb::DescriptorPool::generated_pool(); }

// ---------------------------------------------------------------------------------------------
// Descriptor checks.

TEST(SchemaDescriptors, FilesHavePackageImportsAndDeclarationsInOrder) {
  // Guards against a row being deleted together with its declarations, which the comparison of the
  // tables with each other could not notice.
  EXPECT_EQ(Files().size(), 37u);
  for (const FileCase& expected : Files()) {
    SCOPED_TRACE(expected.path);
    const pb::FileDescriptor* file = Pool().FindFileByName(expected.path);
    // Ends the whole test, since the checks below would follow a null pointer. Files further down
    // the table are then not checked in that run.
    ASSERT_NE(file, nullptr) << "file not in the generated pool";
    // The later tests build on proto3 behaviour, such as leaving out zero values and having no
    // presence for plain scalars.
    EXPECT_EQ(file->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(file->package(), expected.package);
    EXPECT_EQ(file->extension_count(), 0);

    // Collected into vectors of names, so a failure prints both lists in full. The dependencies
    // come in the order of the import statements.
    std::vector<std::string> imports;
    for (int i = 0; i < file->dependency_count(); ++i) imports.push_back(file->dependency(i)->name());
    EXPECT_EQ(imports, expected.imports);

    // Counts top-level messages only. Nested ones are checked in the field test, which allows none
    // besides map entries.
    std::vector<std::string> messages;
    for (int i = 0; i < file->message_type_count(); ++i) messages.push_back(file->message_type(i)->name());
    EXPECT_EQ(messages, expected.messages);

    std::vector<std::string> enums;
    for (int i = 0; i < file->enum_type_count(); ++i) enums.push_back(file->enum_type(i)->name());
    EXPECT_EQ(enums, expected.enums);

    std::vector<std::string> services;
    for (int i = 0; i < file->service_count(); ++i) services.push_back(file->service(i)->name());
    EXPECT_EQ(services, expected.services);
  }
}

// Compares the tables with each other and does not touch the schema. The file table names what is
// declared, the other three describe it, and both sides must give the same full names. Together
// with the file test, which ties the file table to the real descriptors, this makes sure that no
// declared message, enumeration or service goes without a detailed check.
TEST(SchemaDescriptors, TablesCoverEveryDeclarationOnce) {
  // Multisets keep duplicates, so a message described twice makes the two sides unequal, where a
  // plain set would hide the second row.
  std::multiset<std::string> declaredMessages, declaredEnums, declaredServices;
  for (const FileCase& file : Files()) {
    // Several files can share one package, as optin, gdpr and config do in
    // gameconfig.v3.config.resources, so the names are pooled over all files before they are
    // compared.
    for (const std::string& m : file.messages) declaredMessages.insert(file.package + "." + m);
    for (const std::string& e : file.enums) declaredEnums.insert(file.package + "." + e);
    for (const std::string& s : file.services) declaredServices.insert(file.package + "." + s);
  }
  std::multiset<std::string> messages, enums, services;
  for (const MessageCase& m : Messages()) messages.insert(m.fullName);
  for (const EnumCase& e : Enums()) enums.insert(e.fullName);
  for (const ServiceCase& s : Services()) services.insert(s.fullName);
  EXPECT_EQ(messages, declaredMessages);
  EXPECT_EQ(enums, declaredEnums);
  EXPECT_EQ(services, declaredServices);
  // The comparison above would still pass if a name were doubled on both sides. Removing
  // duplicates must not make the list shorter, which rules that out.
  EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), messages.size());
}

// Walks each described message field by field: number, name, label, type and, for maps, the nested
// entry. Numbers and types decide the encoding, so a difference there would break clients that
// already use it, while names and order are checked to keep the generated code and the published
// shape the same.
TEST(SchemaDescriptors, MessagesHaveTheirFieldsInOrder) {
  for (const MessageCase& expected : Messages()) {
    SCOPED_TRACE(expected.fullName);
    const pb::Descriptor* message = Pool().FindMessageTypeByName(expected.fullName);
    ASSERT_NE(message, nullptr);
    // Also zero when no field is marked optional, because proto3 wraps each such field in a oneof
    // of its own that is counted here.
    EXPECT_EQ(message->oneof_decl_count(), 0);
    EXPECT_EQ(message->enum_type_count(), 0);
    EXPECT_EQ(message->extension_range_count(), 0);

    const std::vector<ExpectedField> fields = ParseFields(expected.fields);
    // Must be fatal, since the loop uses one index for both lists. It also catches fields that
    // were added to the schema but not to the table.
    ASSERT_EQ(message->field_count(), static_cast<int>(fields.size()));
    // Counts the map fields, for the comparison with the nested messages after the loop.
    int maps = 0;
    for (int i = 0; i < message->field_count(); ++i) {
      // The index follows the declaration order and not the field number. The two can differ, and
      // numbers may have gaps: the consent texts go from 38 to 40.
      const pb::FieldDescriptor* field = message->field(i);
      const ExpectedField& want = fields[static_cast<size_t>(i)];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(field->number(), want.number);
      EXPECT_EQ(field->name(), want.name);
      // With the keyword the generated code would gain a has-method for the scalar and would write
      // a value that was set to zero, so the bytes would change.
      EXPECT_FALSE(field->has_optional_keyword());
      switch (want.label) {
        case ExpectedField::Label::Singular:
          // In the descriptor a plain proto3 field carries the label "optional" even though the
          // keyword is absent; the check above tells the two apart.
          EXPECT_EQ(field->label(), pb::FieldDescriptor::LABEL_OPTIONAL);
          ExpectType(field, want.type);
          break;
        case ExpectedField::Label::Repeated:
          EXPECT_EQ(field->label(), pb::FieldDescriptor::LABEL_REPEATED);
          // A map field is also labelled repeated, so the label alone would let a map pass where a
          // plain list is expected.
          EXPECT_FALSE(field->is_map());
          ExpectType(field, want.type);
          break;
        case ExpectedField::Label::Map: {
          ++maps;
          // On the wire a map is a repeated list of entry messages, and the descriptor shows it
          // like that. The marker checked next is what makes it a map.
          EXPECT_EQ(field->label(), pb::FieldDescriptor::LABEL_REPEATED);
          ASSERT_TRUE(field->is_map());
          const pb::Descriptor* entry = field->message_type();
          // The entry's name is made by the schema compiler from the field's name in camel case
          // with "Entry" behind it: ad_units gives AdUnitsEntry. The expected full name here is
          // the outer message, a point and the table's entry name.
          EXPECT_EQ(entry->full_name(), expected.fullName + "." + want.entryName);
          EXPECT_EQ(entry->containing_type(), message);
          // Fatal because the fields 0 and 1 are read right after it.
          ASSERT_EQ(entry->field_count(), 2);
          EXPECT_EQ(entry->field(0)->name(), "key");
          EXPECT_EQ(entry->field(0)->number(), 1);
          // The row has no column for the key type, so a map with another key type fails here and
          // would need the table format extended.
          EXPECT_EQ(entry->field(0)->type(), pb::FieldDescriptor::TYPE_STRING);
          EXPECT_EQ(entry->field(1)->name(), "value");
          EXPECT_EQ(entry->field(1)->number(), 2);
          // The value goes through the same check as a normal field, so maps of messages, such as
          // the platform's map of Adjust records, are compared by full type name too.
          ExpectType(entry->field(1), want.type);
          break;
        }
      }
    }
    // Map entries are the only nested messages.
    EXPECT_EQ(message->nested_type_count(), maps);
  }
}

// Checks number and name of each value in declaration order. Since proto3 writes an enumeration as
// its number, a changed number would make old data read as a different value.
TEST(SchemaDescriptors, EnumsHaveTheirValues) {
  for (const EnumCase& expected : Enums()) {
    SCOPED_TRACE(expected.fullName);
    const pb::EnumDescriptor* e = Pool().FindEnumTypeByName(expected.fullName);
    ASSERT_NE(e, nullptr);
    const std::vector<std::string> values = Split(expected.values, ';');
    // Comes before the loop because both lists are read with one index.
    ASSERT_EQ(e->value_count(), static_cast<int>(values.size()));
    for (int i = 0; i < e->value_count(); ++i) {
      const std::vector<std::string> words = Split(values[static_cast<size_t>(i)], ' ');
      // Compares the written number and not the index: from the gap in the network list onwards
      // the two differ, value 4 in the list having number 5.
      EXPECT_EQ(e->value(i)->number(), std::stoi(words.at(0)));
      EXPECT_EQ(e->value(i)->name(), words.at(1));
    }
  }
}

// Pins selected country numbers by hand. The enumeration test takes its expected numbers from the
// position in kCountryCodes, so a code missing from both that list and the schema would pass
// there; the fixed numbers here would not.
TEST(SchemaDescriptors, CountryCodesArePositionsInTheNameSortedList) {
  // Reaches the descriptor through the generated accessor instead of the pool, which also ties the
  // generated C++ enumeration to the checked one.
  const pb::EnumDescriptor* codes = ostra::v1::enums::CountryCode_descriptor();
  // The 243 codes and the unspecified value.
  EXPECT_EQ(codes->value_count(), 244);
  struct Case {
    const char* code;
    int number;
  };
  // The samples are spread over the list, from the first code to the last, so one inserted or lost
  // entry moves at least ZW away from 243. DE stands at 81 between GE and GH, as the list is
  // sorted by country name and not by code.
  for (const Case& c :
       {Case{"AF", 1}, Case{"AX", 2}, Case{"DZ", 4}, Case{"DE", 81}, Case{"VA", 96}, Case{"KP", 116}, Case{"KR", 117},
        Case{"AN", 155}, Case{"CS", 193}, Case{"GB", 229}, Case{"US", 230}, Case{"ZW", 243}}) {
    const pb::EnumValueDescriptor* value = codes->FindValueByName(c.code);
    ASSERT_NE(value, nullptr) << c.code;
    EXPECT_EQ(value->number(), c.number) << c.code;
  }
  // None of these codes is in the list. Adding one at its place in the name order would shift the
  // numbers behind it, which the samples above would report as well.
  for (const char* absent : {"ME", "RS", "BL", "MF", "BQ", "CW", "SX", "SS"})
    EXPECT_EQ(codes->FindValueByName(absent), nullptr) << absent;
}

// Checks that each rpc exists with the expected request and reply types, takes one message and
// returns one, and is reachable at the path in the table.
TEST(SchemaDescriptors, ServicesHaveUnaryRpcsAtTheirWirePaths) {
  for (const ServiceCase& expected : Services()) {
    SCOPED_TRACE(expected.fullName);
    const pb::ServiceDescriptor* service = Pool().FindServiceByName(expected.fullName);
    ASSERT_NE(service, nullptr);
    // Fatal, as the rpcs are paired by index below. A newly added rpc fails here until it has a
    // row.
    ASSERT_EQ(service->method_count(), static_cast<int>(expected.rpcs.size()));
    for (int i = 0; i < service->method_count(); ++i) {
      const pb::MethodDescriptor* method = service->method(i);
      const RpcCase& want = expected.rpcs[static_cast<size_t>(i)];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(method->name(), want.name);
      EXPECT_EQ(method->input_type()->full_name(), want.request);
      EXPECT_EQ(method->output_type()->full_name(), want.response);
      // A streaming rpc would keep the same path but use another call form, so clients that make a
      // plain call could no longer talk to it.
      EXPECT_FALSE(method->client_streaming());
      EXPECT_FALSE(method->server_streaming());
      // gRPC addresses an rpc as slash, package, service, slash, method. The left side builds that
      // from the descriptor, for example "/analyticspb.Tracker/Track", and the right side is the
      // literal from the table.
      EXPECT_EQ("/" + service->file()->package() + "." + service->name() + "/" + method->name(), want.wirePath);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Encodings.

std::string Hex(const std::string& bytes) {
  // Writes two lower-case digits per byte without spaces, so the byte 0x0a becomes "0a". Used on
  // both sides of a comparison to keep failures readable, because the raw bytes are often not
  // printable.
  static const char* const digits = "0123456789abcdef";
  std::string out;
  // The loop variable has to be unsigned. With a signed char the byte 0xff would be -1, and
  // shifting it would give a negative index into the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(std::string_view hex) {
  // Reads pairs of hex digits into bytes. Spaces are dropped first, wherever they stand, so the
  // test data can be grouped into tag, length and value: "0a 01 61" and "0a0161" give the same
  // three bytes. The result may contain zero bytes, so it must be handled by its size and not as a
  // C string.
  std::string out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  // The bound i + 1 keeps the two-digit read inside the text and makes an empty text give no
  // bytes. A single digit left at the end is dropped.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// Builds a message of type T, lets the caller fill it and returns it as the base class, so that
// one array can hold cases of different message types. T has to be named at the call, because a
// lambda with an auto parameter gives the compiler nothing to deduce it from.
template <typename T>
std::unique_ptr<pb::Message> Make(const std::function<void(T&)>& fill) {
  auto message = std::make_unique<T>();
  fill(*message);
  return message;
}

// Pins the exact bytes of selected fields and then decodes them again. The descriptor tests
// compare declarations; this one shows what they mean on the wire, above all where two versions
// use the same field number with different types.
TEST(SchemaEncoding, FieldsUseTheirWireTypes) {
  // Holds a pointer to the base class; the checks below need only serialising, parsing and
  // comparing, which work without knowing the concrete type.
  struct Case {
    const char* name;
    std::unique_ptr<pb::Message> message;
    const char* hex;
  };
  // In the expected bytes each field starts with a tag: the field number times 8 plus the wire
  // type, 0 for a varint, 1 for 8 bytes, 2 for a length and data, 5 for 4 bytes. Numbers of 128
  // and more need several bytes, low seven bits first. US has number 230, so the last case expects
  // 08 for field 1 and then e6 01.
  Case cases[] = {
      {"empty device and app blocks are still written", Make<analyticspb::Event>([](auto& e) {
         // Merely asking for the mutable block makes it present. It is then written as a tag and
         // the length 0: field 9 gives 4a 00 and field 10 gives 52 00.
         e.mutable_device();
         e.mutable_appinfo();
       }),
       "4a00 5200"},
      {"negative timestamp is a ten-byte varint, zero first touch is left out", Make<analyticspb::Event>([](auto& e) {
         // A negative int64 is written as its 64-bit two's complement pattern in groups of seven
         // bits, which needs ten bytes. The tag is 18, field 3 as a varint.
         e.set_timestamp(-1);
         // Setting a plain proto3 number to zero is the same as not setting it, so no 28 tag for
         // field 5 appears in the expected bytes.
         e.set_firsteventtimestamp(0);
       }),
       "18 ffffffffffffffffff01"},
      {"first touch is an unsigned varint",
       Make<analyticspb::Event>([](auto& e) { e.set_firsteventtimestamp(std::numeric_limits<std::uint64_t>::max()); }),
       "28 ffffffffffffffffff01"},
      {"tablet flag is text", Make<analyticspb::Device>([](auto& d) { d.set_istablet("1"); }), "4a 01 31"},
      {"empty batch", Make<analyticspb::Events>([](auto&) {}), ""},
      {"version 6 threshold carries text", Make<cfg6::resources::Threshold>([](auto& t) {
         // Tag 0a is field 1 with a length, followed by the length 2 and the characters 39 30.
         // Version 5, the next case, has the same field numbers but other tags, so the two
         // versions cannot read each other's thresholds.
         t.set_percentile("90");
         t.set_value("0.5");
       }),
       "0a 02 3930 12 03 302e35"},
      {"version 5 threshold carries doubles", Make<gameconfig::v5::config::resources::Threshold>([](auto& t) {
         // Tags 09 and 11 are fields 1 and 2 with eight fixed bytes. Doubles are written low byte
         // first, so 90.0, which is 4056800000000000 in hex, appears reversed.
         t.set_percentile(90.0);
         t.set_value(0.5);
       }),
       "09 0000000000805640 11 000000000000e03f"},
      {"version 2 stepback cpm is text", Make<gameconfig::v2::stepback::resources::CPMThreshold>([](auto& t) {
         // The integer is field 1 as a varint, 08 02, and the cpm is three characters behind tag
         // 12.
         t.set_stepback(2);
         t.set_cpm("1.5");
       }),
       "08 02 12 03 312e35"},
      {"version 1 stepback cpm is a double", Make<gameconfig::v1::stepback::resources::CPMThreshold>([](auto& t) {
         // The same two values as in the case before, with the cpm as eight bytes behind tag 11.
         // Only that field's encoding differs between the versions.
         t.set_stepback(2);
         t.set_cpm(1.5);
       }),
       "08 02 11 000000000000f83f"},
      {"request numbers advertising id 21 and att status 20", Make<cfg6::services::GetConfigRequest>([](auto& r) {
         // The setters run in another order than the expected bytes, as the serialiser writes
         // fields by rising number: 12 as 60 01, 20 as a0 01 02 and 21 as aa 01 01 61. From field
         // 16 on a tag takes two bytes: 20 times 8 is 160, written a0 01.
         r.set_advertising_id("a");
         r.set_att_status(2);
         r.set_is_tablet(true);
       }),
       "60 01 a001 02 aa01 01 61"},
      {"post-init numbers advertising id 1 and att status 19",
       Make<gameconfig::v2::postinit::services::PostInitRequest>([](auto& r) {
         // The same two fields as in the config request, at other numbers: the id is field 1 with
         // tag 0a, and the status is field 19, whose tag 152 is written 98 01.
         r.set_advertising_id("a");
         r.set_att_status(2);
       }),
       "0a 01 61 9801 02"},
      {"revenue sums are 32-bit floats, counts varints",
       Make<gameconfig::v2::postinit::services::GetConversionValueRequest>([](auto& r) {
         // Field 22 with four fixed bytes has the tag 181, written b5 01, and 1.0 follows low byte
         // first as 0000803f. A double would need eight bytes and the tag b1 01.
         r.set_sum_revenue(1.0F);
         r.set_sum_banner_impressions(3);
         // Field 32 exists in version 2 only. Its tag is 32 times 8 plus 2, so 258, which is
         // written 82 02.
         r.set_iap_currency("EUR");
       }),
       "b501 0000803f d001 03 8202 03 455552"},
      {"post-init reply is empty", Make<gameconfig::v2::postinit::services::Nothing>([](auto&) {}), ""},
      {"consent reply is empty", Make<gameconfig::v1::gdpr::services::Nothing>([](auto&) {}), ""},
      {"country request is empty", Make<gameconfig::v1::country::services::FindMeRequest>([](auto&) {}), ""},
      {"exchange amounts are text", Make<gameconfig::v1::exchange::services::ConvertRequest>([](auto& r) {
         // Both fields carry text, so "1.99" travels as its four characters and no rounding can
         // take place on the way.
         r.set_currency("EUR");
         r.set_revenue("1.99");
       }),
       "0a 03 455552 12 04 312e3939"},
      {"country code is its list position",
       Make<vup::tamsy::proto::v1::resources::Dessa>([](auto& d) { d.set_country(ostra::v1::enums::US); }), "08 e601"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    ASSERT_TRUE(c.message->SerializeToString(&bytes));
    // The expected text goes through Unhex and back to lose its spaces; both sides are then plain
    // digit strings and a failure shows where they part.
    EXPECT_EQ(Hex(bytes), Hex(Unhex(c.hex)));

    // Creates an empty message of the same concrete type through the base class, as the static
    // type here is only the base.
    std::unique_ptr<pb::Message> decoded(c.message->New());
    ASSERT_TRUE(decoded->ParseFromString(bytes));
    // Decoding must give back the same content. The zero first-touch value that was left out still
    // compares equal, because a missing number reads as zero.
    EXPECT_TRUE(MessageDifferencer::Equals(*decoded, *c.message));
  }
}

// Feeds hand-written bytes to the parser to pin what a client sees when data is repeated, unknown,
// missing or cut short. The bytes are not taken from the serialiser, since it would not produce
// several of these forms.
TEST(SchemaEncoding, ParsingFollowsProto3Rules) {
  // A repeated map key keeps the later value.
  cfg6::resources::GameConfig game;
  // Two entries of field 1, each six bytes long: key field 1 holds "k" and value field 2 holds "a"
  // in the first and "b" in the second.
  ASSERT_TRUE(game.ParseFromString(Unhex("0a06 0a016b 120161  0a06 0a016b 120162")));
  ASSERT_EQ(game.values_size(), 1);
  EXPECT_EQ(game.values().at("k"), "b");

  // Field 39 of the consent texts is not declared; the parser skips it.
  gameconfig::v3::config::resources::Localization texts;
  // The bytes ba 02 are the tag 314, which is 39 times 8 plus 2, so a text field with the number
  // 39. It holds one character, "y", behind the id "x" in field 1.
  ASSERT_TRUE(texts.ParseFromString(Unhex("0a 01 78  ba02 01 79")));
  EXPECT_EQ(texts.id(), "x");
  // ListFields reports the declared fields that are set. Data under an undeclared number is not
  // among them, so a size of 1 means that only the id was recognised.
  std::vector<const pb::FieldDescriptor*> set;
  texts.GetReflection()->ListFields(texts, &set);
  EXPECT_EQ(set.size(), 1u);
  // The neighbours of the gap, fields 38 and 40, must stay empty; a value in either would mean
  // that the numbering had moved into the gap.
  EXPECT_EQ(texts.privacy_desc_button(), "");
  EXPECT_EQ(texts.privacy_desc_off(), "");

  // A reply with only the settings leaves the embedded records absent.
  cfg6::resources::Config config;
  // Tag 0a with length 0 is an empty settings block. Message fields have presence in proto3, so
  // the block counts as present although it contains nothing, which the next check relies on.
  ASSERT_TRUE(config.ParseFromString(Unhex("0a 00")));
  EXPECT_TRUE(config.has_game());
  EXPECT_FALSE(config.has_stepback());
  EXPECT_FALSE(config.has_optin());
  EXPECT_FALSE(config.has_gdpr());
  // Lists have no presence of their own; a missing list and an empty one look the same to the
  // reader.
  EXPECT_EQ(config.thresholds_size(), 0);

  // An absent status reads as OK, an absent country as unspecified.
  kiv::game::v1::store::resources::GetDocumentResponse document;
  // Parsing no bytes succeeds, and an enumeration that was not sent reads as its zero value. A
  // reader can therefore not tell an OK that was set from a status that was never filled in,
  // because a zero is not written either.
  ASSERT_TRUE(document.ParseFromString(""));
  EXPECT_EQ(document.status(), kiv::game::v1::store::enums::OK);
  vup::tamsy::proto::v1::resources::Dessa rule;
  ASSERT_TRUE(rule.ParseFromString(""));
  EXPECT_EQ(rule.country(), ostra::v1::enums::COUNTRY_CODE_UNSPECIFIED);

  // Zero bytes are a valid empty reply.
  gameconfig::v2::postinit::services::Nothing nothing;
  EXPECT_TRUE(nothing.ParseFromString(""));

  // Truncated data is refused.
  analyticspb::Event event;
  // Field 1 announces five bytes, but only two follow.
  EXPECT_FALSE(event.ParseFromString(Unhex("0a 05 6162")));
}

// ---------------------------------------------------------------------------------------------
// Round trips of the messages the SDK sends and reads.

analyticspb::Events SampleBatch() {
  // Two events that differ in id, type, time, level and status and share the rest. Attribution and
  // location are left unset on purpose of the round-trip test, which checks that absent blocks
  // stay absent.
  analyticspb::Events batch;
  const char* const types[] = {"level_end", "session_start"};
  for (int i = 0; i < 2; ++i) {
    analyticspb::Event* event = batch.add_events();
    event->set_id(i == 0 ? "6f1c2a4e-0b7d-4e55-9a51-3c2b1d0e9f01" : "0d9e8f7a-6b5c-4d3e-2f1a-0b9c8d7e6f5a");
    event->set_type(types[i]);
    // The events lie 1500 apart, so their order is visible in the data. The values exceed 32 bits,
    // which makes a field narrowed to int32 show up in the comparison.
    event->set_timestamp(1700000000000 + i * 1500);
    event->set_userid("user-42");
    event->set_firsteventtimestamp(1690000000000ULL);
    event->set_platform("android");
    (*event->mutable_eventdata())["level"] = std::to_string(12 + i);
    (*event->mutable_eventdata())["status"] = i == 0 ? "1" : "0";
    (*event->mutable_userproperties())["session_number"] = "3";
    (*event->mutable_userproperties())["country"] = "DE";

    // The block belongs to the event and the pointer is only borrowed. Wi-Fi state and address are
    // not set, so the sample also contains text fields that are left out of the encoding.
    analyticspb::Device* device = event->mutable_device();
    device->set_deviceid("device-7");
    device->set_model("Pixel 7");
    device->set_operatingsystem("Android OS 13 / API-33");
    device->set_operatingsystemversion("13");
    device->set_language("German");
    device->set_carrier("Carrier One");
    device->set_locale("de-DE");
    // The flag is text here, so "0" is a real value that is written, unlike a false bool. The
    // round-trip test reads it back.
    device->set_istablet("0");

    analyticspb::AppInfo* app = event->mutable_appinfo();
    app->set_id("com.example.cupduel");
    app->set_appversion("1.4.2");
    app->set_engineversion("2021.3.16f1");
    app->set_sdkversion("6.0.0");
    app->set_gameid("cup-duel");
  }
  return batch;
}

// Sets each of the 21 fields of a version 6 request. The server below needs the game id to accept
// the call and copies the user id into its reply, so changing either value affects the gRPC tests.
cfg6::services::GetConfigRequest SampleConfigRequest() {
  cfg6::services::GetConfigRequest request;
  request.set_app_bundle_id("com.example.cupduel");
  request.set_os("android");
  request.set_build_number("142");
  request.set_app_bundle_version("1.4.2");
  request.set_sdk_version("6.0.0");
  request.set_device_id("device-7");
  request.set_game_id("cup-duel");
  request.set_user_id("user-42");
  request.set_stepback_config_id(3);
  request.set_eligible_for_stepback_sampling(true);
  request.set_language("German");
  // False is the default of a bool, so this leaves no trace in the bytes and reads the same as a
  // request that does not mention tablets. The zero att_status further down behaves alike.
  request.set_is_tablet(false);
  request.set_isp("Carrier One");
  request.set_locale("de-DE");
  request.set_device_model("Pixel 7");
  request.set_device_os_version("13");
  request.set_timezone_offset("3600");
  // The disk figures are text fields, so a negative number passes through as its characters. The
  // round-trip test checks this value by name.
  request.set_free_diskpace("-1");
  request.set_total_diskspace("64000000000");
  request.set_att_status(0);
  request.set_advertising_id("00000000-0000-0000-0000-000000000000");
  return request;
}

// A reply with each of the five blocks filled, including nested lists three levels deep. It serves
// both as the round-trip sample and as what ConfigServer answers, so the two tests compare against
// the same content.
cfg6::resources::Config SampleConfig() {
  cfg6::resources::Config config;
  (*config.mutable_game()->mutable_values())["interstitial_interval"] = "30";
  (*config.mutable_game()->mutable_values())["ads_enabled"] = "1";

  auto* stepback = config.mutable_stepback();
  auto* step = stepback->add_banner_cpm_thresholds();
  step->set_stepback(1);
  step->set_cpm("0.25");
  // The pointer is moved on to a new element in another list; the banner element filled before
  // keeps its values.
  step = stepback->add_rewarded_cpm_thresholds();
  step->set_stepback(2);
  // An empty text is not written, so this element is encoded with its step number alone. It must
  // still arrive as an element of the list, with an empty cpm.
  step->set_cpm("");
  stepback->set_sampled(true);

  auto* optin = config.mutable_optin();
  optin->set_id("optin-1");
  auto* variant = optin->add_configs();
  variant->set_identifier("test-a");
  variant->set_occurence("once");
  variant->set_popup_type(2);
  // Asking for the mutable data block creates it on first use, and the later calls return the same
  // block, so buttons, extras and the text id end up together.
  auto* button = variant->mutable_data()->add_buttons();
  button->set_option(1);
  button->set_text("Yes");
  auto* extra = variant->mutable_data()->add_extras();
  extra->set_type("timer");
  extra->set_after_seconds(3);
  extra->set_text_id(2);
  extra->set_order(1);
  variant->mutable_data()->set_text_id(1);
  auto* text = optin->add_texts();
  text->set_id(1);
  text->set_title("Stay in touch");
  text->set_desc("Allow tracking");
  text->set_native_desc("Allow the app to track you?");

  auto* gdpr = config.mutable_gdpr();
  gdpr->mutable_localization()->set_id("en");
  gdpr->mutable_localization()->set_language("English");
  // This is field 40, just behind the unused number 39, and warning_title is 51, the last one, so
  // the sample reaches across the gap to the end of the consent texts.
  gdpr->mutable_localization()->set_privacy_desc_off("Off");
  gdpr->mutable_localization()->set_warning_title("Are you sure?");
  // has_consent is left out, and the round-trip test expects it to read as false.
  gdpr->set_needs_consent(true);
  gdpr->set_ads_consent(true);

  auto* threshold = config.add_thresholds();
  // Version 6 carries thresholds as text, so these strings must come back character for character.
  threshold->set_percentile("10");
  threshold->set_value("0.01");
  threshold = config.add_thresholds();
  threshold->set_percentile("50");
  threshold->set_value("0.2");
  return config;
}

// Serialises and parses again through a separate object, so that the result owes nothing to the
// source but the bytes. T is returned by value, and the caller compares it with the original.
template <typename T>
T RoundTrip(const T& message) {
  std::string bytes;
  // The fatal ASSERT form can only be used in functions returning void, so EXPECT is used here.
  // After a failure the function still returns a message, probably incomplete, and the caller's
  // comparison fails as well.
  EXPECT_TRUE(message.SerializeToString(&bytes));
  T decoded;
  EXPECT_TRUE(decoded.ParseFromString(bytes));
  return decoded;
}

// Compares the whole batch first and then reads single values. The single checks guard against the
// sample and its copy both being empty, in which case they would also be equal.
TEST(SchemaRoundTrip, EventBatchSurvivesEncoding) {
  const analyticspb::Events batch = SampleBatch();
  analyticspb::Events decoded = RoundTrip(batch);
  EXPECT_TRUE(MessageDifferencer::Equals(decoded, batch));
  // Ends the test if events are missing, before they are read by index below.
  ASSERT_EQ(decoded.events_size(), 2);
  EXPECT_EQ(decoded.events(1).type(), "session_start");
  // The second event has index 1, and the sample computes its level as 12 + 1.
  EXPECT_EQ(decoded.events(1).eventdata().at("level"), "13");
  EXPECT_EQ(decoded.events(0).userproperties().at("country"), "DE");
  EXPECT_EQ(decoded.events(0).device().istablet(), "0");
  EXPECT_EQ(decoded.events(0).appinfo().sdkversion(), "6.0.0");
  // Nothing set these blocks in the sample, and decoding must not create them.
  EXPECT_FALSE(decoded.events(0).has_attribution());
  EXPECT_FALSE(decoded.events(0).has_location());

  // The comparison looks into the maps.
  (*decoded.mutable_events(1)->mutable_eventdata())["level"] = "14";
  // Confirms that the comparison used above can fail at all. Only one map value inside one event
  // has been changed, from "13" to "14".
  EXPECT_FALSE(MessageDifferencer::Equals(decoded, batch));
}

// Does the same for the request and the reply of the version 6 config service, whose reply is the
// most deeply nested message of the samples.
TEST(SchemaRoundTrip, ConfigRequestAndReplySurviveEncoding) {
  const cfg6::services::GetConfigRequest request = SampleConfigRequest();
  const cfg6::services::GetConfigRequest decodedRequest = RoundTrip(request);
  EXPECT_TRUE(MessageDifferencer::Equals(decodedRequest, request));
  EXPECT_EQ(decodedRequest.free_diskpace(), "-1");

  const cfg6::resources::Config config = SampleConfig();
  cfg6::resources::Config decoded = RoundTrip(config);
  EXPECT_TRUE(MessageDifferencer::Equals(decoded, config));
  EXPECT_EQ(decoded.game().values().at("interstitial_interval"), "30");
  ASSERT_EQ(decoded.stepback().rewarded_cpm_thresholds_size(), 1);
  // The element exists although its text was empty and so not written; a reader sees a threshold
  // with an empty cpm and has to deal with it.
  EXPECT_EQ(decoded.stepback().rewarded_cpm_thresholds(0).cpm(), "");
  EXPECT_EQ(decoded.optin().configs(0).data().extras(0).after_seconds(), 3);
  EXPECT_EQ(decoded.gdpr().localization().privacy_desc_off(), "Off");
  // In the sample this flag was never set, while needs_consent next to it was, so a mix-up of the
  // two numbers would be seen.
  EXPECT_FALSE(decoded.gdpr().has_consent());
  ASSERT_EQ(decoded.thresholds_size(), 2);
  EXPECT_EQ(decoded.thresholds(1).percentile(), "50");

  // Changes one value in the last list element, to show that the comparison reaches into repeated
  // messages.
  decoded.mutable_thresholds(1)->set_value("0.3");
  EXPECT_FALSE(MessageDifferencer::Equals(decoded, config));
}

// ---------------------------------------------------------------------------------------------
// Generated gRPC code, in process: no sockets.

class TrackerRecorder final : public analyticspb::Tracker::Service {
 public:
  // Handlers run on threads of the gRPC server while the test reads from its own, so the lists are
  // touched only with the mutex held.
  grpc::Status Track(grpc::ServerContext*, const analyticspb::Event* request,
                     analyticspb::EventResponse* reply) override {
    std::lock_guard lock(_mutex);
    // Stores a copy, because the request belongs to the call and does not outlive the handler.
    _single.push_back(*request);
    reply->set_success(true);
    return grpc::Status::OK;
  }

  grpc::Status TrackAll(grpc::ServerContext*, const analyticspb::Events* request,
                        analyticspb::EventResponse* reply) override {
    std::lock_guard lock(_mutex);
    // An empty batch is recorded like any other. The tracker test counts on that to show that the
    // call arrived.
    _batches.push_back(*request);
    reply->set_success(true);
    return grpc::Status::OK;
  }

  // Returns a copy made under the lock, so the caller can go through it without holding the mutex
  // while further calls come in.
  std::vector<analyticspb::Event> Single() {
    std::lock_guard lock(_mutex);
    return _single;
  }

  std::vector<analyticspb::Events> Batches() {
    std::lock_guard lock(_mutex);
    return _batches;
  }

 private:
  // Guards both lists below.
  std::mutex _mutex;
  std::vector<analyticspb::Event> _single;
  std::vector<analyticspb::Events> _batches;
};

// Answers with the sample reply, plus one setting taken from the request. That extra entry proves
// that the request reached the handler with its content and that the reply was not made from the
// sample alone.
class ConfigServer final : public cfg6::services::ConfigService::Service {
 public:
  grpc::Status Get(grpc::ServerContext*, const cfg6::services::GetConfigRequest* request,
                   cfg6::resources::Config* reply) override {
    // Gives the tests an error path. A request without any bytes has an empty game id, so a raw
    // call with an empty body ends here with INVALID_ARGUMENT and not with a reply.
    if (request->game_id().empty()) return {grpc::StatusCode::INVALID_ARGUMENT, "no game id"};
    *reply = SampleConfig();
    (*reply->mutable_game()->mutable_values())["asked_by"] = request->user_id();
    return grpc::Status::OK;
  }
};

// Answers both rpcs without looking at the request. Only version 2 of the service is implemented
// here, so that a call to version 1 must come back as unimplemented.
class PostInitServer final : public gameconfig::v2::postinit::services::PostInitService::Service {
 public:
  grpc::Status PostInit(grpc::ServerContext*, const gameconfig::v2::postinit::services::PostInitRequest*,
                        gameconfig::v2::postinit::services::Nothing*) override {
    return grpc::Status::OK;
  }
  grpc::Status GetConversionValue(grpc::ServerContext*,
                                  const gameconfig::v2::postinit::services::GetConversionValueRequest*,
                                  gameconfig::v2::postinit::services::ConversionValue* reply) override {
    // An arbitrary value that is not zero, as zero would give an empty reply. The path test
    // expects it as 08 07.
    reply->set_value(7);
    return grpc::Status::OK;
  }
};

// The reply message has no fields, so the status is the whole answer.
class ConsentServer final : public gameconfig::v1::gdpr::services::GDPRService::Service {
 public:
  grpc::Status GiveConsent(grpc::ServerContext*, const gameconfig::v1::gdpr::services::GiveConsentRequest*,
                           gameconfig::v1::gdpr::services::Nothing*) override {
    return grpc::Status::OK;
  }
};

class ExchangeServer final : public gameconfig::v1::exchange::services::ExchangeService::Service {
 public:
  grpc::Status Convert(grpc::ServerContext*, const gameconfig::v1::exchange::services::ConvertRequest*,
                       gameconfig::v1::exchange::services::ConvertResponse* reply) override {
    // Expected by the path test as field 1 with four characters, 0a 04 31 2e 32 35.
    reply->set_converted_revenue("1.25");
    return grpc::Status::OK;
  }
};

class CountryServer final : public gameconfig::v1::country::services::CountryService::Service {
 public:
  grpc::Status FindMe(grpc::ServerContext*, const gameconfig::v1::country::services::FindMeRequest*,
                      gameconfig::v1::country::services::FindMeResponse* reply) override {
    // Appears in the path test as 0a 02 44 45. The country is text in this service, not a number
    // of the country enumeration.
    reply->set_country("DE");
    return grpc::Status::OK;
  }
};

// Starts a gRPC server with the six services for each test and connects a channel to it inside the
// process. SetUp builds the server first and takes the channel from it; TearDown shuts the server
// down. Tests either use generated stubs on the channel or call a raw path through CallByPath, and
// in both cases the call goes through the real serialising and dispatching code.
class InProcessBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    grpc::ServerBuilder builder;
    // The builder takes plain pointers and no ownership, so the service objects must live until
    // the server is gone. They are members of the fixture for that reason.
    builder.RegisterService(&_tracker);
    builder.RegisterService(&_config);
    builder.RegisterService(&_postInit);
    builder.RegisterService(&_consent);
    builder.RegisterService(&_exchange);
    builder.RegisterService(&_country);
    // No listening port was added, so the server cannot be reached from outside; the in-process
    // channel below is its only entry.
    _server = builder.BuildAndStart();
    // A fatal failure in SetUp makes the test body be skipped, so the tests need not check the
    // server or the channel themselves.
    ASSERT_NE(_server, nullptr);
    _channel = _server->InProcessChannel(grpc::ChannelArguments());
  }

  void TearDown() override {
    // TearDown also runs after SetUp has failed, when there may be no server to stop.
    if (_server) _server->Shutdown();
  }

  // Puts a limit on a call. Without a deadline a call that is never answered would block the test
  // run for good; with it, the call ends with DEADLINE_EXCEEDED after 30 seconds. The limit is set
  // per context, and a context serves one call only, so each call needs its own context and its
  // own Guard.
  static void Guard(grpc::ClientContext& context) {
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
  }

  // Calls an rpc by its literal wire path, bypassing the generated stubs.
  grpc::Status CallByPath(const std::string& path, const std::string& request, std::string& reply) {
    // The generic stub sends and returns raw bytes and takes the path as text. It can therefore
    // also ask for a path that no generated stub has, which the unimplemented cases need.
    grpc::GenericStub stub(_channel);
    grpc::ClientContext context;
    Guard(context);
    // Wraps the encoded request without parsing it, so even bytes that no message would produce
    // can be sent. An empty string makes an empty request.
    grpc::Slice slice(request);
    grpc::ByteBuffer requestBuffer(&slice, 1);
    grpc::ByteBuffer replyBuffer;
    // Carries the status from the callback, which runs on a gRPC thread, back to this one.
    std::promise<grpc::Status> done;
    // Returns before the call has finished. The context, both buffers and the promise are local
    // variables used by the running call, so the function must not return before the callback has
    // fired.
    stub.UnaryCall(&context, path, grpc::StubOptions(), &requestBuffer, &replyBuffer,
                   [&done](grpc::Status status) { done.set_value(std::move(status)); });
    // Blocks until the callback has delivered the status, which turns the call into a synchronous
    // one and ends the period in which the locals above are in use.
    grpc::Status status = done.get_future().get();
    // Done before the status is looked at, so after a failed call the caller sees an empty reply
    // and not bytes left over from an earlier one.
    reply.clear();
    if (status.ok()) {
      std::vector<grpc::Slice> slices;
      // The reply can arrive in several pieces, and Dump hands them out in order.
      EXPECT_TRUE(replyBuffer.Dump(&slices).ok());
      // Appends by pointer and size, since the encoded bytes may contain zeros and have no
      // terminator.
      for (const grpc::Slice& s : slices) reply.append(reinterpret_cast<const char*>(s.begin()), s.size());
    }
    return status;
  }

  TrackerRecorder _tracker;
  ConfigServer _config;
  PostInitServer _postInit;
  ConsentServer _consent;
  ExchangeServer _exchange;
  CountryServer _country;
  // Stands behind the services on purpose of destruction order: members are destroyed from last to
  // first, so the channel goes first, then the server, and the services it points to go last.
  std::unique_ptr<grpc::Server> _server;
  std::shared_ptr<grpc::Channel> _channel;
};

// Sends a full batch, a single event and an empty batch through the generated stub, and then
// compares what the recorder stored with what was sent. This covers the whole way: encoding in the
// stub, dispatch in the server and decoding for the handler.
TEST_F(InProcessBackend, TrackerStubDeliversEventsAndBatches) {
  auto stub = analyticspb::Tracker::NewStub(_channel);
  const analyticspb::Events batch = SampleBatch();

  analyticspb::EventResponse reply;
  grpc::ClientContext trackAll;
  Guard(trackAll);
  ASSERT_TRUE(stub->TrackAll(&trackAll, batch, &reply).ok());
  EXPECT_TRUE(reply.success());

  grpc::ClientContext track;
  Guard(track);
  // Forgets the success flag of the first call, so that a true seen below can only come from the
  // second one.
  reply.Clear();
  ASSERT_TRUE(stub->Track(&track, batch.events(0), &reply).ok());
  EXPECT_TRUE(reply.success());

  grpc::ClientContext empty;
  Guard(empty);
  // An empty batch is encoded as no bytes at all, and the call must still reach the handler.
  ASSERT_TRUE(stub->TrackAll(&empty, analyticspb::Events(), &reply).ok());

  const auto batches = _tracker.Batches();
  // The calls are synchronous and come one after the other, so the recorded order is the order of
  // sending: the full batch first, then the empty one.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_TRUE(MessageDifferencer::Equals(batches[0], batch));
  EXPECT_EQ(batches[1].events_size(), 0);
  const auto single = _tracker.Single();
  // Shows that Track and TrackAll are kept apart; the two batches did not end up in the list of
  // single events.
  ASSERT_EQ(single.size(), 1u);
  EXPECT_TRUE(MessageDifferencer::Equals(single[0], batch.events(0)));
}

// Covers both outcomes of the version 6 config call: a complete reply for a full request, and the
// handler's error code for an empty one.
TEST_F(InProcessBackend, ConfigStubReturnsTheReplyAndItsErrors) {
  auto stub = cfg6::services::ConfigService::NewStub(_channel);
  cfg6::resources::Config reply;

  grpc::ClientContext ok;
  Guard(ok);
  ASSERT_TRUE(stub->Get(&ok, SampleConfigRequest(), &reply).ok());
  // Rebuilds the handler's answer from the sample and the user id of the sample request,
  // "user-42". Comparing whole messages shows that nothing else was added or lost.
  cfg6::resources::Config expected = SampleConfig();
  (*expected.mutable_game()->mutable_values())["asked_by"] = "user-42";
  EXPECT_TRUE(MessageDifferencer::Equals(reply, expected));

  grpc::ClientContext refused;
  Guard(refused);
  // The empty request has no game id, so the handler refuses it. The code must arrive unchanged at
  // the client, where it would differ from a transport failure.
  const grpc::Status status = stub->Get(&refused, cfg6::services::GetConfigRequest(), &reply);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
}

// Calls each implemented rpc by the path written out in the test, so a renamed package, service or
// method fails here even if stub and server were renamed together and still understood each other.
TEST_F(InProcessBackend, ServicesAnswerAtTheirLiteralWirePaths) {
  struct Case {
    const char* path;
    grpc::StatusCode code;
    // Expected reply in hex. "0801" is field 1 with the value true, the success flag of the
    // tracker; an empty text stands for a reply without fields or for a call that failed.
    const char* replyHex;
  };
  const Case cases[] = {
      {"/analyticspb.Tracker/Track", grpc::StatusCode::OK, "0801"},
      {"/analyticspb.Tracker/TrackAll", grpc::StatusCode::OK, "0801"},
      {"/gameconfig.v2.postinit.services.PostInitService/PostInit", grpc::StatusCode::OK, ""},
      {"/gameconfig.v2.postinit.services.PostInitService/GetConversionValue", grpc::StatusCode::OK, "0807"},
      {"/gameconfig.v1.gdpr.services.GDPRService/GiveConsent", grpc::StatusCode::OK, ""},
      {"/gameconfig.v1.exchange.services.ExchangeService/Convert", grpc::StatusCode::OK, "0a04312e3235"},
      {"/gameconfig.v1.country.services.CountryService/FindMe", grpc::StatusCode::OK, "0a024445"},
      // The configuration service refuses an empty request, which proves it was reached.
      {"/gameconfig.v6.config.services.ConfigService/Get", grpc::StatusCode::INVALID_ARGUMENT, ""},
      // Other versions and spellings are different paths.
      {"/gameconfig.v5.config.services.ConfigService/Get", grpc::StatusCode::UNIMPLEMENTED, ""},
      {"/gameconfig.v1.postinit.services.PostInitService/PostInit", grpc::StatusCode::UNIMPLEMENTED, ""},
      {"/analyticspb.Tracker/track", grpc::StatusCode::UNIMPLEMENTED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reply;
    // The empty body is a valid encoding for each request type used here, with all fields at their
    // defaults. So one call form fits all rows, and an error comes from the handler or from a path
    // nobody serves.
    const grpc::Status status = CallByPath(c.path, "", reply);
    // UNIMPLEMENTED means that the server has no such method, while INVALID_ARGUMENT can only come
    // from the config handler, so the code tells whether a path was found.
    EXPECT_EQ(status.error_code(), c.code) << status.error_message();
    // For the rows with an error both sides are empty, because CallByPath clears the reply before
    // the call's status is examined.
    EXPECT_EQ(Hex(reply), Hex(Unhex(c.replyHex)));
  }
}

}  // namespace
