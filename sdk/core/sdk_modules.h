#pragma once
// The places where the SDK's higher modules plug into the facade. The core cannot include them
// (they build on the core), so each one implements the small interface the facade calls and the
// application registers a provider for it before the SDK starts (before AutoInitialize).
// A provider returns the module's current instance, or null when it has none.

#include <functional>
#include <string>
#include <vector>

#include "sdk/core/event.h"

namespace Engine {
class GameObject;
}

namespace Orv::Core {

// The consent flow (the consent manager). HandleGdpr starts the flow and returns at once; the
// flow calls onConfirmed exactly once, on the main thread, when it has ended.
class IConsentFlow {
 public:
  virtual ~IConsentFlow() = default;
  virtual void HandleGdpr(std::function<void()> onConfirmed) = 0;
  virtual bool HasUserConsent() const = 0;
};

// The remote game configuration, as the facade uses it.
class IOrvGameConfig {
 public:
  virtual ~IOrvGameConfig() = default;
  // Defaults, the backend client and its circuit breaker; once, at SDK start.
  virtual void Init() = 0;
  // Raised on the main thread when the configuration fetch has ended, successfully or not.
  virtual Components::Event<>& GameConfigFetched() = 0;
  // Both return at once; the work ends later on the main thread.
  virtual void Fetch() = 0;
  virtual void FindMe() = 0;
  virtual int GetIntValueWithOverride(const std::string& key, const std::string& overrideKey) = 0;
  // At quit; the caller does not wait for it.
  virtual void OnQuit() = 0;
};

// The ads facade.
class IOrvAds {
 public:
  virtual ~IOrvAds() = default;
  virtual void Init(int mediationMode) = 0;
  virtual void DestroyIntersitital() = 0;
  virtual void DestroyBanner() = 0;
  // What the analytics facade asks before an interstitial or rewarded show: whether an ad of the
  // format is loaded (false without a format object).
  virtual bool IsInterstitialLoaded() { return false; }
  virtual bool IsRewardedLoaded(bool /*logMissedOpportunity*/) { return false; }
  // A level result for the pacing conditions: the status number (Fail 0, Success 1).
  virtual void OnLevelResult(int /*status*/) {}
};

// The analytics facade, for what the facade and the configuration fetch hand to it.
class IOrvAnalytics {
 public:
  virtual ~IOrvAnalytics() = default;
  // The advertising id that the configuration fetch obtained.
  virtual void SetAdvertisingIdentifier(const std::string& id) = 0;
  virtual bool DidInit() const = 0;
  virtual void HandleApplicationOnBackground(bool pause) = 0;
  virtual bool LineItemSamplingUser() const = 0;
  virtual bool StepbackSamplingUser() const = 0;
  // Reads the text as a stepback fill record and logs the line-item event.
  virtual void LogLineItemEvent(const std::string& recordJson, bool filled) = 0;
  // Builds an ad-expired event from the text and sends it.
  virtual void SendAdExpiredEvent(const std::string& data) = 0;
};

// The tracking opt-in controller's level hooks.
class IOptinLevelHooks {
 public:
  virtual ~IOptinLevelHooks() = default;
  virtual void OnLevelWin(int level) = 0;
  virtual void OnLevelLose(int level) = 0;
};

// The two switches of the ad-mediation SDK that the facade sets.
class IAdMediationSettings {
 public:
  virtual ~IAdMediationSettings() = default;
  virtual void SetCreativeDebuggerEnabled(bool enabled) = 0;
  virtual void SetHasUserConsent(bool hasConsent) = 0;
  // The user's country code as the mediation SDK's configuration gives it; empty when unknown.
  virtual std::string CountryCode() const { return {}; }
};

class SdkModules {
 public:
  template <class Interface>
  using Provider = std::function<Interface*()>;

  static void SetConsentFlow(Provider<IConsentFlow> provider);
  static void SetGameConfig(Provider<IOrvGameConfig> provider);
  static void SetAds(Provider<IOrvAds> provider);
  static void SetAnalytics(Provider<IOrvAnalytics> provider);
  static void SetOptin(Provider<IOptinLevelHooks> provider);
  static void SetAdMediation(Provider<IAdMediationSettings> provider);

  // Null when no module is registered (or its provider has no instance).
  static IConsentFlow* ConsentFlow();
  static IOrvGameConfig* GameConfig();
  static IOrvAds* Ads();
  static IOrvAnalytics* Analytics();
  static IOptinLevelHooks* Optin();
  static IAdMediationSettings* AdMediation();

  // Components that modules put on the SDK's object "Prefabs/Orv", added after the facade in
  // registration order (the analytics facade starts its sessions when it is added).
  static void AddOrvTemplatePart(std::function<void(Engine::GameObject&)> part);
  static const std::vector<std::function<void(Engine::GameObject&)>>& OrvTemplateParts();

  // Forgets every registration (tests).
  static void Reset();
};

}  // namespace Orv::Core
