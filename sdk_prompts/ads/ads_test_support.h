#pragma once
// Test fixture of the ads: the SDK test world with the repository's SDK settings, the built-in
// remote configuration (values replaceable per test), a settable wall clock, the mediation
// stand-in, and a recording analytics facade.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "platform/ad_mediation/ad_mediation.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/orv.h"
#include "sdk/core/sdk_test_support.h"
#include "sdk_prompts/ads/ads_analytics.h"
#include "sdk_prompts/ads/orv_ads.h"
#include "sdk_prompts/ads/orv_review.h"

namespace Orv::Ads::Testing {

class RecordingAnalytics : public IAdsAnalytics {
 public:
  std::optional<AdsUserFacts> UserData() override { return user; }
  int SessionInterCount() override { return sessionInterCount; }
  int SessionCompletedLevelCount() override { return sessionCompletedLevels; }
  void SetGameRated() override {
    calls.push_back("SetGameRated");
    if (user) user->IsGameRated = true;
  }
  void OnImpressionRequested(AdUnitType type) override { calls.push_back("OnImpressionRequested(" + Name(type) + ")"); }
  void LogMissedOpportunity(AdUnitType type) override { calls.push_back("LogMissedOpportunity(" + Name(type) + ")"); }
  void LogAdPurchase(const std::string& unit, const AdInfo& info) override {
    calls.push_back("LogAdPurchase(" + unit + "," + info.AdFormat + ")");
  }
  void LogAdStatistics(AdUnitType type, double seconds, const AdInfo& info) override {
    calls.push_back("LogAdStatistics(" + Name(type) + "," + info.AdUnitIdentifier + ")");
    loadSeconds.push_back(seconds);
    loadedAt.push_back(Engine::Time::realtimeSinceStartup());
  }
  void LogGenericEvent(const std::string& name) override { calls.push_back("LogGenericEvent(" + name + ")"); }
  void LogRateUsChoice(int session, int level, bool choice) override {
    calls.push_back("LogRateUsChoice(" + std::to_string(session) + "," + std::to_string(level) + "," +
                    (choice ? "true" : "false") + ")");
  }
  void SendRateUsImpression(int type, int level, int session) override {
    calls.push_back("SendRateUsImpression(" + std::to_string(type) + "," + std::to_string(level) + "," +
                    std::to_string(session) + ")");
  }
  void LogCrossPromoImpression(const std::string& id, const std::string& name, const std::string& creative) override {
    calls.push_back("LogCrossPromoImpression(" + id + "," + name + "," + creative + ")");
  }
  void LogCrossPromoClick(const std::string& id, const std::string& name, const std::string& creative) override {
    calls.push_back("LogCrossPromoClick(" + id + "," + name + "," + creative + ")");
  }
  void InitCloudAnalytics() override { calls.push_back("InitCloudAnalytics"); }

  static std::string Name(AdUnitType type) {
    switch (type) {
      case AdUnitType::Banner: return "Banner";
      case AdUnitType::Interstitial: return "Interstitial";
      case AdUnitType::Rewarded: return "Rewarded";
    }
    return "?";
  }
  size_t Count(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }

  std::optional<AdsUserFacts> user = AdsUserFacts{0, 1, 0, 0, 0, false};
  int sessionInterCount = 0;
  int sessionCompletedLevels = 0;
  std::vector<std::string> calls;
  std::vector<double> loadSeconds;
  std::vector<double> loadedAt;  // the engine clock's seconds at each report
};

class AdsTest : public Orv::Testing::SdkTest {
 public:
  using OrvGameConfig = Internal::GameConfig::OrvGameConfig;

  void SetUp() override {
    SdkTest::SetUp();
    WriteSettings();
    Core::OrvAds::ResetInstance();
    OrvGameConfig::ResetInstance();
    OrvGameConfig::Instance().Init();
    analytics = RecordingAnalytics{};
    AdsClock::SetSource([this] { return utcMs; });
    AdsAnalytics::Set([this]() -> IAdsAnalytics* { return &analytics; });
    Engine::Time::SetTimeScale(1.0f);
    // The facade's creation sets the log level from the settings; tests set theirs after it.
    Core::Orv::Instance();
  }

  void TearDown() override {
    Core::OrvAds::ResetInstance();
    AdsAnalytics::Set(nullptr);
    AdsClock::SetSource(nullptr);
    runtime.reset();  // the routines and the mediation stand-in go with the runtime
    OrvGameConfig::ResetInstance();
    SdkTest::TearDown();
  }

  // Replaces remote values (under the SDK keys) for this test.
  void Remote(std::vector<std::pair<std::string, std::string>> values) {
    OrvGameConfig::Instance().ApplyRemoteValues(values);
  }

  Platform::AdMediation& Sdk() { return Platform::AdMediation::Current(); }
  Core::OrvAds& Ads() { return Core::OrvAds::Instance(); }

  void Frames(int n, double seconds = 0.1) {
    for (int i = 0; i < n; ++i) Frame(seconds);
  }
  // Seconds of frames of 0.1 s (real time, scale 1 unless set).
  void Run(double seconds) { Frames(static_cast<int>(seconds * 10.0 + 0.5)); }

  // Ads initialised with every format loaded.
  void InitAds(Core::OrvAds::MediationMode mode = Core::OrvAds::MediationMode::Primary) {
    Ads().Init(mode);
    Frames(1);
    ASSERT_TRUE(Ads().InitComplete());
    Run(1.2);
  }

  int64_t utcMs = 1'700'000'000'000;
  RecordingAnalytics analytics;
};

}  // namespace Orv::Ads::Testing
