/*
 * Asks the player for consent at start, runs the consent platform's step after that, and serves
 * later requests from the settings screen. One manager at a time holds the settings, texts and
 * connectivity probe, and it is replaced when the engine runtime changes. The flows are static
 * routines that hold the manager weakly: they start through Run(), wait on shared flags set by
 * popup and platform callbacks, and lock the manager again only where they need it. Popup
 * listeners live in a separate service of the runtime, so they do not depend on the manager's
 * lifetime.
 */
#include "sdk_prompts/consent/user_consent_manager.h"

#include "engine/core/log.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/ui/button.h"
#include "platform/consent_platform/consent_platform.h"
#include "sdk/core/routine_runner.h"
#include "sdk_prompts/consent/consent_log.h"
#include "sdk_prompts/consent/gdpr_window_controller.h"

namespace Quillon::UserConsent {

namespace {

using Engine::PlayerPrefs;
using Platform::ConsentPlatform;
using Platform::ConsentStatus;
using Platform::FormError;

// Main thread only.
std::weak_ptr<UserConsentManager> g_instance;
// Id of the runtime that was current when g_instance was made, 0 for none. It has a meaning only
// while g_instance is alive, which is why ResetInstance leaves it as it is.
uint64_t g_instanceOwner = 0;
// The strong reference to a manager that no runtime has adopted; without it g_instance would
// expire as soon as Instance() returned.
std::shared_ptr<UserConsentManager> g_unowned;
std::function<LocalDateTime()> g_localTime;

UserConsentSettings LoadSettings() {
  const std::string path = std::string(UserConsentSettings::kAssetFolder) + UserConsentManager::GDPRSettingsFileName;
  // Tested before loading so that a missing asset gets its own message; the DataError passes
  // through the constructor to whoever called Instance().
  if (!Engine::Resources::Exists(path))
    throw Engine::DataError(ConsentLog::Line("Can't find User Consent Settings under Resources folder!"));
  auto asset = Engine::Resources::Load(path);
  return UserConsentSettings::FromData(asset.Root());
}

void LogCmpError(int code, const std::string& message) {
  ConsentLog::Error("CMP flow error! Code " + std::to_string(code) + ". Message: " + message);
}

// Waits a frame at a time until the flag is set.
Engine::WaitUntil UntilSet(std::shared_ptr<bool> flag) {
  // The predicate holds its own share of the flag, so a platform callback and the waiting routine
  // can end in either order without leaving a dangling flag.
  return Engine::WaitUntil{[flag] { return *flag; }};
}

}  // namespace

// ---- instance ---------------------------------------------------------------------------------

static uint64_t CurrentRuntimeId() {
  // Having no runtime counts as owner 0, so Instance() and HasInstance() can compare owners
  // without a special case.
  Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
  return runtime ? runtime->Id() : 0;
}

UserConsentManager& UserConsentManager::Instance() {
  const uint64_t owner = CurrentRuntimeId();
  // Being alive is not enough, the owner must match too. A manager made before the engine started
  // has owner 0; once a runtime with id 7 is current, 0 != 7 and a new one is made. The
  // constructor runs before any global changes, so if it throws, the earlier state stays.
  if (auto current = g_instance.lock(); current && g_instanceOwner == owner) return *current;
  auto made = std::shared_ptr<UserConsentManager>(new UserConsentManager());
  // The running engine owns the manager: it goes with the runtime, after the scenes, so a check
  // still running on a worker ends before it. Made with no engine running, it is the process's
  // until an engine reads it.
  Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
  g_unowned.reset();
  if (!(runtime && runtime->Adopt(made))) g_unowned = made;
  g_instance = made;
  g_instanceOwner = owner;
  return *made;
}

bool UserConsentManager::HasInstance() { return !g_instance.expired() && g_instanceOwner == CurrentRuntimeId(); }

void UserConsentManager::ResetInstance() {
  // Only the references kept here are dropped. A manager adopted by a runtime lives on with it,
  // and routines already started can still lock it, but the next Instance() makes another.
  g_instance.reset();
  g_unowned.reset();
}

std::optional<int> UserConsentManager::StoredAnswer() {
  if (!PlayerPrefs::HasKey(PrefsConsentKey)) return std::nullopt;
  // 1 (given) and -1 (taken back) are the only answers; anything else was never one.
  int a = PlayerPrefs::GetInt(PrefsConsentKey, 0), b = PlayerPrefs::GetInt(PrefsConsentKey, 2);
  // The two defaults, 0 and 2, both lie outside the accepted values, so a read that falls back to
  // its default cannot pass for an answer. A stored 1 gives a = b = 1 and is returned; a stored 5
  // matches itself but fails the second test, is logged, and the player is asked as if for the
  // first time.
  if (a == b && (a == 1 || a == -1)) return a;
  Engine::Debug::LogWarning(ConsentLog::Line(std::string("The stored consent answer (") + PrefsConsentKey +
                                             ") is not one of its known values; it counts as no answer."));
  return std::nullopt;
}

void UserConsentManager::CheckAssets() {
  const std::string path = std::string(UserConsentSettings::kAssetFolder) + GDPRSettingsFileName;
  // LoadSettings makes the same test, but its message does not name the file; testing here first
  // lets the start-up failure do so.
  if (!Engine::Resources::Exists(path))
    throw Engine::DataError(Engine::Resources::FileFor(path) + ": missing data asset (" +
                            ConsentLog::Line("Can't find User Consent Settings under Resources folder!") + ")");
  // Both results are discarded: loading is the check, and the manager loads its own copies when it
  // is made.
  LoadSettings();
  UserConsentLocalization::Load();
}

void UserConsentManager::RegisterWithSdk() {
  // Looks the manager up on each call instead of capturing it, so the facade gets the current one
  // after a runtime change or ResetInstance().
  Orv::Core::SdkModules::SetConsentFlow([]() -> Orv::Core::IConsentFlow* { return &Instance(); });
}

UserConsentManager::UserConsentManager() {
  ConsentLog::Info("CMP flow is enabled in settings.");
  _userConsentSettings = LoadSettings();
  // The probe's address is a setting, so it is made once the settings are in.
  _networkStatusProvider = std::make_unique<NetworkStatusProvider>(_userConsentSettings.connectivityProbeUrl,
                                                                   _userConsentSettings.connectivityProbeTimeout);
  _userConsentLocalization = UserConsentLocalization::Load();
  // A snapshot taken at construction. SetConsent does not update it, so it keeps telling whether
  // this manager began without an answer.
  _noAnsweredBefore = !StoredAnswer().has_value();
  ConsentLog::Info(VersionLine(!_noAnsweredBefore));
}

std::string UserConsentManager::VersionLine(bool answerReceived) {
  const std::string major = std::to_string(ManagerVersion.major);
  const std::string minor = std::to_string(ManagerVersion.minor);
  const std::string answer = answerReceived ? "True" : "False";
  // The build number appears only in the rc form: with 4, 0, 14 the line starts with "4.0" when
  // release is set.
  if (release) return major + "." + minor + " version initialized!\nGDPR answer was received: " + answer + ".";
  return major + "." + minor + "rc" + std::to_string(ManagerVersion.build) +
         " version initialized!\nGDPR answer was received: " + answer + ".";
}

// ---- clock ------------------------------------------------------------------------------------

void UserConsentManager::SetLocalTimeSource(std::function<LocalDateTime()> source) { g_localTime = std::move(source); }

LocalDateTime UserConsentManager::LocalNow() {
  if (g_localTime) return g_localTime();
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // On failure the default date, 1 January 1970, is returned. It lies before kCmpStartDate, so the
  // platform step stays off unless the settings ignore the date.
  if (!::localtime_r(&now, &local)) return {};
  // tm counts years from 1900 and months from 0: 16 January 2024 arrives as 124, 0, 16 and leaves
  // as 2024, 1, 16.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// ---- start flow -------------------------------------------------------------------------------

Engine::RoutineHandle UserConsentManager::Run(Engine::Routine routine) {
  // The public methods that call this drop the returned handle, so a flow, once started, runs
  // until it ends by itself or its runner stops it.
  auto* runner = Orv::Components::RoutineRunner::Instance();
  if (!runner) throw std::logic_error(ConsentLog::Line("The consent flow needs a running application."));
  return runner->Begin(std::move(routine));
}

void UserConsentManager::HandleGdpr(std::function<void()> onConfirmed) {
  // Tested before the routine starts, so the exception reaches the caller directly instead of
  // surfacing inside a routine.
  if (!onConfirmed) throw std::invalid_argument(ConsentLog::Line("HandleGdpr needs a confirmation action."));
  Run(HandleGdprInternal(weak_from_this(), std::move(onConfirmed)));
}

Engine::Routine UserConsentManager::HandleGdprInternal(std::weak_ptr<UserConsentManager> weak,
                                                       std::function<void()> onConfirmed) {
  auto accepted = std::make_shared<bool>(false);
  bool showPopup = false;
  {
    // The strong reference lives only in this block. Held across a co_yield, it would keep the
    // manager alive for as long as the popup stays open.
    auto self = weak.lock();
    if (!self) co_return;
    // An empty optional compares unequal to 1, so both no answer and -1 give false.
    self->_hasUserConsent = StoredAnswer() == 1;
    showPopup = self->_noAnsweredBefore;
    if (showPopup) self->ShowGdprScreen([accepted] { *accepted = true; }, false);
  }
  if (showPopup) {
    Engine::WaitUntil untilAccepted = UntilSet(accepted);
    co_yield untilAccepted;
  }
  // If the manager went away during the popup wait, CMP() returns at once and onConfirmed still
  // runs. Only a manager already gone at the routine's first step ends the flow without a
  // confirmation.
  Engine::Routine platformStep = CMP(weak);
  co_yield std::move(platformStep);
  onConfirmed();
  // Comes after onConfirmed, so code run by the confirmation still sees the PrefsCMPKey value of
  // earlier starts.
  if (auto self = weak.lock()) self->TrySaveCMPConsentRequesFinished();
}

Engine::Routine UserConsentManager::CMP(std::weak_ptr<UserConsentManager> weak) {
  std::shared_ptr<const ConnectionCheck> connection;
  {
    auto self = weak.lock();
    if (!self) co_return;
    // Each early exit of this routine is a normal return, so a disabled, unneeded or offline
    // platform step does not hold back the start flow's confirmation.
    if (!self->IsCMPEnabled() || !self->CMPStatusIsRequired()) co_return;
    connection = self->HasInternet();
  }
  // The predicate shares ownership of the check, which therefore can be polled even if the manager
  // is destroyed meanwhile.
  Engine::WaitUntil untilChecked{[connection] { return connection->Done(); }};
  co_yield untilChecked;
  // Being offline is not recorded as an error: cmpHadError keeps its earlier value.
  if (connection->Status() != InternetConnectionStatus::Connected) co_return;

  auto finished = std::make_shared<bool>(false);
  {
    auto self = weak.lock();
    if (!self) co_return;
    // Cleared only once the request is really about to be made, so an error from an earlier
    // attempt survives a skipped one.
    self->cmpHadError = false;
    Platform::ConsentRequestParameters parameters;
    parameters.TagForUnderAgeOfConsent = self->_userConsentSettings.IsUnderAgeOfConsent();
    // Two chained steps: refresh the information, then load and show the form. Every path through
    // the callbacks has to set finished, or the routine below waits forever and the start is never
    // confirmed. They capture by value because they may run after this block, or even the routine,
    // is gone.
    ConsentPlatform::Current().RequestConsentInfoUpdate(
        parameters, [weak, finished](const std::optional<FormError>& updateError) {
          // The form step is not reached in this branch, so the flag has to be set here.
          if (updateError) {
            LogCmpError(updateError->ErrorCode, updateError->Message);
            *finished = true;
            if (auto manager = weak.lock()) manager->cmpHadError = true;
            return;
          }
          ConsentPlatform::Current().LoadAndShowConsentFormIfRequired(
              [weak, finished](const std::optional<FormError>& formError) {
                // An error only adds a log line and the mark; the flag is set either way, so a
                // failed form ends the wait just as a closed one does.
                if (formError) {
                  if (auto manager = weak.lock()) manager->cmpHadError = true;
                  LogCmpError(formError->ErrorCode, formError->Message);
                }
                *finished = true;
              });
        });
  }
  Engine::WaitUntil untilFinished = UntilSet(finished);
  co_yield untilFinished;
}

std::shared_ptr<const ConnectionCheck> UserConsentManager::HasInternet() {
  return _networkStatusProvider->CheckConnection();
}

bool UserConsentManager::IsCMPEnabled() {
  const bool ignoreDate = _userConsentSettings.IgnoreCmpDate();
  if (ignoreDate) ConsentLog::Info("Settings: CMP date is ignored!");
  // The settings switch wins over the ignored date: with the step switched off, ignoring the date
  // does not turn it on.
  if (!_userConsentSettings.CmpEnabled()) return false;
  if (ignoreDate) return true;
  // LocalDateTime compares member by member from the year down. 2024-01-15 23:59:59 is still too
  // early because day 15 < 16; 2024-01-16 00:00:00 is equal and passes.
  return LocalNow() >= kCmpStartDate;
}

bool UserConsentManager::CMPStatusIsRequired() {
  ConsentStatus status = ConsentPlatform::Current().GetConsentStatus();
  ConsentLog::Info(std::string("CMP consent status = ") + Platform::ConsentStatusName(status));
  // Unknown counts as required, so the information is still requested when the platform has no
  // status yet. NeedShowCMPButton treats Unknown the opposite way.
  return status == ConsentStatus::Required || status == ConsentStatus::Unknown;
}

bool UserConsentManager::NeedShowCmp() { return IsCMPEnabled() && CMPStatusIsRequired(); }

void UserConsentManager::TrySaveCMPConsentRequesFinished() {
  ConsentStatus status = ConsentPlatform::Current().GetConsentStatus();
  // The mark is only ever set here, not cleared, so the settings button stays available on later
  // starts whatever the status is then. It is also checked when CMP() returned early, using the
  // status the platform already had.
  if (status == ConsentStatus::Required || status == ConsentStatus::Obtained) PlayerPrefs::SetInt(PrefsCMPKey, 1);
}

namespace {

using PopupHandle = Engine::Handle<GDPRWindowController>;

// The popup-opened listeners of one runtime. They get a handle: a listener may destroy the popup,
// and the ones after it are then not called.
struct PopupOpenedListeners {
  explicit PopupOpenedListeners(Engine::Runtime&) {}
  Engine::Event<const PopupHandle&> opened;

  Engine::Subscription Subscribe(std::function<void(GDPRWindowController&)> listener) {
    // An empty listener gets an empty subscription; registering it would make the event call an
    // empty std::function, which throws.
    if (!listener) return {};
    return opened.Subscribe([listener = std::move(listener)](const PopupHandle& handle) {
      if (GDPRWindowController* live = handle.Get()) listener(*live);
    });
  }
};

void RaisePopupOpened(GDPRWindowController& popup) {
  auto* runtime = Engine::Runtime::TryCurrent();
  // TryService is enough here: the subscribing methods create the registry through Service, so a
  // null means nobody has subscribed in this runtime.
  auto* registry = runtime ? runtime->TryService<PopupOpenedListeners>() : nullptr;
  if (!registry) return;
  // Copied before the listeners run, as one of them may destroy the object that holds the name.
  const std::string who = popup.gameObject() ? popup.gameObject()->name() : std::string();
  registry->opened.InvokeGuarded(who, "consent popup opened", PopupHandle(&popup));
}

}  // namespace

// ---- popup ------------------------------------------------------------------------------------

void UserConsentManager::ShowGdprScreen(std::function<void()> onConfirmed, bool ignoreConsent) {
  // The texts first: a language without texts fails before anything is on screen.
  const UserConsentLocalization& texts = _userConsentLocalization;
  const UserConsentSettings& settings = _userConsentSettings;
  // ignoreConsent selects the text variants here and, further down, whether accepting stores an
  // answer.
  const std::string header = texts.GetGDPRHeaderLocalized(ignoreConsent);
  const std::string description = texts.GetGDPRDescriptionLocalized(settings.CompanyName(), ignoreConsent);
  const std::string terms = texts.GetGDPRTermsButtonTextLocalized(ignoreConsent);
  const std::string privacy = texts.GetGDPRPrivacyButtonTextLocalized(ignoreConsent);
  const std::string accept = texts.GetAcceptText(ignoreConsent);
  const bool isHindi = texts.GetIsHindi();
  const bool goesOverflow = texts.IsOverflowRequired();
  const bool isThai = texts.GetIsThai();
  const std::string iso = texts.currentLanguage;

  auto& templates = Engine::Runtime::Current().Templates();
  const std::string& path = settings.PopupTemplate();
  // Only the default template is registered on demand, and only once per template store. A custom
  // path has to be known already, otherwise Instantiate gives nothing and the call throws.
  if (path == UserConsentSettings::kDefaultPopupTemplate && !templates.Has(path))
    GDPRWindowController::RegisterTemplate(templates, path);
  Engine::GameObject* popup = templates.Instantiate(path);
  if (!popup) throw std::runtime_error(ConsentLog::Line("Can't create the consent popup from \"" + path + "\"."));
  auto* window = popup->GetComponentInChildren<GDPRWindowController>(true);
  if (!window) {
    // Removed before throwing, so that a popup nobody can accept does not stay on screen.
    Engine::Destroy(popup);
    throw std::runtime_error(ConsentLog::Line("The consent popup \"" + path + "\" has no GDPRWindowController."));
  }

  Engine::Handle<Engine::GameObject> popupHandle(popup);
  std::weak_ptr<UserConsentManager> weak = weak_from_this();
  // The accept action holds neither the manager nor the popup strongly. If the manager is gone,
  // nothing is stored but the popup still closes; if the popup is already destroyed, the handle
  // gives null and the second Destroy is skipped.
  window->Initialize(
      [weak, ignoreConsent, popupHandle] {
        if (!ignoreConsent) {
          if (auto self = weak.lock()) self->SetConsent();
        }
        if (auto* object = popupHandle.Get()) Engine::Destroy(object);
      },
      header, description, terms, privacy, settings.TermsLink(), settings.PrivacyLink(), accept, isHindi, goesOverflow,
      isThai, settings.CompanyName(), settings.CompanyLogo(), iso);
  if (onConfirmed) window->AddOnClickListener(std::move(onConfirmed));
  // Raised last, because a listener may press accept at once and the storing action and
  // onConfirmed have to be attached by then.
  RaisePopupOpened(*window);
}

void UserConsentManager::SetConsent() {
  PlayerPrefs::SetInt(PrefsConsentKey, 1);
  PlayerPrefs::Save();
  // HasUserConsent() reads this field and not the preference, so both are changed together.
  _hasUserConsent = true;
}

void UserConsentManager::RemoveGDPRConsent() {
  // Stores -1 instead of deleting the key: StoredAnswer() then still has a value, so the next
  // start does not show the popup again.
  PlayerPrefs::SetInt(PrefsConsentKey, -1);
  PlayerPrefs::Save();
  _hasUserConsent = false;
}

GDPRWindowController* UserConsentManager::ActivePopup() {
  if (!Engine::Runtime::TryCurrent()) return nullptr;
  return Engine::FindFirstObjectOfType<GDPRWindowController>();
}

Engine::Subscription UserConsentManager::OnPopupOpened(std::function<void(GDPRWindowController&)> listener) {
  return Engine::Runtime::Current().Service<PopupOpenedListeners>().Subscribe(std::move(listener));
}

void UserConsentManager::AcceptEachPopupOnOpening(Engine::Runtime& runtime) {
  // Kept weakly because the subscription below lives as long as the runtime; the listener must not
  // extend the dispatcher's life.
  std::weak_ptr<Engine::MainThreadDispatcher> dispatcher = runtime.Dispatcher();
  auto& registry = runtime.Service<PopupOpenedListeners>();
  // Kept for the runtime's whole life.
  runtime.Adopt(std::make_shared<Engine::Subscription>(registry.Subscribe([dispatcher](GDPRWindowController& popup) {
    // Tapped once the code that opened it is done, later in the same frame.
    Engine::Handle<GDPRWindowController> handle(&popup);
    // The popup opens inside ShowGdprScreen, and accepting destroys it. Posting the click lets
    // that call and the remaining listeners finish first; the handle is resolved again when the
    // click runs, since the popup may have closed by then.
    if (auto queue = dispatcher.lock())
      queue->Post([handle] {
        if (auto* live = handle.Get())
          if (auto* accept = live->AcceptButton()) accept->Click();
      });
  })));
}

bool UserConsentManager::AcceptConsentPopupIfShown() {
  GDPRWindowController* popup = ActivePopup();
  if (!popup) return false;
  Engine::UI::Button* accept = popup->AcceptButton();
  return accept && accept->Click();
}

// ---- settings screen --------------------------------------------------------------------------

bool UserConsentManager::NeedShowCMPButton() {
  // The live status counts only while the step is enabled and its last attempt had no error:
  // Required or Obtained shows the button at once. With NotRequired, Unknown, an error or a
  // disabled step, the mark left by an earlier start decides.
  if (IsCMPEnabled() && !cmpHadError) {
    ConsentStatus status = ConsentPlatform::Current().GetConsentStatus();
    if (status != ConsentStatus::NotRequired && status != ConsentStatus::Unknown) return true;
  }
  return PlayerPrefs::GetInt(PrefsCMPKey, 0) == 1;
}

void UserConsentManager::ShowGdprFromSettings() { ShowGdprScreen(nullptr, true); }

void UserConsentManager::ShowGdprWithoutConsentWithLanguage(const std::string& languageIso) {
  // Changes the manager's shared localisation, so popups shown afterwards keep this language until
  // it is set again.
  _userConsentLocalization.SetLanguage(languageIso);
  ShowGdprFromSettings();
}

void UserConsentManager::ShowCMPFromSettings(std::function<void()> onComplete, std::function<void()> onInternetFailed) {
  Run(ShowCMPFromSettingsInternal(weak_from_this(), std::move(onComplete), std::move(onInternetFailed)));
}

Engine::Routine UserConsentManager::ShowCMPFromSettingsInternal(std::weak_ptr<UserConsentManager> weak,
                                                                std::function<void()> onComplete,
                                                                std::function<void()> onInternetFailed) {
  std::shared_ptr<const ConnectionCheck> connection;
  {
    auto self = weak.lock();
    if (!self) co_return;
    if (!self->IsCMPEnabled()) co_return;
    connection = self->HasInternet();
  }
  Engine::WaitUntil untilChecked{[connection] { return connection->Done(); }};
  co_yield untilChecked;
  if (connection->Status() != InternetConnectionStatus::Connected) {
    // Needs no manager, so the caller hears of the failed connection even if the manager was
    // destroyed during the check.
    if (onInternetFailed) onInternetFailed();
    co_return;
  }
  if (ConsentPlatform::Current().GetConsentStatus() == ConsentStatus::NotRequired) {
    ConsentLog::Info("Settings: CMP does not required!");
    co_return;
  }
  auto finished = std::make_shared<bool>(false);
  ConsentPlatform::Current().ShowPrivacyOptionsForm([weak, finished](const std::optional<FormError>& error) {
    if (error) {
      LogCmpError(error->ErrorCode, error->Message);
      // Makes NeedShowCMPButton fall back to the stored mark until CMP() makes a new request and
      // clears the error.
      if (auto self = weak.lock()) self->cmpHadError = true;
    }
    *finished = true;
  });
  Engine::WaitUntil untilClosed = UntilSet(finished);
  co_yield untilClosed;
  // Also reached after a form error, so it tells the caller that the form step is over, not that a
  // choice was made.
  if (onComplete) onComplete();
}

// ---- tracking dialog --------------------------------------------------------------------------

void ATTDialog::CallATTrackingDialog(Callback onComplete) {
  if (onComplete) onComplete(ATTManagerAuthorizationStatus::Authorised);
}

void ATTDialog::ATTCompleteCallback(int status) {
  ATTManagerAuthorizationStatus value = ATTManagerAuthorizationStatus::Denied;
  // The range is tested before the cast, so no value outside the enum is produced: 3 becomes
  // Restricted, while 4 and -1 stay Denied.
  if (status >= 0 && status <= 3) value = static_cast<ATTManagerAuthorizationStatus>(status);
  // Taken out before the call so that the callback may install a new one without losing it
  // afterwards. The explicit nullptr is needed because a moved-from std::function is not
  // guaranteed to be empty.
  Callback pending = std::move(_onATTComplete);
  _onATTComplete = nullptr;
  if (pending) pending(value);
}

}  // namespace Quillon::UserConsent
