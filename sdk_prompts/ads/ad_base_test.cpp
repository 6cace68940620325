// The format bases and their mediation wrappers on the mediation stand-in: load cycles with the
// back-off, completions, failures, and events of other units.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "sdk_prompts/ads/ads_test_support.h"
#include "sdk_prompts/ads/mediation_ads.h"

namespace Orv::Ads::Testing {
namespace {

using Mediation::MediationBanner;
using Mediation::MediationInterstitial;
using Mediation::MediationRewarded;
using Platform::AdFormat;

// Checks requests by the calls the mediation SDK recorded, not by what the units say about
// themselves. Labels must match a recorded call exactly, unit name included, so loads of different
// units are counted apart.
class AdFormatTest : public AdsTest {
 protected:
  size_t Loads(const std::string& label) const {
    size_t n = 0;
    for (const auto& call : Platform::AdMediation::Current().Calls()) n += call == label;
    return n;
  }
  // Game time of each new load call while running `seconds` of real time in 0.01 s frames.
  std::vector<double> LoadTimes(const std::string& label, double seconds) {
    std::vector<double> times;
    // Loads made before this call are left out; only new ones get a time.
    size_t seen = Loads(label);
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
      Frame(0.01);
      // The count is read once per frame, so several loads within one frame each add an entry with
      // the same time.
      for (size_t now = Loads(label); seen < now; ++seen) times.push_back(Engine::Time::timeAsDouble());
    }
    return times;
  }
};

// The row for 0 failures matters most: a delay of exactly 0 is what lets a first request skip the
// wait.
TEST_F(AdFormatTest, BackoffDelaysAreTheNaturalLogOfFailuresPlusOne) {
  const struct {
    int failures;
    float seconds;
  } table[] = {{0, 0.0f},       {1, 0.6931472f},  {2, 1.0986123f}, {3, 1.3862944f},
               {5, 1.7917595f}, {10, 2.3978953f}, {20, 3.0445224f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.failures);
    EXPECT_NEAR(AdBase::BackoffDelay(row.failures), row.seconds, 1e-6f);
  }
}

// Runs the same three failures at normal and double time scale. The waits are game time and the
// load latency is real time, so only the latency term changes when measured on the game clock.
TEST_F(AdFormatTest, AutoFetchingInterstitialRetriesWithGrowingWaitsOfGameTimeAndResetsOnSuccess) {
  const struct { float timeScale; } cases[] = {{1.0f}, {2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeScale);
    // The fixture is rebuilt by hand for each case, because gtest runs SetUp only once per test.
    TearDown();
    SetUp();
    Engine::Time::SetTimeScale(c.timeScale);
    Sdk().ScriptLoads(AdFormat::Interstitial, {false, false, false});
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Debug);
    Engine::LogCapture capture;
    MediationInterstitial inter("i", true);
    EXPECT_EQ(Loads("load INTER i"), 1u) << "the first request happens inside the constructor";
    EXPECT_FALSE(capture.Contains("Backing off")) << "a first request waits for nothing";

    // Each load answers after 1 s of real time; a failure waits ln(k + 1) s of game time.
    auto times = LoadTimes("load INTER i", 12.0);
    ASSERT_GE(times.size(), 3u);
    // At scale 1 the retries are due near 1 + 0.693 = 1.693, then 1.693 + 1 + 1.099 = 3.792, then
    // 3.792 + 1 + 1.386 = 6.178. At scale 2 each latency counts as 2.
    const double latency = 1.0 * c.timeScale;  // the stand-in's real second, in game time
    const double waits[] = {0.6931472, 1.0986123, 1.3862944};
    double previous = 0;
    for (size_t k = 0; k < 3; ++k) {
      const double expected = previous + latency + waits[k];
      // The tolerance is slightly more than one frame, which is 0.01 s of real time and so 0.02 s
      // of game time at scale 2.
      EXPECT_NEAR(times[k], expected, 0.011 * c.timeScale + 1e-3) << "retry " << k + 1;
      // Continues from the measured time and not the expected one, so frame rounding does not add
      // up over the retries.
      previous = times[k];
    }
    EXPECT_EQ(times.size(), 3u) << "the fourth load fills and nothing more is requested";
    EXPECT_TRUE(inter.IsLoaded());
    EXPECT_EQ(inter.RetryCount(), 0);
    EXPECT_TRUE(capture.Contains("Backing off for 0.6931472s: i"));
    EXPECT_TRUE(capture.Contains("Requesting ad i after 1.3862944s"));

    // After the success the count starts again: the next failure waits ln 2 again.
    Sdk().ScriptLoads(AdFormat::Interstitial, {false});
    Sdk().ShowInterstitial("i");
    // The first load seen here is the one the close requests; it fails as scripted, and the second
    // is its retry.
    auto again = LoadTimes("load INTER i", 6.0);
    ASSERT_GE(again.size(), 2u);
    EXPECT_NEAR(again[1] - again[0], latency + 0.6931472, 0.011 * c.timeScale + 1e-3);
  }
}

TEST_F(AdFormatTest, DestroyStopsAWaitingBackoff) {
  Sdk().ScriptLoads(AdFormat::Interstitial, {false});
  auto inter = std::make_unique<MediationInterstitial>("i", true);
  // The load fails after 1 s and the retry is due near 1.69 s, so at 1.1 s the routine is still
  // waiting.
  Run(1.1);
  ASSERT_EQ(inter->RetryCount(), 1);
  ASSERT_TRUE(inter->IsBackingOff());
  inter->Destroy();
  // Runs well past the moment at which the stopped retry would have fired.
  Run(2.0);
  EXPECT_EQ(Loads("load INTER i"), 1u) << "no request follows a destroy";
}

TEST_F(AdFormatTest, InterstitialCloseCompletesOnceAndRequestsTheNextAdAtOnce) {
  Sdk().ClickNextShow(AdFormat::Interstitial);
  MediationInterstitial inter("i", true);
  Run(1.2);
  ASSERT_TRUE(inter.IsLoaded());
  int completed = 0, showing = 0;
  inter.OnComplete.Add([&] { ++completed; });
  inter.OnShowing.Add([&] { ++showing; });
  inter.Show();
  EXPECT_EQ(showing, 1);
  Run(3.2);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(inter.OnComplete.HasSubscribers()) << "completion handlers are dropped after the close";
  EXPECT_EQ(Loads("load INTER i"), 2u) << "the close requests a new ad at once";
  EXPECT_EQ(analytics.Count("LogGenericEvent(inter_click)"), 1u);
  // Two loads were requested but only the first has been answered, so there is one record.
  EXPECT_EQ(analytics.Count("LogAdStatistics(Interstitial,i)"), 1u);
}

// The completion belongs to the show that failed. Left in place, it would run when some later ad
// closes and report a show that never happened.
TEST_F(AdFormatTest, InterstitialDisplayFailureDetachesThePendingCompletionAndRetriesAsALoadFailure) {
  MediationInterstitial inter("i", true);
  Run(1.2);
  int completed = 0, displayFailed = 0;
  inter.OnComplete.Add([&] { ++completed; });
  inter.OnDisplayFailed.Add([&] { ++displayFailed; });
  Sdk().FailNextDisplay(AdFormat::Interstitial);
  inter.Show();
  Frames(2);
  EXPECT_EQ(displayFailed, 1);
  EXPECT_EQ(inter.RetryCount(), 1);
  EXPECT_TRUE(inter.IsBackingOff());
  EXPECT_FALSE(inter.OnComplete.HasSubscribers()) << "the failed show's completion is not left for a later close";
  // The back-off of 0.69 s and the 1 s load together take about 1.69 s, which fits into these 2 s.
  Run(2.0);  // the back-off's new ad loads
  inter.Show();
  Run(3.2);
  EXPECT_EQ(completed, 0) << "the next close does not run the failed show's completion";
}

// Covers the orders in which the reward and hidden callbacks can arrive. The completion must
// report the reward even when it comes after the hidden callback.
TEST_F(AdFormatTest, RewardedCompletionCountsTheRewardWhereverItArrivesBeforeDelivery) {
  const struct {
    const char* name;
    void (*script)(Platform::AdMediation&);
    bool expected;
  } cases[] = {
      {"reward then hidden", [](Platform::AdMediation&) {}, true},
      {"closed without a reward", [](Platform::AdMediation& s) { s.WithholdNextReward(); }, false},
      {"reward after hidden", [](Platform::AdMediation& s) { s.RewardAfterHiddenNext(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MediationRewarded rewarded("r", true);
    Run(1.2);
    ASSERT_TRUE(rewarded.IsLoaded());
    std::vector<bool> results;
    rewarded.OnComplete = [&](bool r) { results.push_back(r); };
    c.script(Sdk());
    rewarded.Show();
    Run(3.3);
    // Comparing the whole vector checks the value and also that the callback ran exactly once.
    EXPECT_EQ(results, std::vector<bool>{c.expected});
    EXPECT_FALSE(rewarded.ReceivedReward()) << "the flag is cleared for the next video";
    EXPECT_EQ(Loads("load REWARDED r"), 2u) << "hidden requests the next video";
  }
}

// Unlike an interstitial, a rewarded ad that fails to play does not raise the retry count. With
// the count at 0 the reload has no wait, so two frames are enough to see it.
TEST_F(AdFormatTest, RewardedDisplayFailureCompletesFalseAndReloadsWithoutCountingAFailure) {
  MediationRewarded rewarded("r", true);
  Run(1.2);
  std::vector<bool> results;
  rewarded.OnComplete = [&](bool r) { results.push_back(r); };
  Sdk().FailNextDisplay(AdFormat::Rewarded);
  rewarded.Show();
  Frames(2);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(rewarded.RetryCount(), 0);
  EXPECT_EQ(Loads("load REWARDED r"), 2u);
}

// The base Request sets its flags without any check, so dropping repeated requests is up to the
// wrapper. Both states are tried: first during the load, then with the ad ready.
TEST_F(AdFormatTest, RewardedRequestsNothingWhileFetchingOrReady) {
  MediationRewarded rewarded("r", true);
  EXPECT_TRUE(rewarded.IsFetching);
  rewarded.Request();
  EXPECT_EQ(Loads("load REWARDED r"), 1u);
  Run(1.2);
  EXPECT_FALSE(rewarded.IsFetching);
  rewarded.Request();
  EXPECT_EQ(Loads("load REWARDED r"), 1u);
  EXPECT_EQ(analytics.Count("LogAdStatistics(Rewarded,r)"), 1u);
}

// Three foreign loads run beside the units' own. Callbacks matched by format alone would raise the
// count above 2.
TEST_F(AdFormatTest, EventsOfOtherUnitsChangeNothing) {
  MediationInterstitial inter("i", true);
  MediationRewarded rewarded("r", true);
  MediationBanner banner("b");
  int loaded = 0;
  inter.OnAdLoaded.Add([&] { ++loaded; });
  rewarded.OnAdLoaded.Add([&] { ++loaded; });
  banner.OnAdLoaded.Add([&] { ++loaded; });
  Sdk().LoadInterstitial("other");
  Sdk().LoadRewardedAd("other");
  Sdk().CreateBanner("other", Platform::BannerPosition::BottomCenter);
  Run(0.5);
  Run(0.6);  // every load answers; only the units' own count
  EXPECT_EQ(loaded, 2) << "the banner base does not raise OnAdLoaded; interstitial and rewarded do";
  Sdk().ScriptLoads(AdFormat::Interstitial, {false});
  Sdk().LoadInterstitial("other2");
  Run(1.1);
  // The scripted failure went to the other unit, so this one must not count it or back off.
  EXPECT_EQ(inter.RetryCount(), 0);
}

// Follows one banner through four stages: a load while not shown, a refresh while shown, a refresh
// that fails, and a hide. The counters are cumulative, so each expectation depends on the stages
// before it.
TEST_F(AdFormatTest, BannerLoadsCallTheShownCallbackOnceAndRaiseShowingOnlyWhileShown) {
  int showing = 0, hiding = 0, clicked = 0, failed = 0;
  BannerAd::OnBannerShowing().Add([&] { ++showing; });
  BannerAd::OnBannerHiding().Add([&] { ++hiding; });
  MediationBanner banner("b");
  std::vector<float> heights;
  banner.OnAdShown = [&](float h) { heights.push_back(h); };
  banner.OnAdClicked.Add([&] { ++clicked; });
  banner.OnAdFailed.Add([&] { ++failed; });
  Run(1.2);
  EXPECT_EQ(heights, std::vector<float>{50.0f});
  EXPECT_EQ(showing, 0) << "loaded while not shown";
  banner.Show();
  Sdk().ClickBanner("b");
  Run(30.5);  // the refresh
  EXPECT_EQ(heights.size(), 1u) << "the callback is used once";
  EXPECT_EQ(showing, 1);
  EXPECT_EQ(clicked, 1);
  // One record for the first load and one for the refresh.
  EXPECT_EQ(analytics.Count("LogAdStatistics(Banner,b)"), 2u);
  Sdk().ScriptLoads(AdFormat::Banner, {false});
  Run(30.5);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(hiding, 1) << "a failed banner hides the backdrop";
  banner.Hide();
  // The failed refresh raised the first hiding event and Hide raises the second.
  EXPECT_EQ(hiding, 2);
  EXPECT_FALSE(Sdk().IsBannerShowing("b"));
  // These events are static and outlive the test, while their handlers hold references to its
  // local counters. They must be emptied before the counters go out of scope.
  BannerAd::OnBannerShowing() = {};
  BannerAd::OnBannerHiding() = {};
}

TEST_F(AdFormatTest, LoadTimesRunOnTheEngineClockFromTheRequestAndABannersFromItsCreationThenItsPreviousLoad) {
  struct Case {
    const char* name;
    // A shared_ptr<void> remembers how to delete the object it was made with, so units of
    // different types fit into one table.
    std::function<std::shared_ptr<void>()> make;
    const char* call;
  };
  const Case cases[] = {
      {"interstitial", [] { return std::make_shared<MediationInterstitial>("i", true); },
       "LogAdStatistics(Interstitial,i)"},
      {"rewarded", [] { return std::make_shared<MediationRewarded>("r", true); }, "LogAdStatistics(Rewarded,r)"},
      {"banner", [] { return std::make_shared<MediationBanner>("b"); }, "LogAdStatistics(Banner,b)"},
  };
  const double fill = Sdk().Settings().fillLatencySeconds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts an empty record for each case, so the counts below belong to one unit only.
    analytics = RecordingAnalytics{};
    const double requested = Engine::Time::realtimeSinceStartup();
    auto unit = c.make();
    // The wall clock's jumps are no part of a load.
    utcMs += 5'000;
    Run(1.2);
    ASSERT_EQ(analytics.Count(c.call), 1u);
    ASSERT_EQ(analytics.loadSeconds.size(), 1u);
    // Both ends are read from the real-time engine clock, so the 5 s jump of the wall clock would
    // show up here if it leaked into the result.
    EXPECT_NEAR(analytics.loadSeconds[0], analytics.loadedAt[0] - requested, 1e-9);
    EXPECT_GE(analytics.loadSeconds[0], fill - 1e-9);
    // The margin of 0.2 s is two frames of 0.1 s, since a load is noticed only when a frame runs.
    EXPECT_LT(analytics.loadSeconds[0], fill + 0.2);
  }
  // A shown banner's refresh reports the time since its previous load.
  analytics = RecordingAnalytics{};
  MediationBanner banner("b2");
  Run(1.2);
  banner.Show();
  // The jump is far larger than the accepted range below, so a refresh timed by the wall clock
  // would fail.
  utcMs += 90'000;
  Run(32);
  ASSERT_EQ(analytics.loadSeconds.size(), 2u);
  // Within a frame (0.1 s): the refresh is timed from the frame after the previous load's report.
  EXPECT_NEAR(analytics.loadSeconds[1], analytics.loadedAt[1] - analytics.loadedAt[0], 0.11);
  // The lower bound rules out a time measured from the refresh request alone, which would be about
  // the fill latency.
  EXPECT_GT(analytics.loadSeconds[1], Sdk().Settings().bannerRefreshSeconds - 1e-9);
  EXPECT_LT(analytics.loadSeconds[1], Sdk().Settings().bannerRefreshSeconds + fill + 0.2);
}

}  // namespace
}  // namespace Orv::Ads::Testing
