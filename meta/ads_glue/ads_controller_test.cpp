/*
 * Drives the ads controller with a scripted SDK, a manual clock and a real popup manager. Tests
 * move time forward with RunUntil, call the controller, and let the SDK answer later through
 * Finish or PromotionReady. They then check what reached the SDK and what the controller
 * remembers. The SDK and popups belong to the fixture, so each controller is a local that is
 * destroyed before them.
 */
#include "meta/ads_glue/ads_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "framework/popups/animation_strategies.h"
#include "framework/popups/popup_manager.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screens.h"
#include "meta/store/reward_controller.h"
#include "meta/store/store_controller.h"

namespace {

using Core::Controller::Game::AdsController;
using Vennik::PopupSystem::Scripts::PopupManager;

// The SDK as the ads glue sees it: records each request; rewarded results are given later.
class ScriptedAds : public Core::Services::IAdsSdk {
 public:
  void ShowInterstitial(bool ignoreConditions) override { interstitials.push_back(ignoreConditions); }
  void ShowRewardedVideo(const std::string& place, std::function<void(bool)> onCompleted) override {
    rewardedPlaces.push_back(place);
    pending.push_back(std::move(onCompleted));
  }
  // Tokens start at 1, so the 0 that a controller holds before registering matches no handler.
  int AddCrossPromotionReadyHandler(std::function<void()> handler) override {
    handlers[++lastToken] = std::move(handler);
    return lastToken;
  }
  void RemoveCrossPromotionReadyHandler(int token) override { handlers.erase(token); }
  void ShowCrossPromotionPanel() override { ++panelShows; }

  // Answers the oldest unanswered request, so one must be pending. The callback is taken out of
  // the list before it runs, which lets it request another video without disturbing the entry
  // being handled.
  void Finish(bool paidOut) {
    auto callback = std::move(pending.front());
    pending.erase(pending.begin());
    callback(paidOut);
  }
  void PromotionReady() {
    // Iterates over a copy so that a handler may add or remove registrations while it runs.
    auto copy = handlers;
    for (auto& [token, handler] : copy) handler();
  }

  std::vector<bool> interstitials;
  std::vector<std::string> rewardedPlaces;
  std::vector<std::function<void(bool)>> pending;
  std::map<int, std::function<void()>> handlers;
  int lastToken = 0;
  int panelShows = 0;
};

using Core::UI::Screen::StartScreen;
using Core::UI::Screen::WinScreen;

class AdsControllerTest : public ::testing::Test {
 protected:
  // Builds the popup stack from the outside in: scene, canvas, manager, then the container that
  // holds opened popups. Templates come last because Define registers them with the manager.
  AdsControllerTest() {
    world.rt.Scenes().CreateScene("Game");
    Engine::GameObject* canvas = Engine::UI::CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    popups = Engine::UI::CreateUIObject("PopupManager", canvas->transform())->AddComponent<PopupManager>();
    popups->SetContainer(Engine::UI::CreateUIObject("Container", canvas->transform())->transform());
    Define<StartScreen>("Popups/Start");
    Define<WinScreen>("Popups/Win");
  }

  template <class T>
  void Define(const std::string& path) {
    // The factory captures path by value because it runs when a popup is opened, long after Define
    // has returned. The instant animation keeps opening from depending on animation time.
    world.rt.Templates().Register(path, [path](Engine::Transform* parent) {
      Engine::GameObject* go = Engine::UI::CreateUIObject(path, parent);
      go->AddComponent<Engine::UI::CanvasGroup>();
      go->AddComponent<T>()->SetAnimationStrategy(
          std::make_shared<Vennik::PopupSystem::Scripts::InstantPopupAnimation>());
      return go;
    });
    popups->RegisterTemplate<T>(path);
  }

  std::unique_ptr<AdsController> Make(Core::Services::IAdsSdk* sdk) {
    return std::make_unique<AdsController>(world.bus, *popups, sdk);
  }
  // Frames of 0.5 s until the real time since start has reached t.
  void RunUntil(double t) {
    // The last step is cut to the time left, so the clock stops at t and does not overshoot. The
    // small margin ends the loop when rounding leaves the time a hair short.
    while (Engine::Time::unscaledTime() < t - 1e-6) {
      world.clock->Advance(std::min(0.5, t - Engine::Time::unscaledTime()));
      world.rt.Frame();
    }
  }
  void LoadLevel() {
    world.bus.Fire(Signals::Level::LevelLoadedSignal(300, Core::Data::GameMode::QuickMatch, nullptr, nullptr));
  }

  MetaTest::World world;
  PopupManager* popups = nullptr;
  ScriptedAds sdk;
};

TEST_F(AdsControllerTest, InterstitialNeedsMoreThanThirtySecondsSinceTheRunStarted) {
  auto ads = Make(&sdk);
  struct Case {
    // The gap counts from 0 at the start of the run. At 30 s, 30 > 30 is false, and half a second
    // later it is allowed.
    double at;
    bool allowed;
  };
  // Asking does not restart the gap, so the rows run in time order on one controller.
  for (const Case& c : {Case{0, false}, Case{29, false}, Case{30, false}, Case{30.5, true}, Case{31, true}}) {
    RunUntil(c.at);
    EXPECT_EQ(ads->ShouldShowInterstitialAd(), c.allowed) << "at " << c.at << " s";
  }
  EXPECT_TRUE(sdk.interstitials.empty());
}

TEST_F(AdsControllerTest, ShownInterstitialSkipsTheSdkPacingAndRestartsTheGap) {
  auto ads = Make(&sdk);
  RunUntil(31);
  ASSERT_TRUE(ads->ShouldShowInterstitialAd());
  ads->ShowInterstitialAd();
  // The single true is the ignoreConditions argument, which tells the SDK to leave its own
  // conditions aside because the controller has already applied the gap.
  EXPECT_EQ(sdk.interstitials, std::vector<bool>{true});
  EXPECT_FLOAT_EQ(ads->LastInterstitialTime(), 31.0f);
  EXPECT_FALSE(ads->ShouldShowInterstitialAd());
  // The last one was at 31 s, so 60 is 29 s later and refused, while 62 is 31 s later and allowed.
  RunUntil(60);
  EXPECT_FALSE(ads->ShouldShowInterstitialAd()) << "29 s after the last one";
  RunUntil(62);
  EXPECT_TRUE(ads->ShouldShowInterstitialAd()) << "31 s after the last one";
}

TEST_F(AdsControllerTest, OnlyAPaidOutRewardedVideoPostponesTheNextInterstitial) {
  struct Case {
    bool paidOut;
    bool allowed20sLater;
    bool watchedFlag;
  };
  // When paid out, the stamp moves to start + 50: at start + 70 only 20 s have passed, and at
  // start + 81 it is 31 s. When not paid out, the stamp stays at 0 and both checks pass.
  for (const Case& c : {Case{true, false, true}, Case{false, true, false}}) {
    auto ads = Make(&sdk);
    // The clock is not reset between rows, so times are relative to the row's start. Each row has
    // a new controller, whose stamp begins at 0 again.
    const double start = Engine::Time::unscaledTime();
    std::vector<bool> results;
    RunUntil(start + 40);
    ads->ShowRewardedAd("Revive Screen - Revive", [&results](bool r) { results.push_back(r); });
    EXPECT_TRUE(results.empty()) << "the result waits for the SDK";
    RunUntil(start + 50);
    sdk.Finish(c.paidOut);
    EXPECT_EQ(results, std::vector<bool>{c.paidOut});
    EXPECT_EQ(ads->IsRewardedWatchedDuringLevel, c.watchedFlag);
    RunUntil(start + 70);
    EXPECT_EQ(ads->ShouldShowInterstitialAd(), c.allowed20sLater) << "paid out " << c.paidOut;
    RunUntil(start + 81);
    EXPECT_TRUE(ads->ShouldShowInterstitialAd());
  }
  EXPECT_EQ(sdk.rewardedPlaces, (std::vector<std::string>{"Revive Screen - Revive", "Revive Screen - Revive"}));
}

TEST_F(AdsControllerTest, LoadingALevelForgetsTheRewardedVideoOfTheLastOne) {
  auto ads = Make(&sdk);
  ads->ShowRewardedAd("Win Screen - Win More", nullptr);  // no callback is fine
  sdk.Finish(true);
  EXPECT_TRUE(ads->IsRewardedWatchedDuringLevel);
  LoadLevel();
  EXPECT_FALSE(ads->IsRewardedWatchedDuringLevel);
  // An unpaid video must leave the flag as the level load set it.
  ads->ShowRewardedAd("Win Screen - Win More", nullptr);
  sdk.Finish(false);
  EXPECT_FALSE(ads->IsRewardedWatchedDuringLevel);
}

TEST_F(AdsControllerTest, WithoutAnSdkRewardedVideosReportFalseAndNothingIsShown) {
  auto ads = Make(nullptr);
  RunUntil(31);
  std::optional<bool> result;
  ads->ShowRewardedAd("Store Screen - Gain Coin", [&result](bool r) { result = r; });
  // With no SDK the answer comes inside the call itself, so no Finish is needed.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
  EXPECT_FALSE(ads->IsRewardedWatchedDuringLevel);
  // Nothing can be shown, but the stamp moves to 31 s. Before this call the gap had already
  // passed.
  ads->ShowInterstitialAd();
  EXPECT_FALSE(ads->ShouldShowInterstitialAd()) << "the request still restarts the gap";
}

TEST_F(AdsControllerTest, ARewardedResultAfterTheControllerIsGoneStillReachesTheCaller) {
  auto ads = Make(&sdk);
  std::optional<bool> result;
  ads->ShowRewardedAd("Bonus Screen - Win More", [&result](bool r) { result = r; });
  // Destroys the controller while its video is still pending, so Finish runs a callback whose
  // owner is gone. The caller must still hear true.
  ads.reset();
  EXPECT_TRUE(sdk.handlers.empty()) << "teardown removes the cross-promotion handler";
  sdk.Finish(true);
  EXPECT_EQ(result, std::optional<bool>(true));
}

TEST_F(AdsControllerTest, CrossPromotionShowsOnlyOverTheStartScreen) {
  auto ads = Make(&sdk);
  sdk.PromotionReady();
  // The handler did run here. It stopped because the manager has no current popup.
  EXPECT_EQ(sdk.panelShows, 0) << "no popup open";

  popups->Open<StartScreen>();
  // A frame is run after each Open, before the current popup is checked.
  world.clock->Advance(0.1);
  world.rt.Frame();
  ASSERT_NE(popups->CurrentPopup(), nullptr);
  sdk.PromotionReady();
  EXPECT_EQ(sdk.panelShows, 1);

  // The start screen is not closed first. What counts is the type of the popup on top, not whether
  // a start screen is open somewhere below.
  popups->Open<WinScreen>();
  world.clock->Advance(0.1);
  world.rt.Frame();
  ASSERT_EQ(popups->CurrentPopup()->PopupType(), std::type_index(typeid(WinScreen)));
  sdk.PromotionReady();
  EXPECT_EQ(sdk.panelShows, 1) << "another screen is on top";
}

}  // namespace
