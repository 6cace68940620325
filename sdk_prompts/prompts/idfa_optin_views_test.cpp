/*
 * Drives the opt-in views as a player would and checks what they show and which warm-up events
 * they report. A test first builds the variant (buttons, texts, extras), then makes the canvas and
 * opens the popup, then runs frames so that tweens and timers move, and last calls the views'
 * click handlers and reads back the events. That order matters, as the views read the variant when
 * they refresh. The number of a variant's type is often not the number in the view's class name: 6
 * opens Type4, 9 opens Type5, 10 opens Type6 and 18 opens Type13. Tests that loop over cases call
 * TearDown and SetUp themselves, so events and settings of one case don't reach the next.
 */
#include "sdk_prompts/prompts/idfa_optin_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sdk_prompts/gdpr/gdpr.h"
#include "sdk_prompts/prompts/optin_test_support.h"

namespace Orv::UI::IDFAOptin::Testing {
namespace {

using Engine::PlayerPrefs;

constexpr int kDebugPanel = static_cast<int>(OptinPlace::DebugPanel);

// Adds to the shared opt-in fixture a way to open the popup, a reader for the reported answers and
// a variant with the usual two buttons.
class OptinViewTest : public OptinTest {
 protected:
  // Opens the variant built so far and leaves a second of game time before the answer.
  IDFAOptinUI* Open() {
    // Tests that measure the opening animation or the X button's wait can't use this helper,
    // because the second it spends would already count towards them. They make the canvas and
    // enable the popup themselves.
    IDFAOptinUI* canvas = MakeCanvas();
    canvas->EnablePopup("t1", kDebugPanel);
    // This second is what the duration check of "1.00" in the Type1 particle test measures. It
    // also outlasts the opening fade, so the view is fully visible when a test gets it.
    Frames(1, 0.25);
    return canvas;
  }
  // The options of the warm-up clicks so far.
  std::vector<std::string> Clicks() const {
    // Keeps the order of reporting. "1" is an accept and "0" a decline, and an empty list means
    // that no answer was reported, which many tests check between two presses.
    std::vector<std::string> options;
    for (const auto& e : Named("warmup_click")) options.push_back(e.Get("option"));
    return options;
  }
  // The labels matter to other tests: the emoji positions of Type1 are worked out from the lengths
  // of "Allow" and "Ask not". The returned reference lets a test add extras before it opens the
  // canvas.
  OptinConfig& YesNo(int64_t type) {
    auto& config = Variant(type);
    AddButton(config, 1, "Allow");
    AddButton(config, 0, "Ask not");
    return config;
  }
};

// The answer waits for the particles, but its duration is taken at the press. Both halves are
// checked, since reading the clock when the event is sent would add the animation's time to the
// duration.
TEST_F(OptinViewTest, Type1ParticleEffectsReportOneAnswerWhenTheirAnimationEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> extras;
    bool yes;
    std::vector<std::string> clicks;
    int confetti, emoji;
  };
  const Case cases[] = {
      {"confetti on yes", {"confetti_particle"}, true, {"1"}, 1, 0},
      {"confetti and happy face on yes", {"confetti_particle", "happy_face_particle"}, true, {"1"}, 1, 1},
      {"sad face on no is a decline", {"sad_face_particle"}, false, {"0"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once before the test body and runs TearDown once after
    // it. Tearing down first in each round keeps the calls paired, and the last round is closed by
    // the framework.
    TearDown();
    SetUp();
    auto& config = YesNo(1);
    for (const auto& e : c.extras) AddExtra(config, e);
    IDFAOptinUI* canvas = Open();
    if (c.yes)
      canvas->Type1->OnOptionYes();
    else
      canvas->Type1->OnPopupNo();
    EXPECT_TRUE(Clicks().empty()) << "reported before the animation ended";
    // Half a second after the press the particles still hold the answer back. The next three
    // seconds bring the total to 3.5, by which time exactly one click must be there and the view
    // closed.
    Frames(0.5, 0.1);
    EXPECT_TRUE(Clicks().empty());
    Frames(3, 0.1);
    EXPECT_EQ(Clicks(), c.clicks);
    EXPECT_EQ(canvas->Type1->ConfettiPlays, c.confetti);
    EXPECT_EQ(canvas->Type1->EmojiParticlePlays, c.emoji);
    EXPECT_FALSE(canvas->Type1->IsActive());
    // The click's own time: from the show to the press, not to the animation's end.
    EXPECT_EQ(Named("warmup_click")[0].Get("duration"), "1.00");
  }
}

// Covers how the button list, the description and the game's name shape the popup. A lone option-1
// button hides the No label and its separator, and a description that is an icon token gives way
// to an image.
TEST_F(OptinViewTest, Type1LaysOutTextsButtonsAndIcons) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, std::string>> buttons;
    std::string desc;
    bool noShown;
    std::string yes, no, icon;
  };
  const Case cases[] = {
      {"two buttons", {{1, "Allow"}, {0, "Ask not"}}, "plain", true, "Allow", "Ask not", ""},
      {"one button", {{1, "Continue"}}, "plain", false, "Continue", "", ""},
      {"cow icon", {{1, "Allow"}, {0, "No"}}, "$ICON_COW", true, "Allow", "No", "IconCow"},
      {"flag icon", {{1, "Allow"}, {0, "No"}}, "$ICON_USAFLAG", true, "Allow", "No", "IconFlag"},
      {"name in a button", {{1, "Play $GAME_NAME"}, {0, "No"}}, "plain", true, "Play \"Cup Duel\"", "No", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto& config = Variant(1);
    for (const auto& [option, text] : c.buttons) AddButton(config, option, text);
    // Text 0 is the variant's main text. It has to be changed before the canvas opens, because the
    // labels are filled during the opening.
    record->mutable_texts(0)->set_desc(c.desc);
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type1;
    EXPECT_EQ(v.TitleText.text, "Allow \"Cup Duel\"?");
    EXPECT_EQ(v.NoButton.shown, c.noShown);
    EXPECT_EQ(v.Seperator2.shown, c.noShown);
    EXPECT_EQ(v.YesButton.text, c.yes);
    // With a single button there is no option-0 text to expect, so the No label's content is
    // compared only when the label is shown.
    if (c.noShown) {
      EXPECT_EQ(v.NoButton.text, c.no);
    }
    // The icon takes the place of the description, so exactly one of the two is visible. The title
    // then moves by 170 to make room, and with a plain description it stays at 0.
    EXPECT_EQ(v.QuestionIcon.shown, !c.icon.empty());
    EXPECT_EQ(v.DescText.shown, c.icon.empty());
    EXPECT_EQ(v.TitleTopOffset, c.icon.empty() ? 0 : 170);
    if (!c.icon.empty()) {
      EXPECT_EQ(v.QuestionIcon.sprite, c.icon);
    }
  }
}

// The canvas starts in dark mode here, so the first group of checks expects white text. Switching
// the mode must recolour a view that is already open, without a separate refresh by the caller.
TEST_F(OptinViewTest, Type1ColoursFollowTheDarkMode) {
  YesNo(1);
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type1;
  EXPECT_EQ(v.TitleText.color, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(v.PopupBackgroundImage.color, canvas->DarkModePopupBackgroundColor);
  EXPECT_EQ(v.XButtonLabelColor, (Rgba{1, 1, 1, 1}));
  canvas->SetColorMode(false);
  EXPECT_EQ(v.TitleText.color, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(v.Seperator1.color, (Rgba{0, 0, 0, 0.3f}));
  EXPECT_EQ(v.XButtonLabelColor, (Rgba{0, 0, 0, 1}));
}

// In question mode the button list is cut into slices, one for each screen. With two buttons a
// screen the list Y1, N1, Y2, N2 gives the screens (Y1, N1) and (Y2, N2). With one button a screen
// it gives Y1, N1 and Y2.
TEST_F(OptinViewTest, Type1QuestionModeWalksTheButtonSlices) {
  struct Case {
    const char* mode;
    std::vector<std::string> yesLabels;  // Yes label on each screen
  };
  const Case cases[] = {
      {"question_multiple", {"Y1", "Y2"}},
      {"question_multiple_single_button", {"Y1", "N1", "Y2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    auto& config = Variant(1);
    AddButton(config, 1, "Y1");
    AddButton(config, 0, "N1");
    AddButton(config, 1, "Y2");
    AddButton(config, 0, "N2");
    AddText(2, "Second question");
    AddText(3, "Third question");
    // The last argument is the id of the text for the next screen. One extra makes two screens and
    // two extras make three, so the single-button mode needs the second one and stops before it
    // reaches N2.
    AddExtra(config, c.mode, 0, 2);
    if (std::string(c.mode) == "question_multiple_single_button") AddExtra(config, c.mode, 1, 3);
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type1;
    std::vector<std::string> seen;
    std::vector<std::string> titles;
    // The labels are read before the press, because the press replaces them with those of the next
    // screen. The empty click list is checked at the same point, so an answer sent one screen too
    // early fails here.
    for (size_t screen = 0; screen < c.yesLabels.size(); ++screen) {
      seen.push_back(v.YesButton.text);
      titles.push_back(v.TitleText.text);
      EXPECT_TRUE(Clicks().empty());
      v.OnOptionYes();
    }
    // The last screen's Yes answers.
    EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
    if (std::string(c.mode) == "question_multiple") {
      EXPECT_EQ(seen, (std::vector<std::string>{"Y1", "Y2"}));
      EXPECT_EQ(titles, (std::vector<std::string>{"Allow \"Cup Duel\"?", "Second question"}));
    } else {
      // One button per screen: the second screen's only button is N1 (an option-0 button), so
      // the Yes label keeps Y1 there and the No label is hidden.
      EXPECT_EQ(seen, (std::vector<std::string>{"Y1", "Y1", "Y2"}));
      EXPECT_EQ(titles, (std::vector<std::string>{"Allow \"Cup Duel\"?", "Second question", "Third question"}));
    }
  }
}

TEST_F(OptinViewTest, TheXButtonShowsAfterItsWaitAndClosesWithoutAnEvent) {
  struct Case {
    int view;  // 1, 2 or 4
    int64_t type;
  };
  // Variant type 6 is the one that opens the Type4 view, hence the separate numbers for view and
  // type.
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{4, 6}}) {
    SCOPED_TRACE(c.view);
    TearDown();
    SetUp();
    auto& config = YesNo(c.type);
    // The last argument is the wait in seconds and replaces the timer's default of 3. The times
    // below tell the two apart: at 1.5 seconds the button is hidden and at 2.5 it is shown, while
    // a wait of 3 would still hide it.
    AddExtra(config, "x_button", 0, 0, "", 2);
    // The popup is enabled by hand so that no time has passed yet. After Open the first check
    // would fall at 2.5 seconds, when the button is already due.
    IDFAOptinUI* canvas = MakeCanvas();
    canvas->EnablePopup("t1", kDebugPanel);
    auto shown = [&] {
      return c.view == 1   ? canvas->Type1->XButton.shown
             : c.view == 2 ? canvas->Type2->XButton.shown
                           : canvas->Type4->XButton.shown;
    };
    Frames(1.5, 0.25);
    EXPECT_FALSE(shown());
    Frames(1, 0.25);
    EXPECT_TRUE(shown());
    if (c.view == 1) canvas->Type1->OnClickedX();
    if (c.view == 2) canvas->Type2->OnXButtonClick();
    // Type4 has no click handler for its X button, so for that view only the appearance is
    // checked. For the other two, closing must leave the impression as the only event: it is
    // neither an accept nor a decline.
    if (c.view == 1 || c.view == 2) {
      EXPECT_EQ(EventNames(), std::vector<std::string>{"warmup_impression"});
      EXPECT_FALSE((c.view == 1 ? static_cast<OptinView*>(canvas->Type1.get()) : canvas->Type2.get())->IsActive());
    }
  }
  // Without the extra the button never shows.
  TearDown();
  SetUp();
  YesNo(1);
  IDFAOptinUI* canvas = Open();
  // Five seconds is longer than the default wait of 3, so a timer that ran without the extra would
  // show the button by now.
  Frames(5, 0.5);
  EXPECT_FALSE(canvas->Type1->XButton.shown);
}

// With this extra the No button first leads to an explanation instead of declining. Types 2 and 6
// return from it with Yes, while types 18 and 19 return with a second No, and neither direction
// may report an answer.
TEST_F(OptinViewTest, MoreInfoTransitionsGoBackInsteadOfAnswering) {
  for (int64_t type : {2, 6, 18, 19}) {
    SCOPED_TRACE(type);
    TearDown();
    SetUp();
    auto& config = YesNo(type);
    AddExtra(config, "more_info_transition", 0, 0, "Why we ask");
    IDFAOptinUI* canvas = Open();
    auto no = [&] {
      if (type == 2) canvas->Type2->OnOptionNo();
      if (type == 6) canvas->Type4->OnOptionNo();
      if (type == 18) canvas->Type13->OnClickedNo();
      if (type == 19) canvas->Type14->OnClickedNo();
    };
    // Has no branch for types 18 and 19, because their way back is the No button.
    auto yes = [&] {
      if (type == 2) canvas->Type2->OnOptionYes();
      if (type == 6) canvas->Type4->OnOptionYes();
    };
    no();
    // Type4 sets the new description only when its title has finished moving, so the text can't be
    // checked straight after the press.
    Frames(0.5, 0.1);
    EXPECT_TRUE(Clicks().empty());
    if (type == 2) {
      EXPECT_EQ(canvas->Type2->DescText.text, "Why we ask");
    }
    if (type == 6) {
      EXPECT_EQ(canvas->Type4->DescText.text, "Why we ask");
    }
    if (type == 18) {
      EXPECT_FALSE(canvas->Type13->OptionYesButton.shown);
    }
    if (type == 19) {
      EXPECT_EQ(canvas->Type14->OptionNoText.text, "Back");
    }
    // Back to the first screen, then the real decline.
    if (type == 2 || type == 6)
      yes();
    else
      no();
    EXPECT_TRUE(Clicks().empty());
    no();
    if (type == 2 || type == 6) {
      // The first No after going back opens the more info screen again.
      EXPECT_TRUE(Clicks().empty());
    } else {
      EXPECT_EQ(Clicks(), std::vector<std::string>{});
      // The flag is true while the explanation is open. Three No presses open it, go back and open
      // it again, so the view ends on the explanation and has still reported nothing.
      EXPECT_TRUE(type == 18 ? canvas->Type13->_moreInfoTransitioned : canvas->Type14->_moreInfoTransitioned);
    }
  }
}

// Checks two separate effects of a press: the reported answer and whether the view closes. They
// don't always go together, so a change to one of them must not be assumed to cover the other.
TEST_F(OptinViewTest, ChoiceViewsReportTheirButtons) {
  struct Case {
    int64_t type;
    bool yes;
    std::vector<std::string> clicks;
    bool stillShown;
  };
  // Type 13 opens Type9, whose No handler is empty, so a No there reports nothing and the view
  // stays. Types 18 and 19 report a Yes but remain on screen, while their No closes them.
  const Case cases[] = {
      {2, true, {"1"}, false},  {2, false, {"0"}, false},  {6, true, {"1"}, false},  {6, false, {"0"}, false},
      {10, true, {"1"}, false}, {10, false, {"0"}, false}, {13, true, {"1"}, false}, {13, false, {}, true},
      {18, true, {"1"}, true},  {18, false, {"0"}, false}, {19, true, {"1"}, true},  {19, false, {"0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.yes ? " yes" : " no"));
    TearDown();
    SetUp();
    YesNo(c.type);
    IDFAOptinUI* canvas = Open();
    // The base pointer lets one check after the switch read the active flag of whichever view was
    // opened.
    OptinView* view = nullptr;
    switch (c.type) {
      case 2:
        c.yes ? canvas->Type2->OnOptionYes() : canvas->Type2->OnOptionNo();
        view = canvas->Type2.get();
        break;
      case 6:
        c.yes ? canvas->Type4->OnOptionYes() : canvas->Type4->OnOptionNo();
        view = canvas->Type4.get();
        break;
      case 10:
        c.yes ? canvas->Type6->OnOptionYes() : canvas->Type6->OnOptionNo();
        view = canvas->Type6.get();
        break;
      case 13:
        c.yes ? canvas->Type9->OnOptionYes() : canvas->Type9->OnOptionNo();
        view = canvas->Type9.get();
        break;
      case 18:
        c.yes ? canvas->Type13->OnClickedYes() : canvas->Type13->OnClickedNo();
        view = canvas->Type13.get();
        break;
      case 19:
        c.yes ? canvas->Type14->OnClickedYes() : canvas->Type14->OnClickedNo();
        view = canvas->Type14.get();
        break;
    }
    EXPECT_EQ(Clicks(), c.clicks);
    EXPECT_EQ(view->IsActive(), c.stillShown);
  }
}

// The button's flag alone isn't enough: the test calls the No handler directly, past the disabled
// button, and the handler itself must refuse to answer.
TEST_F(OptinViewTest, DisabledNoButtonsDoNotAnswer) {
  for (int64_t type : {2, 10}) {
    SCOPED_TRACE(type);
    TearDown();
    SetUp();
    auto& config = YesNo(type);
    AddExtra(config, "disabled_no");
    IDFAOptinUI* canvas = Open();
    if (type == 2) {
      EXPECT_FALSE(canvas->Type2->NoButtonButton.interactable);
      canvas->Type2->OnOptionNo();
    } else {
      EXPECT_FALSE(canvas->Type6->NoButton.interactable);
      canvas->Type6->OnOptionNo();
    }
    EXPECT_TRUE(Clicks().empty());
  }
}

// The accept button counts only while the privacy toggle is on. On the more info screen the same
// button means back, so it reports nothing there whatever the toggle says.
TEST_F(OptinViewTest, Type5NeedsTheToggleOrMoreInfoBeforeItsButtonAnswers) {
  struct Case {
    const char* name;
    bool moreInfoExtra;
    std::vector<std::string> steps;  // toggle, more, yes
    std::vector<std::string> clicks;
  };
  // Two toggles cancel out, so the following Yes is ignored. In the last case the first Yes only
  // leaves the more info screen, the toggle then turns on, and the second Yes is the one that
  // reports "1".
  const Case cases[] = {
      {"yes without the toggle", false, {"yes"}, {}},
      {"toggle then yes", false, {"toggle", "yes"}, {"1"}},
      {"toggle twice then yes", false, {"toggle", "toggle", "yes"}, {}},
      {"more info view: yes at once", true, {"yes"}, {}},
      {"more info then yes goes back", true, {"more", "yes"}, {}},
      {"more info, back, toggle, yes", true, {"more", "yes", "toggle", "yes"}, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto& config = YesNo(9);
    if (c.moreInfoExtra) AddExtra(config, "more_info_transition", 0, 0, "Details");
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type5;
    EXPECT_EQ(v.MoreInfoButton.shown, c.moreInfoExtra);
    for (const auto& step : c.steps) {
      if (step == "toggle") v.OnToggle();
      if (step == "more") {
        v.OnMoreInfoClicked();
        // The labels change within the click itself, so no frames are needed. The toggle row is
        // hidden because consent can't be given from the details screen.
        EXPECT_EQ(v.DescText.text, "Details");
        EXPECT_EQ(v.OptionYes.text, "Back");
        EXPECT_FALSE(v.ToggleRowShown);
      }
      if (step == "yes") v.OnClickYes();
    }
    EXPECT_EQ(Clicks(), c.clicks);
  }
}

TEST_F(OptinViewTest, Type5LinkOpensOnlyAnHttpsPrivacyPage) {
  std::vector<std::string> opened;
  // Recording the addresses instead of opening them shows that a refused link doesn't reach the
  // opener, which the returned false alone would not prove.
  runtime->App().openUrl = [&](const std::string& url) { opened.push_back(url); };
  YesNo(9);
  IDFAOptinUI* canvas = Open();
  Gdpr::GdprSite::SetAddress("");
  EXPECT_FALSE(canvas->Type5->OnClickLink());
  Gdpr::GdprSite::SetAddress("http://maker.test");
  EXPECT_FALSE(canvas->Type5->OnClickLink());
  Gdpr::GdprSite::SetAddress("https://maker.test");
  EXPECT_TRUE(canvas->Type5->OnClickLink());
  EXPECT_EQ(opened, std::vector<std::string>{"https://maker.test/privacy"});
  // The address belongs to the class and not to the fixture, so it is reset by hand before other
  // tests run.
  Gdpr::GdprSite::SetAddress("");
}

// Each letter is one press, y for Yes and n for No. Without "multiple" extras both buttons of
// these two views are ignored. With them Type7 has two step screens after the first and Type10 has
// one, and only the last No of the path declines.
TEST_F(OptinViewTest, Type7AndType10WalkTheirStepScreens) {
  struct Case {
    const char* name;
    int64_t type;
    bool multiple, aggressive;
    std::string presses;  // y, n
    std::vector<std::string> clicks;
    const char* title;  // the title at the end ("" for no check)
  };
  // For Type7 the path "nny" ends with Yes as back, so the first title returns, while "nnn"
  // confirms and reports "0". Type10 is one step shorter: "ny" goes back and "nn" declines. The
  // aggressive extra changes only the Yes of that step, from back to accept.
  const Case cases[] = {
      {"type7 without steps ignores both", 11, false, false, "yn", {}, ""},
      {"type7 yes at once", 11, true, false, "y", {"1"}, ""},
      {"type7 no, yes on the first step screen", 11, true, false, "ny", {"1"}, ""},
      {"type7 no, no, back", 11, true, false, "nny", {}, "Allow \"Cup Duel\"?"},
      {"type7 no, no, confirm declines", 11, true, false, "nnn", {"0"}, ""},
      {"type10 without steps ignores both", 14, false, false, "yn", {}, ""},
      {"type10 no then back", 14, true, false, "ny", {}, "Allow \"Cup Duel\"?"},
      {"type10 no then confirm declines", 14, true, false, "nn", {"0"}, ""},
      {"type10 aggressive: yes on the step accepts", 14, true, true, "ny", {"1"}, ""},
      {"type10 aggressive: no on the step declines", 14, true, true, "nn", {"0"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto& config = YesNo(c.type);
    AddText(2, "First step");
    AddText(3, "Second step");
    if (c.multiple) {
      AddExtra(config, "multiple", 1, 2);
      AddExtra(config, "multiple", 2, 3);
    }
    if (c.aggressive) AddExtra(config, "aggressive_optin");
    IDFAOptinUI* canvas = Open();
    for (char p : c.presses) {
      if (c.type == 11) p == 'y' ? canvas->Type7->OnOptionYes() : canvas->Type7->OnOptionNo();
      if (c.type == 14) p == 'y' ? canvas->Type10->OnOptionYes() : canvas->Type10->OnOptionNo();
    }
    EXPECT_EQ(Clicks(), c.clicks);
    if (*c.title) {
      EXPECT_EQ(c.type == 11 ? canvas->Type7->TitleText.text : canvas->Type10->TitleText.text, c.title);
    }
  }
}

// The steps show in reverse order of the extras: the first No brings the text of the second extra
// and the next No that of the first. Only the description comes from those texts. The title and
// the button labels are fixed, so "Second step" doesn't appear as a title.
TEST_F(OptinViewTest, Type7StepScreensCarryTheirFixedTexts) {
  auto& config = YesNo(11);
  AddText(2, "First step", "first desc");
  AddText(3, "Second step", "second desc");
  AddExtra(config, "multiple", 1, 2);
  AddExtra(config, "multiple", 2, 3);
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type7;
  EXPECT_EQ(v.LogoImage, "YoutubeIcon");
  v.OnOptionNo();
  EXPECT_EQ(v.LogoImage, "WarningIcon");
  EXPECT_EQ(v.TitleText.text, "Are you sure?");
  EXPECT_EQ(v.DescText.text, "second desc");
  EXPECT_EQ(v.OptionYesText.text, "OK");
  EXPECT_EQ(v.OptionNoText.text, "More Info");
  v.OnOptionNo();
  EXPECT_EQ(v.DescText.text, "first desc");
  EXPECT_EQ(v.OptionYesText.text, "Back");
  EXPECT_EQ(v.OptionNoText.text, "I understand and confirm");
}

// Each Yes moves to the next title until the steps run out, and the one after that answers. The
// view then stays up with the delayed close set, so it can still be pressed and has to ignore that
// press.
TEST_F(OptinViewTest, Type8WalksItsTitlesAndStaysOnScreenAfterTheAnswer) {
  for (bool steps : {false, true}) {
    SCOPED_TRACE(steps);
    TearDown();
    SetUp();
    auto& config = YesNo(12);
    if (steps) {
      AddText(2, "Step two");
      AddExtra(config, "multiple", 0, 2);
    }
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type8;
    if (steps) {
      v.OnOptionYes();
      EXPECT_EQ(v.TitleText.text, "Step two");
      EXPECT_TRUE(Clicks().empty());
    }
    v.OnOptionYes();
    EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
    EXPECT_TRUE(v.IsActive());
    EXPECT_TRUE(canvas->DelayedPopupClose());
    v.OnOptionYes();
    EXPECT_EQ(Clicks().size(), 1u);
  }
}

// With 20 percent a tap, four taps make 80 and the fifth makes 100, which is also the required
// count. The percentage text changes at once, while the fill and the stick are tweens and reach
// their ends only after some frames.
TEST_F(OptinViewTest, Type11FillsItsBarByTapsAndAnswersOnce) {
  auto& config = YesNo(15);
  AddExtra(config, "tap_count", 5);
  AddExtra(config, "progress_amount", 20);
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type11;
  for (int i = 0; i < 4; ++i) v.OnButtonClick();
  EXPECT_EQ(v.ProgressBarText.text, "80%");
  EXPECT_TRUE(Clicks().empty());
  v.OnButtonClick();
  Frames(0.5, 0.1);
  EXPECT_EQ(v.ProgressBarText.text, "100%");
  EXPECT_NEAR(v.ProgressFill, 1, 1e-4);
  // At a full bar the stick stands at 765, having started from -10.
  EXPECT_NEAR(v.StickX, 765, 1e-2);
  EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
  EXPECT_TRUE(v.IsActive());
  // Further taps must neither push the text above 100% nor report a second click. This view stays
  // open after its answer, so such taps can really arrive.
  v.OnButtonClick();
  v.OnButtonClick();
  EXPECT_EQ(v.ProgressBarText.text, "100%");
  EXPECT_EQ(Clicks().size(), 1u);
}

// The drain affects the bar and not the number of taps. The third tap answers although the bar,
// emptied before it, gets only 20 percent from that tap.
TEST_F(OptinViewTest, Type11DrainsWithKillProgressButTheTapCountDecides) {
  auto& config = YesNo(15);
  AddExtra(config, "tap_count", 3);
  AddExtra(config, "progress_amount", 20);
  AddExtra(config, "kill_progress");
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type11;
  v.OnButtonClick();
  v.OnButtonClick();
  EXPECT_NEAR(v._currentProgress, 0.4f, 1e-4);
  Frames(1, 0.1);
  // One second takes 0.11 from 0.4 and leaves about 0.29. The tolerance allows for a drain that is
  // one frame of 0.1 seconds, or 0.011, ahead or behind.
  EXPECT_NEAR(v._currentProgress, 0.4f - 0.11f, 0.02f);
  Frames(5, 0.25);
  // The remaining 0.29 is gone in under three seconds, so five are plenty. The exact comparison
  // with 0 requires the progress to stop there and not go negative.
  EXPECT_EQ(v._currentProgress, 0);
  EXPECT_TRUE(Clicks().empty());
  v.OnButtonClick();
  EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
}

// Ten taps of 50 percent would fill the bar five times over. A full bar is no answer in itself:
// only a configured tap count can bring one.
TEST_F(OptinViewTest, TapViewsWithoutATapCountNeverAnswer) {
  for (int64_t type : {15, 16}) {
    SCOPED_TRACE(type);
    TearDown();
    SetUp();
    auto& config = YesNo(type);
    AddExtra(config, "progress_amount", 50);
    IDFAOptinUI* canvas = Open();
    for (int i = 0; i < 10; ++i) type == 15 ? canvas->Type11->OnButtonClick() : canvas->Type12->OnButtonClick();
    EXPECT_TRUE(Clicks().empty());
  }
}

// A refresh can come at any moment while the popup is open and must not cost the player a tap. Two
// taps of 30 percent fill only 60, yet the count of 2 is reached, so the view answers and, unlike
// Type11, closes.
TEST_F(OptinViewTest, Type12KeepsItsTapsAcrossRefreshesAndClosesOnTheAnswer) {
  auto& config = YesNo(16);
  AddExtra(config, "tap_count", 2);
  AddExtra(config, "progress_amount", 30);
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type12;
  v.OnButtonClick();
  canvas->RefreshViews();
  EXPECT_EQ(v._clickCount, 1);
  v.OnButtonClick();
  EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
  EXPECT_FALSE(v.IsActive());
}

TEST_F(OptinViewTest, Type13AndType14ShowOneIconByTheirExtras) {
  struct Case {
    const char* extra;
    int icon;  // 0 default, 1 warning, 2 games
  };
  const Case cases[] = {{"", 0}, {"warning_icon", 1}, {"games_icon", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    TearDown();
    SetUp();
    auto& a = YesNo(18);
    if (*c.extra) AddExtra(a, c.extra);
    IDFAOptinUI* canvas = MakeCanvas();
    // The popup isn't enabled here. A refresh fills hidden views too, so both icon views can be
    // checked against the one type-18 variant.
    canvas->RefreshViews();
    auto& t13 = *canvas->Type13;
    auto& t14 = *canvas->Type14;
    // Comparing all three flags at once also catches two icons shown together, which a check of
    // the expected one alone would miss.
    EXPECT_EQ((std::vector<bool>{t13.CatIcon.shown, t13.WarningIcon.shown, t13.GamesIcon.shown}),
              (std::vector<bool>{c.icon == 0, c.icon == 1, c.icon == 2}));
    EXPECT_EQ((std::vector<bool>{t14.DefaultTopImage.shown, t14.WarningImage.shown, t14.OldImage.shown}),
              (std::vector<bool>{c.icon == 0, c.icon == 1, c.icon == 2}));
  }
}

// A true result means the choice was consumed by the imitated alert, and false means it belongs to
// the system's own dialog. Only the first Yes is consumed. Without that limit the answer to the
// real dialog would be swallowed as well.
TEST_F(OptinViewTest, Type17AcceptsYesOnceAndStoresTheCustomChoice) {
  auto& config = YesNo(17);
  (void)config;
  IDFAOptinUI* canvas = Open();
  auto& alert = *canvas->Type17;
  ASSERT_EQ(alert.Launched.size(), 1u);
  EXPECT_EQ(alert.Launched[0],
            (IDFAOptinPopupType17::Alert{2, "Allow \"Cup Duel\"?", "We show better ads", "Allow", "Ask not", false}));
  EXPECT_TRUE(canvas->OnCustomChoiceToRealPopup(true));
  EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
  // The key starts with the id that was given to EnablePopup, here "t1".
  EXPECT_EQ(PlayerPrefs::GetInt("t1_custom_choice_clicked"), 1);
  EXPECT_FALSE(canvas->OnCustomChoiceToRealPopup(true));
  EXPECT_FALSE(canvas->OnCustomChoiceToRealPopup(false));
  // The answer that is not consumed is the system answer.
  canvas->OnClickedYesToRealPopup();
  // The default of -1 sets an answer that was not stored apart from a stored 0.
  EXPECT_EQ(PlayerPrefs::GetInt(IDFAOptinUI::kResponseKey, -1), 1);
  EXPECT_EQ(flowEnds, 1);
}

// Checks the returned flag and the number of launched alerts separately, because a No can return
// false and still launch another alert. The count includes the one shown at opening: three
// consumed presses give 4, and two steps give 3.
TEST_F(OptinViewTest, Type17DeclinesWalkStepsAndMoreInfoBeforeTheyCount) {
  struct Case {
    const char* name;
    std::vector<std::string> extras;
    std::vector<bool> consumed;  // OnChoice(false) results in turn
    size_t alerts;
  };
  const Case cases[] = {
      {"plain no", {}, {false}, 1},
      {"more info then back", {"more_info_transition"}, {true, true, true}, 4},
      {"multiple steps", {"multiple"}, {false, false}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto& config = YesNo(17);
    // The last text is the one for native alerts. The step must show "step native" and not "step
    // desc", which is meant for drawn popups.
    AddText(2, "Step", "step desc", "step native");
    for (const auto& e : c.extras) AddExtra(config, e, 0, 2, "more text");
    IDFAOptinUI* canvas = Open();
    std::vector<bool> consumed;
    for (size_t i = 0; i < c.consumed.size(); ++i) consumed.push_back(canvas->Type17->OnChoice(false));
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(canvas->Type17->Launched.size(), c.alerts);
    if (c.name == std::string("more info then back")) {
      // Entry 0 is the opening alert, 1 the explanation and 2 the first alert again after going
      // back. The third press launches the explanation once more.
      EXPECT_EQ(canvas->Type17->Launched[1].desc, "more text");
      EXPECT_EQ(canvas->Type17->Launched[1].yes, "Back");
      EXPECT_EQ(canvas->Type17->Launched[2].desc, "We show better ads");
    }
    if (c.name == std::string("multiple steps")) {
      EXPECT_EQ(canvas->Type17->Launched[1].desc, "step native");
    }
    // OnChoice with a No doesn't report a warm-up click itself, not even for the plain No that
    // isn't consumed.
    EXPECT_TRUE(Clicks().empty());
  }
}

TEST_F(OptinViewTest, Type1TitleLinksOpenOnlyHttpsAddresses) {
  YesNo(1);
  IDFAOptinUI* canvas = Open();
  struct Case {
    const char* link;
    bool opens;
  };
  const Case cases[] = {
      {"https://maker.test/why", true}, {"http://maker.test", false},
      {"javascript:alert(1)", false},   {"https://", false},
      {"file:///etc/passwd", false},    {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Engine::LogCapture capture;
    EXPECT_EQ(canvas->Type1->OnTitleLinkClicked(2, c.link), c.opens);
    EXPECT_TRUE(capture.Contains("2"));
  }
}

TEST_F(OptinViewTest, Type1ExtrasSetItsLook) {
  struct Case {
    const char* extra;
    std::function<bool(const IDFAOptinPopupType1&)> holds;
  };
  // Each predicate looks only at what its extra changes, and the last entry, with no extra, fixes
  // the plain look. The emoji numbers fit 10 units a character plus a gap of 60: 5 characters give
  // 110 and 7 give 130. Other labels in the variant would move them.
  const Case cases[] = {
      {"full_subliminal_colors",
       [](const auto& v) { return v.BackgroundTop.color.a == 0.8f && v.BackgroundBottom.color.a == 0.8f; }},
      {"full_subliminal_colors_no_transparency", [](const auto& v) { return v.BackgroundTop.color.a == 1; }},
      {"small_subliminal_colors", [](const auto& v) { return v.BackgroundBottom.color.a == 1; }},
      {"background_subliminal",
       [](const auto& v) {
         return v.BackgroundFull.shown && v.BackgroundFull.color == Rgba{1, 1, 1, 160 / 255.0f};
       }},
      {"background_subliminal_full",
       [](const auto& v) {
         return v.BackgroundFull.shown && v.BackgroundFull.color == Rgba{180 / 255.0f, 180 / 255.0f, 180 / 255.0f, 1};
       }},
      {"arrows_left_right", [](const auto& v) { return v.ArrowsLeft.shown && v.ArrowsRight.shown; }},
      {"emoji",
       [](const auto& v) {
         // "Allow" is 5 characters, "Ask not" 7: half their widths plus the gap.
         return v.EmojiYes.shown && v.EmojiNo.shown && v.EmojiYes.position.x == 110 && v.EmojiNo.position.x == 130;
       }},
      {"youtube_icon",
       [](const auto& v) { return v.EmojiNo.shown && !v.EmojiYes.shown && v.EmojiNo.sprite == "YoutubeIconSprite"; }},
      {"highlighted_yes",
       [](const auto& v) {
         return v.YesButtonOverlay.color == Rgba{75 / 255.0f, 163 / 255.0f, 252 / 255.0f, 1} &&
                v.YesButton.color == Rgba{1, 1, 1, 1};
       }},
      {"hand_gif", [](const auto& v) { return v.Hand.shown; }},
      {"reversed_options",
       [](const auto& v) {
         // The usual places are 67 for Yes and -67 for No. Reversed, Yes is at 0 and No at 134, so
         // No is now on top and the distance of 134 between them is unchanged.
         return v.YesButton.position == Engine::Vector3{0, 0, 0} && v.NoButton.position == Engine::Vector3{0, 134, 0};
       }},
      {"",
       [](const auto& v) {
         return !v.BackgroundFull.shown && !v.Hand.shown && v.BackgroundTop.color.a == 0 && !v.EmojiNo.shown &&
                v.YesButton.color == Rgba{48 / 255.0f, 123 / 255.0f, 246 / 255.0f, 1} &&
                v.YesButtonOverlay.color == Rgba{0, 0, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    TearDown();
    SetUp();
    auto& config = YesNo(1);
    if (*c.extra) AddExtra(config, c.extra);
    IDFAOptinUI* canvas = Open();
    EXPECT_TRUE(c.holds(*canvas->Type1));
  }
}

TEST_F(OptinViewTest, Type1HandPulsesUntilTheNextRefresh) {
  auto& config = YesNo(1);
  AddExtra(config, "hand_gif");
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type1;
  float smallest = 1;
  // The scale is sampled after every frame, because the low point of the pulse falls somewhere
  // inside this second and not necessarily at its end.
  for (int i = 0; i < 20; ++i) {
    Frame(0.05);
    smallest = std::min(smallest, v.HandScale);
  }
  EXPECT_LT(smallest, 0.97f);
  // The pulse goes down to 0.95. The small margin absorbs float rounding at the turning point.
  EXPECT_GE(smallest, 0.95f - 1e-4f);
  // The extras are removed and the record is handed to the shared instance again before the
  // refresh, so that the view reads a variant without the hand.
  config.mutable_data()->clear_extras();
  IDFAOptin::Instance().Data = record;
  canvas->RefreshViews();
  // A pulse that was only hidden and not stopped would keep changing the scale. Running another
  // second before the check brings that out.
  Frames(1, 0.05);
  EXPECT_FALSE(v.Hand.shown);
  EXPECT_EQ(v.HandScale, 1);
}

// Both extras delay the answer by a screen. The two parts need different button lists, so each
// builds its own variant after a fresh start.
TEST_F(OptinViewTest, Type1MultipleStepsAndTheSwitchComeBeforeTheAnswer) {
  // With one button "multiple" walks its steps on each press before the press answers.
  {
    auto& config = Variant(1);
    AddButton(config, 1, "Next");
    AddText(2, "Step A");
    AddExtra(config, "multiple", 0, 2);
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type1;
    v.OnOptionYes();
    EXPECT_EQ(v.TitleText.text, "Step A");
    EXPECT_TRUE(Clicks().empty());
    v.OnOptionYes();
    EXPECT_EQ(Clicks(), std::vector<std::string>{"1"});
  }
  TearDown();
  SetUp();
  {
    auto& config = YesNo(1);
    AddButton(config, 1, "Third");
    AddButton(config, 0, "Fourth");
    AddExtra(config, "multiple_switch");
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type1;
    v.OnPopupNo();
    // The second pair of buttons is shown crossed: the Yes place carries the option-0 label and
    // the No place the option-1 label. The report follows the handler that was called and not the
    // label, so the second OnPopupNo gives "0" even though its label reads "Third".
    EXPECT_EQ(v.YesButton.text, "Fourth");
    EXPECT_EQ(v.NoButton.text, "Third");
    EXPECT_TRUE(Clicks().empty());
    v.OnPopupNo();
    EXPECT_EQ(Clicks(), std::vector<std::string>{"0"});
  }
}

TEST_F(OptinViewTest, AnimatedViewsFadeInOverAQuarterSecond) {
  for (int64_t type : {1, 2, 6, 10}) {
    SCOPED_TRACE(type);
    TearDown();
    SetUp();
    YesNo(type);
    IDFAOptinUI* canvas = MakeCanvas();
    // The start values can be seen only before the first frame, so the popup is opened here
    // without the second that Open would add.
    canvas->EnablePopup("t1", kDebugPanel);
    OptinView* view = type == 1   ? static_cast<OptinView*>(canvas->Type1.get())
                      : type == 2 ? static_cast<OptinView*>(canvas->Type2.get())
                      : type == 6 ? static_cast<OptinView*>(canvas->Type4.get())
                                  : static_cast<OptinView*>(canvas->Type6.get());
    EXPECT_EQ(view->CanvasAlpha, 0);
    EXPECT_FLOAT_EQ(view->CanvasScale, 1.15f);
    // After 0.2 of the 0.25 seconds the fade must be under way but not done. A longer step would
    // end it and leave nothing in between to check.
    Frame(0.1);
    Frame(0.1);
    EXPECT_GT(view->CanvasAlpha, 0);
    EXPECT_LT(view->CanvasAlpha, 1);
    Frames(0.5, 0.1);
    EXPECT_FLOAT_EQ(view->CanvasAlpha, 1);
    EXPECT_FLOAT_EQ(view->CanvasScale, 1);
  }
}

// The button labels change at the press, but the description waits for the end of the move. Title
// and icon rise by 107 and 97 to clear the space for it, and going back returns the title and
// empties the description.
TEST_F(OptinViewTest, Type4MovesItsTitleBeforeShowingMoreInfo) {
  auto& config = YesNo(6);
  AddExtra(config, "more_info_transition", 0, 0, "Details");
  IDFAOptinUI* canvas = Open();
  auto& v = *canvas->Type4;
  EXPECT_EQ(v.TitleText.position, (Engine::Vector3{0, -422, 0}));
  // On its first screen this view leaves the description empty, and only the more info text ever
  // fills it here.
  EXPECT_EQ(v.DescText.text, "");
  v.OnOptionNo();
  EXPECT_EQ(v.OptionYes.text, "Back");
  EXPECT_FALSE(v.OptionNo.shown);
  EXPECT_EQ(v.DescText.text, "") << "the text waits for the move";
  Frames(0.6, 0.1);
  EXPECT_EQ(v.TitleText.position, (Engine::Vector3{0, -315, 0}));
  EXPECT_EQ(v.GameIconImage.position, (Engine::Vector3{0, -20, 0}));
  EXPECT_EQ(v.DescText.text, "Details");
  v.OnOptionYes();  // back
  Frames(0.6, 0.1);
  EXPECT_EQ(v.TitleText.position, (Engine::Vector3{0, -422, 0}));
  EXPECT_EQ(v.DescText.text, "");
  EXPECT_TRUE(Clicks().empty());
}

// The extra swaps the background and turns both the description and the No label to the same grey.
// The overlay is expected in either look, so it must not depend on the extra.
TEST_F(OptinViewTest, Type2StylizedSwapsSpritesAndColours) {
  for (bool stylized : {false, true}) {
    SCOPED_TRACE(stylized);
    TearDown();
    SetUp();
    auto& config = YesNo(2);
    if (stylized) AddExtra(config, "stylized");
    IDFAOptinUI* canvas = Open();
    auto& v = *canvas->Type2;
    const Rgba grey100{100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1};
    EXPECT_EQ(v.BackgroundSprite, stylized ? "StylizedBackgroundSprite" : "NonStylizedBackgroundSprite");
    EXPECT_EQ(v.DescText.color, stylized ? grey100 : (Rgba{140 / 255.0f, 140 / 255.0f, 140 / 255.0f, 1}));
    EXPECT_EQ(v.NoButton.color, stylized ? grey100 : (Rgba{48 / 255.0f, 123 / 255.0f, 246 / 255.0f, 1}));
    EXPECT_TRUE(v.OverlayShown);
  }
}

}  // namespace
}  // namespace Orv::UI::IDFAOptin::Testing
