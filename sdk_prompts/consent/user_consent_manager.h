#pragma once
// The consent library's entry point. Once per start of the application it shows the consent
// popup when the player never answered, then runs the consent-management platform's step
// (refresh the consent information, show its form when one is required), and only then calls
// the confirmation its caller handed in. It also answers the game's settings screen: whether to
// show a privacy-settings button, the platform's privacy-options form, and the popup again.
//
// The SDK facade reaches it through Orv::Core::SdkModules: the application calls
// RegisterWithSdk() before the SDK starts. Everything runs on the engine's main thread; the
// asynchronous steps are engine routines that poll a flag once per frame.
//
// Stored preferences (integers): "cons" (absent: never answered, 1: accepted, -1: removed) and
// "cons_cmp" (1: the platform's consent was once required or obtained).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/event.h"
#include "engine/routines/routine.h"
#include "sdk/core/sdk_modules.h"
#include "sdk_prompts/consent/network_status_provider.h"
#include "sdk_prompts/consent/user_consent_localization.h"
#include "sdk_prompts/consent/user_consent_settings.h"

namespace Engine {
class Runtime;
}

namespace Quillon::UserConsent {

class GDPRWindowController;

// A local calendar date and time of the device.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const LocalDateTime&) const = default;
};

class UserConsentManager final : public Orv::Core::IConsentFlow,
                                 public std::enable_shared_from_this<UserConsentManager> {
 public:
  static constexpr const char* PrefsConsentKey = "cons";
  static constexpr const char* PrefsCMPKey = "cons_cmp";
  static constexpr const char* GDPRSettingsFileName = "UserConsentSettings";
  static constexpr const char* GDPRLocalizationFileName = "UserConsentLocalization";
  struct Version {
    int major;
    int minor;
    int build;
  };
  static constexpr Version ManagerVersion{4, 0, 14};
  static inline bool release = false;
  // The platform step runs from this local date and time on, unless the date is ignored.
  static constexpr LocalDateTime kCmpStartDate{2024, 1, 16, 0, 0, 0};

  // The single manager, made at the first access: it loads the settings and the localisation
  // (choosing the language) and notes whether "cons" is stored. A missing or invalid asset
  // throws Engine::DataError; nothing is kept then, so the next access tries again.
  static UserConsentManager& Instance();
  static bool HasInstance();
  // The running engine's manager (each runtime starts without one). ResetInstance forgets it
  // (tests that want a fresh one within a runtime).
  static void ResetInstance();
  // Loads the settings and localisation assets, so a missing or broken one stops the program at
  // start (Engine::DataError naming the file and member) instead of inside the consent flow.
  static void CheckAssets();
  // The stored answer (1 given, -1 taken back); nothing when there is none or it is no known value.
  static std::optional<int> StoredAnswer();

  // Makes the SDK facade's consent flow this manager (Orv.Init then runs HandleGdpr).
  static void RegisterWithSdk();

  // Starts the start flow and returns at once; onConfirmed (required) is called once, on the
  // main thread, when the popup was accepted (first run only) and the platform step is over.
  void HandleGdpr(std::function<void()> onConfirmed) override;
  bool HasUserConsent() const override { return _hasUserConsent; }

  // The settings screen's privacy-settings button is shown exactly when this is true.
  bool NeedShowCMPButton();
  // The platform's privacy-options form; returns at once. Not enabled: neither action is called;
  // offline: onInternetFailed; status "not required": a log line and neither action; otherwise
  // onComplete once the form has closed. Both actions may be empty.
  void ShowCMPFromSettings(std::function<void()> onComplete = {}, std::function<void()> onInternetFailed = {});
  // The consent popup for reading: accepting only closes it.
  void ShowGdprFromSettings();
  void ShowGdprWithoutConsentWithLanguage(const std::string& languageIso);
  // Stores "cons" = -1; HasUserConsent() becomes false.
  void RemoveGDPRConsent();
  // IsCMPEnabled() and CMPStatusIsRequired().
  bool NeedShowCmp();

  // The consent popup on screen (not being destroyed), or null.
  static GDPRWindowController* ActivePopup();
  // Clicks the accept button of the popup on screen, as a player would (headless runs); false
  // when no popup is shown or its button cannot be reached.
  static bool AcceptConsentPopupIfShown();
  // Calls the listener with each consent popup of the current runtime as it opens, once it is
  // ready to be accepted, while the subscription lives. One destroying the popup ends the
  // notification.
  static Engine::Subscription OnPopupOpened(std::function<void(GDPRWindowController&)> listener);
  // Headless runs: from now on each consent popup of the runtime is accepted as a player would
  // tap it, in the frame it opens (no search for it every frame).
  static void AcceptEachPopupOnOpening(Engine::Runtime& runtime);

  // The device's local date and time (tests replace it; an empty source restores the clock).
  static void SetLocalTimeSource(std::function<LocalDateTime()> source);
  static LocalDateTime LocalNow();

  const UserConsentSettings& Settings() const { return _userConsentSettings; }
  UserConsentLocalization& Localization() { return _userConsentLocalization; }
  NetworkStatusProvider& NetworkStatus() { return *_networkStatusProvider; }
  bool CmpHadError() const { return cmpHadError; }
  bool NoAnsweredBefore() const { return _noAnsweredBefore; }

  // The version line of the start: "4.0rc14 version initialized!..." (release false).
  static std::string VersionLine(bool answerReceived);

 private:
  UserConsentManager();

  static Engine::Routine HandleGdprInternal(std::weak_ptr<UserConsentManager> weak, std::function<void()> onConfirmed);
  static Engine::Routine CMP(std::weak_ptr<UserConsentManager> weak);
  static Engine::Routine ShowCMPFromSettingsInternal(std::weak_ptr<UserConsentManager> weak,
                                                     std::function<void()> onComplete,
                                                     std::function<void()> onInternetFailed);
  static Engine::RoutineHandle Run(Engine::Routine routine);
  // One connectivity check; its result is read when it is done.
  std::shared_ptr<const ConnectionCheck> HasInternet();
  bool IsCMPEnabled();
  bool CMPStatusIsRequired();
  void ShowGdprScreen(std::function<void()> onConfirmed, bool ignoreConsent);
  void SetConsent();
  void TrySaveCMPConsentRequesFinished();

  std::unique_ptr<NetworkStatusProvider> _networkStatusProvider;
  bool _hasUserConsent = false;
  bool _noAnsweredBefore = false;
  bool cmpHadError = false;
  UserConsentSettings _userConsentSettings;
  UserConsentLocalization _userConsentLocalization;
};

// The tracking-authorisation dialog's bridge. On this platform the system is never asked.
class ATTDialog {
 public:
  enum class ATTManagerAuthorizationStatus { NotDetermined = 0, Authorised = 1, Denied = 2, Restricted = 3 };
  using Callback = std::function<void(ATTManagerAuthorizationStatus)>;

  // Calls onComplete (when given) with Authorised at once.
  static void CallATTrackingDialog(Callback onComplete);
  // The platform's answer: 0-3 as their statuses, anything else Denied; the pending callback is
  // called once and cleared.
  static void ATTCompleteCallback(int status);
  static inline Callback _onATTComplete;
};

}  // namespace Quillon::UserConsent
