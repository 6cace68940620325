/*
 * Drives the opt-in controller through its public entries and checks what comes out: whether it
 * shows, the events logged, the stored keys, and how often the flow ended. A test stages a variant
 * of the record first and then makes the canvas, because the holder reads the record once. The
 * remote place may change later, since it is consulted at each request. Table tests rebuild the
 * fixture for every row, so events, counters and stored keys start afresh. A refusal takes one of
 * two forms that the tests keep apart: it ends the flow and clears the instance, or it just
 * declines and leaves the controller alive.
 */
#include "sdk_prompts/prompts/idfa_optin.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/rendering/rendering_system.h"
#include "sdk/core/sdk_modules.h"
#include "sdk_prompts/prompts/optin_test_support.h"

namespace Orv::UI::IDFAOptin::Testing {
namespace {

using Engine::PlayerPrefs;

// Requests made with this place pass the place test whatever the remote place is, so a test can
// ask for a show while the canvas itself stays quiet.
constexpr int kDebugPanel = static_cast<int>(OptinPlace::DebugPanel);

// The frames run so that a show started late by an update would be caught too. Hidden does not
// mean gone: the instance and its test id stay reachable, and neither the shown counter nor the
// flow end is touched.
TEST_F(OptinTest, WithThePlaceOffTheCanvasStartsHiddenAndStays) {
  Variant(1);
  IDFAOptinUI* canvas = MakeCanvas();
  ASSERT_NE(canvas, nullptr);
  Frames(0.5);
  EXPECT_EQ(IDFAOptinUI::Instance(), canvas);
  EXPECT_FALSE(canvas->IsShowing());
  EXPECT_FALSE(canvas->Type1->IsActive());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(flowEnds, 0);
  EXPECT_EQ(canvas->GetShownAmount(), 0);
  EXPECT_EQ(IDFAOptinUI::GetCurrentTestIdentifier(), "t1");
}

// With place 1 the canvas asks for its own show while it is being made, so the refusal has already
// happened when MakeCanvas returns. Each of these refusals logs a warning, ends the flow exactly
// once, sends no event and leaves no controller behind.
TEST_F(OptinTest, AtSessionStartARefusedRequestWarnsAndEndsTheFlow) {
  struct Case {
    const char* name;
    bool haveRecord;
    const char* configId;
    bool answered;
    const char* warning;
  };
  const Case cases[] = {
      {"no record", false, "t1", false, "Invalid data"},
      {"unknown test", true, "other", false, "Could not find test id t1"},
      {"answered before", true, "t1", true, "This user already answered the optin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework sets the fixture up once per test, not per row, so the rows do it by
    // hand. The first pass tears down the automatic set-up, and the last SetUp is matched by the
    // automatic TearDown.
    TearDown();
    SetUp();
    place = 1;
    if (c.haveRecord) Variant(1, "every_time", c.configId);
    // The stored answer is 0, a refusal. It blocks the request just as a consent would, so a user
    // who said no is not asked again.
    if (c.answered) PlayerPrefs::SetInt(IDFAOptinUI::kResponseKey, 0);
    // The capture has to exist before the canvas, because the warning is logged during its
    // creation.
    Engine::LogCapture capture;
    MakeCanvas();
    EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, c.warning));
    EXPECT_EQ(IDFAOptinUI::Instance(), nullptr);
    EXPECT_EQ(IDFAOptinUI::GetCurrentTestIdentifier(), "");
    EXPECT_EQ(flowEnds, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(canvasHandle.Get(), nullptr);
  }
}

// A request passes if its place equals the remote one or is a debug place (5 or 6). Remote 0 with
// request 5 shows; remote 0 with request 2 is refused with "Off != Level1", the remote name coming
// first. A mismatch is final: the flow ends and the instance is cleared.
TEST_F(OptinTest, ThePlaceTestLetsTheDebugPlacesThroughAndEndsTheFlowOnAMismatch) {
  struct Case {
    int remote, where;
    bool shows;
    const char* warning;
  };
  const Case cases[] = {
      {0, 5, true, nullptr},
      {3, 6, true, nullptr},
      {2, 2, true, nullptr},
      {0, 2, false, "Cant show popup because Off != Level1"},
      {4, 9, false, "Cant show popup because FirstWin != SecondLevelInSession"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TearDown();
    SetUp();
    Variant(3);
    IDFAOptinUI* canvas = MakeCanvas();
    // Set after the canvas is made, so the creation runs with the place off and the single count
    // can come only from the explicit request below.
    place = c.remote;
    Engine::LogCapture capture;
    canvas->EnablePopup("t1", c.where);
    EXPECT_EQ(canvas->IsShowing(), c.shows);
    EXPECT_EQ(canvas->GetShownAmount(), c.shows ? 1 : 0);
    EXPECT_EQ(flowEnds, c.shows ? 0 : 1);
    EXPECT_EQ(IDFAOptinUI::Instance() != nullptr, c.shows);
    if (c.warning) {
      EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, c.warning));
    }
  }
}

// Limits work on the stored counter of the test. "once" ends the flow on its second request, while
// the level limits merely decline: with "every_level_until_5", requests one to five show, the
// sixth logs the maximum line, and the flow stays open with the counter at 5.
TEST_F(OptinTest, OccurrenceRulesDecideEachRequest) {
  struct Case {
    const char* occurence;
    const char* testId;
    int requests;
    int shown;    // shows counted after the requests
    bool exited;  // the flow ended
    const char* line;
  };
  const Case cases[] = {
      {"every_time", "t1", 7, 7, false, nullptr},
      {"even_no", "t1", 4, 4, false, nullptr},
      {"once", "t1", 2, 1, true, "Already showed t1 once. Skipping"},
      {"every_level_until_5", "t1", 6, 5, false, "Reached the maximum amount of shows for this test t1"},
      {"every_level_until_3", "t1", 4, 3, false, "Reached the maximum amount of shows for this test t1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.occurence);
    TearDown();
    SetUp();
    Variant(3, c.occurence, c.testId);
    IDFAOptinUI* canvas = MakeCanvas(c.testId);
    Engine::LogCapture capture;
    // The instance check stops the loop as soon as a request has ended the flow, so the canvas is
    // not asked again after its exit.
    for (int i = 0; i < c.requests && IDFAOptinUI::Instance(); ++i) {
      // A request during a show is turned away uncounted, so the previous show must be taken down
      // first; otherwise each row would stop at one.
      canvas->DisableAll();
      canvas->EnablePopup(c.testId, kDebugPanel);
    }
    // Read from the store instead of through the canvas, since the controller has exited in the
    // "once" row. The key is the test id followed by the suffix.
    EXPECT_EQ(PlayerPrefs::GetInt(std::string(c.testId) + "_shown_amount"), c.shown);
    EXPECT_EQ(Named("warmup_impression").size(), static_cast<size_t>(c.shown));
    EXPECT_EQ(flowEnds, c.exited ? 1 : 0);
    EXPECT_EQ(IDFAOptinUI::Instance() == nullptr, c.exited);
    if (c.line) {
      EXPECT_TRUE(capture.Contains(c.line));
    }
  }
}

// Both ids get the same kind of stored key, but only 14_79_3 obeys it. Its refusal neither counts
// a show nor ends the flow, and 14_79_4 proves that the rule is tied to the id and not to the key.
TEST_F(OptinTest, TheOneTestWithACustomChoiceShowsNothingOnceItWasAnswered) {
  for (const char* testId : {"14_79_3", "14_79_4"}) {
    SCOPED_TRACE(testId);
    TearDown();
    SetUp();
    Variant(3, "every_time", testId);
    PlayerPrefs::SetInt(std::string(testId) + "_custom_choice_clicked", 1);
    IDFAOptinUI* canvas = MakeCanvas(testId);
    canvas->EnablePopup(testId, kDebugPanel);
    const bool special = std::string(testId) == "14_79_3";
    EXPECT_EQ(canvas->IsShowing(), !special);
    EXPECT_EQ(canvas->GetShownAmount(), special ? 0 : 1);
    EXPECT_EQ(flowEnds, 0);
  }
}

// An occurrence name that is not in the table is logged as an error with the name in it. Unlike a
// place mismatch, it leaves the flow open.
TEST_F(OptinTest, AnUnknownOccurrenceStopsWithoutCountingOrExiting) {
  Variant(1, "sometimes");
  IDFAOptinUI* canvas = MakeCanvas();
  Engine::LogCapture capture;
  canvas->EnablePopup("t1", kDebugPanel);
  EXPECT_FALSE(canvas->IsShowing());
  EXPECT_EQ(canvas->GetShownAmount(), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(flowEnds, 0);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "sometimes"));
}

// Wins and losses are matched against different progress values: Level1 asks on a win at 2 but on
// a loss at 1, Level2 on a win at 3 but on a loss at 2. With the shown key stored, a Level1 win
// asks at 7 as well. The second level in session goes by the session's completed levels, so
// progress 8 with 2 levels asks and with 3 does not.
TEST_F(OptinTest, LevelEntriesAskForThePopupByPlaceAndProgress) {
  struct Case {
    const char* name;
    int place;
    bool win;
    int progress;
    bool shownBefore;
    int sessionLevels;
    bool asks;
  };
  const Case cases[] = {
      {"session start on a win", 1, true, 5, false, 0, true},  {"session start on a loss", 1, false, 5, false, 0, true},
      {"level1 win at 1", 2, true, 1, false, 0, false},        {"level1 win at 2", 2, true, 2, false, 0, true},
      {"level1 win once shown", 2, true, 7, true, 0, true},    {"level1 loss at 1", 2, false, 1, false, 0, true},
      {"level1 loss at 2", 2, false, 2, false, 0, false},      {"level2 win at 3", 3, true, 3, false, 0, true},
      {"level2 win at 2", 3, true, 2, false, 0, false},        {"level2 loss at 2", 3, false, 2, false, 0, true},
      {"first win at 2", 4, true, 2, false, 0, true},          {"first win at 3", 4, true, 3, false, 0, false},
      {"first win on a loss", 4, false, 2, false, 0, false},   {"second level in session", 9, true, 8, false, 2, true},
      {"third level in session", 9, true, 8, false, 3, false}, {"custom place", 8, true, 2, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Variant(3);
    IDFAOptinUI* canvas = MakeCanvas();
    // The place must wait until the canvas exists. In the session start rows the canvas would
    // otherwise show by itself, and the level entry would go untested.
    place = c.place;
    sessionLevels = c.sessionLevels;
    if (c.shownBefore) PlayerPrefs::SetInt("t1_shown", 1);
    bool asked = true;
    if (c.win)
      asked = IDFAOptinUI::OnLevelWin(c.progress);
    else
      IDFAOptinUI::OnLevelLose(c.progress);
    // Only the win entry reports whether it asked. Loss rows are judged by the showing state and
    // the counter below.
    if (c.win) {
      EXPECT_EQ(asked, c.asks);
    }
    EXPECT_EQ(canvas->IsShowing(), c.asks);
    EXPECT_EQ(canvas->GetShownAmount(), c.asks ? 1 : 0);
  }
}

TEST_F(OptinTest, StaticEntriesDoNothingWithoutACanvas) {
  place = 8;
  EXPECT_FALSE(IDFAOptinUI::OnLevelWin(2));
  IDFAOptinUI::OnLevelLose(1);
  EXPECT_FALSE(IDFAOptinUI::OnCustomPlace());
  IDFAOptinUI::EnablePopupStatic("t1", kDebugPanel);
  EXPECT_EQ(IDFAOptinUI::GetCurrentTestIdentifier(), "");
  EXPECT_TRUE(events.empty());

  Variant(3);
  IDFAOptinUI* canvas = MakeCanvas();
  // Here a stored answer makes the custom place return false without ending the flow, unlike at
  // session start: the same canvas shows once the key is deleted.
  PlayerPrefs::SetInt(IDFAOptinUI::kResponseKey, 1);
  EXPECT_FALSE(IDFAOptinUI::OnCustomPlace());
  PlayerPrefs::DeleteKey(IDFAOptinUI::kResponseKey);
  EXPECT_TRUE(IDFAOptinUI::OnCustomPlace());
  EXPECT_TRUE(canvas->IsShowing());
}

// Registering alone is not enough, as the facade still yields null until a canvas exists. Place 2
// with a win at 2 is a combination that asks, so the show proves that the call arrived.
TEST_F(OptinTest, TheFacadeReachesTheLevelEntriesOnlyWhileACanvasLives) {
  IDFAOptinUI::RegisterWithSdk();
  EXPECT_EQ(Core::SdkModules::Optin(), nullptr);
  Variant(3);
  place = 2;
  IDFAOptinUI* canvas = MakeCanvas();
  ASSERT_NE(Core::SdkModules::Optin(), nullptr);
  Core::SdkModules::Optin()->OnLevelWin(2);
  EXPECT_TRUE(canvas->IsShowing());
}

// These types open no view but still count as a show. Type 20 skips the warm-up and reports the
// opt-in impression directly. The numbers are those of the record, not of the view members: type 4
// has no view here, although a Type4 member exists and opens for type 6.
TEST_F(OptinTest, PopupTypesWithoutAViewAreCountedAndKeepTheControllerShowing) {
  struct Case {
    int64_t type;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {20, {"optin_impression"}}, {3, {"warmup_impression"}}, {4, {"warmup_impression"}},  {5, {"warmup_impression"}},
      {7, {"warmup_impression"}}, {0, {"warmup_impression"}}, {21, {"warmup_impression"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TearDown();
    SetUp();
    Variant(c.type);
    IDFAOptinUI* canvas = MakeCanvas();
    canvas->EnablePopup("t1", kDebugPanel);
    EXPECT_EQ(EventNames(), c.events);
    if (c.type == 20) {
      // -1 is the controller's initial choice and means that no warm-up answer was given.
      EXPECT_EQ(events[0].Get("warmup_choice"), "-1");
    }
    EXPECT_TRUE(canvas->IsShowing());
    EXPECT_EQ(canvas->GetShownAmount(), 1);
    Engine::LogCapture capture;
    // The showing state alone blocks a second request, even with no view open, and the counter
    // must not move.
    canvas->EnablePopup("t1", kDebugPanel);
    EXPECT_TRUE(capture.Contains(Engine::LogLevel::Warning, "IDFA Optin is already showing"));
    EXPECT_EQ(canvas->GetShownAmount(), 1);
  }
}

// Record types and member numbers drift apart after 2: type 6 opens Type4, 9 opens Type5 and 19
// opens Type14. Take the mapping from this table and not from the member names.
TEST_F(OptinTest, EachPopupTypeOpensItsOwnView) {
  struct Case {
    int64_t type;
    OptinView* (*view)(IDFAOptinUI&);
  };
  const Case cases[] = {
      {1, [](IDFAOptinUI& u) -> OptinView* { return u.Type1.get(); }},
      {2, [](IDFAOptinUI& u) -> OptinView* { return u.Type2.get(); }},
      {6, [](IDFAOptinUI& u) -> OptinView* { return u.Type4.get(); }},
      {9, [](IDFAOptinUI& u) -> OptinView* { return u.Type5.get(); }},
      {10, [](IDFAOptinUI& u) -> OptinView* { return u.Type6.get(); }},
      {11, [](IDFAOptinUI& u) -> OptinView* { return u.Type7.get(); }},
      {12, [](IDFAOptinUI& u) -> OptinView* { return u.Type8.get(); }},
      {13, [](IDFAOptinUI& u) -> OptinView* { return u.Type9.get(); }},
      {14, [](IDFAOptinUI& u) -> OptinView* { return u.Type10.get(); }},
      {15, [](IDFAOptinUI& u) -> OptinView* { return u.Type11.get(); }},
      {16, [](IDFAOptinUI& u) -> OptinView* { return u.Type12.get(); }},
      {18, [](IDFAOptinUI& u) -> OptinView* { return u.Type13.get(); }},
      {19, [](IDFAOptinUI& u) -> OptinView* { return u.Type14.get(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TearDown();
    SetUp();
    Variant(c.type);
    IDFAOptinUI* canvas = MakeCanvas();
    canvas->EnablePopup("t1", kDebugPanel);
    // Counting the active views across the whole table catches a type that opens a second view
    // besides its own.
    int active = 0;
    for (const Case& other : cases) active += other.view(*canvas)->IsActive() ? 1 : 0;
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(c.view(*canvas)->IsActive());
    // Closing hides the view but does not finish the show, so the controller still reports that it
    // is showing.
    canvas->CloseCurrentPopup();
    EXPECT_FALSE(c.view(*canvas)->IsActive());
    EXPECT_TRUE(canvas->IsShowing());
  }
}

// The keys are compared as ordered lists, so moving a parameter fails the test even when its value
// is right. A click carries the impression's keys plus the option after the place and the duration
// at the end.
TEST_F(OptinTest, EventsCarryTheirParametersInOrder) {
  // Must be set before the canvas is made, because the impression checked below comes from the
  // canvas starting its own show.
  place = 1;
  auto& config = Variant(1);
  AddButton(config, 1, "Yes");
  AddButton(config, 0, "No");
  IDFAOptinUI* canvas = MakeCanvas();
  ASSERT_EQ(EventNames(), std::vector<std::string>{"warmup_impression"});
  const LoggedEvent& impression = events[0];
  EXPECT_EQ(impression.Keys(), (std::vector<std::string>{"test_id", "existing_test_id", "original_test_id", "shown_at",
                                                         "is_lat", "shown_times", "progress"}));
  EXPECT_EQ(impression.Get("test_id"), "t1");
  EXPECT_EQ(impression.Get("existing_test_id"), "optin_id_existing|optin_id_e");
  EXPECT_EQ(impression.Get("original_test_id"), "optin_id|optin_id");
  EXPECT_EQ(impression.Get("shown_at"), "SessionStart");
  EXPECT_EQ(impression.Get("is_lat"), "0");
  // The first impression already says 1, so the number includes the show being reported.
  EXPECT_EQ(impression.Get("shown_times"), "1");
  EXPECT_EQ(impression.Get("progress"), "7");

  // Six frames of a quarter second add up to exactly 1.5, which the click reports with two
  // decimals as "1.50".
  Frames(1.5, 0.25);
  canvas->Type1->OnOptionYes();
  ASSERT_EQ(Named("warmup_click").size(), 1u);
  const LoggedEvent click = Named("warmup_click")[0];
  EXPECT_EQ(click.Keys(), (std::vector<std::string>{"test_id", "existing_test_id", "original_test_id", "shown_at",
                                                    "option", "is_lat", "shown_times", "progress", "duration"}));
  EXPECT_EQ(click.Get("option"), "1");
  EXPECT_EQ(click.Get("duration"), "1.50");
  EXPECT_EQ(canvas->WarmupChoice(), 1);
  // A yes closes the warm-up only. The show goes on, and no opt-in click may be logged until the
  // system prompt is answered.
  EXPECT_FALSE(canvas->Type1->IsActive());
  EXPECT_TRUE(canvas->IsShowing());
  EXPECT_TRUE(Named("optin_click").empty());
}

// The whole id has to match: one differing last digit gives 0, and so does a missing user record.
// Progress is the record's level count, or 0 without a record.
TEST_F(OptinTest, IsLatIsOneOnlyForTheAllZeroAdvertisingId) {
  struct Case {
    std::optional<std::pair<std::string, int>> user;
    const char* isLat;
    const char* progress;
  };
  const Case cases[] = {
      {std::make_pair(std::string(IDFAOptinUI::kLatId), 3), "1", "3"},
      {std::make_pair(std::string("00000000-0000-0000-0000-000000000001"), 3), "0", "3"},
      {std::make_pair(std::string(""), 0), "0", "0"},
      {std::nullopt, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isLat);
    TearDown();
    SetUp();
    user = c.user;
    Variant(3);
    MakeCanvas()->EnablePopup("t1", kDebugPanel);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Get("is_lat"), c.isLat);
    EXPECT_EQ(events[0].Get("progress"), c.progress);
  }
}

// The first answer wins. In "yes then no" the no comes a second later, yet there is one click with
// option 1 and duration 1.00, and the stored choice stays 1.
TEST_F(OptinTest, OneShowTakesOneWarmupAnswer) {
  struct Case {
    const char* name;
    std::vector<char> clicks;  // y, n
    const char* option;
    int choice;
  };
  const Case cases[] = {
      {"yes then no", {'y', 'n'}, "1", 1},
      {"no then yes", {'n', 'y'}, "0", 0},
      {"yes twice", {'y', 'y'}, "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Variant(3);
    IDFAOptinUI* canvas = MakeCanvas();
    canvas->EnablePopup("t1", kDebugPanel);
    Frames(1, 0.25);
    for (char k : c.clicks) {
      if (k == 'y')
        canvas->OnClickedYes(false);
      else
        canvas->OnClickedNo();
      Frames(1, 0.25);
    }
    auto clicks = Named("warmup_click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].Get("option"), c.option);
    EXPECT_EQ(clicks[0].Get("duration"), "1.00");
    EXPECT_EQ(canvas->WarmupChoice(), c.choice);
  }
}

// The X is no answer: listeners hear of the close, but no click is logged and the choice keeps its
// initial -1.
TEST_F(OptinTest, TheXButtonClosesWithoutAnEvent) {
  Variant(3);
  IDFAOptinUI* canvas = MakeCanvas();
  canvas->EnablePopup("t1", kDebugPanel);
  int closed = 0;
  IDFAOptin::Instance().OnIDFAOptinPopupClosed.Add([&] { ++closed; });
  canvas->OnClickedX();
  EXPECT_EQ(EventNames(), std::vector<std::string>{"warmup_impression"});
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(canvas->WarmupChoice(), -1);
}

// Only status 3 counts as consent and is stored as 1; statuses 2 and 0 are both stored as 0. The
// reported option follows the stored value, and the earlier warm-up choice travels along in the
// same event.
TEST_F(OptinTest, TheSystemPromptsAnswerIsStoredReportedAndEndsTheFlow) {
  struct Case {
    int status;
    int stored;
    const char* option;
  };
  const Case cases[] = {{3, 1, "1"}, {2, 0, "0"}, {0, 0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TearDown();
    SetUp();
    Variant(3);
    IDFAOptinUI* canvas = MakeCanvas();
    canvas->EnablePopup("t1", kDebugPanel);
    canvas->OnClickedYes(true);
    EXPECT_TRUE(canvas->DelayedPopupClose());
    Frames(2, 0.25);
    canvas->OnChoiceToAtt(c.status);
    // The default of -1 tells a key that was never written from a stored refusal, which is 0.
    EXPECT_EQ(PlayerPrefs::GetInt(IDFAOptinUI::kResponseKey, -1), c.stored);
    auto clicks = Named("optin_click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].Get("option"), c.option);
    EXPECT_EQ(clicks[0].Get("warmup_choice"), "1");
    EXPECT_EQ(clicks[0].Get("duration"), "2.00");
    EXPECT_EQ(flowEnds, 1);
    EXPECT_EQ(IDFAOptinUI::Instance(), nullptr);
  }
}

// For type 8 a single request logs both impressions, the warm-up first. The second carries -1
// because nothing has been answered yet, and the show stays open.
TEST_F(OptinTest, TheImitatedAlertIsRecordedAndReported) {
  auto& config = Variant(8);
  AddButton(config, 1, "Allow");
  IDFAOptinUI* canvas = MakeCanvas();
  canvas->EnablePopup("t1", kDebugPanel);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"warmup_impression", "optin_impression"}));
  EXPECT_EQ(Named("optin_impression")[0].Get("warmup_choice"), "-1");
  EXPECT_TRUE(canvas->IsOptinShowed());
  EXPECT_TRUE(canvas->IsShowing());
}

// Every occurrence of the placeholder is replaced, and the quotation marks are added by the
// translation, so texts in the record should not bring their own.
TEST_F(OptinTest, TranslateTextQuotesTheProductName) {
  Variant(3);
  IDFAOptinUI* canvas = MakeCanvas();
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Play $GAME_NAME", "Play \"Cup Duel\""},
      {"$GAME_NAME and $GAME_NAME", "\"Cup Duel\" and \"Cup Duel\""},
      {"No name here", "No name here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas->TranslateText(c.in), c.out);
}

// Unknown names are dropped, while repeats are kept in config order: hand, unknown, x, hand gives
// Hand, XButton, Hand.
TEST_F(OptinTest, ExtrasNeedTheMainTextAndFollowTheConfigOrder) {
  auto& config = Variant(3);
  AddExtra(config, "hand_gif");
  AddExtra(config, "not_an_extra");
  AddExtra(config, "x_button", 0, 0, "", 4);
  AddExtra(config, "hand_gif");
  IDFAOptinUI* canvas = MakeCanvas();
  EXPECT_EQ(canvas->GetExtras(), (std::vector<Extras>{Extras::Hand, Extras::XButton, Extras::Hand}));
  EXPECT_TRUE(canvas->HasExtra(Extras::XButton));
  EXPECT_FALSE(canvas->HasExtra(Extras::Stylized));
  ASSERT_NE(canvas->GetExtraData(Extras::XButton), nullptr);
  EXPECT_EQ(canvas->GetExtraData(Extras::XButton)->after_seconds(), 4);
  EXPECT_EQ(canvas->GetExtraData(Extras::Stylized), nullptr);

  // Pointing the variant at a text id that cannot be found makes its extras vanish, though they
  // are still in the config. The edit takes effect on the live canvas, so the list is worked out
  // from the record at each call.
  IDFAOptin::Instance().Data->mutable_configs(0)->mutable_data()->set_text_id(99);
  EXPECT_TRUE(canvas->GetExtras().empty());
  EXPECT_FALSE(canvas->HasExtra(Extras::Hand));
}

// The text ids serve as tags to tell the entries apart. Orders 2, 1, 1 with tags 10, 11, 13 come
// out as 11, 13, 10: the two equal orders keep their config sequence, and the other extra is
// filtered out despite its order 0.
TEST_F(OptinTest, StepsAreSortedStablyByOrder) {
  auto& config = Variant(3);
  AddExtra(config, "multiple", 2, 10);
  AddExtra(config, "multiple", 1, 11);
  AddExtra(config, "hand_gif", 0, 12);
  AddExtra(config, "multiple", 1, 13);
  IDFAOptinUI* canvas = MakeCanvas();
  std::vector<int64_t> ids;
  for (const DataExtra* e : canvas->Steps("multiple")) ids.push_back(e->text_id());
  EXPECT_EQ(ids, (std::vector<int64_t>{11, 13, 10}));
}

// The first screen is the reference size. Doubling only the width doubles both sides of the popup,
// from 812 by 850 to 1624 by 1700, so its proportions hold.
TEST_F(OptinTest, ThePopupSizeFollowsTheScreenShape) {
  Variant(3);
  IDFAOptinUI* canvas = MakeCanvas();
  auto& rendering = runtime->Service<Engine::RenderingSystem>();
  rendering.SetScreenSize(1125, 2436);
  auto size = canvas->GetPopupSize();
  EXPECT_NEAR(size.first, 812, 0.01);
  EXPECT_NEAR(size.second, 850, 0.01);
  rendering.SetScreenSize(2250, 2436);
  size = canvas->GetPopupSize();
  EXPECT_NEAR(size.first, 1624, 0.02);
  EXPECT_NEAR(size.second, 1700, 0.02);
}

// Banner mode wins over both ways of asking: place 1 does not start a show, and even a debug
// request logs nothing. The banner opens only through its own call and never sets the showing
// state checked here.
TEST_F(OptinTest, BannerModeIgnoresRequestsAndTheBannerClosesTheViews) {
  place = 1;
  Variant(3);
  IDFAOptinUI* canvas = MakeCanvas("t1", true);
  EXPECT_FALSE(canvas->IsShowing());
  canvas->EnablePopup("t1", kDebugPanel);
  EXPECT_TRUE(events.empty());
  canvas->ShowBanner();
  EXPECT_TRUE(canvas->Banner->IsActive());
  canvas->Banner->OnCloseButton();
  EXPECT_FALSE(canvas->Banner->IsActive());
  EXPECT_FALSE(canvas->IsShowing());
}

// The test id given at registration reaches the controller of the instance made from the template,
// which is live as soon as Instantiate returns.
TEST_F(OptinTest, TheTemplateMakesTheCanvasWithItsTestId) {
  IDFAOptinUI::RegisterTemplate(runtime->Templates(), "tpl");
  Engine::GameObject* object = runtime->Templates().Instantiate(IDFAOptinUI::kTemplate);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name(), IDFAOptinUI::kObjectName);
  ASSERT_NE(IDFAOptinUI::Instance(), nullptr);
  EXPECT_EQ(IDFAOptinUI::GetCurrentTestIdentifier(), "tpl");
  // Colours are compared for exact float equality, so the template must compute its channels in
  // the same way, for instance 215 / 255.0f and not a rounded decimal.
  EXPECT_EQ(IDFAOptinUI::Instance()->DarkModeSeperatorColor, (Rgba{1, 1, 1, 0.3f}));
  EXPECT_EQ(IDFAOptinUI::Instance()->LightModePopupBackgroundColor,
            (Rgba{215 / 255.0f, 211 / 255.0f, 215 / 255.0f, 1}));
}

}  // namespace
}  // namespace Orv::UI::IDFAOptin::Testing
