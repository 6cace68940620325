#pragma once
// The SDK's consent screens on one canvas: the first question, the decline warning and its
// result, the two settings panels, the delete screen and the support banner. Labels start with
// the template's texts and take the stored consent record's texts where those are not empty.
// A screen's handlers act only while it is shown, so one press gives one answer.

#include <memory>
#include <string>

#include "engine/core/templates.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk_prompts/gdpr/gdpr.h"

namespace Orv::Gdpr {

class GDPRUI;

struct Label {
  std::string text;
};

// A two-state button whose image follows its state.
class UIToggleButton {
 public:
  std::string TurnedOffSprite = "ToggleOff";
  std::string TurnedOnSprite = "ToggleOn";
  std::string Base;  // the image's current sprite
  bool State = false;

  UIToggleButton() { SetAppearance(); }
  void Toggle() { Toggle(!State); }
  void Toggle(bool state) {
    State = state;
    SetAppearance();
  }
  void SetState(bool state) { Toggle(state); }
  void SetAppearance() { Base = State ? TurnedOnSprite : TurnedOffSprite; }
};

// A label whose text is an address; a click opens it when it is an https address with a host.
class UILinkText {
 public:
  Label _text;
  bool OnLinkClicked();
};

struct Interactable {
  bool interactable = true;
};

// One screen: its start step runs on the first showing; shown and hidden steps on every change.
class GdprScreen {
 public:
  explicit GdprScreen(GDPRUI& ui) : _ui(ui) {}
  virtual ~GdprScreen() = default;
  void SetActive(bool active);
  bool IsActive() const { return _active; }

 protected:
  virtual void OnStart() {}
  virtual void OnShown() {}
  virtual void OnHidden() {}
  // Runs fill with the stored record (nothing without one); a failure is logged under `step`
  // and the labels keep what they show.
  static void LoadTexts(const char* step, const std::function<void(const Localization&)>& fill);
  static void Set(Label& label, const std::string& field);
  GDPRUI& _ui;

 private:
  bool _active = false;
  bool _started = false;
};

class UIInitialGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  Label TitleText{"Welcome to [REPLACE_GAME_NAME]"};
  Label DescText{"We care about your privacy. Please tell us how we may use your data."};
  Label RowAdvertisingText{"I agree to personalised advertising"};
  Label RowAnalyticsText{"I am over 16 and agree to analytics"};
  Label RowPrivacyText{"I have read the privacy policy"};
  Label AcceptButtonText{"Accept"};
  UIToggleButton VUPPrivacyToggle, AdsToggle, AgeToggle;
  Interactable StartButton;

  void OnTogglePrivacy();
  void OnToggleAnalytics();
  void OnToggleAds();
  void OnAcceptButton();
  void OnPrivacyPolicyButton();
  void OnAdLinkButton();
  void OnAnalyticsButton();

 protected:
  void OnStart() override;
  void OnHidden() override;

 private:
  void ResetToggles();
  void UpdateStartButton();
};

// The warning and its result screen share their fields.
class UIWarningGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  bool AdConsentGiven = false, AnalyticConsentGiven = false, IsForFirstConsent = false;
  Label TitleText{"Are you sure?"};
  Label DescText{"Without data sharing the ads you see will be less relevant to you."};
  Label BackButtonText{"Accept"};
  Label ConfirmText{"Confirm my choice"};
  void OnCancelButtonClicked();
  virtual void OnAcceptButtonClicked();

 protected:
  void OnStart() override;
};

class UIDidNotSharePanelGDPR : public UIWarningGDPR {
 public:
  explicit UIDidNotSharePanelGDPR(GDPRUI& ui);
  void OnAcceptButtonClicked() override;

 protected:
  void OnStart() override;
};

class UISettingsPanelGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  Label TitleText{"Privacy settings"};
  Label DescText{"You are not sharing data for advertising purposes."};
  Label ButtonText{"Save my choice"};
  UIToggleButton AdvertisingToggle;
  Label AdvertisingToggleText{"Advertising"};
  Label AccessOrModifyText{"Access or modify my data"};
  Label DeleteMyDataText{"Delete my data"};
  void OnToggleAdvertising();
  void OnSaveButtonClicked();
  void OnLinkClicked();
  void OnAccessModifyClicked();
  void OnDeleteMyDataClicked();

 protected:
  void OnStart() override;
  void OnShown() override;
};

class UISettingsPanelGDPROn : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  Label TitleText{"Privacy settings"};
  Label DescText{"You are sharing data for advertising purposes. <link>Stop sharing</link>"};
  Label ButtonText{"Close"};
  bool _isHyperLinkClicked = false;
  // A click on a link of the description.
  void OnHyperLinkClicked();
  void OnSaveButtonClicked();

 protected:
  void OnShown() override;
  void OnHidden() override;
};

class UIDeleteGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  Label TitleText{"Delete my data"};
  Label DescText{"To delete your data, follow the link."};
  Label BackButtonText{"Back"};
  bool AdsConsent = false, AnalyticsConsent = false;
  // A click on a link of the description, with the link's id.
  bool OnDescLinkClicked(const std::string& linkId);
  void OnClose();

 protected:
  void OnStart() override;
};

class UISupportBannerGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  static constexpr const char* kFallback = "Support us by allowing data sharing";
  Label Text{"Support us!"};
  void OnPrivacyButtonClicked();
  void OnCloseButtonClicked();

 protected:
  void OnStart() override;
};

class UIFirstConsentGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  UIToggleButton AdvertisingToggle, AnalyticsToggle;
  void OnToggleAdvertising();
  void OnToggleAnalytics();
  void OnSaveButtonClicked();
  void OnBackButtonClicked();
};

class UILearnMoreGDPR : public GdprScreen {
 public:
  using GdprScreen::GdprScreen;
  Label GameTitle{"[REPLACE_GAME_NAME]"};
  Label DescText{"How we use your data"}, Row1Text{"Ads"}, Row2Text{"Analytics"}, Row3Text{"Partners"};
  Label Desc2Text{"You can change your choice at any time in the settings."};
  Label AcceptButtonText{"Accept"};
  void OnPrivacySettingsButtonClicked();

 protected:
  void OnStart() override;
};

class GDPRUI : public Components::AutoSingletonComponent<GDPRUI> {
 public:
  static constexpr const char* kTemplate = "Prefabs/GDPRCanvas";
  static constexpr const char* kObjectName = "GDPRCanvas";

  GDPRUI();
  ~GDPRUI() override;
  // Registers the canvas template that the SDK instantiates before the first scene.
  static void RegisterTemplate(Engine::TemplateRegistry& templates);

  // Adds the debug console's entry to the settings panel, the one way into these screens.
  void Awake() override;
  void OnDestroy() override;
  static constexpr const char* kSettingsCommand = "ActivateSettingsPanel";

  std::unique_ptr<UIInitialGDPR> InitialScreen;
  std::unique_ptr<UIWarningGDPR> WarningScreen;
  std::unique_ptr<UISupportBannerGDPR> SupportBanner;
  std::unique_ptr<UIDidNotSharePanelGDPR> LastScreen;
  std::unique_ptr<UISettingsPanelGDPR> SettingsPanelOff;
  std::unique_ptr<UISettingsPanelGDPROn> SettingsPanelOn;
  std::unique_ptr<UIDeleteGDPR> DeletePanel;
  // Panels the canvas carries without a reference of their own.
  std::unique_ptr<UIFirstConsentGDPR> FirstConsentPanel;
  std::unique_ptr<UILearnMoreGDPR> LearnMorePanel;

  void DeactivateAllScreens();
  void ActivateInitialScreen();
  void ActivateFirstConsentScreen() { ActivateInitialScreen(); }
  void ActivateWarningScreen(bool adOption, bool analyticOption, bool isForFirstConsent);
  void ActivateLastScreen(bool adConsent, bool analyticsConsent);
  void ActivateSettingsPanel();
  void ActivateDeleteScreen();
  void ActivateSupportBanner();
  void ActivateLearnMoreScreen() { DeactivateAllScreens(); }
  void ActivateConsentScreen() { DeactivateAllScreens(); }
  void ActivatePartnersPanel(bool /*toAnalytics*/) { DeactivateAllScreens(); }
  void ActivateAccessModifyScreen(bool /*adsConsent*/, bool /*analyticsConsent*/) { DeactivateAllScreens(); }
  void ActivatePopup(const std::string&, const std::string&) {}
  void ShowPopup(const std::string&, const std::string&) {}

 private:
  bool _ownsSettingsCommand = false;
};

}  // namespace Orv::Gdpr
