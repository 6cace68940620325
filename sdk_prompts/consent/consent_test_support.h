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
#include "sdk/core/sdk_test_support.h"
#include "sdk_prompts/consent/gdpr_window_controller.h"
#include "sdk_prompts/consent/user_consent_manager.h"

namespace Quillon::UserConsent::Testing {

// 127.0.0.1 only. Answers each request with the given bytes; with an empty answer it holds the
// connection open and never replies.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string answer) : _answer(std::move(answer)) {
    _listenFd = BoundSocket(_port);
    if (::listen(_listenFd, 16) != 0) {
      ::close(_listenFd);
      throw std::runtime_error("listen");
    }
    _thread = std::thread([this] { Serve(); });
  }
  static std::string StatusAnswer(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
  ~LoopbackHttpServer() {
    _stop = true;
    _thread.join();
    for (int fd : _held) ::close(fd);
    ::close(_listenFd);
  }

  std::string Url() const { return UrlFor(_port); }
  size_t Requests() const { return _requests.load(); }

  // A bound socket that does not listen: connections to its port are refused.
  static int BoundSocket(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(fd);
      throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
  }
  static std::string UrlFor(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  bool WaitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    while (!_stop)
      if (::poll(&entry, 1, 20) > 0) return true;
    return false;
  }
  void Serve() {
    while (WaitReadable(_listenFd)) {
      const int client = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[512];
      while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(client)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      ++_requests;
      if (_answer.empty()) {
        _held.push_back(client);
        continue;
      }
      (void)::send(client, _answer.data(), _answer.size(), MSG_NOSIGNAL);
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  std::string _answer;
  int _listenFd = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stop{false};
  std::atomic<size_t> _requests{0};
  std::vector<int> _held;
  std::thread _thread;
};

class ConsentTest : public Orv::Testing::SdkTest {
 protected:
  static void SetUpTestSuite() {
    // A proxy from the environment must not see loopback test traffic.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }

  void SetUp() override {
    SdkTest::SetUp();
    UserConsentManager::ResetInstance();
    UserConsentSettings::SetDebugBuild(false);
    UserConsentManager::SetLocalTimeSource([this] { return localNow; });
    runtime->App().cultureName = "en-US";
    runtime->App().openUrl = [this](const std::string& url) { openedUrls.push_back(url); };
    std::filesystem::create_directories(assetDir / "Consent");
    WriteConsentSettings();
    WriteLocalization();
  }

  void TearDown() override {
    UserConsentManager::ResetInstance();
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
