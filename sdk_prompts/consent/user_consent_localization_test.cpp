/*
 * Follows the consent texts from the device's locale to the labels of the popup. The
 * ConsentLocalizationTest cases build entries in memory or write altered assets to check the
 * language choice and the strict loading; the ConsentTexts cases call the text preparation
 * directly, without a fixture. ConsentPopupTest opens the popup for a given culture and reads its
 * labels, fonts and active blocks. The culture lives in the runtime, so a test has to set it
 * before the language is chosen.
 */
#include "sdk_prompts/consent/user_consent_localization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/resources/resources.h"
#include "platform/text_shaping/arabic_shaper.h"
#include "platform/text_shaping/text_rtl_converter.h"
#include "platform/text_shaping/unicode_to_kruti.h"
#include "sdk_prompts/consent/consent_test_support.h"
#include "sdk_prompts/consent/hindi_block_controller.h"
#include "sdk_prompts/consent/user_consent_settings.h"

namespace Quillon::UserConsent::Testing {
namespace {

// The placeholder appears twice in the description to show that each occurrence is replaced, and
// the accept text has outer spaces to show the trimming.
UserConsentLanguage Entry(const std::string& iso, const std::string& header = "Header") {
  UserConsentLanguage language;
  language.languageIso = iso;
  language.GDPRHeader = header;
  language.GDPRDescription = "Texts of <companyname>, by <companyname>.";
  language.GDPRAcceptButton = " Accept ";
  language.GDPRTermsButton = "Terms";
  language.GDPRPrivacyButton = "Privacy";
  return language;
}

std::string Prefixed(const std::string& line) { return "[Quillon User Consent Manager] " + line; }

class ConsentLocalizationTest : public ConsentTest {
 protected:
  // Skips FromData and OnEnable: the list needs no English entry, and currentLanguage stays empty
  // until the test chooses a language.
  UserConsentLocalization With(const std::vector<std::string>& codes) {
    UserConsentLocalization localization;
    for (const auto& code : codes) localization.localizations.push_back(Entry(code));
    return localization;
  }
};

TEST_F(ConsentLocalizationTest, DeviceLanguageCode) {
  const struct {
    const char* culture;
    const char* code;
  } cases[] = {
      {"en-US", "en-us"}, {"en_GB", "en-gb"},        {"hi-IN", "hi-in"}, {"he-IL", "iw-il"},
      {"iw-IL", "iw-il"}, {"sr-Latn-RS", "sr-latn"}, {"th", "th"},       {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.culture);
    // GetLanguageIso reads the culture from the running application, so it is changed there and
    // not passed in.
    runtime->App().cultureName = c.culture;
    // The capture has to exist before the call below, or the log line would be missed.
    Engine::LogCapture capture;
    // An object without entries is enough, since the code comes from the culture alone.
    EXPECT_EQ(UserConsentLocalization().GetLanguageIso(), c.code);
    EXPECT_TRUE(capture.Contains(Engine::LogLevel::Info, Prefixed(std::string("Lang ISO ") + c.code)));
  }
}

TEST_F(ConsentLocalizationTest, LanguageChoice) {
  struct Case {
    const char* name;
    const char* culture;
    std::vector<std::string> entries;
    int index;
    const char* currentLanguage;
    bool errorLine;
  };
  // Almost every expected index is 1, so an implementation that just took the first entry would
  // fail. In the "pt-BR" case the result is en-GB at 1 and not en-US at 2, because the fallback
  // compares only the part before "-". The code stored then is "en-US" with its capitals, while a
  // code taken from the device is in lower case.
  const Case cases[] = {
      {"exact match, compared in lower case", "en-US", {"en-GB", "en-US"}, 1, "en-us", false},
      {"same language, other country", "de-AT", {"en-US", "de-DE"}, 1, "de-at", false},
      {"no entry: the first English one", "pt-BR", {"de-DE", "en-GB", "en-US"}, 1, "en-US", true},
      {"script-only code", "ar-SA", {"en-US", "ar"}, 1, "ar-sa", false},
      {"Hebrew device", "he-IL", {"en-US", "iw-IL"}, 1, "iw-il", false},
      {"code written in capitals", "iw-IL", {"en-US", "IW-IL"}, 1, "iw-il", false},
      {"no locale", "", {"th", "en-US"}, 1, "en-US", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runtime->App().cultureName = c.culture;
    UserConsentLocalization localization = With(c.entries);
    Engine::LogCapture capture;
    localization.OnEnable();
    EXPECT_EQ(localization.currentLanguageIndex, c.index);
    EXPECT_EQ(localization.currentLanguage, c.currentLanguage);
    // Compares addresses, so the result has to be the very element of the list and not an equal
    // copy.
    EXPECT_EQ(&localization.GetLocalization(), &localization.localizations[static_cast<size_t>(c.index)]);
    bool logged = capture.Contains(Engine::LogLevel::Error, Prefixed("Can't find language with iso "));
    // Compared in both directions: the error line must appear on the fallback to English and must
    // be absent otherwise.
    EXPECT_EQ(logged, c.errorLine);
  }
  // A code written in capitals is found but is not treated as Hebrew.
  runtime->App().cultureName = "iw-IL";
  UserConsentLocalization capitals = With({"en-US", "IW-IL"});
  capitals.OnEnable();
  // The search ignores case but IsHebrew compares the code exactly, so "IW-IL" also gets no
  // overflow layout.
  EXPECT_FALSE(capitals.GetLocalization().IsHebrew());
  EXPECT_FALSE(capitals.IsOverflowRequired());

  // SetLanguage only sets the code; a language without entry and without fallback fails.
  UserConsentLocalization plain = With({"en-US"});
  plain.SetLanguage("XX-yy");
  EXPECT_EQ(plain.currentLanguage, "xx-yy");
  // Neither "xx-yy" nor its first part "xx" fits "en-US". Only OnEnable catches this and turns to
  // English; a direct lookup throws.
  EXPECT_THROW(plain.GetLocalization(), LanguageNotFound);
}

TEST_F(ConsentLocalizationTest, RepositoryAssetLoadsWithItsLanguages) {
  UserConsentLocalization localization = UserConsentLocalization::Load();
  std::vector<std::string> codes;
  for (const auto& entry : localization.localizations) {
    codes.push_back(entry.languageIso);
    EXPECT_NE(entry.GDPRDescription.find("<companyname>"), std::string::npos) << entry.languageIso;
  }
  // Pins the order as well as the set. "hi", "ar" and "th" have no country, so a device code such
  // as "hi-in" reaches its entry through the fallback.
  EXPECT_EQ(codes, (std::vector<std::string>{"en-US", "ar", "iw-IL", "hi", "th"}));
  EXPECT_EQ(localization.currentLanguage, "en-us");
  EXPECT_EQ(localization.GetAcceptText(), "Accept");
}

TEST_F(ConsentLocalizationTest, LoadingFailsClearly) {
  // Each text is well-formed JSON that breaks one rule of the loader, so parsing succeeds and the
  // failure comes from the checks. The unknown member also stands beside an empty list, which
  // shows that member names are checked before the English entry is looked for.
  const struct {
    const char* name;
    const char* json;
    const char* fragment;
  } cases[] = {
      {"no English entry", R"({"localizations": [{"languageIso": "th", "GDPRDescription": "d", "GDPRAcceptButton": "a",
          "GDPRHeader": "h", "GDPRTermsButton": "t", "GDPRPrivacyButton": "p"}]})",
       "member 'localizations' has no English entry"},
      {"English in capitals", R"({"localizations": [{"languageIso": "EN-US", "GDPRDescription": "d",
          "GDPRAcceptButton": "a", "GDPRHeader": "h", "GDPRTermsButton": "t", "GDPRPrivacyButton": "p"}]})",
       "has no English entry"},
      {"missing text", R"({"localizations": [{"languageIso": "en-US", "GDPRDescription": "d",
          "GDPRAcceptButton": "a", "GDPRHeader": "h", "GDPRTermsButton": "t"}]})",
       "missing member 'localizations[0].GDPRPrivacyButton'"},
      {"empty code", R"({"localizations": [{"languageIso": "", "GDPRDescription": "d", "GDPRAcceptButton": "a",
          "GDPRHeader": "h", "GDPRTermsButton": "t", "GDPRPrivacyButton": "p"}]})",
       "'localizations[0].languageIso' must not be empty"},
      {"not a list", R"({"localizations": {}})", "'localizations' must be an array"},
      {"unknown member", R"({"localizations": [], "fonts": []})", "'fonts' is not a member"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLocalization(nlohmann::json::parse(c.json));
    // A try block and not EXPECT_THROW, because the message must name both the file and the
    // member.
    try {
      UserConsentLocalization::Load();
      ADD_FAILURE() << "loaded";
    } catch (const Engine::DataError& error) {
      std::string what = error.what();
      EXPECT_NE(what.find("UserConsentLocalization.json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
    }
  }
  std::filesystem::remove(assetDir / "Consent" / "UserConsentLocalization.json");
  try {
    UserConsentLocalization::Load();
    ADD_FAILURE() << "loaded a missing asset";
  } catch (const Engine::DataError& error) {
    // A missing file is noticed before loading and has its own message, different from those for
    // bad content.
    EXPECT_NE(std::string(error.what()).find("Can't find User Consent Localization"), std::string::npos);
  }
}

TEST(ConsentTexts, ButtonLineBreakRule) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Terms of Service", "Terms of Service"},                     // 16 characters
      {"Read the Terms of Service", "Read the Terms of\nService"},  // 25
      {"Terms of Services!", "Terms of\nServices!"},                // exactly 18
      {"Nutzungsbedingungen", "Nutzungsbedingungen"},               // 19, no space
      {"  Privacy  ", "Privacy"},
      {"Datenschutzerklärung ", "Datenschutzerklärung"},  // the last space ends the text
      {"ข้อกำหนด การใช้", "ข้อกำหนด การใช้"},                 // 15 characters (45 bytes): counted in characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the last space turns into a break, so a text gets at most one: the 25 characters of
    // "Read the Terms of Service" are split before "Service" alone. Texts under the limit keep
    // their inner spaces.
    EXPECT_EQ(UserConsentLocalization::BreakLongButtonText(c.text), c.shown);
  }
}

TEST(ConsentTexts, TextsOfEachScript) {
  UserConsentLanguage english = Entry("en-US");
  EXPECT_EQ(english.Description("Quillon Games"), "Texts of Quillon Games, by Quillon Games.");
  EXPECT_EQ(english.Accept(), "Accept");

  UserConsentLanguage hebrew = Entry("iw-IL", "לפני שמתחילים");
  // The expected value comes from the converter itself, so this checks that the header goes
  // through it, not how it reverses.
  EXPECT_EQ(hebrew.Header(), TextRtlConverter::SwitchRTL("לפני שמתחילים"));
  // The entry's own description is the English sample from Entry, yet none of it appears: Hebrew
  // uses its fixed lines and takes only the company name.
  EXPECT_EQ(hebrew.Description("Cup Duel Ltd"),
            "ינא ,וז היצקילפאב שומיש ידי לע\n"
            "שומישה יאנתל יתמכסה תא עיבמ\n"
            "רשאמו Cup Duel Ltd לש\n"
            ".תויטרפה תוינידמ תא יתארקש");
  EXPECT_TRUE(hebrew.GoesOverflow());

  UserConsentLanguage arabic = Entry("ar", "قبل أن تلعب 12");
  // Has to match the options that UserConsentLanguage uses for its short texts, or the comparison
  // below fails.
  const Platform::ArabicShapeOptions shortLabel{.showDiacritics = false, .useHinduDigits = true};
  EXPECT_EQ(arabic.Header(), Platform::ArabicShaper::Shape("قبل أن تلعب 12", shortLabel));
  // The two digits are Arabic-Indic one and two, in the same order as in the source text "12".
  EXPECT_NE(arabic.Header().find("\u0661\u0662"), std::string::npos) << "Hindu digits";
  EXPECT_TRUE(arabic.GoesOverflow());

  UserConsentLanguage hindi = Entry("hi");
  EXPECT_TRUE(hindi.IsHindi());
  EXPECT_FALSE(hindi.GoesOverflow());
  EXPECT_TRUE(Entry("th").IsThai());
  // The code must be exactly "th"; an entry written with a country would not get the Thai
  // treatment.
  EXPECT_FALSE(Entry("th-TH").IsThai());
}

// For the long name the text before splitting is "ab", " Quillon Games Studio" and " cd", one per
// line; reversed, " cd" comes first. With an empty name there are no breaks to insert, and the two
// spaces around the placeholder both stay.
TEST(ConsentTexts, ArabicDescriptionLines) {
  // Latin-only texts keep their order in a right-to-left line, so the breaks are easy to read.
  const struct {
    const char* company;
    const char* shown;
  } cases[] = {
      // Broken before the character before the company name; lines in reverse order.
      {"Quillon", " Quillon cd\nab\n"},
      // A name of 12 or more characters also breaks after its last character's last occurrence.
      {"Quillon Games Studio", " cd\n Quillon Games Studio\nab\n"},
      // The name's first character at the start: no break there.
      {"", "ab  cd\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.company);
    UserConsentLanguage arabic = Entry("ar");
    // Replaces the sample description with one short enough to follow character by character.
    arabic.GDPRDescription = "ab <companyname> cd";
    EXPECT_EQ(arabic.Description(c.company), c.shown);
  }
  UserConsentLanguage start = Entry("ar");
  start.GDPRDescription = "<companyname> cd";
  // The Q is at 0, so the break would fall at -1 and is left out. The closing line break is still
  // there.
  EXPECT_EQ(start.Description("Quillon"), "Quillon cd\n");
  // Arabic text is shaped into presentation forms in right-to-left mode.
  UserConsentLanguage shaped = Entry("ar");
  shaped.GDPRDescription = "أوافق على شروط <companyname>";
  std::string text = shaped.Description("QG");
  EXPECT_NE(text.find("QG"), std::string::npos);
  // The source text contains this letter in its basic form; finding it again would mean that the
  // shaping was skipped.
  EXPECT_EQ(text.find("\u0634"), std::string::npos) << "letters are in their contextual forms";
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(ConsentLocalizationTest, SettingsAreValidated) {
  // The repository's asset has to be valid as it stands, otherwise the failures below would say
  // nothing about the changed member.
  EXPECT_NO_THROW(UserConsentSettings::FromData(Engine::Resources::Load("Consent/UserConsentSettings").Root()));
  // Each case changes one member, and the fragment names it, so a failure for another reason does
  // not pass.
  const struct {
    const char* name;
    nlohmann::json change;
    const char* fragment;
  } cases[] = {
      {"terms link of another kind", {{"termsLink", "file:///etc/passwd"}}, "'termsLink' must be empty or an http"},
      {"privacy link with spaces", {{"privacyLink", "https://privacy.invalid/a b"}}, "'privacyLink' must be"},
      {"probe address of another kind", {{"connectivityProbeUrl", "ftp://127.0.0.1/"}}, "'connectivityProbeUrl'"},
      {"zero timeout", {{"connectivityProbeTimeoutSeconds", 0}}, "'connectivityProbeTimeoutSeconds' must be more"},
      {"flag as text", {{"isCmpEnabled", "yes"}}, "'isCmpEnabled' must be true or false"},
      {"no template", {{"popupTemplate", ""}}, "'popupTemplate' must name"},
      {"unknown member", {{"showTwice", true}}, "'showTwice' is not a setting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The asset is rewritten and loaded again in each round.
    WriteConsentSettings(c.change);
    try {
      UserConsentSettings::FromData(Engine::Resources::Load("Consent/UserConsentSettings").Root());
      ADD_FAILURE() << "accepted";
    } catch (const Engine::DataError& error) {
      std::string what = error.what();
      EXPECT_NE(what.find("UserConsentSettings.json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.fragment), std::string::npos) << what;
    }
  }
  WriteConsentSettings({{"termsLink", "https://terms.invalid/"}, {"connectivityProbeTimeoutSeconds", 0.25}});
  auto settings = UserConsentSettings::FromData(Engine::Resources::Load("Consent/UserConsentSettings").Root());
  EXPECT_EQ(settings.TermsLink(), "https://terms.invalid/");
  // A quarter of a second gives 250 ms: the setting is in seconds and may be a fraction.
  EXPECT_EQ(settings.connectivityProbeTimeout, std::chrono::milliseconds(250));
  EXPECT_FALSE(settings.IsUnderAgeOfConsent());

  // Nothing in the repository's settings points at a host.
  auto repository = RepositoryAsset("UserConsentSettings");
  EXPECT_EQ(repository["termsLink"], "");
  EXPECT_EQ(repository["privacyLink"], "");
  EXPECT_EQ(repository["connectivityProbeUrl"], "");
}

// ---- the popup --------------------------------------------------------------------------------

class ConsentPopupTest : public ConsentTest {
 protected:
  // Sets the culture first, then drops the old manager, so the new one chooses its language from
  // that culture. The result can be null, which is why the tests assert it before use.
  GDPRWindowController* Show(const char* culture) {
    runtime->App().cultureName = culture;
    UserConsentManager::ResetInstance();
    Manager().ShowGdprFromSettings();
    return UserConsentManager::ActivePopup();
  }
  // The label must carry a LabelStyle. The reference lasts only as long as that component.
  static const std::string& FontOf(Engine::Handle<Engine::UI::Text> label) {
    return label->GetComponent<LabelStyle>()->font;
  }
};

TEST_F(ConsentPopupTest, EnglishPopupShowsTheTextsAndOpensTheLinks) {
  // One link is filled and the other empty, so the clicks below show both cases.
  WriteConsentSettings({{"termsLink", "https://terms.invalid/"}, {"privacyLink", ""}});
  // There is no en-GB entry in the repository's asset; the texts come from en-US through the
  // fallback.
  GDPRWindowController* popup = Show("en-GB");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->_headerText->text(), "Before you play");
  EXPECT_EQ(popup->_gdprText->text(),
            "By using this application, I agree to the Terms of Use of Quillon Games and confirm that I have read "
            "the Privacy Policy.");
  EXPECT_EQ(popup->_termsText->text(), "Terms of Use");
  EXPECT_EQ(popup->_privacyText->text(), "Privacy Policy");
  EXPECT_EQ(popup->_acceptText->text(), "Accept");
  EXPECT_EQ(popup->logoImage->sprite(), "Consent/CompanyLogo");
  // English needs no special script, so all five labels keep the default font.
  for (auto label : {popup->_headerText, popup->_gdprText, popup->_termsText, popup->_privacyText, popup->_acceptText})
    EXPECT_EQ(FontOf(label), GDPRWindowController::kDefaultFont);
  EXPECT_FALSE(popup->hindiBlockController->gameObject()->activeSelf());
  EXPECT_EQ(popup->_gdprText->GetComponent<LabelStyle>()->horizontalOverflow, LabelStyle::HorizontalOverflow::Wrap);
  EXPECT_TRUE(popup->isoIosText->gameObject()->activeSelf());

  EXPECT_TRUE(popup->_termsButton->Click());
  EXPECT_TRUE(popup->_privacyButton->Click());  // an empty link opens nothing
  // Both clicks return true, but only the one with an address adds to the list.
  EXPECT_EQ(openedUrls, (std::vector<std::string>{"https://terms.invalid/"}));
  EXPECT_NE(UserConsentManager::ActivePopup(), nullptr) << "the links leave the popup open";
}

TEST_F(ConsentPopupTest, HindiPopupUsesTheLegacyFontAndTheNameBlock) {
  // "hi-in" reaches the entry "hi" through the fallback. The popup's Hindi handling depends on the
  // entry's code and not on the device's.
  GDPRWindowController* popup = Show("hi-IN");
  ASSERT_NE(popup, nullptr);
  // The label holds glyph codes for the legacy font and not the Hindi text itself, so the expected
  // value goes through the same conversion.
  EXPECT_EQ(popup->_headerText->text(), UnicodeToKruti::Convert("खेलने से पहले"));
  EXPECT_EQ(popup->_acceptText->text(), UnicodeToKruti::Convert("स्वीकार करें"));
  EXPECT_EQ(popup->_termsText->text(), UnicodeToKruti::Convert("उपयोग की शर्तें"));
  // The description label is left out here, because it is hidden and the block takes its place.
  for (auto label : {popup->_headerText, popup->_termsText, popup->_privacyText, popup->_acceptText})
    EXPECT_EQ(FontOf(label), GDPRWindowController::kHindiFont);
  EXPECT_FALSE(popup->_gdprText->gameObject()->activeSelf()) << "the block carries the Hindi description";
  EXPECT_NE(popup->_gdprText->text().find("Quillon Games"), std::string::npos) << "still set while hidden";
  HindiBlockController* block = popup->hindiBlockController.Get();
  ASSERT_TRUE(block->gameObject()->activeSelf());
  // "Quillon Games" has 13 characters: the long block.
  EXPECT_TRUE(block->longCompanyNameBlock->activeSelf());
  EXPECT_FALSE(block->shortCompanyNameBlock->activeSelf());
  EXPECT_EQ(block->longCompanyNameTextView->text(), "Quillon Games");
  // The block's fixed Hindi label turns into glyph codes when it starts.
  auto* glyph = block->GetComponentInChildren<hindiGlyph>();
  ASSERT_NE(glyph, nullptr);
  // Read before the frame, because the conversion overwrites the label and the original text is
  // gone afterwards.
  std::string devanagari = glyph->hindiText->text();
  Frame();
  EXPECT_EQ(glyph->hindiText->text(), UnicodeToKruti::Convert(devanagari));
}

TEST_F(ConsentPopupTest, ThaiArabicAndHebrewPopups) {
  GDPRWindowController* thai = Show("th-TH");
  ASSERT_NE(thai, nullptr);
  for (auto label : {thai->_headerText, thai->_gdprText, thai->_termsText, thai->_privacyText, thai->_acceptText})
    EXPECT_EQ(FontOf(label), GDPRWindowController::kThaiFont);
  // The description gets a larger limit than the header and the accept button, 120 against 80.
  EXPECT_EQ(thai->_headerText->GetComponent<LabelStyle>()->resizeTextMaxSize, 80);
  EXPECT_EQ(thai->_gdprText->GetComponent<LabelStyle>()->resizeTextMaxSize, 120);
  EXPECT_EQ(thai->_acceptText->GetComponent<LabelStyle>()->resizeTextMaxSize, 80);
  // The two link labels are checked by their actual font size and not by a maximum for resizing.
  EXPECT_EQ(thai->_termsText->fontSize(), 80.0f);
  EXPECT_EQ(thai->_privacyText->fontSize(), 80.0f);
  // Long enough for the line break of 18 or more characters, but there is no space to replace, so
  // the text stays whole.
  EXPECT_EQ(thai->_privacyText->text(), "นโยบายความเป็นส่วนตัว") << "21 characters without a space";
  // The popup is accepted and given a frame before the next language, since Show returns whichever
  // popup is active at that moment.
  UserConsentManager::AcceptConsentPopupIfShown();
  Frame();

  GDPRWindowController* arabic = Show("ar-EG");
  ASSERT_NE(arabic, nullptr);
  EXPECT_EQ(arabic->_gdprText->GetComponent<LabelStyle>()->horizontalOverflow,
            LabelStyle::HorizontalOverflow::Overflow);
  EXPECT_EQ(FontOf(arabic->_gdprText), GDPRWindowController::kDefaultFont);
  // The Latin name must survive the Arabic shaping in readable order.
  EXPECT_NE(arabic->_gdprText->text().find("Quillon Games"), std::string::npos);
  UserConsentManager::AcceptConsentPopupIfShown();
  Frame();

  // "he-IL" becomes "iw-il", which equals the entry "iw-IL" in lower case, so no fallback is
  // needed.
  GDPRWindowController* hebrew = Show("he-IL");
  ASSERT_NE(hebrew, nullptr);
  // An entry with nothing but its code is enough here, because the Hebrew description does not
  // read the other fields.
  EXPECT_EQ(hebrew->_gdprText->text(), UserConsentLanguage{.languageIso = "iw-IL"}.Description("Quillon Games"));
  EXPECT_EQ(hebrew->_acceptText->text(), TextRtlConverter::SwitchRTL("אישור"));
  EXPECT_EQ(hebrew->_gdprText->GetComponent<LabelStyle>()->horizontalOverflow,
            LabelStyle::HorizontalOverflow::Overflow);
}

TEST_F(ConsentPopupTest, DebugBuildHidesTheLanguageLabel) {
  // Set before Show, because the popup decides about the label when it is shown. The English popup
  // test expects the same label to be visible without this flag.
  UserConsentSettings::SetDebugBuild(true);
  GDPRWindowController* popup = Show("en-US");
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->isoIosText->gameObject()->activeSelf());
}

TEST_F(ConsentPopupTest, CompanyNameBlocks) {
  // The names sit on both sides of the limit: "Quillon Gam" has 11 characters and takes the short
  // block, "Quillon Game" has 12 and takes the long one. The Hindi name also has 12, counted as
  // code points.
  const struct {
    const char* name;
    bool longBlock;
  } cases[] = {{"Quillon", false}, {"Quillon Gam", false}, {"Quillon Game", true}, {"खेलखेलखेलखेल", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds the popup directly, without the manager or a language, so only the name decides which
    // block is shown.
    Engine::GameObject* popup = GDPRWindowController::BuildTemplate(nullptr);
    auto* block = popup->GetComponentInChildren<GDPRWindowController>()->hindiBlockController.Get();
    block->SetCompanyName(c.name);
    EXPECT_EQ(block->longCompanyNameBlock->activeSelf(), c.longBlock);
    EXPECT_EQ(block->shortCompanyNameBlock->activeSelf(), !c.longBlock);
    // The name is read from the block that is shown, so filling only the hidden one would fail.
    EXPECT_EQ((c.longBlock ? block->longCompanyNameTextView : block->shortCompanyNameTextView)->text(), c.name);
    // Each round builds its own popup, so this one is removed before the next name.
    Engine::Destroy(popup);
  }
}

}  // namespace
}  // namespace Quillon::UserConsent::Testing
