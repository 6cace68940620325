/*
 * Simulates consent updates and forms for one runtime. The status lives in PlayerPrefs, while the
 * settings, scripted errors and the open form live in the object. An update picks its answer
 * during the call and applies it in a later frame through LaterFrame. A form passes from ShowForm
 * to CloseForm, which stores Obtained on success before it answers. Without a stored status an
 * update has to come first, since Unknown opens no form.
 */
#include "platform/consent_platform/consent_platform.h"

#include <utility>

#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "platform/later_frame/later_frame.h"

namespace Platform {

namespace {

struct StatusEntry {
  ConsentStatus status;
  const char* name;
  const char* text;
};

// The text column serves both output and parsing, so a changed text also changes which settings
// files are accepted.
constexpr StatusEntry kStatuses[] = {
    {ConsentStatus::Unknown, "Unknown", "unknown"},
    {ConsentStatus::NotRequired, "NotRequired", "not required"},
    {ConsentStatus::Required, "Required", "required"},
    {ConsentStatus::Obtained, "Obtained", "obtained"},
};

// Runs the callback once in a later frame. A callback that is empty is dropped.
void Later(ConsentCallback callback, std::optional<FormError> error) {
  if (!callback) return;
  LaterFrame::Post([callback = std::move(callback), error = std::move(error)] { callback(error); });
}

}  // namespace

const char* ConsentStatusName(ConsentStatus status) {
  for (const auto& entry : kStatuses)
    if (entry.status == status) return entry.name;
  return "Unknown";
}

const char* ConsentStatusText(ConsentStatus status) {
  for (const auto& entry : kStatuses)
    if (entry.status == status) return entry.text;
  return "unknown";
}

std::optional<ConsentStatus> ParseConsentStatus(std::string_view text) {
  for (const auto& entry : kStatuses)
    if (text == entry.text) return entry.status;
  return std::nullopt;
}

// ---- settings ---------------------------------------------------------------------------------

ConsentPlatformSettings ConsentPlatformSettings::FromData(const Engine::DataNode& root) {
  if (!root.json().is_object()) root.Fail("is not an object");
  // Unknown members are refused before the value is read, so a misspelt key is reported by its own
  // name.
  for (const auto& [member, value] : root.json().items()) {
    if (member != "updateAnswer") root[member].Fail("is not a setting of the consent platform");
  }
  ConsentPlatformSettings settings;
  auto answer = root["updateAnswer"];
  if (!answer.json().is_string()) answer.Fail("must be a text");
  auto status = ParseConsentStatus(answer.As<std::string>());
  // "unknown" parses as a status, yet it is no valid finding of an update, so it needs its own
  // test.
  if (!status || *status == ConsentStatus::Unknown)
    answer.Fail("must be \"not required\", \"required\" or \"obtained\"");
  settings.updateAnswer = *status;
  return settings;
}

ConsentPlatformSettings ConsentPlatformSettings::Load() {
  if (!Engine::Resources::Exists(kResourceName)) return {};
  auto asset = Engine::Resources::Load(kResourceName);
  return FromData(asset.Root());
}

// ---- platform ---------------------------------------------------------------------------------

ConsentPlatform::ConsentPlatform(Engine::Runtime& runtime) : _settings(ConsentPlatformSettings::Load()) {
  runtime.Service<LaterFrame>();  // made first so it outlives this service
}

ConsentPlatform& ConsentPlatform::Current() { return Engine::Runtime::Current().Service<ConsentPlatform>(); }

ConsentStatus ConsentPlatform::GetConsentStatus() const {
  int stored = Engine::PlayerPrefs::GetInt(kStatusKey, static_cast<int>(ConsentStatus::Unknown));
  // Switching on the raw integer keeps a stored value outside the enum, such as 7, from becoming
  // an invalid status; it reads as Unknown.
  switch (stored) {
    case static_cast<int>(ConsentStatus::NotRequired): return ConsentStatus::NotRequired;
    case static_cast<int>(ConsentStatus::Required): return ConsentStatus::Required;
    case static_cast<int>(ConsentStatus::Obtained): return ConsentStatus::Obtained;
    default: return ConsentStatus::Unknown;
  }
}

void ConsentPlatform::SetStatus(ConsentStatus status) {
  Engine::PlayerPrefs::SetInt(kStatusKey, static_cast<int>(status));
}

void ConsentPlatform::SetStoredStatus(ConsentStatus status) {
  // Unknown is represented by an absent key, the same state as before the first update.
  if (status == ConsentStatus::Unknown) {
    Engine::PlayerPrefs::DeleteKey(kStatusKey);
  } else {
    SetStatus(status);
  }
}

void ConsentPlatform::RequestConsentInfoUpdate(const ConsentRequestParameters& parameters, ConsentCallback onComplete) {
  _calls.push_back(std::string("RequestConsentInfoUpdate(tagForUnderAgeOfConsent=") +
                   (parameters.TagForUnderAgeOfConsent ? "true" : "false") + ")");
  // The answer is taken now; the callback sees the state of the moment it was asked.
  std::optional<FormError> error = _updateError;
  if (!error) {
    ConsentStatus found = _settings.updateAnswer;
    // Consent given earlier survives a Required answer: stored 3 with answer 2 gives 3. Any other
    // answer replaces the stored status, so NotRequired overwrites Obtained.
    if (found == ConsentStatus::Required && GetConsentStatus() == ConsentStatus::Obtained)
      found = ConsentStatus::Obtained;
    // Posted directly instead of through Later, which would drop an empty callback and the status
    // change with it. The status is written first so that the callback can already read it.
    LaterFrame::Post([this, found, onComplete = std::move(onComplete)] {
      SetStatus(found);
      if (onComplete) onComplete(std::nullopt);
    });
    return;
  }
  Later(std::move(onComplete), std::move(error));
}

void ConsentPlatform::LoadAndShowConsentFormIfRequired(ConsentCallback onDismissed) {
  _calls.push_back("LoadAndShowConsentFormIfRequired");
  // Unknown and NotRequired both end here without an error, so success does not prove that a form
  // was shown.
  if (GetConsentStatus() != ConsentStatus::Required) {
    Later(std::move(onDismissed), std::nullopt);
    return;
  }
  ShowForm(FormKind::Consent, std::move(onDismissed));
}

void ConsentPlatform::ShowPrivacyOptionsForm(ConsentCallback onDismissed) {
  _calls.push_back("ShowPrivacyOptionsForm");
  ConsentStatus status = GetConsentStatus();
  if (status != ConsentStatus::Required && status != ConsentStatus::Obtained) {
    Later(std::move(onDismissed),
          FormError{static_cast<int>(FormErrorCode::InvalidOperation), "Privacy options form is not required."});
    return;
  }
  ShowForm(FormKind::PrivacyOptions, std::move(onDismissed));
}

void ConsentPlatform::ShowForm(FormKind kind, ConsentCallback onDismissed) {
  // A refused form leaves the counters and the open form untouched.
  if (_showing) {
    Later(std::move(onDismissed),
          FormError{static_cast<int>(FormErrorCode::InvalidOperation), "Another form is already showing."});
    return;
  }
  ++(kind == FormKind::Consent ? _consentFormsShown : _privacyFormsShown);
  _showing = OpenForm{kind, std::move(onDismissed)};
  if (!_holdForms) LaterFrame::Post([this] { CloseForm(); });
}

bool ConsentPlatform::DismissForm() {
  if (!_showing) return false;
  CloseForm();
  return true;
}

void ConsentPlatform::CloseForm() {
  // A close posted by ShowForm can find the form already gone after DismissForm.
  if (!_showing) return;
  // The form is moved out and cleared before its callback runs, so that the callback can open
  // another form without being refused.
  OpenForm form = std::move(*_showing);
  _showing.reset();
  // The result is read at closing time, so one scripted while the form is open still applies.
  std::optional<FormError> result = form.kind == FormKind::Consent ? _consentFormResult : _privacyFormResult;
  // Both kinds of form grant consent on success; an error keeps the previous status.
  if (!result) SetStatus(ConsentStatus::Obtained);
  if (!form.onDismissed) return;
  // Without holding, the close posted by ShowForm already runs in a later frame, so it can answer
  // directly.
  if (_holdForms) {
    // Dismissed between frames or during one: the answer still comes in a later frame.
    Later(std::move(form.onDismissed), std::move(result));
  } else {
    form.onDismissed(result);
  }
}

}  // namespace Platform
