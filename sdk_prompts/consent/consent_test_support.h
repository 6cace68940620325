#pragma once
// Test fixture of the consent library: the SDK test world, the repository's consent assets
// copied into the test's asset folder (with changes), a fixed local date, and a loopback HTTP
// server for the connectivity probe.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "platform/consent_platform/consent_platform.h"
#include "platform/http_probe/loopback_http_server.h"
#include "sdk/core/sdk_test_support.h"
#include "sdk_prompts/consent/gdpr_window_controller.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace Quillon::UserConsent::Testing {

using LoopbackHttpServer = Platform::Testing::LoopbackHttpServer;

class ConsentTest : public Orv::Testing::SdkTest {
 protected:
  static void SetUpTestSuite() {
    // A proxy from the environment must not see loopback test traffic.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }

  void SetUp() override {
    SdkTest::SetUp();  // a fresh runtime: no consent manager yet
    UserConsentSettings::SetDebugBuild(false);
    UserConsentManager::SetLocalTimeSource([this] { return localNow; });
    runtime->App().cultureName = "en-US";
    runtime->App().openUrl = [this](const std::string& url) { openedUrls.push_back(url); };
    std::filesystem::create_directories(assetDir / "Consent");
    WriteConsentSettings();
    WriteLocalization();
  }

  void TearDown() override {
    UserConsentManager::SetLocalTimeSource(nullptr);
    UserConsentSettings::SetDebugBuild(false);
    SdkTest::TearDown();
  }

  static nlohmann::json RepositoryAsset(const std::string& name) {
    std::ifstream in(std::string(CUPDUEL_SOURCE_DIR) + "/data/Consent/" + name + ".json");
    return nlohmann::json::parse(in);
  }

  // The repository's settings with the given members replaced.
  void WriteConsentSettings(const nlohmann::json& changes = nlohmann::json::object()) {
    nlohmann::json settings = RepositoryAsset("UserConsentSettings");
    for (auto& [key, value] : changes.items()) settings[key] = value;
    std::ofstream(assetDir / "Consent" / "UserConsentSettings.json") << settings.dump(2);
  }
  void WriteLocalization(const nlohmann::json& asset = RepositoryAsset("UserConsentLocalization")) {
    std::ofstream(assetDir / "Consent" / "UserConsentLocalization.json") << asset.dump(2);
  }
  // The probe reaches a loopback server that answers 200.
  void GoOnline() {
    if (!server) server = std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::StatusAnswer(200));
    WriteConsentSettings({{"connectivityProbeUrl", server->Url()}, {"connectivityProbeTimeoutSeconds", 2}});
  }

  UserConsentManager& Manager() { return UserConsentManager::Instance(); }
  Platform::ConsentPlatform& Cmp() { return Platform::ConsentPlatform::Current(); }

  // Frames until the condition holds (answers may come back from the probe's worker thread).
  void Until(const std::function<bool()>& condition, const char* what) {
    ASSERT_TRUE(FramesUntil(condition)) << "timed out waiting for " << what;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  static bool HasKey(const char* key) { return Engine::PlayerPrefs::HasKey(key); }
  static int GetInt(const char* key) { return Engine::PlayerPrefs::GetInt(key, 0); }

  LocalDateTime localNow{2025, 6, 1, 12, 0, 0};
  std::vector<std::string> openedUrls;
  std::unique_ptr<LoopbackHttpServer> server;
};

}  // namespace Quillon::UserConsent::Testing
