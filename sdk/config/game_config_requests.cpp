/*
 * Builds the protobuf requests from three sources: a snapshot of app and device facts, an optional
 * analytics user record and the settings asset. A caller takes the snapshot first and passes it to
 * a builder, which starts from an empty message. Two file-local templates fill the shared fields,
 * one on top of the other, and the builder then adds what its own message needs. The consent
 * request bypasses both templates. Nothing is sent here, and a missing user record never stops a
 * request: neutral values take its place.
 */
#include "sdk/config/game_config_requests.h"

#include "engine/core/application.h"
#include "engine/prefs/preferences_store.h"
#include "platform/device/device_bridge.h"
#include "platform/device/uuid.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/orv.h"
#include "sdk/core/settings.h"

namespace Orv::Internal::GameConfig {

using Utils::InvariantText;

namespace {

// "Android OS 12" gives "12". Text without a space comes back whole, and so does text that ends in
// a space, because the part after that space is empty.
std::string LastWord(const std::string& text) {
  size_t space = text.rfind(' ');
  std::string word = space == std::string::npos ? text : text.substr(space + 1);
  return word.empty() ? text : word;
}

std::string StoredDeviceId() { return Platform::StoredUuid(DeviceFacts::kDeviceIdKey, "device id"); }

// The request types share the numbering of their common facts but not a base type.
template <class Request>
void FillDeviceFacts(Request& request, const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user) {
  // The setters are resolved for each message type at compile time, so a request type that lacks
  // one of them fails to build.
  request.set_app_bundle_id(device.BundleId);
  request.set_os("android");
  request.set_build_number(device.BuildNumber);
  request.set_app_bundle_version(device.AppVersion);
  request.set_sdk_version(Data::Version::Number);
  request.set_device_id(device.DeviceId);
  // The game id comes from the settings asset at the moment of building, not from the snapshot in
  // device.
  request.set_game_id(Data::Settings::Instance().VUPGameId);
  request.set_user_id(user ? user->UserId : std::string());
  request.set_language(device.Language);
  request.set_is_tablet(device.IsTablet);
  request.set_isp(device.Isp);
  request.set_locale(device.Locale);
  request.set_device_model(device.DeviceModel);
  request.set_device_os_version(device.OsVersion);
  // Worked out for each request rather than kept in DeviceFacts, so a daylight-saving change
  // shows: a zone at UTC+1 sends 3600 in winter and 7200 in summer.
  request.set_timezone_offset(GameConfigRequests::TimezoneOffsetText());
  // Both disk figures are constants; no space is measured.
  request.set_free_diskpace(InvariantText::Format(-1.0));
  request.set_total_diskspace(InvariantText::Format(-1.0));
  request.set_att_status(0);
}

// The facts of the post-init family, which also carry the advertising id and the first event.
template <class Request>
void FillCommonFacts(Request& request, const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user) {
  FillDeviceFacts(request, device, user);
  request.set_advertising_id(GameConfigRequests::AdvertisingIdOrEmptyGuid(user));
  // Without a user record the timestamp is 0.
  request.set_first_event_timestamp(user ? user->FirstTouchTimestamp : 0);
}

}  // namespace

DeviceFacts DeviceFacts::FromPlatform() {
  auto& bridge = Platform::DeviceBridge::Current();
  DeviceFacts facts;
  facts.BundleId = Engine::Application::identifier();
  facts.BuildNumber = "0";
  facts.AppVersion = Engine::Application::version();
  // The prefix is fixed and only the last word is taken from the bridge, so "Android OS 12"
  // becomes "Android 12".
  facts.OsVersion = "Android " + LastWord(bridge.OperatingSystem());
  facts.DeviceId = StoredDeviceId();
  facts.DeviceModel = bridge.DeviceModel();
  facts.Language = bridge.SystemLanguage();
  facts.IsTablet = Utils::DeviceUtils::IsTablet();
  facts.Isp = Utils::DeviceUtils::GetCarrier();
  facts.Locale = Utils::DeviceUtils::GetLocale();
  return facts;
}

std::string GameConfigRequests::TimezoneOffsetText() { return TimezoneOffsetText(std::time(nullptr)); }

std::string GameConfigRequests::TimezoneOffsetText(std::time_t at) {
  std::tm local{};
  // A time that cannot be converted yields the text of offset 0, the same as UTC.
  if (!localtime_r(&at, &local)) return InvariantText::Format(0.0);
  // tm_gmtoff counts seconds east of UTC and already includes daylight saving. It is an extension
  // of std::tm that the platform's C library provides, not standard C++.
  return InvariantText::Format(static_cast<double>(local.tm_gmtoff));
}

std::string GameConfigRequests::AdvertisingIdOrEmptyGuid(const std::optional<AnalyticsUserFacts>& user) {
  // The order of the tests matters: each optional is checked before it is dereferenced. An id that
  // is present but empty counts as absent.
  if (user && user->AdvertisingIdentifier && !user->AdvertisingIdentifier->empty()) return *user->AdvertisingIdentifier;
  return Core::Orv::kEmptyGuid;
}

gameconfig::v6::config::services::GetConfigRequest GameConfigRequests::Config(
    const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user, int64_t stepbackConfigId,
    bool eligibleForStepbackSampling) {
  gameconfig::v6::config::services::GetConfigRequest request;
  FillDeviceFacts(request, device, user);
  request.set_stepback_config_id(stepbackConfigId);
  request.set_eligible_for_stepback_sampling(eligibleForStepbackSampling);
  return request;
}

gameconfig::v2::postinit::services::PostInitRequest GameConfigRequests::PostInit(
    const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user) {
  gameconfig::v2::postinit::services::PostInitRequest request;
  FillCommonFacts(request, device, user);
  return request;
}

gameconfig::v2::postinit::services::GetConversionValueRequest GameConfigRequests::ConversionValue(
    const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user, const ConversionSums& sums) {
  gameconfig::v2::postinit::services::GetConversionValueRequest request;
  FillCommonFacts(request, device, user);
  request.set_sum_revenue(sums.SumRevenue);
  request.set_sum_banner_revenue(sums.SumBannerRevenue);
  request.set_sum_interstitial_revenue(sums.SumInterstitialRevenue);
  request.set_sum_rewarded_revenue(sums.SumRewardedRevenue);
  request.set_sum_banner_impressions(sums.BannerImpressions);
  request.set_sum_interstitial_impressions(sums.InterstitialImpressions);
  request.set_sum_rewarded_impressions(sums.RewardedImpressions);
  request.set_level_events(sums.LevelEvents);
  request.set_successful_level_events(sums.SuccessfulLevelEvents);
  // The tracker keeps this sum as a double, while the other revenue sums are floats. The cast
  // keeps about seven significant digits, so 16777217 becomes 16777216.
  request.set_sum_iap_revenue(static_cast<float>(sums.IapRevenue));
  request.set_iap_currency(sums.IapCurrency);
  return request;
}

gameconfig::v1::gdpr::services::GiveConsentRequest GameConfigRequests::GiveConsent(
    const DeviceFacts& device, const std::optional<AnalyticsUserFacts>& user, bool adsConsent) {
  // Filled by hand, since this request takes only the advertising id, the answer and the bundle
  // id. A refusal is written as false, just as consent is written as true.
  gameconfig::v1::gdpr::services::GiveConsentRequest request;
  request.set_advertising_id(AdvertisingIdOrEmptyGuid(user));
  request.set_ads_consent(adsConsent);
  request.set_app_bundle_id(device.BundleId);
  return request;
}

}  // namespace Orv::Internal::GameConfig
