// The interstitial pacing gate on the engine's unscaled clock, with remote values per test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk_prompts/ads/ads_test_support.h"

namespace Orv::Ads::Testing {
namespace {

using Analytics::Events::LevelStatus;

// Tests report wins, losses and shown ads to the gate by hand, so the pacing state can be built up
// without playing an interstitial.
class AdConditionsTest : public AdsTest {
 protected:
  AdConditions& Conditions() { return Ads().GetAdConditions(); }
  // Advances the unscaled clock to `seconds` since start in one frame.
  void At(double seconds) { Frame(seconds - Engine::Time::realtimeSinceStartup()); }
  size_t RewardedShows() const {
    size_t n = 0;
    for (const auto& call : Platform::AdMediation::Current().Calls())
      n += call == "show REWARDED cupduel-android-rewarded";
    return n;
  }
};

// With nothing shown yet the last-shown time is 0, so the interval runs from engine start: 30.0 s
// against an interval of 30 is still refused and 30.1 s passes. The grace is set to 0 so that only
// the interval decides.
TEST_F(AdConditionsTest, IntervalPassesOnlyWhenStrictlyMoreHasGoneBy) {
  const struct {
    double at;
    bool passes;
  } table[] = {{29.9, false}, {30.0, false}, {30.1, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.at);
    // Each row needs a new ads facade, because the pacing state lives in the AdConditions it owns.
    TearDown();
    SetUp();
    Remote({{"interstitial_interval_seconds", "30"}, {"rewarded_grace_seconds", "0"}});
    At(row.at);
    EXPECT_EQ(Conditions().AreConditionsMet(), row.passes);
  }
  // Goes on in the world of the last row. An interstitial at 40 moves the start of the interval
  // there, so 70.0 is exactly 30 s later and refused, while 70.2 passes.
  At(40.0);
  Conditions().InterstitialDisplayed();
  At(70.0);
  EXPECT_FALSE(Conditions().AreConditionsMet()) << "30 s after a shown interstitial";
  At(70.2);
  EXPECT_TRUE(Conditions().AreConditionsMet());
}

// The end of the grace is inclusive, unlike that of the interval: a video earned at 100 with a
// grace of 5 blocks at 104.5, with 0.5 s left, and no longer at 105.0.
TEST_F(AdConditionsTest, GraceFollowsOnlyAnEarnedRewardedVideo) {
  Remote({{"interstitial_interval_seconds", "0"}, {"rewarded_grace_seconds", "5"}});
  At(100.0);
  Conditions().RewardedVideoDisplayed(false);
  EXPECT_TRUE(Conditions().AreConditionsMet()) << "a video closed without reward starts no grace";
  Conditions().RewardedVideoDisplayed(true);
  At(104.5);
  // The remaining time is logged at debug level, so the level has to be lowered, and the capture
  // opened, before the gate is asked.
  Components::Log::Instance().SetLogLevel(Components::LogLevel::Debug);
  Engine::LogCapture capture;
  EXPECT_FALSE(Conditions().AreConditionsMet());
  EXPECT_TRUE(capture.Contains("Rewarded Grace: 0.5/5 seconds left"));
  At(105.0);
  EXPECT_TRUE(Conditions().AreConditionsMet()) << "at exactly the end of the grace";
}

// A pattern entry of 0 skips the interstitial and 1 lets it through. It is the gate call after a
// loss that uses up a position, not the loss report: with [0, 1] the first call reads entry 0 and
// the second entry 1, which leaves the index at 2.
TEST_F(AdConditionsTest, LosePatternsUseAPositionPerLossThatCouldShow) {
  Remote({{"interstitial_interval_seconds", "0"}, {"rewarded_grace_seconds", "0"}, {"lose_inter_config", "[0, 1]"}});
  InitAds();
  // A show entry is used up only while an interstitial is loaded, so without this the index would
  // not reach 2 below.
  ASSERT_TRUE(Ads().IsInterstitialAvailable());
  Conditions().OnLevelFailed();
  EXPECT_FALSE(Conditions().AreConditionsMet()) << "first loss: skipped by the pattern";
  Conditions().OnLevelFailed();
  EXPECT_TRUE(Conditions().AreConditionsMet()) << "second loss: shown";
  EXPECT_EQ(Conditions().LastLoseLevelIndex(), 2);
  Conditions().OnLevelSuccess();
  EXPECT_EQ(Conditions().LastLoseLevelIndex(), 0) << "a win resets the pattern";
  EXPECT_TRUE(Conditions().AreConditionsMet()) << "the pattern applies only after a loss";
  // The win set the index back to 0, so this loss reads the leading 0 of the pattern and is
  // skipped.
  Conditions().OnLevelFailed();
  EXPECT_FALSE(Conditions().AreConditionsMet()) << "from the first entry again";
}

// InitAds is left out on purpose, so no interstitial is loaded. The entry 1 then lets the request
// through but keeps its position for the next try, whereas an entry 0 moves the index on
// regardless.
TEST_F(AdConditionsTest, AShowPositionWithNoLoadedAdIsTriedAgain) {
  Remote({{"interstitial_interval_seconds", "0"}, {"rewarded_grace_seconds", "0"}, {"lose_inter_config", "[1]"}});
  // Even an interval of 0 needs strictly more than 0 s since the last interstitial, so the clock
  // must leave its start.
  At(1.0);
  Conditions().OnLevelFailed();
  EXPECT_TRUE(Conditions().AreConditionsMet()) << "the request goes on to the facade's loaded test";
  EXPECT_EQ(Conditions().LastLoseLevelIndex(), 0);
  // No new loss is reported: the last status is still a loss and the index still 0, so the next
  // call reads the new list's first entry.
  Remote({{"lose_inter_config", "[0]"}});
  EXPECT_FALSE(Conditions().AreConditionsMet()) << "a skip position is used up even without an ad";
  EXPECT_EQ(Conditions().LastLoseLevelIndex(), 1);
}

// With [3] a rewarded video takes the interstitial's place once three interstitials have been
// displayed. After a loss this also needs rewarded_lose_config on and a lose pattern that does not
// block.
TEST_F(AdConditionsTest, SwapsShowARewardedVideoInTheInterstitialsPlace) {
  const struct {
    const char* name;
    LevelStatus status;
    const char* rewardedLose;
    const char* loseList;
    bool swaps;
  } cases[] = {
      {"after a win", LevelStatus::Success, "0", "[]", true},
      {"after a loss, swaps off", LevelStatus::Fail, "0", "[]", false},
      {"after a loss, swaps on", LevelStatus::Fail, "1", "[]", true},
      {"after a loss the pattern blocked", LevelStatus::Fail, "1", "[0]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Remote({{"interstitial_interval_seconds", "0"},
            {"rewarded_grace_seconds", "0"},
            {"rewarded_inter_config", "[3]"},
            {"rewarded_lose_config", c.rewardedLose},
            {"lose_inter_config", c.loseList}});
    InitAds();
    if (c.status == LevelStatus::Success)
      Conditions().OnLevelSuccess();
    else
      Conditions().OnLevelFailed();
    for (int i = 0; i < 2; ++i) Conditions().InterstitialDisplayed();
    // InterstitialDisplayed stamps the current time, so a frame has to pass before the strict test
    // against an interval of 0 can succeed.
    Frame();
    // Only checked further down for the swapping cases, since the pattern [0] already refuses this
    // call after a loss.
    const bool beforeThree = Conditions().AreConditionsMet();
    EXPECT_EQ(RewardedShows(), 0u) << "two interstitials are not enough";
    Conditions().InterstitialDisplayed();
    Frame();
    // The call itself may start the video, so it is made once and its answer kept for the checks
    // below.
    const bool gate = Conditions().AreConditionsMet();
    EXPECT_EQ(RewardedShows(), c.swaps ? 1u : 0u);
    // A swap answers false, because the video has taken the place of the interstitial, and starts
    // the count again. Without a swap the three impressions stay counted.
    if (c.swaps) {
      EXPECT_FALSE(gate);
      EXPECT_TRUE(beforeThree);
      EXPECT_EQ(Ads().LastRewardedPlace(), "sdk_interstitial");
      EXPECT_EQ(Conditions().InterImpressionsInRewardedInterval(), 0);
      EXPECT_EQ(Conditions().CurrentInterRewardedIndex(), 0) << "the index wraps in a list of one";
    } else {
      EXPECT_EQ(Conditions().InterImpressionsInRewardedInterval(), 3);
    }
  }
}

// The count and the list index may change only when the swap video really starts. Otherwise a
// refusal would cost the player's next swap, and the interstitial must still be allowed.
TEST_F(AdConditionsTest, ASwapRefusedByTheCoolDownLeavesThePacingStateAlone) {
  Remote(
      {{"interstitial_interval_seconds", "0"}, {"rewarded_grace_seconds", "0"}, {"rewarded_inter_config", "[1, 2]"}});
  InitAds();
  Conditions().OnLevelSuccess();
  Conditions().InterstitialDisplayed();
  Frame();
  bool refusedAnswer = true;
  Ads().ShowRewardedVideo([&](bool r) { refusedAnswer = r; }, "Store Screen - Gain Coin");  // starts the cool-down
  // Only 1000 ms of wall clock since the player's video, which is still within the cool-down.
  utcMs += 1000;
  EXPECT_TRUE(Conditions().AreConditionsMet()) << "the interstitial goes on";
  EXPECT_EQ(Conditions().CurrentInterRewardedIndex(), 0);
  EXPECT_EQ(Conditions().InterImpressionsInRewardedInterval(), 1);
  EXPECT_EQ(RewardedShows(), 1u) << "only the player's own video";
  // Frames move the engine clock but not utcMs, so both are advanced. The wall clock is now 6000
  // ms past the player's video, the waiting swap goes ahead and the index moves from 0 to 1.
  Run(4.6);
  utcMs += 5000;
  EXPECT_FALSE(Conditions().AreConditionsMet()) << "after the cool-down the swap happens";
  EXPECT_EQ(Conditions().CurrentInterRewardedIndex(), 1);
}

// Two swaps in a list of three leave the index at 2, which is past the end once the remote list
// shrinks to one entry. The gate must still find a threshold of 1, swap, and end at index 0.
TEST_F(AdConditionsTest, AShorterSwapListBringsAStaleIndexIntoRange) {
  Remote({{"interstitial_interval_seconds", "0"},
          {"rewarded_grace_seconds", "0"},
          {"rewarded_inter_config", "[1, 1, 1]"}});
  InitAds();
  Conditions().OnLevelSuccess();
  for (int swap = 0; swap < 2; ++swap) {
    Conditions().InterstitialDisplayed();
    Frame();
    EXPECT_FALSE(Conditions().AreConditionsMet());
    Run(4.6);
    // Takes the wall clock past the cool-down started by this swap, or the next one would be
    // refused.
    utcMs += 6000;
  }
  ASSERT_EQ(Conditions().CurrentInterRewardedIndex(), 2);
  Remote({{"rewarded_inter_config", "[1]"}});
  Conditions().InterstitialDisplayed();
  Frame();
  EXPECT_FALSE(Conditions().AreConditionsMet());
  EXPECT_EQ(Conditions().CurrentInterRewardedIndex(), 0);
}

TEST_F(AdConditionsTest, IntervalListsBySessionDayAndCount) {
  const int64_t day = 86'400'000;
  // The id picks the counter and its list, and a counter past the end uses the last entry: session
  // 9 of [60, 45, 30] gives 30. Sessions count from 1, so session 1 reads entry 0; days and
  // impressions count from 0. An unusable list, a missing user record or an id without a list
  // falls back to the fixed 25.
  const struct {
    const char* name;
    const char* id;
    const char* key;
    const char* list;
    int session;
    int64_t sinceFirstTouch;
    int lifetimeInters;
    int sessionInters;
    bool record;
    int expected;
  } table[] = {
      {"session 1", "2", "ad_interval_sessions_config", "[60, 45, 30]", 1, 0, 0, 0, true, 60},
      {"session 2", "2", "ad_interval_sessions_config", "[60, 45, 30]", 2, 0, 0, 0, true, 45},
      {"session 3", "2", "ad_interval_sessions_config", "[60, 45, 30]", 3, 0, 0, 0, true, 30},
      {"session 9", "2", "ad_interval_sessions_config", "[60, 45, 30]", 9, 0, 0, 0, true, 30},
      {"empty list", "2", "ad_interval_sessions_config", "[]", 1, 0, 0, 0, true, 25},
      {"not json", "2", "ad_interval_sessions_config", "x", 1, 0, 0, 0, true, 25},
      {"not whole numbers", "2", "ad_interval_sessions_config", "[1.5]", 1, 0, 0, 0, true, 25},
      {"first day", "1", "ad_interval_days_config", "[50, 20]", 1, day - 1, 0, 0, true, 50},
      {"first instant", "1", "ad_interval_days_config", "[50, 20]", 1, 0, 0, 0, true, 50},
      {"day 1", "1", "ad_interval_days_config", "[50, 20, 10]", 1, day, 0, 0, true, 20},
      {"3 days and 1 ms", "1", "ad_interval_days_config", "[50, 20]", 1, 3 * day + 1, 0, 0, true, 20},
      {"lifetime inters 0", "3", "ad_interval_ads_config", "[40, 35]", 1, 0, 0, 0, true, 40},
      {"lifetime inters 1", "3", "ad_interval_ads_config", "[40, 35, 15]", 1, 0, 1, 0, true, 35},
      {"lifetime inters 5", "3", "ad_interval_ads_config", "[40, 35]", 1, 0, 5, 0, true, 35},
      {"session inters 1", "4", "ad_interval_session_ads_config", "[40, 35, 15]", 1, 0, 9, 1, true, 35},
      {"no user record", "2", "ad_interval_sessions_config", "[60]", 1, 0, 0, 0, false, 25},
      {"default id", "0", "ad_interval_sessions_config", "[60]", 1, 0, 0, 0, true, 25},
      {"unknown id", "7", "ad_interval_sessions_config", "[60]", 1, 0, 0, 0, true, 25},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Remote({{"interstitial_interval_seconds", "25"}, {"ad_interval_config_id", row.id}, {row.key, row.list}});
    // The first run is placed relative to the test's wall clock: one millisecond short of a day
    // still reads entry 0, and a full day reads entry 1.
    analytics.user = AdsUserFacts{utcMs - row.sinceFirstTouch, row.session, row.lifetimeInters, 0, 0, false};
    if (!row.record) analytics.user.reset();
    // The row with 9 lifetime but 1 session impression expects 35, the second entry, which proves
    // that id 4 uses the session count.
    analytics.sessionInterCount = row.sessionInters;
    EXPECT_EQ(Conditions().GetCurrentAdInterval(), row.expected);
    Remote({{row.key, "[30]"}});
  }
}

TEST_F(AdConditionsTest, UnparsableListsCountAsEmpty) {
  // A remote list nested past the parser's bound, too.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // One unfit element spoils the whole list, as in [1, "a"], and 99999999999 does not fit an int.
  for (const std::string& text : {std::string(""), std::string("x"), std::string("{}"), std::string("[1, \"a\"]"),
                                  std::string("[true]"), std::string("[99999999999]"), deep}) {
    // Keeps the 200,000-character text out of the failure messages.
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_FALSE(AdConditions::ParseIntList(text).has_value());
    // The gate has to take such a text as no pattern at all, so an interstitial after a loss is
    // not held back.
    Remote({{"interstitial_interval_seconds", "0"}, {"rewarded_grace_seconds", "0"}, {"lose_inter_config", text}});
    Conditions().OnLevelFailed();
    Frame();
    EXPECT_TRUE(Conditions().AreConditionsMet()) << "no pattern applies";
  }
  EXPECT_EQ(AdConditions::ParseIntList("[0, -3, 7]"), (std::vector<int>{0, -3, 7}));
}

}  // namespace
}  // namespace Orv::Ads::Testing
