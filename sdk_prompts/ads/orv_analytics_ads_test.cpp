// The ads' view of the real analytics facade.

#include <gtest/gtest.h>

#include "sdk/analytics/analytics_test_support.h"
#include "sdk/core/constants.h"
#include "sdk_prompts/ads/orv_analytics_ads.h"

namespace Orv::Ads {
namespace {

// Runs the adapter against a real OrvAnalytics component, which exists only after a test calls
// Start.
class OrvAnalyticsAdsTest : public Testing::AnalyticsBackendTest {
 protected:
  void SetUp() override {
    AnalyticsBackendTest::SetUp();
    // A fixed clock makes the first-touch timestamp of the new user record a known value.
    Analytics::WallClock::SetForTesting([] { return int64_t{1'780'000'000'000}; });
    OrvAnalyticsAds::Register();
  }
  void TearDown() override {
    // The getter is global, so it is removed here before the next test.
    AdsAnalytics::Set(nullptr);
    AnalyticsBackendTest::TearDown();
  }
  // The OrvGRPC component is added before the analytics component on the same object.
  Analytics::OrvAnalytics& Start() {
    auto* object = Engine::GameObject::Create("Orv");
    object->AddComponent<OrvGRPC>();
    object->AddComponent<Analytics::OrvAnalytics>();
    return *Analytics::OrvAnalytics::Registered();
  }
};

// SetUp has registered the adapter, so the null comes from the missing component and not from a
// missing registration.
TEST_F(OrvAnalyticsAdsTest, NothingIsReportedWithoutTheFacade) { EXPECT_EQ(AdsAnalytics::Get(), nullptr); }

TEST_F(OrvAnalyticsAdsTest, ReadsTheUserRecordAndCountersAndSavesTheRatingAtOnce) {
  auto& facade = Start();
  auto* ads = AdsAnalytics::Get();
  ASSERT_NE(ads, nullptr);
  auto user = ads->UserData();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->AmountSession, facade.GetUserData()->AmountSession);
  EXPECT_EQ(user->FirstTouchTimestamp, 1'780'000'000'000);
  EXPECT_FALSE(user->IsGameRated);

  ads->SetGameRated();
  EXPECT_TRUE(facade.GetUserData()->IsGameRated);
  // Reads the stored text itself, since the record in memory would look the same without a save.
  const std::string stored = Engine::PlayerPrefs::GetString(Internal::Utils::Constants::AnalyticsData, "");
  EXPECT_NE(stored.find("\"IsGameRated\":true"), std::string::npos) << stored;

  ads->OnImpressionRequested(AdUnitType::Interstitial);
  EXPECT_EQ(facade.SessionMissedInterCount, 1) << "no interstitial is loaded";
  // Set on the component directly, to show that the adapter reads the current values and keeps
  // none.
  facade.SessionInterCount = 4;
  facade.SessionCompletedLevelCount = 2;
  EXPECT_EQ(ads->SessionInterCount(), 4);
  EXPECT_EQ(ads->SessionCompletedLevelCount(), 2);
}

}  // namespace
}  // namespace Orv::Ads
