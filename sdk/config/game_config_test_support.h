#pragma once
// Test fixture of the game configuration against the local test backend: a real grpc++ TLS server
// on 127.0.0.1 whose root the client trusts through its connection settings, the SDK facade, and
// recording fakes of the analytics facade and the cloud remote-config service.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/config/config_analytics.h"
#include "sdk/config/conversion_value_tracker.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/auto_initialize.h"
#include "sdk/core/orv.h"
#include "sdk/core/sdk_test_support.h"
#include "tools/test_backend/test_backend.h"

namespace Orv::Testing {

class FakeCloud : public Internal::GameConfig::ICloudRemoteConfig {
 public:
  std::optional<std::string> GetValue(const std::string& key) override {
    if (failing) throw std::runtime_error("remote config not ready");
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> values;
  bool failing = false;
};

class FakeConfigAnalytics : public Internal::GameConfig::IConfigAnalytics {
 public:
  std::optional<Internal::GameConfig::AnalyticsUserFacts> UserData() const override { return user; }
  bool IsFirstSession() const override { return firstSession; }
  void LogGenericEvent(const std::string& name) override { events.push_back(name); }

  std::optional<Internal::GameConfig::AnalyticsUserFacts> user;
  bool firstSession = false;
  std::vector<std::string> events;
};

// Fixed device facts, so requests can be compared field by field.
inline Internal::GameConfig::DeviceFacts TestDeviceFacts() {
  Internal::GameConfig::DeviceFacts facts;
  facts.BundleId = "com.cupduel.game";
  facts.BuildNumber = "42";
  facts.AppVersion = "1.2.3";
  facts.OsVersion = "Android 12";
  facts.DeviceId = "device-1";
  facts.DeviceModel = "Test Model";
  facts.Language = "English";
  facts.IsTablet = true;
  facts.Isp = "Test Carrier";
  facts.Locale = "en_US";
  return facts;
}

class GameConfigBackendTest : public SdkTest {
 protected:
  using Config = Internal::GameConfig::OrvGameConfig;

  void SetUp() override {
    SdkTest::SetUp();
    Config::ResetInstance();
    Internal::GameConfig::ConversionValueTracker::ResetInstance();
    Internal::GameConfig::GameConfigConnection connection;
    connection.port = backend.Port();
    connection.additionalRootCertificates = backend.RootCertificatePem();
    Configure(connection);
    WriteSettings({{"GameConfigHost", "127.0.0.1"}, {"LogLevel", "Debug"}});
    Config::RegisterWithSdk();
    Core::SdkModules::SetAnalytics([this] { return &coreAnalytics; });
    config().SetCloudRemoteConfig([this] { return &cloud; });
    config().SetAnalytics([this] { return &analytics; });
    config().SetDeviceFacts([] { return TestDeviceFacts(); });
  }

  void TearDown() override {
    Config::ResetInstance();
    Internal::GameConfig::ConversionValueTracker::ResetInstance();
    Internal::GameConfig::GameConfigGRPCClient::ResetConnection();
    SdkTest::TearDown();
  }

  // Connection settings for the clients made after this call (Init reads them).
  void Configure(const Internal::GameConfig::GameConfigConnection& connection) {
    Internal::GameConfig::GameConfigGRPCClient::SetConnection(connection);
  }
  // Every call with the same short deadline, for tests that let calls run out of time.
  void ShortDeadlines(std::chrono::milliseconds deadline) {
    auto connection = Internal::GameConfig::GameConfigGRPCClient::Connection();
    connection.deadlines = {deadline, deadline, deadline, deadline, deadline, deadline};
    Configure(connection);
  }

  // The SDK's start: the facade's creation step initialises the configuration.
  Core::Orv& StartSdk() {
    Components::AutoInitialize::OnLoadBeforeScene();
    auto* orv = Core::Orv::Registered();
    if (!orv) throw std::runtime_error("no facade");
    return *orv;
  }

  static Config& config() { return Config::Instance(); }

  // Counts the ends of the fetch.
  void CountFetches() {
    config().GameConfigFetched().Add([this] { ++fetched; });
  }

  // Fetches and frames until the fetch has ended.
  bool FetchAndWait() {
    config().Fetch();
    return FramesUntil([] { return config().GameConfigInitialized; });
  }

  // A few more frames, for anything that should not happen.
  void MoreFrames(int count = 10) {
    for (int i = 0; i < count; ++i) Frame();
  }

  Tools::TestBackend backend;
  FakeCloud cloud;
  FakeConfigAnalytics analytics;
  FakeAnalytics coreAnalytics{journal};
  int fetched = 0;
};

}  // namespace Orv::Testing
