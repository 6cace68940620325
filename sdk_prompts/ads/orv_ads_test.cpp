// The ads facade over the mediation stand-in: start-up, banner, interstitial and rewarded
// requests with every refusal calling back once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "platform/debug_console/debug_console.h"
#include "sdk_prompts/ads/ads_test_support.h"

namespace Orv::Ads::Testing {
namespace {

using Core::OrvAds;
using Platform::AdFormat;

// These three ids must equal the Android units in the fixture's settings. InitializedAdUnits is
// compared with them in this order: banner, interstitial, rewarded.
const std::string kBanner = "cupduel-android-banner";
const std::string kInter = "cupduel-android-interstitial";
const std::string kRewarded = "cupduel-android-rewarded";

// Adds two recorders to the shared ads fixture, one for SDK calls and one for rewarded answers.
// Table tests call TearDown and SetUp themselves before each row, so rows share no facade, clock
// stamp or analytics record.
class OrvAdsTest : public AdsTest {
 public:
  // The base fixture is set up first, since the lines below change state that it prepares.
  void SetUp() override {
    AdsTest::SetUp();
    // The rate-us prompt stays out of the way unless a test wants it.
    Engine::PlayerPrefs::SetInt("Orv.RateUsShown", 1);
    // The stored key alone would not be enough: from a PlayCount of 3 on, a prompt shown before is
    // due again while the player is unrated. With both set, ShouldShowThisLevel returns false for
    // every play count.
    analytics.user->IsGameRated = true;
  }
  // Counts recorded calls that equal the whole string, format and unit id included, so "load
  // INTER" without its id matches nothing. The comparison adds 0 or 1 for each entry.
  size_t SdkCalls(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : Platform::AdMediation::Current().Calls()) n += c == call;
    return n;
  }
  // Every result the callback received.
  std::function<void(bool)> Into(std::vector<bool>& results) {
    // The lambda keeps a reference, so the vector must outlive the request. Collecting into a
    // vector lets one comparison with {false} check both the answer and that it came once; a
    // second call would give two entries.
    return [&results](bool r) { results.push_back(r); };
  }
};

// Registration alone must add the commands, so they are looked up before the ads are initialised.
// The rest of the test runs two of them and watches their effect on the facade.
TEST_F(OrvAdsTest, TheDebugConsoleOffersTheAdCommands) {
  OrvAds::RegisterWithSdk();
  auto& console = Engine::Runtime::Current().Service<Platform::DebugServiceManager>();
  for (const char* name : {"ShowBanner", "HideBanner", "DestroyBanner", "ShowInterstitial", "ShowRewardedVideo"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(console.HasCommand(name));
  }
  Engine::LogCapture log;
  Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
  InitAds();
  EXPECT_NE(Ads().Banner(), nullptr);
  // The banner is destroyed first so that the ShowBanner command below ends in the refusal, which
  // leaves a log line to look for.
  EXPECT_TRUE(console.RunCommand("DestroyBanner"));
  EXPECT_EQ(Ads().Banner(), nullptr);
  EXPECT_TRUE(console.RunCommand("ShowBanner"));
  EXPECT_TRUE(log.Contains("No registered banner unit!")) << "the command reached the facade";
}

// Init is called directly because the InitAds helper returns only once the mediation is ready,
// which would hide the state in between.
TEST_F(OrvAdsTest, InitStartsTheMediationWithTheUnitsAndRequestsAdsOnceItIsReady) {
  int requested = 0;
  Ads().AdsRequested.Add([&] { ++requested; });
  Ads().Init(OrvAds::MediationMode::Primary);
  EXPECT_EQ(Sdk().InitializedAdUnits(), (std::vector<std::string>{kBanner, kInter, kRewarded}));
  EXPECT_FALSE(Sdk().IsAgeRestrictedUser());
  // Init by itself must not request ads. The ready signal arrives with the next frame, and only
  // then do the counter, the loads and the banner creation follow.
  EXPECT_EQ(requested, 0);
  Frame();
  EXPECT_TRUE(Ads().InitComplete());
  EXPECT_EQ(requested, 1);
  EXPECT_EQ(analytics.Count("InitCloudAnalytics"), 1u);
  EXPECT_TRUE(Core::Orv::Instance()->IsAttFlowCompleted);
  EXPECT_EQ(SdkCalls("load INTER " + kInter), 1u);
  EXPECT_EQ(SdkCalls("load REWARDED " + kRewarded), 1u);
  EXPECT_EQ(SdkCalls("create BANNER " + kBanner), 1u);
}

// In this mode AdsRequested still fires, so listeners can load ads of their own, but all three
// wrappers stay null.
TEST_F(OrvAdsTest, SecondaryModeRequestsAdsButCreatesNoWrapper) {
  int requested = 0;
  Ads().AdsRequested.Add([&] { ++requested; });
  InitAds(OrvAds::MediationMode::Secondary);
  EXPECT_EQ(requested, 1);
  EXPECT_EQ(Ads().Interstitial(), nullptr);
  EXPECT_EQ(Ads().Rewarded(), nullptr);
  EXPECT_EQ(Ads().Banner(), nullptr);
  std::vector<bool> results;
  // No frame runs between the request and the check, so the refusal has to call back inside
  // ShowRewardedVideo.
  Ads().ShowRewardedVideo(Into(results), "Revive Screen - Revive");
  EXPECT_EQ(results, std::vector<bool>{false});
}

// The settings are written before InitAds because the unit ids are taken from them at start-up.
// The other two formats must still get their wrappers.
TEST_F(OrvAdsTest, AnEmptyInterstitialUnitLeavesOnlyThatFormatOut) {
  WriteSettings({{"AndroidInterstitialAdUnitId", ""}});
  Engine::LogCapture capture;
  Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
  InitAds();
  EXPECT_EQ(Ads().Interstitial(), nullptr);
  EXPECT_NE(Ads().Rewarded(), nullptr);
  EXPECT_NE(Ads().Banner(), nullptr);
  EXPECT_TRUE(capture.Contains("Interstitial Ad Unit is empty!"));
  int completed = 0;
  // Conditions are ignored here so that the missing unit, not the pacing, is what refuses the
  // request. The completion still runs, as a caller waiting on it to continue the game would
  // otherwise hang.
  Ads().ShowInterstitial([&] { ++completed; }, true);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(capture.Contains("No registered Insterstitial Unit!"));
}

// Each row brings the facade to one refusal and names the log line that proves this refusal, and
// no other, gave the answer.
TEST_F(OrvAdsTest, RewardedRefusalsEachCallBackFalseOnce) {
  struct Case {
    const char* name;
    std::function<void(OrvAdsTest&)> prepare;
    const char* line;
  };
  const Case cases[] = {
      {"no rewarded unit", [](OrvAdsTest&) {}, "No rewarded video ad registered!"},
      {"inside the cool-down",
       [](OrvAdsTest& t) {
         t.InitAds();
         t.Ads().ShowRewardedVideo(nullptr, "first");
         // Only the wall clock moves, no frame runs. Of the 5000 ms cool-down 3800 ms are left,
         // which rounds up to the 4 seconds in the message.
         t.utcMs += 1200;
       },
       "Please cool down! 4 seconds Remaining"},
      {"not loaded",
       [](OrvAdsTest& t) {
         // Several failures are scripted because a failed load is tried again; a single one could
         // let a retry bring an ad in before the request.
         t.Sdk().ScriptLoads(AdFormat::Rewarded, {false, false, false, false});
         t.InitAds();
       },
       "Rewarded Video is not loaded yet!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already called SetUp for the first row, so each pass closes the open
    // fixture and starts a new one. The last one is closed by the framework.
    TearDown();
    SetUp();
    c.prepare(*this);
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
    Engine::LogCapture capture;
    std::vector<bool> results;
    Ads().ShowRewardedVideo(Into(results), "Store Screen - Gain Coin");
    // The extra four seconds give a late second callback time to show up in the results.
    Run(4.0);
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(capture.Contains(c.line));
  }
  // SetUp starts the analytics record afresh, so this count covers the last row only. The
  // not-loaded row has to stay last for the check to mean what it says.
  EXPECT_EQ(analytics.Count("LogMissedOpportunity(Rewarded)"), 1u) << "the not-loaded refusal is a missed opportunity";
}

// The remaining time is 5000 ms minus the elapsed time, rounded up to whole seconds: 300 leaves
// 4700 and reads 5, 4999 leaves 1 and still reads 1. At exactly 5000 the request passes.
TEST_F(OrvAdsTest, CoolDownRemainingSecondsAndItsEnd) {
  InitAds();
  const struct {
    int64_t elapsed;
    const char* line;  // null: passes
  } table[] = {{300, "Please cool down! 5 seconds Remaining"},
               {1200, "Please cool down! 4 seconds Remaining"},
               {4999, "Please cool down! 1 seconds Remaining"},
               {5000, nullptr}};
  Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
  for (const auto& row : table) {
    SCOPED_TRACE(row.elapsed);
    // The request below stamps the cool-down at this time, so it is saved before the frames run.
    const int64_t start = utcMs;
    Ads().ShowRewardedVideo(nullptr, "a");  // not loaded or loaded: the stamp is set either way
    // Lets the first video close, since a request made while one is on screen is refused for that
    // reason instead.
    Run(4.5);
    // Set from the saved start, not added to the current value, so the elapsed time is exact
    // whatever the frames did to the clock.
    utcMs = start + row.elapsed;
    Engine::LogCapture capture;
    std::vector<bool> results;
    Ads().ShowRewardedVideo(Into(results), "b");
    if (row.line) {
      EXPECT_TRUE(capture.Contains(row.line));
      EXPECT_EQ(results, std::vector<bool>{false});
    } else {
      EXPECT_FALSE(capture.Contains("Please cool down!"));
      Run(4.5);
      EXPECT_EQ(results, std::vector<bool>{true});
    }
    // Moves past this row's cool-down, so that the next row's first request is accepted and sets
    // its own stamp.
    utcMs += 10000;
    Run(1.5);
  }
}

// A request refused for want of an ad still sets the stamp, so repeated taps are held back too.
TEST_F(OrvAdsTest, ARefusedNotLoadedRequestStartsACoolDownButAClockSetBackDoesNotLockVideos) {
  Sdk().ScriptLoads(AdFormat::Rewarded, {false, false, false, false, false, false});
  InitAds();
  Ads().ShowRewardedVideo(nullptr, "a");
  utcMs += 100;
  EXPECT_TRUE(Ads().IsRewardedCoolingDown());
  // The elapsed time is now 100 - 3,600,000 ms, a negative number. A plain "less than 5000" test
  // would count that as cooling down and refuse videos for about an hour.
  utcMs -= 3'600'000;  // the device clock set back an hour
  EXPECT_FALSE(Ads().IsRewardedCoolingDown());
}

// The third row has the reward arrive after the ad is hidden, so the hidden event alone cannot
// decide the answer: a false given at once would lose an earned reward.
TEST_F(OrvAdsTest, RewardedCompletionsReportTheRewardAndStartTheGraceOnlyThen) {
  const struct {
    const char* name;
    void (*script)(Platform::AdMediation&);
    bool rewarded;
  } cases[] = {
      {"watched", [](Platform::AdMediation&) {}, true},
      {"closed early", [](Platform::AdMediation& s) { s.WithholdNextReward(); }, false},
      {"reward after hidden", [](Platform::AdMediation& s) { s.RewardAfterHiddenNext(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    InitAds();
    int before = 0;
    Ads().OnBeforeRewardedShown.Add([&] { ++before; });
    c.script(Sdk());
    std::vector<bool> results;
    Ads().ShowRewardedVideo(Into(results), "Win Screen - Win More");
    // The event fires within the call itself, before any frame runs.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(Ads().LastRewardedPlace(), "Win Screen - Win More");
    Run(3.3);
    EXPECT_EQ(results, std::vector<bool>{c.rewarded});
    // The stamp stays 0 for a video closed early, so a player without a reward does not get the
    // pause in interstitials either.
    EXPECT_EQ(Ads().GetAdConditions().LastRewardedShownTime() > 0, c.rewarded);
    EXPECT_EQ(analytics.Count("OnImpressionRequested(Rewarded)"), 1u);
    // The purchase is logged once in every row, the one without a reward included: it follows the
    // impression, not the reward.
    EXPECT_EQ(analytics.Count("LogAdPurchase(" + kRewarded + ",REWARDED)"), 1u);
  }
}

// One answer is pending at a time. The second request must not replace the first one's callback,
// or the first caller would never hear of its reward.
TEST_F(OrvAdsTest, ASecondRewardedRequestWhileAVideoIsOnScreenIsRefusedAndTheFirstKeepsItsAnswer) {
  Remote({{"interstitial_interval_seconds", "0"}});
  InitAds();
  std::vector<bool> first, second;
  Ads().ShowRewardedVideo(Into(first), "a");
  // 6000 ms is past the 5000 ms cool-down, which leaves the video on screen as the reason for the
  // refusal. No frames run, so that video is still open.
  utcMs += 6000;
  Ads().ShowRewardedVideo(Into(second), "b");
  EXPECT_EQ(second, std::vector<bool>{false});
  Run(3.3);
  EXPECT_EQ(first, std::vector<bool>{true});
}

// Whatever the refusal, the caller's completion must run once, because the game goes on from
// there.
TEST_F(OrvAdsTest, InterstitialRefusalsEachRunTheCompletionOnce) {
  struct Case {
    const char* name;
    std::function<void(OrvAdsTest&)> prepare;
    bool ignoreConditions;
    const char* line;
  };
  // Only the pacing row respects the conditions. The other two ignore them, otherwise the pacing
  // could refuse first and their own log lines would never appear.
  const Case cases[] = {
      {"no unit", [](OrvAdsTest&) {}, true, "No registered Insterstitial Unit!"},
      {"pacing refuses", [](OrvAdsTest& t) { t.InitAds(); }, false, "Interstitial conditions are not ready yet!"},
      {"not loaded",
       [](OrvAdsTest& t) {
         t.Sdk().ScriptLoads(AdFormat::Interstitial, {false, false, false});
         t.InitAds();
       },
       true, "Interstitial is not ready to be displayed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare(*this);
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
    Engine::LogCapture capture;
    int completed = 0;
    Ads().ShowInterstitial([&] { ++completed; }, c.ignoreConditions);
    Run(4.0);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(capture.Contains(c.line));
  }
  // As with the rewarded table, these counts belong to the last row. A request that passes the
  // unit and pacing checks counts as a requested impression even when no ad is loaded, and as a
  // missed opportunity besides.
  EXPECT_EQ(analytics.Count("LogMissedOpportunity(Interstitial)"), 1u);
  EXPECT_EQ(analytics.Count("OnImpressionRequested(Interstitial)"), 1u);
}

// The two callbacks mark the ends of the ad: the before event fires inside the call, the
// completion only after the close. The close also stamps the time and counts one impression for
// the pacing.
TEST_F(OrvAdsTest, AShownInterstitialCompletesAtItsCloseAndStampsThePacingClock) {
  InitAds();
  int before = 0, completed = 0;
  Ads().OnBeforeInterstitialShown.Add([&] { ++before; });
  Ads().ShowInterstitial([&] { ++completed; }, true);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(completed, 0) << "not before the close";
  Run(3.3);
  EXPECT_EQ(completed, 1);
  EXPECT_GT(Ads().GetAdConditions().LastInterstitialShownTime(), 0.0f);
  EXPECT_EQ(Ads().GetAdConditions().InterImpressionsInRewardedInterval(), 1);
  EXPECT_EQ(analytics.Count("LogAdPurchase(" + kInter + ",INTER)"), 1u);
}

// A display that fails counts as no impression, so the stamp stays 0 and the next interstitial is
// not delayed by an ad nobody saw.
TEST_F(OrvAdsTest, AFailedInterstitialDisplayEndsItsRequestOnceWithoutStampingAndNotAtTheNextClose) {
  InitAds();
  int completed = 0;
  Sdk().FailNextDisplay(AdFormat::Interstitial);
  Ads().ShowInterstitial([&] { ++completed; }, true);
  Frames(2);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(Ads().GetAdConditions().LastInterstitialShownTime(), 0.0f);
  Run(2.5);  // the back-off's next ad
  int second = 0;
  // A second, successful ad is needed to show that the failed request's callback was dropped; if
  // it were kept, this ad's close would run it again.
  Ads().ShowInterstitial([&] { ++second; }, true);
  Run(3.3);
  EXPECT_EQ(completed, 1) << "the failed request is not completed again";
  EXPECT_EQ(second, 1);
}

// Destroying a format answers its open request inside the call, before any frame runs: the
// completion for an interstitial, false for a rewarded video.
TEST_F(OrvAdsTest, DestroyingTheFormatsEndsTheirPendingRequestsOnce) {
  InitAds();
  int interstitial = 0;
  std::vector<bool> rewarded;
  Ads().ShowInterstitial([&] { ++interstitial; }, true);
  Ads().DestroyIntersitital();
  EXPECT_EQ(interstitial, 1);
  EXPECT_EQ(Ads().GetAdConditions().LastInterstitialShownTime(), 0.0f);
  Ads().ShowRewardedVideo(Into(rewarded), "Gift Screen - Claim Coin");
  Ads().DestroyRewarded();
  EXPECT_EQ(rewarded, std::vector<bool>{false});
  // Runs past the time at which both ads would have closed, to show that a late close does not
  // answer a second time.
  Run(4.0);
  EXPECT_EQ(interstitial, 1);
  EXPECT_EQ(rewarded, std::vector<bool>{false});
  EXPECT_EQ(Ads().Interstitial(), nullptr);
  EXPECT_EQ(Ads().Rewarded(), nullptr);
}

// Before initialisation a show request is only remembered. A later one replaces its callback, a
// hide cancels it, and the start-up then shows the banner at most once.
TEST_F(OrvAdsTest, BannerAskedBeforeInitialisationIsShownWithTheLastCallback) {
  const struct {
    const char* name;
    bool twice;
    bool hideBetween;
  } cases[] = {{"once", false, false}, {"twice: the second callback", true, false}, {"hidden before", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
    Engine::LogCapture capture;
    std::vector<std::string> calls;
    Ads().ShowBanner([&](float h) { calls.push_back("first " + std::to_string(static_cast<int>(h))); });
    if (c.twice) Ads().ShowBanner([&](float h) { calls.push_back("second " + std::to_string(static_cast<int>(h))); });
    if (c.hideBetween) Ads().HideBanner();
    InitAds();
    const bool shown = !c.hideBetween;
    EXPECT_EQ(Ads().IsBannerShowing(), shown);
    EXPECT_EQ(Sdk().IsBannerShowing(kBanner), shown);
    size_t logged = 0;
    // The lines are counted, not just searched, so two requests that led to two shows would be
    // noticed.
    for (const auto& line : capture.Lines())
      logged += line.find("Showing banner before initialization ...") != std::string::npos;
    EXPECT_EQ(logged, shown ? 1u : 0u);
    if (!shown) {
      EXPECT_TRUE(calls.empty());
    } else if (c.twice)
      EXPECT_EQ(calls, std::vector<std::string>{"second 50"});
    else
      EXPECT_EQ(calls, std::vector<std::string>{"first 50"});
  }
}

// After initialisation a request that changes nothing is only logged: hiding a hidden banner, or
// showing a visible one.
TEST_F(OrvAdsTest, BannerShowAndHideAfterInitialisation) {
  InitAds();
  Components::Log::Instance().SetLogLevel(Components::LogLevel::Info);
  Engine::LogCapture capture;
  Ads().HideBanner();
  EXPECT_TRUE(capture.Contains("Banner is not showing!"));
  int first = 0, second = 0;
  Ads().ShowBanner([&](float) { ++first; });
  Ads().ShowBanner([&](float) { ++second; });
  EXPECT_TRUE(capture.Contains("Banner is already showing!"));
  // Long enough to contain a banner load after the show, which is when the accepted callback gets
  // its height.
  Run(31.0);
  EXPECT_EQ(first, 1) << "called at the next banner load";
  EXPECT_EQ(second, 0) << "the callback of a refused show is dropped";
  Ads().HideBanner();
  EXPECT_FALSE(Ads().IsBannerShowing());
  EXPECT_FALSE(Sdk().IsBannerShowing(kBanner));
  Ads().DestroyBanner();
  // The same call before initialisation would be remembered. After DestroyBanner it is refused,
  // since there is no unit left to show it.
  Ads().ShowBanner(nullptr);
  EXPECT_TRUE(capture.Contains("No registered banner unit!"));
}

// With the prompt due, the request runs its completion and ends there: no SDK show and no
// requested impression.
TEST_F(OrvAdsTest, TheRateUsPromptTakesTheInterstitialsTurnEvenWhenConditionsAreIgnored) {
  InitAds();
  Engine::PlayerPrefs::DeleteKey("Orv.RateUsShown");
  // The fourth value is the PlayCount. With 3 plays, the key deleted and no rating,
  // ShouldShowThisLevel returns true without looking at the configured level or session.
  analytics.user = AdsUserFacts{0, 1, 0, 3, 0, false};  // three levels started, never rated
  std::vector<std::string> order;
  // The callback notes the time scale at the moment it runs. A value other than 0 proves that the
  // caller is let go on before Show pauses the game.
  Ads().ShowInterstitial([&] { order.push_back(Engine::Time::timeScale() == 0.0f ? "after prompt" : "before prompt"); },
                         true);
  EXPECT_EQ(order, std::vector<std::string>{"before prompt"});
  EXPECT_EQ(Engine::Time::timeScale(), 0.0f) << "the prompt pauses the game";
  EXPECT_EQ(SdkCalls("show INTER " + kInter), 0u);
  EXPECT_EQ(analytics.Count("OnImpressionRequested(Interstitial)"), 0u);
}

// No InitAds is needed, as the pacing state exists before the mediation starts. Only Fail and
// Success are stored; Restart comes in between to show that it does not overwrite the Fail.
TEST_F(OrvAdsTest, LevelResultsMoveThePacingState) {
  using Analytics::Events::LevelStatus;
  auto& conditions = Ads().GetAdConditions();
  Ads().OnLevelResult(static_cast<int>(LevelStatus::Fail));
  EXPECT_EQ(conditions.LastLevelStatus(), LevelStatus::Fail);
  Ads().OnLevelResult(static_cast<int>(LevelStatus::Restart));
  EXPECT_EQ(conditions.LastLevelStatus(), LevelStatus::Fail) << "other statuses leave it";
  Ads().OnLevelResult(static_cast<int>(LevelStatus::Success));
  EXPECT_EQ(conditions.LastLevelStatus(), LevelStatus::Success);
}

}  // namespace
}  // namespace Orv::Ads::Testing
