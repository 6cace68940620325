/*
 * Keeps a test apart from process-wide state: the fixture installs substitutes for preferences,
 * assets, connectivity, device and clock before each test, then takes them out again afterwards.
 * The module fakes do no real work. They append a text line for each recorded call to a journal
 * the test passes in, so one vector shows the order of calls across several modules. Their public
 * fields set what the code under test gets back. Time moves only when a test asks for a frame,
 * except in the helper that waits for worker threads.
 */
#pragma once
// Test fixture and recording fakes for the SDK's modules (used by the SDK's test binaries).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "platform/device/device_bridge.h"
#include "platform/reachability/reachability.h"
#include "sdk/core/log.h"
#include "sdk/core/sdk_modules.h"
#include "sdk/core/settings.h"

namespace Orv::Testing {

using Journal = std::vector<std::string>;

// Stands in for the device. The test may change the fields at any time, because each call reads
// them afresh. A throw flag makes its call fail before the value is looked at, so the caller's
// handling of an unavailable platform service can be tested without clearing the value.
class FakeBridge : public Platform::IDeviceBridge {
 public:
  std::string locale = "en_US";
  std::string carrier;
  std::string advertisingId = "5f0c3b2e-8a41-4c3e-9d6b-2f1e0a9c7b11";
  bool throwOnLocale = false;
  bool throwOnCarrier = false;
  bool throwOnAdvertisingId = false;
  Platform::ScreenFacts screen;

  std::string Locale() override {
    if (throwOnLocale) throw std::runtime_error("no locale");
    return locale;
  }
  std::string SystemLanguage() override { return "English"; }
  std::string DeviceModel() override { return "Test Model"; }
  std::string OperatingSystem() override { return "Test OS 1"; }
  std::string OsVersion() override { return "1"; }
  std::string CarrierName() override {
    if (throwOnCarrier) throw std::runtime_error("no telephony");
    return carrier;
  }
  Platform::ScreenFacts Screen() override { return screen; }
  // Exactly one id counts as installed, so a test gets the positive answer with "installed.app"
  // and the negative one with any other text.
  bool IsAppInstalled(const std::string& appId) override { return appId == "installed.app"; }
  // Dropped without a trace: this fake has no journal, so a test cannot see here that a service
  // was started.
  void StartService(const std::string&, const std::string&) override {}
  std::string AdvertisingId() override {
    if (throwOnAdvertisingId) throw std::runtime_error("no advertising id client");
    return advertisingId;
  }
};

// Splits the consent flow in two: the request is recorded and its callback parked, and the test
// decides when the user answers by calling Confirm. Code that must wait for consent can thus be
// checked both before and after the answer.
class FakeConsent : public Core::IConsentFlow {
 public:
  explicit FakeConsent(Journal& journal) : _journal(journal) {}
  void HandleGdpr(std::function<void()> onConfirmed) override {
    _journal.push_back("consent.HandleGdpr");
    // Only the latest callback is kept; a second request before Confirm replaces the first, which
    // then never runs.
    pending = std::move(onConfirmed);
  }
  bool HasUserConsent() const override { return hasConsent; }
  // Plays the user's answer. Without a parked callback it does nothing, so a second Confirm in a
  // row has no effect.
  void Confirm() {
    auto done = std::move(pending);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. This
    // happens before the call, so that a callback which asks for consent again leaves its new
    // request parked instead of having it wiped.
    pending = nullptr;
    if (done) done();
  }
  bool hasConsent = true;
  std::function<void()> pending;

 private:
  Journal& _journal;
};

// Fetch only notes the call and never raises the event. A test that needs the fetched
// configuration to arrive raises the public event itself, on the same object that subscribers got
// by reference.
class FakeGameConfig : public Core::IOrvGameConfig {
 public:
  explicit FakeGameConfig(Journal& journal) : _journal(journal) {}
  void Init() override { _journal.push_back("config.Init"); }
  Components::Event<>& GameConfigFetched() override { return fetched; }
  void Fetch() override { _journal.push_back("config.Fetch"); }
  void FindMe() override { _journal.push_back("config.FindMe"); }
  // Every key gets the same intValue. The journal entry is what tells the keys apart: keys "a" and
  // "b" give "config.GetIntValueWithOverride(a,b)".
  int GetIntValueWithOverride(const std::string& key, const std::string& overrideKey) override {
    _journal.push_back("config.GetIntValueWithOverride(" + key + "," + overrideKey + ")");
    return intValue;
  }
  void OnQuit() override { _journal.push_back("config.OnQuit"); }
  Components::Event<> fetched;
  int intValue = 0;

 private:
  Journal& _journal;
};

// The mode is written into the entry, so a test checks both the call and its argument with one
// comparison: Init(2) leaves "ads.Init(2)".
class FakeAds : public Core::IOrvAds {
 public:
  explicit FakeAds(Journal& journal) : _journal(journal) {}
  void Init(int mode) override { _journal.push_back("ads.Init(" + std::to_string(mode) + ")"); }
  void DestroyIntersitital() override { _journal.push_back("ads.DestroyIntersitital"); }
  void DestroyBanner() override { _journal.push_back("ads.DestroyBanner"); }

 private:
  Journal& _journal;
};

// The three flags are answers chosen by the test and are not changed by any call, so didInit stays
// false until the test sets it.
class FakeAnalytics : public Core::IOrvAnalytics {
 public:
  explicit FakeAnalytics(Journal& journal) : _journal(journal) {}
  void SetAdvertisingIdentifier(const std::string& id) override {
    _journal.push_back("analytics.SetAdvertisingIdentifier(" + id + ")");
  }
  bool DidInit() const override { return didInit; }
  void HandleApplicationOnBackground(bool pause) override {
    _journal.push_back(std::string("analytics.HandleApplicationOnBackground(") + (pause ? "true" : "false") + ")");
  }
  bool LineItemSamplingUser() const override { return lineItemSampling; }
  bool StepbackSamplingUser() const override { return stepbackSampling; }
  void LogLineItemEvent(const std::string& recordJson, bool filled) override {
    // This one text triggers the failure path. The throw comes before the journal entry, so a
    // rejected record leaves no line behind.
    if (recordJson == "not json") throw std::runtime_error("unreadable line item");
    _journal.push_back("analytics.LogLineItemEvent(" + recordJson + "," + (filled ? "true" : "false") + ")");
  }
  void SendAdExpiredEvent(const std::string& data) override {
    _journal.push_back("analytics.SendAdExpiredEvent(" + data + ")");
  }
  bool didInit = false;
  bool lineItemSampling = false;
  bool stepbackSampling = false;

 private:
  Journal& _journal;
};

// Booleans are spelled out in the entries. The leading literal is wrapped in std::string because
// two plain character pointers cannot be joined with +.
class FakeMediation : public Core::IAdMediationSettings {
 public:
  explicit FakeMediation(Journal& journal) : _journal(journal) {}
  void SetCreativeDebuggerEnabled(bool enabled) override {
    _journal.push_back(std::string("mediation.SetCreativeDebuggerEnabled(") + (enabled ? "true" : "false") + ")");
  }
  void SetHasUserConsent(bool consent) override {
    _journal.push_back(std::string("mediation.SetHasUserConsent(") + (consent ? "true" : "false") + ")");
  }

 private:
  Journal& _journal;
};

// Writes the level number as given, without checking it: OnLevelWin(3) becomes
// "optin.OnLevelWin(3)".
class FakeOptin : public Core::IOptinLevelHooks {
 public:
  explicit FakeOptin(Journal& journal) : _journal(journal) {}
  void OnLevelWin(int level) override { _journal.push_back("optin.OnLevelWin(" + std::to_string(level) + ")"); }
  void OnLevelLose(int level) override { _journal.push_back("optin.OnLevelLose(" + std::to_string(level) + ")"); }

 private:
  Journal& _journal;
};

// A fresh SDK world per test: an in-memory preferences store, its own asset folder, a runtime on
// a fake clock, forced reachability, a fake device bridge, no registered modules.
class SdkTest : public ::testing::Test {
 protected:
  // The runtime is created last, so that anything it reads while starting already finds the test's
  // store, assets, reachability, bridge and clock.
  void SetUp() override {
    Engine::PlayerPrefs::SetStore(
        std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(":memory:")));
    // The process id keeps test binaries running at the same time apart, and the test name
    // separates the tests within one process.
    assetDir =
        std::filesystem::temp_directory_path() / ("sdk-assets-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(assetDir);
    Engine::Resources::SetAssetDirectory(assetDir.string());
    // Modules and settings live in process-wide state, so whatever earlier code in the same
    // process left there is cleared before the test begins.
    Core::SdkModules::Reset();
    Data::Settings::ResetInstance();
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Error);
    Platform::Reachability::ForceOnline();
    bridge = std::make_shared<FakeBridge>();
    Platform::DeviceBridge::SetCurrent(bridge);
    // The fixture keeps its own reference to the clock, as Frame must advance the same object the
    // runtime reads.
    clock = std::make_shared<Engine::FakeClock>(100.0);
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
  }

  // Undoes SetUp with the runtime first: background tasks are flushed and the runtime destroyed
  // while the bridge, store and asset folder are still in place, and only then are those
  // withdrawn.
  void TearDown() override {
    // A test may already have destroyed the runtime itself, hence the check.
    if (runtime) runtime->Service<Engine::TaskExecutor>().Flush(30);
    runtime.reset();
    Core::SdkModules::Reset();
    Data::Settings::ResetInstance();
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Error);
    Platform::Reachability::Force(std::nullopt);
    Platform::DeviceBridge::SetCurrent(nullptr);
    Engine::PlayerPrefs::SetStore(nullptr);
    Engine::Resources::SetAssetDirectory("");
    // The overload with an error code does not throw for a file system error, so a folder that
    // cannot be removed does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(assetDir, ec);
  }

  // Writes OrvSettings.json into the test's asset folder, from the repository's asset with the
  // given members replaced.
  void WriteSettings(const nlohmann::json& changes = nlohmann::json::object()) {
    std::ifstream in(std::string(CUPDUEL_SOURCE_DIR) + "/data/OrvSettings.json");
    nlohmann::json settings = nlohmann::json::parse(in);
    // A key the asset lacks is added, which lets a test produce an unknown member. Members can't
    // be removed this way.
    for (auto& [key, value] : changes.items()) settings[key] = value;
    std::ofstream(assetDir / "OrvSettings.json") << settings.dump(2);
    // The temporary stream was closed at the end of the statement above, so the file is complete.
    // Dropping the cached settings makes the next read load it; pointers to earlier settings must
    // not be used afterwards.
    Data::Settings::ResetInstance();
  }

  // The clock moves before the frame runs, so the frame sees the new time. Starting at 100.0, the
  // first default call runs at 100.016.
  void Frame(double seconds = 0.016) {
    clock->Advance(seconds);
    runtime->Frame();
  }

  // Frames (on the fake clock) until the condition holds or two real seconds have passed, for
  // answers that come back from a worker thread.
  bool FramesUntil(const std::function<bool()>& condition) {
    // Real time bounds the wait, since the fake clock says nothing about how long a worker needs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the deadline and before any frame, so one that already holds
    // returns true without running a frame.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      // Gives the worker a chance to run. Each pass still adds 0.016 seconds of fake time, so
      // timers in the code under test move on while waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Compares whole lines; a line that merely contains the text is not counted.
  static size_t CountLines(const Engine::LogCapture& capture, const std::string& line) {
    size_t n = 0;
    for (const auto& l : capture.Lines())
      if (l == line) ++n;
    return n;
  }

  std::filesystem::path assetDir;
  // The same object that is installed as the current bridge, so changes a test makes here reach
  // the code under test at once.
  std::shared_ptr<FakeBridge> bridge;
  std::shared_ptr<Engine::FakeClock> clock;
  std::unique_ptr<Engine::Runtime> runtime;
  // Fakes hold a reference to this vector, so one built on it must not be called after the fixture
  // is gone.
  Journal journal;
};

}  // namespace Orv::Testing
