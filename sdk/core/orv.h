#pragma once
// The SDK's facade: the component on the SDK's object "Orv" through which the SDK starts, which
// the game initialises, and which the platform's native side calls back by operation name.
//
// Start-up: the creation step (Awake) sets the log level, initialises the remote game
// configuration and the social SDK and starts the background routines. The game's loader then
// subscribes to UserConcentAccepted and calls Init(), which starts the consent flow and, once
// the device is online, the configuration fetch and the country lookup.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/routines/routine.h"
#include "platform/in_app_review/in_app_review.h"
#include "sdk/core/ad_unit_type.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk/core/command_buffer.h"
#include "sdk/core/event.h"

namespace Orv::Core {

class Orv : public Components::AutoSingletonComponent<Orv> {
 public:
  static constexpr const char* kObjectName = "Orv";
  static constexpr const char* kEmptyGuid = "00000000-0000-0000-0000-000000000000";

  // Raised once the consent flow has ended. The loader subscribes before it calls Init().
  Components::Event<> UserConcentAccepted;
  // Raised when the configuration fetch has ended, successfully or not.
  Components::Event<> OnSDKInitComplete;
  // The tracking-authorisation flow is done; true from the creation step on.
  bool IsAttFlowCompleted = false;
  // The player's country as the country service returned it; none until then.
  std::optional<std::string> UserCountryCode;
  // The thread that ran the creation step.
  std::thread::id MainThread() const { return _mainThread; }

  void Awake() override;
  // At quit the configuration's shut-down starts (not awaited); the singleton stays registered.
  void OnApplicationQuit() override;

  // Once per process, by the game's loader after subscribing to UserConcentAccepted. A second
  // call logs a warning and does nothing.
  void Init();

  OrvCommandBuffer& GetCommandBuffer() { return _cmdBuffer; }
  // The Android ad-unit id of the settings asset; std::invalid_argument("Invalid Ad Unit") for
  // a value outside the three ad types.
  std::string GetAdUnitId(Ads::AdUnitType unit) const;
  // The advertising id (the all-zero GUID text when there is none), handed to the callback on
  // the main thread in a later dispatcher pump; never inside this call.
  void RequestAdvertisingIdentifier(std::function<void(const std::string&)> callback);
  // The tracking opt-in's end-of-flow notice; the flow is always completed here.
  void InvokeATTFlowCompleted() {}
  // Launches the store's in-app review flow; run it as a routine on the caller's component.
  Engine::Routine StartReview();
  void InitAds(int mediationMode);
  bool IsVIPUser() const;
  void SetVIPUser();
  void OnLevelWin(int level);
  void OnLevelLose(int level);
  void OnGDPRFlowComplete(bool needsConsent);
  void ToggleDebugConsole(bool enabled);
  int GetMediationMode() const { return 0; }
  void ShowRateUs(bool /*force*/) {}

  // Platform callbacks.
  void OnLineItemFilled(const std::string& lineItem);
  void OnLineItemFailed(const std::string& lineItem);
  void OnLineItemExpired(const std::string& data);
  void OnAdLoad(const std::string& /*lineItem*/) {}
  void ATTAuthorizationStatusChanged(const std::string& status);
  void TriggerOnPause();
  void ApplicationWillEnterForeground();
  void ApplicationWillTerminate();

  // A platform callback by operation name: one of the named operations above (the three
  // lifecycle ones ignore the argument). Any other name is ignored with a warning; returns
  // whether the name was known.
  bool ReceiveNativeMessage(std::string_view operation, const std::string& argument = {});

  bool HasReviewInfo() const { return _reviewInfo.has_value(); }

 private:
  void HandleGdpr();
  void OnConsentConfirmed();
  void OnConnectedToInternet();
  void LogLineItem(const std::string& lineItem, bool filled, std::string_view tag);
  void GameConfigFetched();
  void OnBeforeAdsInit();
  void OnSdkInitComplete();
  static std::string GetAndroidAdvertiserId();

  static Engine::Routine InternetConnectionRoutine();
  static Engine::Routine GameDataRoutine();
  static Engine::Routine GetReviewInfoAndroid(Engine::Handle<Orv> self);
  static Engine::Routine CheckInternetConnection(Engine::Handle<Orv> self);
  static Engine::Routine StartReviewRoutine(Engine::Handle<Orv> self);

  OrvCommandBuffer _cmdBuffer;
  std::thread::id _mainThread;
  std::shared_ptr<Platform::ReviewManager> _reviewManager;
  std::optional<Platform::ReviewInfo> _reviewInfo;
  int _gameConfigFetchedToken = 0;
  bool _initCalled = false;
};

// What the platform's native side does on phones: a callback to the object of a name, by
// operation name. Only the facade's object "Orv" receives callbacks.
class NativeMessages {
 public:
  static bool Send(std::string_view objectName, std::string_view operation, const std::string& argument = {});
};

// The frame rate that the facade samples: from the scaled frame time, or from the real frame
// time while the time scale is 0; 0 when neither is known.
float SampleFrameRate(float scaledDeltaTime, float unscaledDeltaTime);

}  // namespace Orv::Core
