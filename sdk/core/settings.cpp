/*
 * Turns the settings asset into one cached, immutable object for the process. A read loads the
 * asset on demand, checks it strictly against two field tables, applies the host override and
 * stores the result under a mutex. A failed load is logged and leaves the cache empty, while the
 * fallback used by Instance fills it. The cache is the sole owner, so pointers and references
 * handed out last only until the cache is reset or the host override is set.
 */
#include "sdk/core/settings.h"

#include <mutex>
#include <set>

#include "engine/resources/resources.h"

namespace Orv::Data {

namespace {

// Guards both the cached instance and the host override. It is not recursive, so no function may
// call another locking one while holding it.
std::mutex g_mutex;
std::shared_ptr<const Settings> g_instance;

// Pairs a member's name in the asset with the field it fills, so one loop can read and check all
// texts.
struct TextField {
  const char* name;
  std::string Settings::*member;
};

// A row here makes a text both required and known. A new text setting without a row would be
// rejected as unknown once it appears in the asset. Row order also decides which of several bad
// texts is reported first.
const TextField kTextFields[] = {
    {"AttributionAndroidAppToken", &Settings::AttributionAndroidAppToken},
    {"AttributioniOSAppToken", &Settings::AttributioniOSAppToken},
    {"VUPGameId", &Settings::VUPGameId},
    {"GameName", &Settings::GameName},
    {"AndroidBannerAdUnitId", &Settings::AndroidBannerAdUnitId},
    {"AndroidInterstitialAdUnitId", &Settings::AndroidInterstitialAdUnitId},
    {"AndroidRewardedVideoAdUnitId", &Settings::AndroidRewardedVideoAdUnitId},
    {"iOSBannerAdUnitId", &Settings::iOSBannerAdUnitId},
    {"iOSInterstitialAdUnitId", &Settings::iOSInterstitialAdUnitId},
    {"iOSRewardedVideoAdUnitId", &Settings::iOSRewardedVideoAdUnitId},
    {"BidderiOSBannerSlotId", &Settings::BidderiOSBannerSlotId},
    {"BidderiOSInterstitialSlotId", &Settings::BidderiOSInterstitialSlotId},
    {"BidderiOSRewardedSlotId", &Settings::BidderiOSRewardedSlotId},
    {"BidderAndroidBannerSlotId", &Settings::BidderAndroidBannerSlotId},
    {"BidderAndroidInterstitialSlotId", &Settings::BidderAndroidInterstitialSlotId},
    {"BidderAndroidRewardedSlotId", &Settings::BidderAndroidRewardedSlotId},
    {"BidderAndroidAppId", &Settings::BidderAndroidAppId},
    {"BidderiOSAppId", &Settings::BidderiOSAppId},
    {"PartnerGameID", &Settings::PartnerGameID},
    {"MediationSdkKey", &Settings::MediationSdkKey},
    {"GameConfigHost", &Settings::GameConfigHost},
    {"AnalyticsHost", &Settings::AnalyticsHost},
};

struct FlagField {
  const char* name;
  bool Settings::*member;
};

const FlagField kFlagFields[] = {
    {"UsePushNotifications", &Settings::UsePushNotifications},
    {"UseCrossPromotion", &Settings::UseCrossPromotion},
};

// Accepts a level's name, matched exactly including case, or its number: "Info" and 2 give the
// same level. "Verbose" matches no name and fails, 4 fails the range check, and 2.0 fails because
// it is not an integer in the JSON.
Components::LogLevel ReadLogLevel(const Engine::DataNode& node) {
  using Components::LogLevel;
  if (node.json().is_string()) {
    std::string name = node.As<std::string>();
    for (LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug})
      if (name == Components::LogLevelName(level)) return level;
    node.Fail("must be one of Error, Warning, Info, Debug");
  }
  if (!node.json().is_number_integer()) node.Fail("must be a level name or a whole number from 0 to 3");
  int value = node.As<int>();
  if (value < 0 || value > 3) node.Fail("must be from 0 to 3");
  return static_cast<LogLevel>(value);
}

// Host names only: the port and the scheme are fixed by the services.
void CheckHost(const Engine::DataNode& node, const std::string& host) {
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) node.Fail("must be a host name (letters, digits, '-' and '.') or empty");
  }
}

}  // namespace

Settings Settings::FromData(const Engine::DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  Settings settings;
  // Collects the accepted names while reading. LogLevel is entered by hand because it has its own
  // reader and stands in neither table.
  std::set<std::string> known{"LogLevel"};
  for (const auto& field : kTextFields) {
    known.insert(field.name);
    auto node = root[field.name];
    if (!node.json().is_string()) node.Fail("must be a text");
    settings.*field.member = node.As<std::string>();
  }
  for (const auto& field : kFlagFields) {
    known.insert(field.name);
    auto node = root[field.name];
    if (!node.json().is_boolean()) node.Fail("must be true or false");
    settings.*field.member = node.As<bool>();
  }
  settings.LogLevel = ReadLogLevel(root["LogLevel"]);
  CheckHost(root["GameConfigHost"], settings.GameConfigHost);
  CheckHost(root["AnalyticsHost"], settings.AnalyticsHost);
  // Runs after the known members have been read, so a misspelt required name shows up first as the
  // missing member, not as the unknown one.
  for (const auto& [member, value] : root.json().items()) {
    if (!known.count(member)) root[member].Fail("is not a setting of the SDK");
  }
  return settings;
}

namespace {
std::string g_hostOverride;

// Works on its own copy and replaces both hosts or neither. The fallback settings pass through
// here too, so an override also takes effect without an asset.
std::shared_ptr<const Settings> WithHostOverride(Settings settings) {
  if (!g_hostOverride.empty()) {
    settings.GameConfigHost = g_hostOverride;
    settings.AnalyticsHost = g_hostOverride;
  }
  return std::make_shared<const Settings>(std::move(settings));
}
}  // namespace

void Settings::SetHostOverride(std::string host) {
  std::lock_guard lock(g_mutex);
  g_hostOverride = std::move(host);
  // Drops settings built with the previous hosts, so the next read applies the new ones. The
  // override itself outlives ResetInstance.
  g_instance.reset();
}

const Settings* Settings::NullableInstance() {
  std::lock_guard lock(g_mutex);
  // Whatever is cached wins, including the empty settings left by Instance; the asset is then not
  // looked at.
  if (g_instance) return g_instance.get();
  if (!Engine::Resources::Exists(kResourceName)) return nullptr;
  try {
    auto asset = Engine::Resources::Load(kResourceName);
    g_instance = WithHostOverride(FromData(asset.Root()));
  } catch (const Engine::DataError& error) {
    Components::Log::Instance().Error(error.what(), "Settings");
    return nullptr;
  }
  return g_instance.get();
}

void Settings::CheckAsset() {
  if (!Engine::Resources::Exists(kResourceName)) return;
  // Parses only for the exception: neither the cache nor the host override is touched, and the
  // error reaches the caller instead of the log.
  FromData(Engine::Resources::Load(kResourceName).Root());
}

const Settings& Settings::Instance() {
  // Called before taking the lock, since it takes the same mutex itself.
  if (const Settings* loaded = NullableInstance()) return *loaded;
  std::lock_guard lock(g_mutex);
  // Another thread may have filled the cache between the two locks, so it is checked again before
  // the empty settings are stored.
  if (!g_instance) g_instance = WithHostOverride(Settings{});
  return *g_instance;
}

void Settings::ResetInstance() {
  std::lock_guard lock(g_mutex);
  g_instance.reset();
}

}  // namespace Orv::Data
