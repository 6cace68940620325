/*
 * Drives the ad mediation SDK through a runtime on a fake clock, so load latency, time on screen
 * and banner refresh pass as simulated frames without real waiting. The event tests act on
 * AdMediation::Current(), advance frames and compare what their handlers collected with an
 * expected list, so order counts as much as content. Tests that walk a table of cases tear the
 * fixture down and set it up again for each row. Frame counts are chosen to land clearly before or
 * after a deadline, at 0.1 s a frame.
 */
#include "platform/ad_mediation/ad_mediation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/resources/resources.h"

namespace Platform {
namespace {

class AdMediationTest : public ::testing::Test {
 protected:
  // The asset directory is set before the runtime is built and its first frame runs, so whatever
  // those steps load comes from the repository's data folder. Table tests call this again by hand
  // after TearDown, so it must work more than once on the same fixture.
  void SetUp() override {
    Engine::Resources::SetAssetDirectory(std::string(CUPDUEL_SOURCE_DIR) + "/data");
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    Frame();
  }
  // The runtime goes first, while the asset directory still names the data folder; only then is
  // the directory reset.
  void TearDown() override {
    runtime.reset();
    Engine::Resources::SetAssetDirectory("");
  }
  // The clock moves before the frame runs, so the frame sees the new time. With the default step,
  // ten frames are one simulated second.
  void Frame(double seconds = 0.1) {
    clock->Advance(seconds);
    runtime->Frame();
  }
  void Frames(int n, double seconds = 0.1) {
    for (int i = 0; i < n; ++i) Frame(seconds);
  }
  AdMediation& Sdk() { return AdMediation::Current(); }
  // Records every full-screen event of a format into the journal.
  void Record(FullscreenEvents& events, const std::string& label) {
    // The label is captured by value because the handlers run after Record has returned; capturing
    // this sends their entries to the fixture's journal.
    events.OnAdLoadedEvent.Add(
        [this, label](const std::string& u, const AdInfo&) { journal.push_back(label + " loaded " + u); });
    events.OnAdLoadFailedEvent.Add([this, label](const std::string& u, const ErrorInfo& e) {
      // Failure entries end with the error code, so a test can tell one cause from another, as in
      // "inter load failed i 204".
      journal.push_back(label + " load failed " + u + " " + std::to_string(e.Code));
    });
    events.OnAdDisplayedEvent.Add(
        [this, label](const std::string& u, const AdInfo&) { journal.push_back(label + " displayed " + u); });
    events.OnAdDisplayFailedEvent.Add([this, label](const std::string& u, const ErrorInfo& e, const AdInfo&) {
      journal.push_back(label + " display failed " + u + " " + std::to_string(e.Code));
    });
    events.OnAdClickedEvent.Add(
        [this, label](const std::string& u, const AdInfo&) { journal.push_back(label + " clicked " + u); });
    events.OnAdHiddenEvent.Add(
        [this, label](const std::string& u, const AdInfo&) { journal.push_back(label + " hidden " + u); });
    events.OnAdRevenuePaidEvent.Add([this, label](const std::string& u, const AdInfo& info) {
      journal.push_back(label + " revenue " + u + " " + info.NetworkName);
    });
  }

  // Shared with the runtime, so advancing it here moves the runtime's time. The same clock serves
  // every SetUp of a test and does not go back to 10 when the runtime is rebuilt.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>(10.0);
  std::unique_ptr<Engine::Runtime> runtime;
  std::vector<std::string> journal;
};

TEST_F(AdMediationTest, TheRepositoryAssetHoldsTheDefaults) {
  const auto& s = Sdk().Settings();
  // The frame counts in the tests below rest on these two values: 1 s to load and 3 s on screen.
  EXPECT_DOUBLE_EQ(s.fillLatencySeconds, 1.0);
  EXPECT_DOUBLE_EQ(s.showSeconds, 3.0);
  EXPECT_EQ(s.countryCode, "") << "no country by default";
}

TEST_F(AdMediationTest, SettingsRejectUnknownOrWrongMembers) {
  // One fault per entry: an unknown member, a string where a number belongs, a negative latency
  // and a number where a string belongs.
  const nlohmann::json bad[] = {
      {{"fill", 1}}, {{"showSeconds", "3"}}, {{"fillLatencySeconds", -1}}, {{"networkName", 3}}};
  for (const auto& json : bad) {
    SCOPED_TRACE(json.dump());
    EXPECT_THROW(AdMediationSettings::FromData(Engine::DataNode(json, "AdMediationSettings.json", "")),
                 Engine::DataError);
  }
}

TEST_F(AdMediationTest, InitialisationIsReportedInALaterFrameOnceForAValidOrEmptyKey) {
  // The accepted long key has 43 + 42 + 1 = 86 characters. Each rejected key breaks one rule: 85
  // characters are one too few, while 85 plus a '+' has the right length but a character outside
  // the alphabet.
  const struct {
    const char* name;
    std::string key;
    bool initialises;
  } cases[] = {
      {"empty key", "", true},
      {"86 url-safe characters", std::string(43, 'A') + std::string(42, '-') + "_", true},
      {"too short", std::string(85, 'A'), false},
      {"outside the alphabet", std::string(85, 'A') + "+", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler added below refers to this round's local counter, so each round starts from a
    // newly built runtime.
    TearDown();
    SetUp();
    Engine::LogCapture capture;
    int initialised = 0;
    Sdk().OnSdkInitializedEvent.Add([&](const SdkConfiguration&) { ++initialised; });
    Sdk().SetSdkKey(c.key);
    Sdk().InitializeSdk({"b", "i", "r"});
    // The repeated call checks that a second request does not lead to a second report.
    Sdk().InitializeSdk({"b", "i", "r"});
    EXPECT_EQ(initialised, 0) << "never inside the call";
    Frames(2);
    EXPECT_EQ(initialised, c.initialises ? 1 : 0);
    EXPECT_EQ(Sdk().IsInitialized(), c.initialises);
  }
}

TEST_F(AdMediationTest, InterstitialLoadsAfterTheLatencyAndReportsItsShowInTheNetworksOrder) {
  Record(Sdk().Interstitial, "inter");
  // Scripted before the ad is even loaded; the click is reported only during the show, after the
  // revenue.
  Sdk().ClickNextShow(AdFormat::Interstitial);
  Sdk().LoadInterstitial("i");
  // Nine frames stay just under the 1 s latency. The two after them bring the total to 1.1 s, a
  // frame past the deadline, so rounding in the summed steps does not matter.
  Frames(9);  // 0.9 s
  EXPECT_FALSE(Sdk().IsInterstitialReady("i"));
  Frames(2);
  EXPECT_TRUE(Sdk().IsInterstitialReady("i"));
  EXPECT_EQ(journal, (std::vector<std::string>{"inter loaded i"}));

  // Cleared so that the lists below hold the events of the show alone.
  journal.clear();
  Sdk().ShowInterstitial("i");
  EXPECT_FALSE(Sdk().IsInterstitialReady("i")) << "a shown ad is used up";
  EXPECT_TRUE(Sdk().IsShowingFullscreenAd());
  Frame();
  EXPECT_EQ(journal, (std::vector<std::string>{"inter displayed i"}));
  // With the frame above, this makes 2.9 s on screen, just short of 3 s. The next three frames
  // reach 3.2 s, by which time the ad must be hidden.
  Frames(28);
  EXPECT_TRUE(Sdk().IsShowingFullscreenAd()) << "on screen for three seconds";
  Frames(3);
  EXPECT_FALSE(Sdk().IsShowingFullscreenAd());
  EXPECT_EQ(journal, (std::vector<std::string>{"inter displayed i", "inter revenue i LocalNetwork", "inter clicked i",
                                               "inter hidden i"}));
}

TEST_F(AdMediationTest, RewardedOrderAndScriptedRewards) {
  const struct {
    const char* name;
    // Runs once the ad is loaded and before it is shown, so it affects the coming show. The
    // lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*script)(AdMediation&);
    std::vector<std::string> closing;
  } cases[] = {
      {"reward before hidden", [](AdMediation&) {}, {"revenue", "reward", "hidden"}},
      {"withheld", [](AdMediation& s) { s.WithholdNextReward(); }, {"revenue", "hidden"}},
      {"late reward", [](AdMediation& s) { s.RewardAfterHiddenNext(); }, {"revenue", "hidden", "reward"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<std::string> seen;
    auto& events = Sdk().Rewarded;
    // The handlers note only the kind of event, as the cases differ just in whether and when the
    // reward comes.
    events.OnAdRevenuePaidEvent.Add([&](const std::string&, const AdInfo&) { seen.push_back("revenue"); });
    events.OnAdReceivedRewardEvent.Add(
        [&](const std::string&, const Reward&, const AdInfo&) { seen.push_back("reward"); });
    events.OnAdHiddenEvent.Add([&](const std::string&, const AdInfo&) { seen.push_back("hidden"); });
    Sdk().LoadRewardedAd("r");
    Frames(11);
    ASSERT_TRUE(Sdk().IsRewardedAdReady("r"));
    c.script(Sdk());
    Sdk().ShowRewardedAd("r");
    // 3.2 s is past the 3 s show, with frames to spare for a reward that follows the hidden event.
    Frames(32);
    EXPECT_EQ(seen, c.closing);
  }
}

TEST_F(AdMediationTest, ScriptedNoFillsAndDisplayFailures) {
  Record(Sdk().Interstitial, "inter");
  // Scripts one result: the first load finds no ad, and the later load, with nothing scripted for
  // it, fills.
  Sdk().ScriptLoads(AdFormat::Interstitial, {false});
  Sdk().ShowInterstitial("i");  // nothing loaded
  Sdk().LoadInterstitial("i");
  Sdk().LoadInterstitial("i");  // a load in flight takes no second one
  Frames(11);
  Sdk().LoadInterstitial("i");
  Frames(11);
  // Set after the ad has loaded, so the failure hits a show that would otherwise have worked.
  Sdk().FailNextDisplay(AdFormat::Interstitial);
  Sdk().ShowInterstitial("i");
  Frames(2);
  // Three causes with three codes: -23 for a show with nothing loaded, 204 for the load without
  // fill and -4205 for the scripted display failure. Had the second load in flight been taken, the
  // journal would hold another load entry.
  EXPECT_EQ(journal, (std::vector<std::string>{"inter display failed i -23", "inter load failed i 204",
                                               "inter loaded i", "inter display failed i -4205"}));
  EXPECT_FALSE(Sdk().IsInterstitialReady("i")) << "a failed display uses the ad up";
}

TEST_F(AdMediationTest, ABannerLoadsOnCreationRefreshesWhileCreatedAndPaysOnlyWhenShown) {
  std::vector<std::string> seen;
  Sdk().Banner.OnAdLoadedEvent.Add([&](const std::string& u, const AdInfo&) { seen.push_back("loaded " + u); });
  Sdk().Banner.OnAdRevenuePaidEvent.Add([&](const std::string& u, const AdInfo&) { seen.push_back("revenue " + u); });
  Sdk().Banner.OnAdClickedEvent.Add([&](const std::string& u, const AdInfo&) { seen.push_back("clicked " + u); });
  // No load is asked for here: creating the banner starts it, and the 11 frames that follow cover
  // the 1 s latency.
  Sdk().CreateBanner("b", BannerPosition::BottomCenter);
  Frames(11);
  // The banner is not shown yet, so this first load brings no revenue.
  EXPECT_EQ(seen, (std::vector<std::string>{"loaded b"}));
  Sdk().ShowBanner("b");
  EXPECT_TRUE(Sdk().IsBannerShowing("b"));
  Sdk().ClickBanner("b");
  Frames(300);  // the 30 s refresh
  // The second load comes from the refresh. It arrives while the banner is on screen, so revenue
  // follows it.
  EXPECT_EQ(seen, (std::vector<std::string>{"loaded b", "clicked b", "loaded b", "revenue b"}));
  Sdk().DestroyBanner("b");
  EXPECT_FALSE(Sdk().IsBannerShowing("b"));
  // 31 s is longer than one refresh period, so a refresh that was still running would add a fifth
  // entry.
  Frames(310);
  EXPECT_EQ(seen.size(), 4u) << "a destroyed banner loads no more";
}

}  // namespace
}  // namespace Platform

namespace Platform {
namespace {

TEST_F(AdMediationTest, TheCallJournalKeepsOnlyTheNewestCalls) {
  // Each call has its own id, so the last entry shows that the newest call was kept. The size
  // bounds accept anything from 500 to 1000 entries and so do not fix how the journal is trimmed.
  for (int i = 0; i < 2500; ++i) Sdk().HideBanner("b" + std::to_string(i));
  const auto& calls = Sdk().Calls();
  EXPECT_LE(calls.size(), 1000u);
  EXPECT_GE(calls.size(), 500u);
  EXPECT_EQ(calls.back(), "hide BANNER b2499");
}

}  // namespace
}  // namespace Platform
