#pragma once
// Stand-in for the consent-management platform: it refreshes the consent information, shows its
// consent form when one is required and its privacy-options form on request, and reports the
// consent status. Like the real platform it keeps the status between runs (in the engine's
// stored preferences) and every callback arrives once, in a later frame, on the main thread.
//
// What an update finds (the player's region, in effect) is a setting, "not required" by default;
// tests script failures, form outcomes and held (open) forms.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class DataNode;
class Runtime;
}  // namespace Engine

namespace Platform {

enum class ConsentStatus {
  Unknown = 0,
  NotRequired = 1,
  Required = 2,
  Obtained = 3,
};

// "Unknown", "NotRequired", "Required", "Obtained".
const char* ConsentStatusName(ConsentStatus status);
// The setting texts: "unknown", "not required", "required", "obtained".
const char* ConsentStatusText(ConsentStatus status);
std::optional<ConsentStatus> ParseConsentStatus(std::string_view text);

enum class FormErrorCode {
  Internal = 1,
  Internet = 2,
  InvalidOperation = 3,
  TimeOut = 4,
};

struct FormError {
  int ErrorCode = 0;
  std::string Message;
  bool operator==(const FormError&) const = default;
};

struct ConsentRequestParameters {
  bool TagForUnderAgeOfConsent = false;
};

// Called once; no error on success.
using ConsentCallback = std::function<void(const std::optional<FormError>& error)>;

struct ConsentPlatformSettings {
  static constexpr const char* kResourceName = "Consent/ConsentPlatformSettings";

  // The status a successful update finds: NotRequired, Required or Obtained. Required stays
  // Obtained when the player already consented in an earlier run.
  ConsentStatus updateAnswer = ConsentStatus::NotRequired;

  // { "updateAnswer": "not required" | "required" | "obtained" }; throws Engine::DataError
  // naming the file and the member.
  static ConsentPlatformSettings FromData(const Engine::DataNode& root);
  // The asset when it exists, the defaults otherwise; an invalid asset throws.
  static ConsentPlatformSettings Load();
};

// One per runtime.
class ConsentPlatform {
 public:
  // Stored-preference key of the status kept between runs.
  static constexpr const char* kStatusKey = "ConsentPlatform.ConsentStatus";

  explicit ConsentPlatform(Engine::Runtime& runtime);
  static ConsentPlatform& Current();

  void Configure(const ConsentPlatformSettings& settings) { _settings = settings; }
  const ConsentPlatformSettings& Settings() const { return _settings; }

  // The current status; Unknown before the first update ever (also in later runs until then).
  ConsentStatus GetConsentStatus() const;

  // Refreshes the consent information; onComplete gets an error when the update fails (the status
  // is then unchanged).
  void RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, ConsentCallback onComplete);
  // Shows the consent form when the status is Required; onDismissed is called when the form was
  // dismissed (then the status is Obtained unless the form failed) or was not needed.
  void LoadAndShowConsentFormIfRequired(ConsentCallback onDismissed);
  // Shows the privacy-options form; it exists only once consent is in scope (Required or
  // Obtained), otherwise onDismissed gets an InvalidOperation error.
  void ShowPrivacyOptionsForm(ConsentCallback onDismissed);

  // ---- script -------------------------------------------------------------------------------
  void SetUpdateAnswer(ConsentStatus status) { _settings.updateAnswer = status; }
  // Every later update fails with this error (none: updates succeed again).
  void SetUpdateError(std::optional<FormError> error) { _updateError = std::move(error); }
  // How later consent forms, respectively privacy-options forms, end: dismissed without an error
  // (the default) or failing with one.
  void SetConsentFormResult(std::optional<FormError> error) { _consentFormResult = std::move(error); }
  void SetPrivacyOptionsFormResult(std::optional<FormError> error) { _privacyFormResult = std::move(error); }
  // The status as an earlier run left it.
  void SetStoredStatus(ConsentStatus status);
  // Held forms stay open until DismissForm(); otherwise a form is dismissed in the next frame.
  void HoldForms(bool hold) { _holdForms = hold; }
  bool IsFormShowing() const { return _showing.has_value(); }
  // Closes the open form with its scripted result; false when none is open.
  bool DismissForm();

  // Every call in order: "RequestConsentInfoUpdate(tagForUnderAgeOfConsent=false)",
  // "LoadAndShowConsentFormIfRequired", "ShowPrivacyOptionsForm".
  const std::vector<std::string>& Calls() const { return _calls; }
  int ConsentFormsShown() const { return _consentFormsShown; }
  int PrivacyOptionsFormsShown() const { return _privacyFormsShown; }

 private:
  enum class FormKind { Consent, PrivacyOptions };
  struct OpenForm {
    FormKind kind;
    ConsentCallback onDismissed;
  };
  void ShowForm(FormKind kind, ConsentCallback onDismissed);
  void CloseForm();
  void SetStatus(ConsentStatus status);

  ConsentPlatformSettings _settings;
  std::optional<FormError> _updateError;
  std::optional<FormError> _consentFormResult;
  std::optional<FormError> _privacyFormResult;
  bool _holdForms = false;
  std::optional<OpenForm> _showing;
  std::vector<std::string> _calls;
  int _consentFormsShown = 0;
  int _privacyFormsShown = 0;
};

}  // namespace Platform
