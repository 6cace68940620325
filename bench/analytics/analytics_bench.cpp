// Cost to record and store one analytics event with 0, 1,000 and 10,000 events stored (flat in
// the count; the count stays fixed while it is measured), the start of a transport over 10,000
// stored events, and events per second delivered to the local TLS backend.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "analytics/analytics.pb.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "platform/reachability/reachability.h"
#include "sdk/analytics/event_codec.h"
#include "sdk/analytics/event_store.h"
#include "sdk/analytics/events.h"
#include "sdk/analytics/orv_grpc.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/core/settings.h"
#include "tools/test_backend/temporary_folder.h"
#include "tools/test_backend/test_backend.h"

namespace {

using Orv::Analytics::OrvGRPC;

std::shared_ptr<Orv::Analytics::EventBase> NewEvent() {
  Orv::Analytics::ExtraParameters extras = {{"level", int32_t{12}}, {"house", int32_t{3}}, {"duration", 41.5f}};
  return std::make_shared<Orv::Analytics::Events::GenericEventWithParams>("bench_event", &extras);
}

// range(0) events stored; range(1) the store's bound (0: far above, so nothing is dropped and each
// measured event is taken out again, untimed; at the bound every new event drops the oldest).
void BM_RecordAndStoreOneEvent(benchmark::State& state) {
  Tools::TemporaryFolder folder;
  std::string path = (folder.Path() / "prefs.sqlite").string();
  Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(path)));
  Platform::Reachability::ForceOffline();
  // No transport asset here: the bound below is the one in force.
  const std::string assets = Engine::Resources::AssetDirectory();
  Engine::Resources::SetAssetDirectory(folder.Path().string());
  Orv::Analytics::TrackerConnection connection;
  connection.maxStoredEvents = state.range(1) > 0 ? static_cast<size_t>(state.range(1)) : 1'000'000;
  OrvGRPC::SetConnection(connection);
  {
    auto clock = std::make_shared<Engine::FakeClock>();
    Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
    {
      auto store = Orv::Analytics::EventStore::Open(path);
      for (int64_t i = 0; i < state.range(0); ++i) {
        auto ev = NewEvent();
        store->Put(ev->Id(), Orv::Analytics::ToStoredJson(*ev));
      }
    }
    auto* transport = Engine::GameObject::Create("Orv")->AddComponent<OrvGRPC>();
    transport->InitFromProtocol();
    const bool bounded = state.range(1) > 0;
    for (auto _ : state) {
      auto ev = NewEvent();
      transport->Send(ev);
      if (bounded) continue;
      state.PauseTiming();
      transport->StoreForTesting()->Remove({ev->Id()});
      state.ResumeTiming();
    }
    state.counters["stored"] = static_cast<double>(transport->StoredCount());
  }
  OrvGRPC::ResetConnection();
  Engine::Resources::SetAssetDirectory(assets);
  Platform::Reachability::Force(std::nullopt);
  Engine::PlayerPrefs::SetStore(nullptr);
}
BENCHMARK(BM_RecordAndStoreOneEvent)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 10000})
    ->Unit(benchmark::kMicrosecond);

// A transport's start over range(0) stored events: the part of the game's boot the backlog costs.
void BM_StartOverStoredEvents(benchmark::State& state) {
  Tools::TemporaryFolder folder;
  std::string path = (folder.Path() / "prefs.sqlite").string();
  Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(Engine::PreferencesStore::Open(path)));
  Platform::Reachability::ForceOffline();
  const std::string assets = Engine::Resources::AssetDirectory();
  Engine::Resources::SetAssetDirectory(folder.Path().string());
  {
    // An event reads the device facts through the running runtime.
    Engine::Runtime runtime{Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()}};
    auto store = Orv::Analytics::EventStore::Open(path);
    for (int64_t i = 0; i < state.range(0); ++i) {
      auto ev = NewEvent();
      store->Put(ev->Id(), Orv::Analytics::ToStoredJson(*ev));
    }
  }
  for (auto _ : state) {
    {
      auto clock = std::make_shared<Engine::FakeClock>();
      Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
      auto* transport = Engine::GameObject::Create("Orv")->AddComponent<OrvGRPC>();
      transport->InitFromProtocol();
      benchmark::DoNotOptimize(transport->BacklogCount());
      state.PauseTiming();  // the runtime's end is no part of the start
    }
    state.ResumeTiming();
  }
  Engine::Resources::SetAssetDirectory(assets);
  Platform::Reachability::Force(std::nullopt);
  Engine::PlayerPrefs::SetStore(nullptr);
}

void BM_DeliverToLoopbackBackend(benchmark::State& state) {
  Tools::TemporaryFolder folder;
  Tools::TestBackend backend;
  analyticspb::EventResponse accepted;
  accepted.set_success(true);
  backend.Reply(Tools::Rpc::Track, accepted);
  Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(
      Engine::PreferencesStore::Open((folder.Path() / "prefs.sqlite").string())));
  Platform::Reachability::ForceOnline();
  Orv::Data::Settings::SetHostOverride("127.0.0.1");
  Orv::Analytics::TrackerConnection connection;
  connection.port = backend.Port();
  connection.additionalRootCertificates = backend.RootCertificatePem();
  OrvGRPC::SetConnection(connection);
  {
    auto clock = std::make_shared<Engine::FakeClock>();
    Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
    Orv::Internal::GameConfig::OrvGameConfig::Instance().GameConfigInitialized = true;
    runtime.Service<Engine::TaskExecutor>().SetSimulated(true);
    auto* transport = Engine::GameObject::Create("Orv")->AddComponent<OrvGRPC>();
    // Each frame starts the calls of the events handed in and waits for their replies.
    const int perFrame = static_cast<int>(state.range(0));
    for (auto _ : state) {
      for (int i = 0; i < perFrame; ++i) transport->Send(NewEvent());
      clock->Advance(1.0 / 60.0);
      runtime.Frame();
      clock->Advance(1.0 / 60.0);
      runtime.Frame();
    }
    state.SetItemsProcessed(state.iterations() * perFrame);
    state.counters["left_stored"] = static_cast<double>(transport->StoredCount());
    runtime.Service<Engine::TaskExecutor>().Shutdown();
    Orv::Internal::GameConfig::OrvGameConfig::ResetInstance();
  }
  OrvGRPC::ResetConnection();
  Orv::Data::Settings::SetHostOverride("");
  Platform::Reachability::Force(std::nullopt);
  Engine::PlayerPrefs::SetStore(nullptr);
}
BENCHMARK(BM_StartOverStoredEvents)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DeliverToLoopbackBackend)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
