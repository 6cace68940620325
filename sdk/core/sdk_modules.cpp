/*
 * Holds one provider slot per module interface plus an ordered list of template parts, all in a
 * single shared registry. Getters call the provider on every lookup and cache nothing, so a
 * module's instance may appear or change after registration.
 */
#include "sdk/core/sdk_modules.h"

namespace Orv::Core {

namespace {

struct Registry {
  SdkModules::Provider<IConsentFlow> consent;
  SdkModules::Provider<IOrvGameConfig> gameConfig;
  SdkModules::Provider<IOrvAds> ads;
  SdkModules::Provider<IOrvAnalytics> analytics;
  SdkModules::Provider<IOptinLevelHooks> optin;
  SdkModules::Provider<IAdMediationSettings> mediation;
  std::vector<std::function<void(Engine::GameObject&)>> templateParts;
};

Registry& R() {
  // Built on first use, so registering from another file's static initialiser works in whatever
  // order those run.
  static Registry registry;
  return registry;
}

template <class Interface>
Interface* Ask(const SdkModules::Provider<Interface>& provider) {
  // Calling an empty std::function would throw, so an unregistered module gives null instead.
  return provider ? provider() : nullptr;
}

}  // namespace

// Registering again replaces the earlier provider, and an empty one unregisters the module.
void SdkModules::SetConsentFlow(Provider<IConsentFlow> provider) { R().consent = std::move(provider); }
void SdkModules::SetGameConfig(Provider<IOrvGameConfig> provider) { R().gameConfig = std::move(provider); }
void SdkModules::SetAds(Provider<IOrvAds> provider) { R().ads = std::move(provider); }
void SdkModules::SetAnalytics(Provider<IOrvAnalytics> provider) { R().analytics = std::move(provider); }
void SdkModules::SetOptin(Provider<IOptinLevelHooks> provider) { R().optin = std::move(provider); }
void SdkModules::SetAdMediation(Provider<IAdMediationSettings> provider) { R().mediation = std::move(provider); }

IConsentFlow* SdkModules::ConsentFlow() { return Ask(R().consent); }
IOrvGameConfig* SdkModules::GameConfig() { return Ask(R().gameConfig); }
IOrvAds* SdkModules::Ads() { return Ask(R().ads); }
IOrvAnalytics* SdkModules::Analytics() { return Ask(R().analytics); }
IOptinLevelHooks* SdkModules::Optin() { return Ask(R().optin); }
IAdMediationSettings* SdkModules::AdMediation() { return Ask(R().mediation); }

void SdkModules::AddOrvTemplatePart(std::function<void(Engine::GameObject&)> part) {
  // Empty parts are dropped, so readers can call each entry unchecked.
  if (part) R().templateParts.push_back(std::move(part));
}

// This is the live list: adding a part while iterating over it can invalidate the iterators.
const std::vector<std::function<void(Engine::GameObject&)>>& SdkModules::OrvTemplateParts() {
  return R().templateParts;
}

void SdkModules::Reset() { R() = Registry{}; }

}  // namespace Orv::Core
