/*
 * Turns presses on the consent screens into one stored answer. The canvas owns the screens and
 * each screen keeps a reference back to it, so a handler checks that its screen is shown and then
 * either calls GiveConsent or asks the canvas for another screen. Agreeing to ads on the initial
 * screen ends the flow at once, while declining leads through the warning to the result screen,
 * where the refusal is recorded and the support banner appears. Switching hides the old screen
 * before the new one is shown, and hiding may reset that screen's state.
 */
#include "sdk_prompts/gdpr/gdpr_ui.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "platform/debug_console/debug_console.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/log.h"

namespace Orv::Gdpr {

namespace {

using Components::Log;
using Internal::Utils::StringUtils;

constexpr const char* kGameNamePlaceholder = "[REPLACE_GAME_NAME]";

// Fills the product name into a text: with the name "Foo", "Welcome to [REPLACE_GAME_NAME]"
// becomes "Welcome to Foo".
std::string WithGameName(std::string text) {
  const std::string name = GDPR::Services().productName();
  const std::string key = kGameNamePlaceholder;
  // The search resumes behind the inserted name, so a product name that itself contains the
  // placeholder cannot loop forever.
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + name.size()))
    text.replace(at, key.size(), name);
  return text;
}

}  // namespace

bool UILinkText::OnLinkClicked() { return Internal::Utils::UrlUtils::OpenURL(_text.text, "OnLinkClicked"); }

// ---- screens ------------------------------------------------------------------------------------

void GdprScreen::SetActive(bool active) {
  // Repeating the current state does nothing. DeactivateAllScreens relies on this: it can call
  // every listed screen, and the hidden step runs just for the one that was up.
  if (active == _active) return;
  _active = active;
  if (active) {
    // The start step runs before the shown step, so OnShown can override what OnStart set up.
    // _started is not cleared on hiding, so a later showing skips the start step.
    if (!_started) {
      _started = true;
      OnStart();
    }
    OnShown();
  } else {
    OnHidden();
  }
}

void GdprScreen::LoadTexts(const char* step, const std::function<void(const Localization&)>& fill) {
  Components::ReportFailure(step, [&] {
    if (auto record = GDPR::StoredLocalization()) fill(*record);
  });
}

// The label's present text is handed over as the fallback, which is how a template text survives
// an empty field.
void GdprScreen::Set(Label& label, const std::string& field) {
  label.text = StringUtils::GetValueOrOriginal(field, label.text);
}

void UIInitialGDPR::OnStart() {
  ResetToggles();
  // Tells the line after LoadTexts whether the title was completed. With no record, or a failure
  // before the title, the template title would still show the raw placeholder.
  bool filled = false;
  LoadTexts("Start", [&](const Localization& l) {
    // The name goes into both candidates, because either the record's title or the template's may
    // be the one chosen.
    TitleText.text =
        StringUtils::GetValueOrOriginal(WithGameName(l.initial_text_title()), WithGameName(TitleText.text));
    filled = true;
    Set(DescText, l.initial_text_desc());
    Set(RowPrivacyText, l.initial_text_privacy_policy());
    Set(RowAdvertisingText, l.initial_text_ads_consent());
    Set(RowAnalyticsText, l.initial_text_analytics());
    Set(AcceptButtonText, l.initial_text_accept_button());
  });
  if (!filled) TitleText.text = WithGameName(TitleText.text);
}

// Together with the reset in OnStart this makes each showing begin with the toggles off.
void UIInitialGDPR::OnHidden() { ResetToggles(); }

// The start button is interactable by default, so the update at the end is what locks it until the
// required toggles are on.
void UIInitialGDPR::ResetToggles() {
  VUPPrivacyToggle.SetState(false);
  AdsToggle.SetState(false);
  AgeToggle.SetState(false);
  UpdateStartButton();
}

// Ads consent is left out on purpose of this condition: privacy and age on with ads off still
// unlocks the button, and accepting then leads to the warning.
void UIInitialGDPR::UpdateStartButton() { StartButton.interactable = VUPPrivacyToggle.State && AgeToggle.State; }

void UIInitialGDPR::OnTogglePrivacy() {
  if (!IsActive()) return;
  VUPPrivacyToggle.Toggle();
  UpdateStartButton();
}
// Analytics and age share one toggle, as the row's text asks for both in one sentence.
void UIInitialGDPR::OnToggleAnalytics() {
  if (!IsActive()) return;
  AgeToggle.Toggle();
  UpdateStartButton();
}
void UIInitialGDPR::OnToggleAds() {
  if (!IsActive()) return;
  AdsToggle.Toggle();
  UpdateStartButton();
}

void UIInitialGDPR::OnAcceptButton() {
  if (!IsActive() || !StartButton.interactable) return;
  if (AdsToggle.State) {
    // AdsToggle has been read by now; hiding the screen resets it. Hiding first also makes a
    // second press fail the IsActive check.
    _ui.DeactivateAllScreens();
    GDPR::Instance().GiveConsent(true);
  } else {
    // The age state is passed by value, so the reset that runs when this screen is hidden does not
    // change what the warning receives.
    _ui.ActivateWarningScreen(false, AgeToggle.State, false);
  }
}

void UIInitialGDPR::OnPrivacyPolicyButton() { GdprSite::Open("/privacy", "OnPrivacyPolicyButton"); }
void UIInitialGDPR::OnAdLinkButton() { GdprSite::Open("/consent", "OnAdLinkButton"); }
void UIInitialGDPR::OnAnalyticsButton() { GdprSite::Open("/terms", "OnAnalyticsButton"); }

void UIWarningGDPR::OnStart() {
  LoadTexts("Start", [&](const Localization& l) {
    Set(TitleText, l.warning_title());
    Set(DescText, l.warning_desc());
    Set(BackButtonText, l.warning_accept_button());
    Set(ConfirmText, l.warning_confirm());
  });
}

// Leads to the settings panel whichever screen raised the warning.
void UIWarningGDPR::OnCancelButtonClicked() {
  if (IsActive()) _ui.ActivateSettingsPanel();
}

void UIWarningGDPR::OnAcceptButtonClicked() {
  if (!IsActive()) return;
  // Ads consent can already be given here: the first consent panel with advertising on and
  // analytics off arrives with it set, and confirming then grants consent without the result
  // screen.
  if (AdConsentGiven) {
    _ui.DeactivateAllScreens();
    GDPR::Instance().GiveConsent(true);
  } else {
    _ui.ActivateLastScreen(false, true);
  }
}

// Replaces the warning's template texts at construction, so they are in place as fallbacks before
// OnStart reads the record.
UIDidNotSharePanelGDPR::UIDidNotSharePanelGDPR(GDPRUI& ui) : UIWarningGDPR(ui) {
  TitleText.text = "You chose not to share";
  DescText.text = "You can change this at any time in the privacy settings.";
  BackButtonText.text = "Change my choice";
  ConfirmText.text = "OK";
}

void UIDidNotSharePanelGDPR::OnStart() {
  LoadTexts("Start", [&](const Localization& l) {
    Set(TitleText, l.warning_result_title());
    Set(DescText, l.warning_result_desc());
    Set(BackButtonText, l.warning_result_accept_button());
    Set(ConfirmText, l.warning_result_confirm());
  });
}

void UIDidNotSharePanelGDPR::OnAcceptButtonClicked() {
  if (!IsActive()) return;
  // The one place here that can pass a refusal to GiveConsent. Leaving the flow on an earlier
  // screen records no answer.
  GDPR::Instance().GiveConsent(AdConsentGiven);
  _ui.DeactivateAllScreens();
  // Comes after DeactivateAllScreens, which leaves the banner alone.
  _ui.ActivateSupportBanner();
}

void UISettingsPanelGDPR::OnStart() {
  LoadTexts("Start", [&](const Localization& l) {
    Set(TitleText, l.privacy_title());
    Set(DescText, l.privacy_desc_off());
    Set(ButtonText, l.privacy_desc_button());
    Set(AdvertisingToggleText, l.privacy_row_1());
    Set(AccessOrModifyText, l.am_title());
    Set(DeleteMyDataText, l.delete_title());
  });
}

// This panel stands for not sharing, so the toggle starts off at each showing and a choice left
// unsaved last time is dropped.
void UISettingsPanelGDPR::OnShown() { AdvertisingToggle.SetState(false); }

void UISettingsPanelGDPR::OnToggleAdvertising() {
  if (IsActive()) AdvertisingToggle.Toggle();
}

void UISettingsPanelGDPR::OnSaveButtonClicked() {
  if (!IsActive()) return;
  if (AdvertisingToggle.State) {
    _ui.DeactivateAllScreens();
    GDPR::Instance().GiveConsent(true);
  } else {
    _ui.ActivateWarningScreen(false, true, true);
  }
}

void UISettingsPanelGDPR::OnLinkClicked() { GdprSite::Open("/consent", "OnLinkClicked"); }
void UISettingsPanelGDPR::OnAccessModifyClicked() { GdprSite::Open("/request", "OnAccessModifyClicked"); }
void UISettingsPanelGDPR::OnDeleteMyDataClicked() {
  if (IsActive()) _ui.ActivateDeleteScreen();
}

// Loads the texts on every showing instead of once, because OnHyperLinkClicked rewrites the
// description and the button; a stored record puts the first-phase texts back.
void UISettingsPanelGDPROn::OnShown() {
  LoadTexts("OnEnable", [&](const Localization& l) {
    Set(TitleText, l.privacy_title());
    Set(DescText, l.privacy_desc());
    Set(ButtonText, l.privacy_button_first_phase());
  });
}

void UISettingsPanelGDPROn::OnHidden() { _isHyperLinkClicked = false; }

// Moves the panel to its second phase, in which the save button means "stop sharing" instead of
// "close". Nothing about the consent changes yet.
void UISettingsPanelGDPROn::OnHyperLinkClicked() {
  if (!IsActive()) return;
  _isHyperLinkClicked = true;
  auto fallback = [this] {
    DescText.text +=
        "\n\n\nYou will stop sharing information for Advertising purposes. Please click on 'Save my choice.'";
    ButtonText.text = "Save my choice";
  };
  // A missing record still counts as a successful read and uses the fallback inside; a failed read
  // uses it below. Keeping the two apart stops the sentence from being appended twice.
  const bool read = Components::ReportFailure("OnHyperLinkClicked", [&] {
    auto record = GDPR::StoredLocalization();
    if (!record) {
      fallback();
      return;
    }
    DescText.text = record->privacy_desc() + "\n\n\n" + record->privacy_desc_2();
    ButtonText.text = record->privacy_button_second_phase();
  });
  if (!read) fallback();
}

void UISettingsPanelGDPROn::OnSaveButtonClicked() {
  if (!IsActive()) return;
  // Without the link click the button just closes the panel and the consent stays as it was.
  if (_isHyperLinkClicked)
    _ui.ActivateWarningScreen(false, true, true);
  else
    _ui.DeactivateAllScreens();
}

void UIDeleteGDPR::OnStart() {
  LoadTexts("Start", [&](const Localization& l) {
    Set(TitleText, l.delete_title());
    Set(DescText, l.delete_desc());
    Set(BackButtonText, l.am_back_btn());
  });
}

bool UIDeleteGDPR::OnDescLinkClicked(const std::string& linkId) {
  // The link's id is itself the address to open.
  return Internal::Utils::UrlUtils::OpenURL(linkId, "OnPointerClick");
}

void UIDeleteGDPR::OnClose() {
  if (IsActive()) _ui.ActivateSettingsPanel();
}

void UISupportBannerGDPR::OnStart() {
  LoadTexts("Start", [&](const Localization& l) {
    // An empty banner text in the record gives kFallback, not the template's "Support us!"; the
    // template text stays when there is no record.
    Text.text =
        l.banner_desc().empty() ? std::string(kFallback) : StringUtils::GetValueOrOriginal(l.banner_desc(), Text.text);
  });
}

void UISupportBannerGDPR::OnPrivacyButtonClicked() {
  if (!IsActive()) return;
  // The banner must hide itself, since ActivateSettingsPanel does not reach it through
  // DeactivateAllScreens.
  SetActive(false);
  _ui.ActivateSettingsPanel();
}

// Needs no IsActive check, as hiding a hidden screen does nothing.
void UISupportBannerGDPR::OnCloseButtonClicked() { SetActive(false); }

void UIFirstConsentGDPR::OnToggleAdvertising() {
  if (IsActive()) AdvertisingToggle.Toggle();
}
void UIFirstConsentGDPR::OnToggleAnalytics() {
  if (IsActive()) AnalyticsToggle.Toggle();
}

void UIFirstConsentGDPR::OnSaveButtonClicked() {
  if (!IsActive()) return;
  if (AdvertisingToggle.State && AnalyticsToggle.State) {
    SetActive(false);
    GDPR::Instance().GiveConsent(true);
  } else {
    _ui.ActivateWarningScreen(AdvertisingToggle.State, AnalyticsToggle.State, true);
  }
}

void UIFirstConsentGDPR::OnBackButtonClicked() {
  if (IsActive()) _ui.DeactivateAllScreens();
}

void UILearnMoreGDPR::OnStart() {
  // Same guard as for the initial screen's title: the placeholder is replaced even when no record
  // fills the label.
  bool filled = false;
  LoadTexts("Start", [&](const Localization& l) {
    GameTitle.text = StringUtils::GetValueOrOriginal(WithGameName(l.learn_more_title()), WithGameName(GameTitle.text));
    filled = true;
    Set(DescText, l.learn_more_desc());
    Set(Row1Text, l.learn_more_row_1());
    Set(Row2Text, l.learn_more_row_2());
    Set(Row3Text, l.learn_more_row_3());
    Set(AcceptButtonText, l.learn_more_accept_button());
  });
  if (!filled) GameTitle.text = WithGameName(GameTitle.text);
}

void UILearnMoreGDPR::OnPrivacySettingsButtonClicked() {
  if (IsActive()) _ui.ActivateInitialScreen();
}

// ---- the canvas ---------------------------------------------------------------------------------

GDPRUI::GDPRUI()
    : InitialScreen(std::make_unique<UIInitialGDPR>(*this)),
      WarningScreen(std::make_unique<UIWarningGDPR>(*this)),
      SupportBanner(std::make_unique<UISupportBannerGDPR>(*this)),
      LastScreen(std::make_unique<UIDidNotSharePanelGDPR>(*this)),
      SettingsPanelOff(std::make_unique<UISettingsPanelGDPR>(*this)),
      SettingsPanelOn(std::make_unique<UISettingsPanelGDPROn>(*this)),
      DeletePanel(std::make_unique<UIDeleteGDPR>(*this)),
      FirstConsentPanel(std::make_unique<UIFirstConsentGDPR>(*this)),
      LearnMorePanel(std::make_unique<UILearnMoreGDPR>(*this)) {}

GDPRUI::~GDPRUI() = default;

void GDPRUI::RegisterTemplate(Engine::TemplateRegistry& templates) {
  templates.Register(kTemplate, [](Engine::Transform* parent) {
    Engine::GameObject* canvas = Engine::GameObject::Create(kObjectName, parent);
    canvas->AddComponent<GDPRUI>();
    return canvas;
  });
}

void GDPRUI::Awake() {
  AutoSingletonComponent<GDPRUI>::Awake();
  if (IsRegistered() && !gameObject()->transform()->parent()) Engine::DontDestroyOnLoad(gameObject());
  // Just the registered canvas adds the console command; a duplicate returns here and leaves
  // _ownsSettingsCommand false.
  if (!IsRegistered()) return;
  _ownsSettingsCommand = true;
  // The command may be run after this object is gone, so it holds a handle that it tests instead
  // of a plain pointer.
  Engine::Handle<GDPRUI> self(this);
  Engine::Runtime::Current().Service<Platform::DebugServiceManager>().AddCommand(kSettingsCommand, [self] {
    if (auto* ui = self.Get()) ui->ActivateSettingsPanel();
  });
}

// Removes the command if this canvas added it, so a duplicate's end does not take the entry from
// the live one. Runtime and console are looked up with the Try forms because either may be gone by
// then.
void GDPRUI::OnDestroy() {
  if (_ownsSettingsCommand)
    if (auto* runtime = Engine::Runtime::TryCurrent())
      if (auto* console = runtime->TryService<Platform::DebugServiceManager>())
        console->RemoveCommand(kSettingsCommand);
  _ownsSettingsCommand = false;
}

void GDPRUI::DeactivateAllScreens() {
  InitialScreen->SetActive(false);
  WarningScreen->SetActive(false);
  LastScreen->SetActive(false);
  SettingsPanelOn->SetActive(false);
  SettingsPanelOff->SetActive(false);
  DeletePanel->SetActive(false);
}

void GDPRUI::ActivateInitialScreen() {
  DeactivateAllScreens();
  InitialScreen->SetActive(true);
}

// The flags are written before the warning is shown, as its accept handler chooses the next step
// from AdConsentGiven.
void GDPRUI::ActivateWarningScreen(bool adOption, bool analyticOption, bool isForFirstConsent) {
  DeactivateAllScreens();
  WarningScreen->AdConsentGiven = adOption;
  WarningScreen->AnalyticConsentGiven = analyticOption;
  WarningScreen->IsForFirstConsent = isForFirstConsent;
  WarningScreen->SetActive(true);
}

void GDPRUI::ActivateLastScreen(bool adConsent, bool analyticsConsent) {
  DeactivateAllScreens();
  LastScreen->AdConsentGiven = adConsent;
  LastScreen->AnalyticConsentGiven = analyticsConsent;
  LastScreen->SetActive(true);
}

void GDPRUI::ActivateSettingsPanel() {
  DeactivateAllScreens();
  const auto& result = GDPR::Instance().GetSessionConsentResult();
  // No result yet in this session counts like a refusal and opens the panel for not sharing.
  if (result && result->AdsConsent)
    SettingsPanelOn->SetActive(true);
  else
    SettingsPanelOff->SetActive(true);
}

void GDPRUI::ActivateDeleteScreen() {
  DeactivateAllScreens();
  DeletePanel->SetActive(true);
}

void GDPRUI::ActivateSupportBanner() { SupportBanner->SetActive(true); }

}  // namespace Orv::Gdpr
