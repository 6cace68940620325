#pragma once
// Test fixture of the analytics transport against the local test backend: a real grpc++ TLS
// server on 127.0.0.1 whose root the transport trusts, a preferences file in a private folder (so
// a test can start the process's state again), worker work on the runtime's simulated clock, and
// a breaker that reads the same fake clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "analytics/analytics.pb.h"
#include "engine/core/game_object.h"
#include "engine/tasks/task_executor.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/orv_analytics.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/config/conversion_value_tracker.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/sdk_test_support.h"
#include "tools/test_backend/temporary_folder.h"
#include "tools/test_backend/test_backend.h"

namespace Orv::Testing {

// The breaker's time: the test's fake clock.
class FakePolicyClock : public Platform::Resilience::IPolicyClock {
 public:
  explicit FakePolicyClock(std::shared_ptr<Engine::FakeClock> clock) : _clock(std::move(clock)) {}
  Platform::Resilience::TimePoint Now() const override {
    return Platform::Resilience::TimePoint{} +
           std::chrono::duration_cast<Platform::Resilience::Duration>(std::chrono::duration<double>(_clock->Now()));
  }
  bool SleepFor(Platform::Resilience::Duration, const Platform::Resilience::CancellationToken&) override {
    return true;
  }

 private:
  std::shared_ptr<Engine::FakeClock> _clock;
};

class AnalyticsBackendTest : public SdkTest {
 protected:
  using OrvGRPC = Analytics::OrvGRPC;

  void SetUp() override {
    SdkTest::SetUp();
    Analytics::DeviceData::ForgetPlatformFacts();
    Internal::GameConfig::OrvGameConfig::ResetInstance();
    Internal::GameConfig::ConversionValueTracker::ResetInstance();
    prefsPath = (folder.Path() / "prefs.sqlite").string();
    OpenPrefs();
    Analytics::TrackerConnection connection;
    connection.port = backend.Port();
    connection.additionalRootCertificates = backend.RootCertificatePem();
    connection.framesWaitForCalls = true;
    OrvGRPC::SetConnection(connection);
    OrvGRPC::SetPolicyClock(std::make_shared<FakePolicyClock>(clock));
    WriteSettings({{"AnalyticsHost", "127.0.0.1"}, {"LogLevel", "Debug"}});
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Debug);
    Accept(true);
    Simulate();
  }

  void TearDown() override {
    if (runtime) runtime->Service<Engine::TaskExecutor>().Shutdown();
    runtime.reset();
    OrvGRPC::ResetConnection();
    Internal::GameConfig::OrvGameConfig::ResetInstance();
    Internal::GameConfig::ConversionValueTracker::ResetInstance();
    Analytics::WallClock::SetForTesting(nullptr);
    SdkTest::TearDown();
  }

  void OpenPrefs() {
    Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(prefsPath)));
  }

  // Worker work waits the fake clock's seconds; each frame waits for the calls it started.
  void Simulate() { runtime->Service<Engine::TaskExecutor>().SetSimulated(true); }

  // Ends the process's state (runtime, singletons) and starts a new one on the same files.
  void Restart() {
    runtime->Service<Engine::TaskExecutor>().Shutdown();
    runtime.reset();
    Internal::GameConfig::OrvGameConfig::ResetInstance();
    Engine::PlayerPrefs::SetStore(nullptr);
    OpenPrefs();
    runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{clock});
    // The SDK's logger is the new runtime's too: it starts at its default level.
    Components::Log::Instance().SetLogLevel(Components::LogLevel::Debug);
    Simulate();
  }

  // How the tracking service answers from now on.
  void Accept(bool success) {
    analyticspb::EventResponse reply;
    reply.set_success(success);
    backend.Reply(Tools::Rpc::Track, reply);
    backend.Reply(Tools::Rpc::TrackAll, reply);
  }
  static Tools::Answer Accepted(bool success) {
    analyticspb::EventResponse reply;
    reply.set_success(success);
    return Tools::Answer::Reply(reply);
  }

  OrvGRPC& MakeTransport() {
    auto* object = Engine::GameObject::Create("Orv");
    return *object->AddComponent<OrvGRPC>();
  }
  static OrvGRPC& Transport() { return *OrvGRPC::Registered(); }
  static void ConfigDone(bool done = true) {
    Internal::GameConfig::OrvGameConfig::Instance().GameConfigInitialized = done;
  }

  static Analytics::EventPtr Generic(const std::string& name) {
    return std::make_shared<Analytics::Events::GenericEvent>(name);
  }
  // Sends a generic event through the transport; its id.
  static std::string SendGeneric(OrvGRPC& transport, const std::string& name) {
    auto ev = Generic(name);
    transport.Send(ev);
    return ev->Id();
  }

  // The ids the service received in each call of an rpc, in arrival order.
  std::vector<std::vector<std::string>> IdsOf(Tools::Rpc rpc) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& call : backend.Calls(rpc)) {
      if (rpc == Tools::Rpc::Track) {
        out.push_back({call.Request<analyticspb::Event>().id()});
      } else {
        std::vector<std::string> ids;
        for (const auto& ev : call.Request<analyticspb::Events>().events()) ids.push_back(ev.id());
        out.push_back(ids);
      }
    }
    return out;
  }

  void Frames(int count, double seconds = 0.016) {
    for (int i = 0; i < count; ++i) Frame(seconds);
  }

  Tools::TestBackend backend;
  Tools::TemporaryFolder folder;
  std::string prefsPath;
};

}  // namespace Orv::Testing
