/*
 * Pins down the behaviour of the mock mediation and the parsing of the ad-unit asset. The mock
 * tests check that results arrive synchronously through the callback passed in, and that stored
 * handlers stay silent. The asset tests build JSON in memory, so no file is read, and cover
 * platform choice, missing members and malformed input. Cases that differ only in data are run
 * from tables, with a trace naming the failing row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/resources/resources.h"
#include "framework/mediation/ad_unit_id_asset.h"
#include "framework/mediation/mock_mediation_manager.h"

namespace Vennik::AdMediation {
namespace {

// The fields are filled first so that the test can tell clearing from never having been set.
TEST(MockMediationManagerTest, InitEmptiesTheKeyAndEveryUnitIdAndReportsSuccess) {
  MockMediationManager mock;
  mock._sdkKey = "key";
  mock._interstitialAdUnitId = "inter";
  mock._rewardedAdUnitId = "rewarded";
  mock._bannerAdUnitId = "banner";
  // The optional separates a callback that never ran from one that reported false.
  std::optional<bool> result;
  mock.Init([&](bool ok) { result = ok; });
  EXPECT_TRUE(mock.IsInitialized());
  EXPECT_EQ(result, true);
  EXPECT_EQ(mock.SdkKey(), "");
  EXPECT_EQ(mock.InterstitialAdUnitId(), "");
  EXPECT_EQ(mock.RewardedAdUnitId(), "");
  EXPECT_EQ(mock.BannerAdUnitId(), "");
  mock.Init(nullptr);  // no callback is fine
  EXPECT_TRUE(mock.IsInitialized());
}

// Init is not called here, so the mock is also shown to work without it.
TEST(MockMediationManagerTest, LoadsAndShowsSucceedBeforeTheyReturn) {
  MockMediationManager mock;
  // Calling through the interface checks the overrides as game code would reach them.
  IMediationManager& manager = mock;
  struct Case {
    const char* name;
    std::function<void(std::function<void(bool)>)> call;
  };
  const Case cases[] = {
      {"LoadInterstitial", [&](auto cb) { manager.LoadInterstitial(cb); }},
      {"ShowInterstitial", [&](auto cb) { manager.ShowInterstitial("level_end", cb); }},
      {"LoadRewardedAd", [&](auto cb) { manager.LoadRewardedAd(cb); }},
      {"ShowRewardedAd", [&](auto cb) { manager.ShowRewardedAd("any place", cb); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> results;
    // Collecting into a vector also proves the callback ran exactly once, and before the call
    // returned.
    c.call([&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{true});
    // An empty callback must be skipped; invoking an empty std::function would throw
    // std::bad_function_call.
    c.call(nullptr);
  }
  EXPECT_TRUE(manager.IsInterstitialReady());
  // Ready and loading are both true at once, as the mock returns constants.
  EXPECT_TRUE(manager.IsLoadingInterstitial());
  EXPECT_TRUE(manager.IsRewardedAdReady());
  EXPECT_TRUE(manager.IsLoadingRewardedAd());
  EXPECT_TRUE(manager.IsBannerReady());
}

// The calls below pass null callbacks, so anything counted could only come from a stored handler.
TEST(MockMediationManagerTest, StoredEventsAreNeverRaised) {
  MockMediationManager mock;
  int raised = 0;
  mock.OnInterstitialLoaded() = [&](bool) { ++raised; };
  mock.OnInterstitialCompleted() = [&](bool, const std::string&) { ++raised; };
  mock.OnRewardedAdLoaded() = [&](bool) { ++raised; };
  mock.OnRewardedAdCompleted() = [&](bool, const std::string&) { ++raised; };
  mock.OnBannerLoaded() = [&](bool) { ++raised; };
  mock.OnBannerStatusChanged() = [&](bool) { ++raised; };
  mock.Init(nullptr);
  mock.InitInterstitial();
  mock.LoadInterstitial(nullptr);
  mock.ShowInterstitial("x", nullptr);
  mock.InitRewardedAd();
  mock.LoadRewardedAd(nullptr);
  mock.ShowRewardedAd("x", nullptr);
  mock.InitBanner();
  mock.ShowBanner();
  mock.HideBanner();
  mock.ClearBanner();
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(static_cast<bool>(mock.OnBannerLoaded())) << "the handler stays stored";
}

// The asset is parsed once, before the loop changes the platform, which shows that the ids are
// chosen at each getter call and not during parsing.
TEST(AdUnitIdAssetTest, UnitIdsComeFromThePlatformThatRuns) {
  Engine::Runtime runtime;
  nlohmann::json json = {{"sdkKey", "abc"},
                         {"android", {{"interstitial", "a-i"}, {"rewardedAd", "a-r"}, {"banner", "a-b"}}},
                         {"ios", {{"interstitial", "i-i"}, {"rewardedAd", "i-r"}, {"banner", "i-b"}}}};
  auto asset = AdUnitIdAsset::FromData(Engine::DataNode(json, "AdUnitIds.json", ""));
  EXPECT_EQ(asset.SdkKey(), "abc");
  struct Case {
    Engine::RuntimePlatform platform;
    const char* interstitial;
    const char* rewarded;
    const char* banner;
  };
  // The Linux row covers the fallback: a platform other than iPhone gets the Android ids.
  const Case cases[] = {
      {Engine::RuntimePlatform::Android, "a-i", "a-r", "a-b"},
      {Engine::RuntimePlatform::LinuxPlayer, "a-i", "a-r", "a-b"},
      {Engine::RuntimePlatform::IPhonePlayer, "i-i", "i-r", "i-b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    runtime.App().platform = c.platform;
    EXPECT_EQ(asset.InterstitialAdUnitId(), c.interstitial);
    EXPECT_EQ(asset.RewardedAdUnitId(), c.rewarded);
    EXPECT_EQ(asset.BannerAdUnitId(), c.banner);
  }
}

TEST(AdUnitIdAssetTest, MissingMembersAreEmptyAndWrongOnesAreReported) {
  nlohmann::json partial = {{"android", {{"banner", "b"}}}};
  auto asset = AdUnitIdAsset::FromData(Engine::DataNode(partial, "AdUnitIds.json", ""));
  EXPECT_EQ(asset.SdkKey(), "");
  // The extra parentheses are needed because the preprocessor would split the macro arguments at
  // the commas inside the braces.
  EXPECT_EQ(asset._android, (PlatformAdUnitId{"", "", "b"}));
  EXPECT_EQ(asset._ios, PlatformAdUnitId{});

  // In order: a key that is no text, an unknown root member, an unknown ad format, a platform that
  // is no object, and a root that is an array.
  const nlohmann::json bad[] = {
      {{"sdkKey", 5}},         {{"unknown", ""}}, {{"android", {{"video", "x"}}}}, {{"ios", "not an object"}},
      nlohmann::json::array(),
  };
  for (const auto& json : bad) {
    SCOPED_TRACE(json.dump());
    EXPECT_THROW(AdUnitIdAsset::FromData(Engine::DataNode(json, "AdUnitIds.json", "")), Engine::DataError);
  }
}

}  // namespace
}  // namespace Vennik::AdMediation
