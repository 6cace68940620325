/*
 * Drives the consent controller and its screens together, with the outside services replaced by
 * recorders. A test fills the fixture's record, calls Start or opens a screen directly, presses
 * buttons through the screens' handlers, and then compares the recorded results, reports, events
 * and opened addresses. The cases cover Start's branches, the stored texts, the path from the
 * first screen through the warning to an answer, the settings panels, and which links may open.
 */
#include "sdk_prompts/gdpr/gdpr.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "engine/core/runtime.h"
#include "platform/debug_console/debug_console.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "sdk/core/constants.h"
#include "sdk/core/sdk_test_support.h"
#include "sdk_prompts/gdpr/gdpr_ui.h"

namespace Orv::Gdpr {
namespace {

using Internal::Utils::Constants;

// The services' lambdas write into the members below, so each test reads what the dialogue did
// from plain vectors. The view is a real GDPRUI, which GDPR::Start reaches through
// GDPRUI::Instance().
class GdprTest : public Testing::SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    GDPR::ResetInstance();
    GdprServices services;
    // Reads the member at the time of the call, so a test can set the record after SetUp as long
    // as it does so before Start.
    services.cachedConsent = [this] { return resource; };
    services.reportConsent = [this](bool c) { reported.push_back(c); };
    services.sendConsentEvent = [this](bool c) { events.push_back(c); };
    services.logGenericEvent = [this](const std::string& name) { generic.push_back(name); };
    services.productName = [] { return std::string("Cup Duel"); };
    GDPR::SetServices(services);
    GdprSite::SetAddress("");
    // Records the address in place of opening it.
    runtime->App().openUrl = [this](const std::string& url) { opened.push_back(url); };
    ui = Engine::GameObject::Create(GDPRUI::kObjectName)->AddComponent<GDPRUI>();
  }
  void TearDown() override {
    GDPR::ResetInstance();
    // The stored lambdas hold this fixture's pointer, so they are dropped before the fixture goes
    // away.
    GDPR::SetServices({});
    GdprSite::SetAddress("");
    SdkTest::TearDown();
  }

  // Starts the dialogue with a resource that needs consent and carries `localization`.
  void StartNeedingConsent(const Localization& localization = {}) {
    // emplace builds a new record, leaving has_consent and ads_consent false; with needs_consent
    // set, Start takes the branch that shows the dialogue.
    resource.emplace();
    resource->set_needs_consent(true);
    *resource->mutable_localization() = localization;
    GDPR::Instance().Start("id", [this](SessionConsentResult r) { results.push_back(r); });
  }

  // What is on screen, in GDPRUI's order.
  std::vector<bool> Shown() const {
    // Seven flags: initial, warning, banner, last, settings off, settings on, delete. The expected
    // vectors in the tests rely on this order, and the learn-more panel is not among them.
    return {ui->InitialScreen->IsActive(), ui->WarningScreen->IsActive(),    ui->SupportBanner->IsActive(),
            ui->LastScreen->IsActive(),    ui->SettingsPanelOff->IsActive(), ui->SettingsPanelOn->IsActive(),
            ui->DeletePanel->IsActive()};
  }

  // Left empty, it stands for a configuration without a consent record.
  std::optional<ConsentResponse> resource;
  // reported holds answers for the configuration service and events those for tracking; both
  // should receive the same value once per answer.
  std::vector<bool> reported, events;
  std::vector<std::string> generic, opened;
  std::vector<SessionConsentResult> results;
  GDPRUI* ui = nullptr;
};

// One row for each way through Start. An empty completed means the callback must not have run,
// because the dialogue is still waiting for the player.
TEST_F(GdprTest, StartTurnsTheResourceIntoASessionResult) {
  struct Case {
    const char* name;
    bool present, needs, has, ads;
    std::optional<SessionConsentResult> completed;
    bool banner, initial;
  };
  const Case cases[] = {
      {"no resource", false, false, false, false, SessionConsentResult{false, true}, false, false},
      {"consent without ads", true, true, true, false, SessionConsentResult{true, false}, true, false},
      {"consent with ads", true, false, true, true, SessionConsentResult{false, true}, false, false},
      {"nothing needed", true, false, false, false, SessionConsentResult{false, true}, false, false},
      {"consent needed", true, true, false, false, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GDPR::ResetInstance();
    // The view outlives a case, so the screens and the banner left by the previous row are
    // switched off by hand.
    ui->DeactivateAllScreens();
    ui->SupportBanner->SetActive(false);
    results.clear();
    generic.clear();
    resource.reset();
    if (c.present) {
      resource.emplace();
      resource->set_needs_consent(c.needs);
      resource->set_has_consent(c.has);
      resource->set_ads_consent(c.ads);
    }
    GDPR::Instance().Start("id", [this](SessionConsentResult r) { results.push_back(r); });
    if (c.completed) {
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0], *c.completed);
      EXPECT_EQ(GDPR::Instance().GetSessionConsentResult(), c.completed);
    } else {
      EXPECT_TRUE(results.empty());
      EXPECT_EQ(generic, std::vector<std::string>{"gdpr_consent_screen_show"});
    }
    EXPECT_EQ(ui->SupportBanner->IsActive(), c.banner);
    EXPECT_EQ(ui->InitialScreen->IsActive(), c.initial);
    // Start alone sends no answer, even in the rows where it completes the session from the
    // record.
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(events.empty());
  }
}

// Checks the mapping both ways: learn_more_desc_2 is stored as "LearnMoreDesc2" and read back into
// the same field, and a field that was never set is still present as an empty string.
TEST_F(GdprTest, TheRecordIsStoredUnderItsPropertyNames) {
  Localization l;
  l.set_learn_more_desc_2("second");
  l.set_initial_text_title("Hi");
  StartNeedingConsent(l);
  auto stored = nlohmann::json::parse(Engine::PlayerPrefs::GetString(Constants::GDPRPrefKey));
  EXPECT_EQ(stored["LearnMoreDesc2"], "second");
  EXPECT_EQ(stored["InitialTextTitle"], "Hi");
  EXPECT_EQ(stored["BannerDesc"], "");
  auto back = GDPR::StoredLocalization();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->learn_more_desc_2(), "second");
}

// Ads alone, or ads with privacy, leave the button off; OnToggleAnalytics supplies the second
// required choice. The ads toggle does not unlock anything and only decides the AdsConsent value.
TEST_F(GdprTest, TheStartButtonWaitsForPrivacyAndAgeAndAdsDecideTheAnswer) {
  StartNeedingConsent();
  auto& initial = *ui->InitialScreen;
  EXPECT_FALSE(initial.StartButton.interactable);
  initial.OnToggleAds();
  EXPECT_FALSE(initial.StartButton.interactable);
  initial.OnTogglePrivacy();
  EXPECT_FALSE(initial.StartButton.interactable);
  // The handler is called directly, so it has to check the button's state itself.
  initial.OnAcceptButton();  // not interactable yet
  EXPECT_TRUE(initial.IsActive());
  initial.OnToggleAnalytics();
  EXPECT_TRUE(initial.StartButton.interactable);
  EXPECT_EQ(initial.AdsToggle.Base, initial.AdsToggle.TurnedOnSprite);

  initial.OnAcceptButton();
  initial.OnAcceptButton();  // a second press on the hidden screen answers nothing
  EXPECT_EQ(Shown(), std::vector<bool>(7, false));
  // The first value is the NeedsConsent that GiveConsent sets to true, the second comes from the
  // ads toggle.
  EXPECT_EQ(results, (std::vector<SessionConsentResult>{{true, true}}));
  EXPECT_EQ(reported, std::vector<bool>{true});
  EXPECT_EQ(events, std::vector<bool>{true});
  // Hidden, the toggles are off again.
  EXPECT_FALSE(initial.AdsToggle.State);
  EXPECT_EQ(initial.AdsToggle.Base, initial.AdsToggle.TurnedOffSprite);
}

// The required toggles are on and ads stays off, so accepting leads to the warning, then to the
// last screen, and only the press there gives the answer.
TEST_F(GdprTest, DecliningLeadsThroughTheWarningToAnAnswerWithoutAdsAndTheBanner) {
  StartNeedingConsent();
  auto& initial = *ui->InitialScreen;
  initial.OnTogglePrivacy();
  initial.OnToggleAnalytics();
  initial.OnAcceptButton();
  ASSERT_TRUE(ui->WarningScreen->IsActive());
  EXPECT_FALSE(ui->WarningScreen->AdConsentGiven);
  EXPECT_TRUE(ui->WarningScreen->AnalyticConsentGiven);
  EXPECT_FALSE(ui->WarningScreen->IsForFirstConsent);
  // Opening the warning is not an answer yet.
  EXPECT_TRUE(events.empty());

  ui->WarningScreen->OnAcceptButtonClicked();
  ASSERT_TRUE(ui->LastScreen->IsActive());
  ui->LastScreen->OnAcceptButtonClicked();
  // A second press on the screen, now hidden, must not add another result.
  ui->LastScreen->OnAcceptButtonClicked();
  EXPECT_EQ(results, (std::vector<SessionConsentResult>{{true, false}}));
  EXPECT_EQ(reported, std::vector<bool>{false});
  EXPECT_EQ(events, std::vector<bool>{false});
  // Only index 2, the banner, is left.
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true, false, false, false, false}));

  // The banner leads to the settings; without ads consent that is the consent-off panel.
  ui->SupportBanner->OnPrivacyButtonClicked();
  // Index 4 is the consent-off panel; the banner itself is gone as well.
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false, false, true, false, false}));
}

// The command belongs to the canvas: it is there while GDPRUI exists and is removed when its
// object is destroyed.
TEST_F(GdprTest, TheDebugConsolesCommandOpensTheSettingsPanelWhileTheCanvasLives) {
  auto& console = Engine::Runtime::Current().Service<Platform::DebugServiceManager>();
  ASSERT_TRUE(console.HasCommand(GDPRUI::kSettingsCommand));
  ui->DeactivateAllScreens();
  // Run by its literal text, so a change to the spelling that a tester types fails here.
  EXPECT_TRUE(console.RunCommand("ActivateSettingsPanel"));
  EXPECT_TRUE(ui->SettingsPanelOff->IsActive()) << "no result yet: the consent-off panel";
  EXPECT_FALSE(ui->SettingsPanelOn->IsActive());
  Engine::DestroyImmediate(ui->gameObject());
  // The pointer would dangle after DestroyImmediate.
  ui = nullptr;
  EXPECT_FALSE(console.HasCommand(GDPRUI::kSettingsCommand));
}

// Goes through both panels in one session: without a result the off panel opens, and after consent
// the on panel does. The steps build on each other, so their order matters.
TEST_F(GdprTest, TheSettingsPanelFollowsTheSessionResult) {
  ui->ActivateSettingsPanel();  // before any result
  EXPECT_TRUE(ui->SettingsPanelOff->IsActive());
  auto& off = *ui->SettingsPanelOff;
  off.OnSaveButtonClicked();  // toggle off: the warning for a later choice
  ASSERT_TRUE(ui->WarningScreen->IsActive());
  // The flag is true when the warning comes from this panel's save and false when it comes from
  // the initial screen.
  EXPECT_TRUE(ui->WarningScreen->IsForFirstConsent);
  // Cancelling returns to the panel the warning came from.
  ui->WarningScreen->OnCancelButtonClicked();
  ASSERT_TRUE(off.IsActive());
  off.OnToggleAdvertising();
  off.OnSaveButtonClicked();
  // Saving with the toggle on gives consent, which is why the next ActivateSettingsPanel picks the
  // on panel.
  EXPECT_EQ(events, std::vector<bool>{true});

  ui->ActivateSettingsPanel();
  auto& on = *ui->SettingsPanelOn;
  ASSERT_TRUE(on.IsActive());
  on.OnSaveButtonClicked();  // no link clicked: just closes
  EXPECT_FALSE(on.IsActive());
  ui->ActivateSettingsPanel();
  // Taken before the click, because the click appends the second text to this one.
  const std::string desc = on.DescText.text;
  // The click arms the save button: it now leads to the warning, where before it only closed the
  // panel.
  on.OnHyperLinkClicked();
  EXPECT_EQ(on.ButtonText.text, "Save my choice");
  EXPECT_EQ(on.DescText.text, desc +
                                  "\n\n\nYou will stop sharing information for Advertising purposes. Please click on "
                                  "'Save my choice.'");
  on.OnSaveButtonClicked();
  EXPECT_TRUE(ui->WarningScreen->IsActive());
  // Saving resets the flag, so the withdrawal has to be chosen afresh next time.
  EXPECT_FALSE(on._isHyperLinkClicked);
  // Still just the earlier consent: reaching the warning sends no withdrawal.
  EXPECT_EQ(events, std::vector<bool>{true});
}

// Texts that are set replace the templates, and an empty one leaves the template's words in place.
TEST_F(GdprTest, ScreensTakeTheStoredTextsAndKeepTemplatesForEmptyFields) {
  Localization l;
  // The placeholder is replaced by the productName service's answer, "Cup Duel".
  l.set_initial_text_title("Play [REPLACE_GAME_NAME] safely");
  // The literal holds a backslash and an n, two characters, which the screen must turn into a real
  // line break.
  l.set_initial_text_desc("Line\\nbreak");
  l.set_warning_title("Sure?");
  l.set_privacy_desc("Sharing.");
  l.set_privacy_desc_2("Stop?");
  l.set_privacy_button_second_phase("Stop now");
  // Setting a field to "" is stored the same way as not setting it.
  l.set_learn_more_title("");
  StartNeedingConsent(l);
  EXPECT_EQ(ui->InitialScreen->TitleText.text, "Play Cup Duel safely");
  EXPECT_EQ(ui->InitialScreen->DescText.text, "Line\nbreak");
  EXPECT_EQ(ui->InitialScreen->AcceptButtonText.text, "Accept");  // empty field: the template's

  ui->ActivateWarningScreen(false, false, false);
  EXPECT_EQ(ui->WarningScreen->TitleText.text, "Sure?");
  EXPECT_EQ(ui->WarningScreen->ConfirmText.text, "Confirm my choice");

  ui->LearnMorePanel->SetActive(true);
  EXPECT_EQ(ui->LearnMorePanel->GameTitle.text, "Cup Duel");

  // Gives the session ads consent, so that the settings open on the on panel whose texts are
  // checked next.
  GDPR::Instance().GiveConsent(true);
  ui->ActivateSettingsPanel();
  auto& on = *ui->SettingsPanelOn;
  EXPECT_EQ(on.DescText.text, "Sharing.");
  on.OnHyperLinkClicked();
  // The second text follows the first after three line breaks.
  EXPECT_EQ(on.DescText.text, "Sharing.\n\n\nStop?");
  EXPECT_EQ(on.ButtonText.text, "Stop now");

  // The banner's empty text has its own fallback.
  ui->ActivateSupportBanner();
  EXPECT_EQ(ui->SupportBanner->Text.text, UISupportBannerGDPR::kFallback);
}

TEST_F(GdprTest, AnUnreadableRecordIsLoggedAndTheTemplatesStay) {
  // Written straight to the preferences and followed by ActivateInitialScreen, since Start would
  // replace the broken record with a valid one.
  Engine::PlayerPrefs::SetString(Constants::GDPRPrefKey, "{not json");
  Engine::LogCapture capture;
  ui->ActivateInitialScreen();
  EXPECT_EQ(ui->InitialScreen->TitleText.text, "Welcome to Cup Duel");
  // A newly built screen supplies the template text to compare with, so the wording is not
  // repeated here.
  EXPECT_EQ(ui->InitialScreen->DescText.text, UIInitialGDPR(*ui).DescText.text);
  ui->ActivateSupportBanner();
  EXPECT_EQ(ui->SupportBanner->Text.text, "Support us!");
  EXPECT_EQ(capture.Count(Engine::LogLevel::Error), 2u);  // one per screen that loaded its texts
}

TEST_F(GdprTest, LinksOpenOnlyHttpsAddresses) {
  StartNeedingConsent();
  ui->InitialScreen->OnPrivacyPolicyButton();  // no site set: nothing opens
  EXPECT_TRUE(opened.empty());
  GdprSite::SetAddress("https://privacy.example.test");
  ui->InitialScreen->OnPrivacyPolicyButton();
  ui->InitialScreen->OnAdLinkButton();
  ui->InitialScreen->OnAnalyticsButton();
  ui->SettingsPanelOff->OnAccessModifyClicked();
  // The pages appear in the order of the four calls above: privacy, consent, terms, request.
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://privacy.example.test/privacy", "https://privacy.example.test/consent",
                                      "https://privacy.example.test/terms", "https://privacy.example.test/request"}));
  opened.clear();
  struct Case {
    const char* address;
    bool opens;
  };
  // Only the first address opens. The others fail on plain http, a script scheme, https with an
  // empty host, and an empty string.
  for (const Case& c : {Case{"https://example.test/delete", true}, Case{"http://example.test/delete", false},
                        Case{"javascript:alert(1)", false}, Case{"https:///path", false}, Case{"", false}}) {
    SCOPED_TRACE(c.address);
    opened.clear();
    UILinkText link;
    link._text.text = c.address;
    EXPECT_EQ(link.OnLinkClicked(), c.opens);
    EXPECT_EQ(ui->DeletePanel->OnDescLinkClicked(c.address), c.opens);
    // Each address goes through both the link text and the delete panel, so an accepted one is
    // opened twice.
    EXPECT_EQ(opened.size(), c.opens ? 2u : 0u);
  }
}

}  // namespace
}  // namespace Orv::Gdpr
