/*
 * Checks two SDK bridges against the SDK's own classes. Level events are logged through
 * SdkLevelAnalytics and read back from the event store, so the expected values are the stored
 * texts. The ads tests drive SdkAds, once behind an AdsController with a fake clock and once
 * directly for the cross-promotion handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/ui.h"
#include "framework/popups/popup_manager.h"
#include "meta/ads_glue/ads_controller.h"
#include "meta/sdk_glue/sdk_ads.h"
#include "meta/sdk_glue/sdk_level_analytics.h"
#include "sdk/analytics/analytics_test_support.h"
#include "sdk/analytics/event_codec.h"
#include "sdk/analytics/event_store.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk_prompts/cross_promo/orv_cross_promo.h"

namespace {

using Core::Services::LevelExtraParameters;
using Core::Services::LevelStatus;

class SdkLevelAnalyticsTest : public Orv::Testing::AnalyticsBackendTest {
 protected:
  // A test calls this itself before it logs: with no OrvAnalytics instance the bridge returns
  // early and nothing is stored.
  void Start() {
    auto* object = Engine::GameObject::Create("Orv");
    object->AddComponent<Orv::Analytics::OrvGRPC>();
    object->AddComponent<Orv::Analytics::OrvAnalytics>();
  }
  // Gives null for an empty store, so the caller has to check before reading. Otherwise it decodes
  // the last row, which the test takes to be the event just logged.
  Orv::Analytics::EventPtr LastStored() const {
    auto rows = Orv::Analytics::EventStore::Open(prefsPath)->LoadAll();
    if (rows.empty()) return nullptr;
    return Orv::Analytics::FromStoredJson(rows.back().body);
  }
  // A missing key and a key with a null value both read as "<absent>", so a failed comparison
  // shows text instead of dereferencing null.
  static std::string Param(const Orv::Analytics::EventBase& ev, const std::string& key) {
    auto* value = ev.EventData().Find(key);
    return value && *value ? **value : "<absent>";
  }
};

TEST_F(SdkLevelAnalyticsTest, TheLevelEventCarriesStatusAndTypedExtrasInTheSdksForms) {
  Start();
  Core::Services::SdkLevelAnalytics bridge;
  struct Case {
    LevelStatus status;
    const char* statusText;
    bool rewarded;
    const char* rewardedText;
  };
  // Both rounds log into the same store, which is why each one looks at the last row only.
  for (const Case& c : {Case{LevelStatus::Success, "1", true, "True"}, Case{LevelStatus::Fail, "0", false, "False"}}) {
    const LevelExtraParameters extra = {{"ai_point", int32_t{33}},
                                        {"min_aim_margin_of_error", 0.25f},
                                        {"player_cup_count", int32_t{10}},
                                        {"rewarded_used", c.rewarded}};
    // 12.5 and 0.25 are exact in binary floating point, so their expected texts need no rounding.
    bridge.LogLevelEvent(3, 302, c.status, 12.5, extra);
    auto ev = LastStored();
    ASSERT_NE(ev, nullptr);
    ASSERT_EQ(ev->EventType(), "level_event");
    SCOPED_TRACE(c.statusText);
    EXPECT_EQ(Param(*ev, "progress"), "3");
    EXPECT_EQ(Param(*ev, "level"), "302");
    EXPECT_EQ(Param(*ev, "status"), c.statusText);
    EXPECT_EQ(Param(*ev, "duration"), "12.5");
    EXPECT_EQ(Param(*ev, "ai_point"), "33");
    EXPECT_EQ(Param(*ev, "min_aim_margin_of_error"), "0.25");
    EXPECT_EQ(Param(*ev, "player_cup_count"), "10");
    EXPECT_EQ(Param(*ev, "rewarded_used"), c.rewardedText);
  }
}

class SdkAdsTest : public ::testing::Test {
 protected:
  SdkAdsTest() {
    bus.DeclareSignal<Signals::Level::LevelLoadedSignal>();
    popups = Engine::UI::CreateUIObject("PopupManager")->AddComponent<Vennik::PopupSystem::Scripts::PopupManager>();
  }
  // Members are built in declaration order: the clock has to come before the runtime that takes
  // it.
  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
  Engine::SignalBus bus;
  Vennik::PopupSystem::Scripts::PopupManager* popups = nullptr;
  Core::Services::SdkAds sdk;
};

TEST_F(SdkAdsTest, ARewardedVideoTheSdkCannotShowReportsFalseOnceAndPaysNothing) {
  Core::Controller::Game::AdsController ads(bus, *popups, &sdk);
  std::vector<bool> results;
  ads.ShowRewardedAd("Revive Screen - Revive", [&results](bool r) { results.push_back(r); });
  // The result is checked only after time has moved on and a frame has run.
  clock->Advance(0.1);
  runtime.Frame();
  // Comparing the whole vector catches a second callback as well as a wrong value.
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_FALSE(ads.IsRewardedWatchedDuringLevel);
  EXPECT_FLOAT_EQ(ads.LastInterstitialTime(), 0.0f);
}

TEST_F(SdkAdsTest, TheCrossPromotionHandlerLeavesTheComponentItWasAddedTo) {
  int calls = 0;
  const int token = sdk.AddCrossPromotionReadyHandler([&calls] { ++calls; });
  ASSERT_NE(token, 0);
  auto* crossPromo = Orv::Core::OrvCrossPromo::Registered();
  ASSERT_NE(crossPromo, nullptr);
  crossPromo->OnCrossPromotionReady.Invoke();
  EXPECT_EQ(calls, 1);
  sdk.RemoveCrossPromotionReadyHandler(token);
  // The second invoke must leave the count at 1, which shows that the handler is really detached.
  crossPromo->OnCrossPromotionReady.Invoke();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(crossPromo->OnCrossPromotionReady.Count(), 0);
}

}  // namespace
