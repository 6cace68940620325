// The rate-us prompt: when it is due, what opening it does, and both answers on the real-time clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/input/touch_input.h"
#include "engine/prefs/preferences_store.h"
#include "sdk_prompts/ads/ads_test_support.h"

namespace Orv::Ads::Testing {
namespace {

using Core::OrvReview;

// Every test starts from a prompt built on top of the base fixture's world and given one frame.
// Review() and Panel() look the objects up at each call instead of keeping pointers, so they still
// work after a test runs TearDown and SetUp itself. Both dereference without a check and need a
// registered prompt.
class OrvReviewTest : public AdsTest {
 public:
  void SetUp() override {
    AdsTest::SetUp();
    OrvReview::BuildTemplate(nullptr);
    Frame();
  }
  OrvReview& Review() { return *OrvReview::Registered(); }
  UI::RateUS::RateUsPanelMiddle& Panel() { return *Review().RateUsPanel.Get(); }
  bool PanelOpen() { return Panel().gameObject()->activeSelf(); }
};

TEST_F(OrvReviewTest, WhenThePromptIsDue) {
  // In the "neither set" rows both remote values are "-1". Level "5" is due with 5 successful
  // levels and not with 4; session "2" needs the second session with exactly one level completed
  // in it. With both set the row is not due, although 5 levels and session 2 would each match
  // alone. Once the key is stored, a matching level no longer helps: the last row matches 5 but
  // has played only 2, while 7 played and unrated is due.
  const struct {
    const char* name;
    const char* level;
    const char* session;
    bool shownBefore;
    int playCount;
    int successfulLevels;
    int amountSession;
    int sessionCompleted;
    bool rated;
    bool due;
  } table[] = {
      {"by level, at the count", "5", "-1", false, 2, 5, 1, 0, false, true},
      {"by level, another count", "5", "-1", false, 2, 4, 1, 0, false, false},
      {"by session, first win of it", "-1", "2", false, 2, 1, 2, 1, false, true},
      {"by session, second win of it", "-1", "2", false, 2, 2, 2, 2, false, false},
      {"by session, another session", "-1", "2", false, 2, 1, 3, 1, false, false},
      {"by session, rated but never prompted", "-1", "2", false, 4, 1, 2, 1, true, true},
      {"both set", "5", "2", false, 2, 5, 2, 1, false, false},
      {"neither set", "-1", "-1", false, 2, 0, 1, 0, false, false},
      {"three levels, never rated", "-1", "-1", false, 3, 0, 1, 0, false, true},
      {"three levels, prompted but unanswered", "5", "-1", true, 7, 5, 1, 0, false, true},
      {"prompted and answered", "5", "-1", true, 7, 5, 1, 0, true, false},
      {"prompted before three levels", "5", "-1", true, 2, 5, 1, 0, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Remote({{"rate_us_show_level", row.level}, {"rate_us_show_session", row.session}});
    // Both branches touch the key because all rows share one world; without the delete, a key
    // stored for one row would still be there for the next.
    if (row.shownBefore)
      Engine::PlayerPrefs::SetInt("Orv.RateUsShown", 1);
    else
      Engine::PlayerPrefs::DeleteKey("Orv.RateUsShown");
    // The record is filled by position: session count second, play count fourth, successful levels
    // fifth, rated last. Levels completed in this session are kept outside the record, so they are
    // set separately.
    analytics.user = AdsUserFacts{0, row.amountSession, 0, row.playCount, row.successfulLevels, row.rated};
    analytics.sessionCompletedLevels = row.sessionCompleted;
    EXPECT_EQ(Review().ShouldShowThisLevel(), row.due);
  }
  analytics.user.reset();
  EXPECT_FALSE(Review().ShouldShowThisLevel()) << "nothing is due without the player's record";
}

TEST_F(OrvReviewTest, OpeningPausesTheGameStoresTheKeyAndShowsTheRemoteText) {
  Remote({{"rate_us_text", "Enjoying Cup Duel?"}, {"rate_us_type", "2"}});
  analytics.user = AdsUserFacts{0, 4, 0, 6, 3, false};
  Engine::Time::SetTimeScale(1.75f);
  Review().Show();
  EXPECT_TRUE(PanelOpen());
  EXPECT_EQ(Panel()._reviewText.Get()->text(), "Enjoying Cup Duel?");
  EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
  EXPECT_EQ(Engine::PlayerPrefs::GetInt("Orv.RateUsShown", 0), 1);
  EXPECT_EQ(analytics.Count("SendRateUsImpression(2,-1,-1)"), 1u);
  // Answering first closes the prompt, so the second Show is a real opening and has to pick up the
  // changed text.
  Review().OnNoButtonClicked();
  Remote({{"rate_us_text", "Rate us?"}});
  Review().Show();
  EXPECT_EQ(Panel()._reviewText.Get()->text(), "Rate us?") << "read at each opening";
}

TEST_F(OrvReviewTest, TheKeysROpenAndTCloseThePanelWithoutThePromptsSteps) {
  Remote({{"rate_us_text", "Rate us?"}});
  Engine::Time::SetTimeScale(1.0f);
  ASSERT_FALSE(PanelOpen());
  // An injected key takes effect in the next frame, so each injection is followed by Frame()
  // before the panel is checked.
  Engine::TouchInput::Current().InjectKeyDown(Engine::KeyCode::R);
  Frame();
  EXPECT_TRUE(PanelOpen());
  EXPECT_EQ(Panel()._reviewText.Get()->text(), "Rate us?");
  EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "the game is not paused";
  EXPECT_FALSE(Engine::PlayerPrefs::HasKey("Orv.RateUsShown"));
  Frame();
  EXPECT_TRUE(PanelOpen()) << "one press, one opening";
  Engine::TouchInput::Current().InjectKeyDown(Engine::KeyCode::T);
  Frame();
  EXPECT_FALSE(PanelOpen());
  Engine::TouchInput::Current().InjectKeyDown(Engine::KeyCode::Q);
  Frame();
  EXPECT_FALSE(PanelOpen()) << "other keys do nothing";
}

TEST_F(OrvReviewTest, NoClosesAtOnceAndYesAfterItsAnimationAndWait) {
  // For yes, the panel is checked after 1.275 - 0.2 = 1.075 seconds and again 0.4 later, at 1.475,
  // which leaves 0.2 on either side of the expected moment. The wait has to run on real time,
  // because the open prompt holds the time scale at 0. A value of 0 means the panel must be closed
  // without running a single frame.
  const struct {
    const char* name;
    bool yes;
    double closedAfter;  // real seconds
  } cases[] = {{"no", false, 0.0}, {"yes", true, 1.275}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first answer marks the game as rated and adds to the analytics counts, so each case
    // needs a new world for its counts of 1. Tearing down before setting up keeps the calls paired
    // with those the test framework makes around the test.
    TearDown();
    SetUp();
    // The 4 and 6 come back in the LogRateUsChoice line checked below. Six levels played and no
    // rating also keep the prompt due while it is open, although its key is already stored.
    analytics.user = AdsUserFacts{0, 4, 0, 6, 3, false};
    Review().Show();
    ASSERT_TRUE(Review().ShouldShowThisLevel() == true) << "open and unanswered: still due";
    if (c.yes) {
      // Through the panel's own button, as a player would.
      ASSERT_TRUE(Panel()._yesButton.Get()->Click());
    } else {
      Review().OnNoButtonClicked();
    }
    if (c.closedAfter > 0) {
      Run(c.closedAfter - 0.2);
      EXPECT_TRUE(PanelOpen()) << "still thanking the player";
      EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
      Run(0.4);
    }
    EXPECT_FALSE(PanelOpen());
    EXPECT_EQ(Engine::Time::timeScale(), 1.75f);
    EXPECT_EQ(analytics.Count("SetGameRated"), 1u) << "the answer is saved at once";
    EXPECT_EQ(analytics.Count(std::string("LogRateUsChoice(4,6,") + (c.yes ? "true" : "false") + ")"), 1u);
    EXPECT_FALSE(Review().ShouldShowThisLevel()) << "never due again after an answer";
  }
}

}  // namespace
}  // namespace Orv::Ads::Testing
