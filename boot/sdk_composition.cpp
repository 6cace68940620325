/*
 * Prepares the SDK modules for one runtime in a fixed order: assets are checked, the backend
 * connection is set, and then the modules register themselves and their screen templates. The
 * modules keep their state in their own classes, so nothing is returned. The remote-config source
 * looks up the game's service at each call, which lets it be registered before that service
 * exists.
 */
#include "boot/sdk_composition.h"

#include "boot/game_boot.h"
#include "engine/core/runtime.h"
#include "platform/consent_platform/consent_platform.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/config/registration.h"
#include "sdk/config/remote_config_cloud_source.h"
#include "sdk/core/settings.h"
#include "sdk_prompts/ads/orv_ads.h"
#include "sdk_prompts/ads/orv_analytics_ads.h"
#include "sdk_prompts/ads/orv_review.h"
#include "sdk_prompts/consent/user_consent_manager.h"
#include "sdk_prompts/gdpr/gdpr_ui.h"
#include "sdk_prompts/prompts/idfa_optin.h"

namespace Core::Boot {

namespace {

void ConfigureBackend(const SdkOptions& options) {
  if (options.backendHost.empty()) return;
  Orv::Data::Settings::SetHostOverride(options.backendHost);
  // Each connection is read, changed and set back, so its other fields keep their values. Both
  // clients get the same port and roots, and with an empty host none of this happens.
  auto config = Orv::Internal::GameConfig::GameConfigGRPCClient::Connection();
  config.port = options.backendPort;
  config.additionalRootCertificates = options.backendRootCertificates;
  Orv::Internal::GameConfig::GameConfigGRPCClient::SetConnection(config);
  auto tracker = Orv::Analytics::OrvGRPC::Connection();
  tracker.port = options.backendPort;
  tracker.additionalRootCertificates = options.backendRootCertificates;
  Orv::Analytics::OrvGRPC::SetConnection(tracker);
}

}  // namespace

void ComposeSdk(Engine::Runtime& runtime, const SdkOptions& options) {
  // Assets read later inside the SDK's flows: a broken one stops the program here, by name.
  Orv::Data::Settings::CheckAsset();
  Platform::ConsentPlatformSettings::Load();
  Quillon::UserConsent::UserConsentManager::CheckAssets();

  ConfigureBackend(options);
  Orv::Internal::GameConfig::RegisterGameConfigWithSdk();
  Orv::Analytics::OrvAnalytics::RegisterWithSdk();
  // The SDK's override keys read the game's remote-config service (made by the boot).
  auto* bootState = &runtime.Service<BootState>();
  // The callback may outlive the runtime that owns bootState, so it compares the current runtime
  // with the owner before touching the pointer and returns null on a mismatch. The remoteConfig
  // member is read afresh each time, so a service made later is found.
  Orv::Internal::GameConfig::RemoteConfigCloudSource::UseFor(
      Orv::Internal::GameConfig::OrvGameConfig::Instance(), [bootState, owner = &runtime] {
        return Engine::Runtime::TryCurrent() == owner ? bootState->remoteConfig.get() : nullptr;
      });
  Quillon::UserConsent::UserConsentManager::RegisterWithSdk();
  Orv::Core::OrvAds::RegisterWithSdk();
  Orv::Ads::OrvAnalyticsAds::Register();
  Orv::Core::OrvReview::RegisterTemplate(runtime.Templates());
  Orv::Gdpr::GDPRUI::RegisterTemplate(runtime.Templates());
  // The opt-in canvas is editor data that no scene places; its template and level hooks are ready.
  Orv::UI::IDFAOptin::IDFAOptinUI::RegisterTemplate(runtime.Templates(), "");
  Orv::UI::IDFAOptin::IDFAOptinUI::RegisterWithSdk();
  // Comes after the consent manager has been registered, and leaves the popups to the player
  // unless the option is set.
  if (options.acceptConsent) Quillon::UserConsent::UserConsentManager::AcceptEachPopupOnOpening(runtime);
}

void ReleaseSdk() { Orv::Core::OrvAds::ResetInstance(); }

}  // namespace Core::Boot
