/*
 * Checks the device, network, text, random number, revenue and web address helpers, and the order
 * of the snowflake ids. Tests that depend on the platform use a fixture whose bridge and runtime
 * they adjust before calling the helper; the pure rules run as plain tests. Most rules are tables
 * of cases walked in a loop, with the input added to the failure message where a row would be hard
 * to tell apart.
 */
#include "sdk/core/device_utils.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "sdk/core/network_event_parameters.h"
#include "sdk/core/sdk_test_support.h"
#include "sdk/core/snowflake.h"

using namespace Orv::Internal::Utils;
using Engine::RuntimePlatform;
using Orv::Ads::AdUnitType;
using Platform::InternetReachability;

namespace {

// Gives the tests below the `bridge` and `runtime` objects of the shared SDK test base under a
// suite name of their own.
class DeviceUtilsTest : public Orv::Testing::SdkTest {};

struct TabletCase {
  int width, height;
  float dpi;
  RuntimePlatform platform;
  bool tablet;
};

// Calls the overload with explicit arguments, so no engine or bridge is needed. The last two rows
// sit on either side of the 6.5 inch limit: at 400 dpi, 1080x2400 is 2.7 by 6 inches and 1080x2340
// is 2.7 by 5.85.
TEST(DeviceUtils, TabletRule) {
  const TabletCase cases[] = {
      {1080, 1920, 480, RuntimePlatform::Android, false},  // 4.59 in
      {1600, 2560, 320, RuntimePlatform::Android, true},   // 9.43 in
      {2560, 1600, 320, RuntimePlatform::IPhonePlayer, true},
      {799, 799, 10, RuntimePlatform::Android, false},  // longest side below 800
      {1600, 2560, 320, RuntimePlatform::LinuxPlayer, false},
      {800, 600, 0, RuntimePlatform::Android, true},  // unknown dpi: infinite diagonal
      {700, 600, 0, RuntimePlatform::Android, false},
      {1200, 1920, 340, RuntimePlatform::Android, true},   // 6.66 in
      {1080, 2400, 400, RuntimePlatform::Android, true},   // 6.58 in
      {1080, 2340, 400, RuntimePlatform::Android, false},  // 6.44 in
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceUtils::IsTablet(c.width, c.height, c.dpi, c.platform), c.tablet)
        << c.width << "x" << c.height << "@" << c.dpi;
}

TEST_F(DeviceUtilsTest, FactsFromTheBridgeAndFailures) {
  bridge->locale = "de_DE";
  // An empty carrier name is an answer and comes back as it is; only an exception turns into
  // "unknown".
  bridge->carrier = "";
  EXPECT_EQ(DeviceUtils::GetLocale(), "de_DE");
  EXPECT_EQ(DeviceUtils::GetCarrier(), "");
  bridge->throwOnLocale = true;
  bridge->throwOnCarrier = true;
  EXPECT_EQ(DeviceUtils::GetLocale(), "unknown");
  EXPECT_EQ(DeviceUtils::GetCarrier(), "unknown");
  EXPECT_TRUE(DeviceUtils::IsVUPAppInstalled("installed.app"));
  EXPECT_FALSE(DeviceUtils::IsVUPAppInstalled("other.app"));
  bridge->screen = {1600, 2560, 320};
  EXPECT_FALSE(DeviceUtils::IsTablet());  // this platform is no phone
  // The screen stays the same, so the changed answer comes from the platform alone.
  runtime->App().platform = RuntimePlatform::Android;
  EXPECT_TRUE(DeviceUtils::IsTablet());
}

TEST(DeviceUtils, FixedAnswersOfThisPlatform) {
  EXPECT_EQ(DeviceUtils::GetFreeDiskspace(), -1);
  EXPECT_EQ(DeviceUtils::GetTotalDiskspace(), -1);
  EXPECT_FALSE(DeviceUtils::HasUserAllowedPushNotifications());
  EXPECT_EQ(DeviceUtils::GetAuthorizationTrackingStatus(), TrackingAuthorizationStatus::NOT_DETERMINED);
  EXPECT_FALSE(DeviceUtils::IsIos14());
  EXPECT_FALSE(DeviceUtils::IsIos145());
  EXPECT_EQ(DeviceUtils::GetIDFA(), "");
  EXPECT_TRUE(DeviceUtils::IsiOSDarkMode());
  int calls = 0;
  DeviceUtils::RequestAuthorizationTracking([&](TrackingAuthorizationStatus s) {
    ++calls;
    EXPECT_EQ(s, TrackingAuthorizationStatus::NOT_DETERMINED);
  });
  // A null callback must be tolerated; the count of one below comes from the call before.
  DeviceUtils::RequestAuthorizationTracking(nullptr);
  EXPECT_EQ(calls, 1);
  // Pins the number, since a reordered enum would still compile.
  EXPECT_EQ(static_cast<int>(TrackingAuthorizationStatus::AUTHORIZED), 3);
}

// Forces each reachability state in turn and asks all three helpers. Wi-Fi and carrier exclude
// each other, and either one counts as connected.
TEST_F(DeviceUtilsTest, ReachabilityDecidesTheNetworkFacts) {
  struct Case {
    InternetReachability reachability;
    bool connected, wifi, carrier;
  };
  const Case cases[] = {
      {InternetReachability::NotReachable, false, false, false},
      {InternetReachability::ReachableViaCarrierDataNetwork, true, false, true},
      {InternetReachability::ReachableViaLocalAreaNetwork, true, true, false},
  };
  for (const auto& c : cases) {
    Platform::Reachability::Force(c.reachability);
    EXPECT_EQ(InternetConnectionUtils::IsConnected(), c.connected);
    EXPECT_EQ(NetworkUtils::IsConnectedViaWifi(), c.wifi);
    EXPECT_EQ(NetworkUtils::IsConnectedViaCarrier(), c.carrier);
  }
}

TEST(StringUtils, AdTypesAndTexts) {
  EXPECT_EQ(StringUtils::GetAdType(AdUnitType::Banner), "banner");
  EXPECT_EQ(StringUtils::GetAdType(AdUnitType::Interstitial), "interstitial");
  EXPECT_EQ(StringUtils::GetAdType(AdUnitType::Rewarded), "rewarded");
  // A value outside the enumerators gives an empty text.
  EXPECT_EQ(StringUtils::GetAdType(static_cast<AdUnitType>(7)), "");
  EXPECT_EQ(StringUtils::GetValueOrOriginal("", "x"), "x");
  // The literal holds a backslash followed by a letter, not a line break; the helper makes the
  // real control characters.
  EXPECT_EQ(StringUtils::GetValueOrOriginal("a\\nb\\rc", "x"), "a\nb\rc");
  EXPECT_EQ(StringUtils::GetValueOrOriginal("plain", "x"), "plain");
  EXPECT_EQ(StringUtils::GetIosScheme("123"), "vupgs-123");
}

// Mixes lower and upper case codes, and ends with codes missing from the table, "GB" and the empty
// text among them, which get 0.7. Exact comparison works because both sides come from the same
// decimal literals.
TEST(CountryNetRevenueInfo, MultipliersByCountry) {
  const std::pair<const char*, double> cases[] = {
      {"FR", 0.5757}, {"fr", 0.5757}, {"ES", 0.5757}, {"nl", 0.5757}, {"IT", 0.5656}, {"UK", 0.5842},  {"DE", 0.5858},
      {"SA", 0.609},  {"TW", 0.6363}, {"KR", 0.6366}, {"AU", 0.6375}, {"CH", 0.65},   {"uae", 0.6666}, {"CN", 0.6883},
      {"CA", 0.6978}, {"JP", 0.7},    {"US", 0.7},    {"GB", 0.7},    {"", 0.7},
  };
  for (const auto& [code, multiplier] : cases)
    EXPECT_EQ(CountryNetRevenueInfo::GetMultiplier(code), multiplier) << code;
}

// Samples the range a thousand times; it can catch a value outside the bounds but does not prove
// that both ends are reached.
TEST_F(DeviceUtilsTest, RandomNumbersHaveEightDigits) {
  for (int i = 0; i < 1000; ++i) {
    int n = RandomUtils::GetRandomNumber();
    ASSERT_GE(n, 10000000);
    ASSERT_LT(n, 100000000);
  }
}

// Each id must be greater than the one before, which also makes all of them distinct without
// storing them.
TEST(Snowflake, SessionIdsAreDistinctAndIncreasing) {
  auto& ids = Orv::Crypto::Snowflake::Instance();
  int64_t last = ids.Generate();
  for (int i = 0; i < 50000; ++i) {
    int64_t next = ids.Generate();
    ASSERT_GT(next, last);
    last = next;
  }
  EXPECT_EQ(Platform::SnowflakeIdGenerator::GeneratorIdOf(last), 0);
}

struct UrlCase {
  const char* url;
  bool opened;
};

TEST_F(DeviceUtilsTest, OnlyHttpsPagesOpen) {
  std::vector<std::string> opened;
  // Records the addresses handed to the engine in place of opening them.
  runtime->App().openUrl = [&](const std::string& url) { opened.push_back(url); };
  // At the Error level the refusals would be filtered out and the warning counts below would be
  // zero.
  Orv::Components::Log::Instance().SetLogLevel(Orv::Components::LogLevel::Warning);
  const UrlCase cases[] = {
      {"https://example.com/privacy", true},
      {"HTTPS://example.com", true},
      {"http://example.com/privacy", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"market://details?id=x", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // A new capture for each row keeps the warnings of earlier addresses out of the count.
    Engine::LogCapture capture;
    EXPECT_EQ(UrlUtils::OpenURL(c.url, "Test"), c.opened) << c.url;
    EXPECT_EQ(capture.Count(Engine::LogLevel::Warning), c.opened ? 0u : 1u) << c.url;
  }
  // The accepted addresses arrive in order and unchanged: the upper case scheme passes the check
  // but is not rewritten.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/privacy", "HTTPS://example.com"}));
}

}  // namespace
