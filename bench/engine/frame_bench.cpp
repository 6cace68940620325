// Cost of one frame of a scene with many updating components, and of preference reads and writes.

#include <benchmark/benchmark.h>

#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"

#include <filesystem>

namespace {

struct Spinner : Engine::Component {
  float angle = 0;
  void Update() override {
    // At the benchmark's 1/60 s frame this adds 90 / 60 = 1.5 degrees; the angle is not wrapped at
    // 360.
    angle += 90.0f * Engine::Time::deltaTime();
    transform()->SetLocalRotation(Engine::Quaternion::Euler(0, angle, 0));
  }
};

void BM_FrameWithUpdatingObjects(benchmark::State& state) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  for (int i = 0; i < state.range(0); ++i) Engine::GameObject::Create("spinner")->AddComponent<Spinner>();
  for (auto _ : state) {
    // The fake clock stands still unless advanced, so each frame gets the same time step however
    // long it really took.
    clock->Advance(1.0 / 60.0);
    rt.Frame();
  }
  // Counts object updates, not frames: 1000 for each iteration with Arg(1000).
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithUpdatingObjects)->Arg(1000);

void BM_PreferenceWrites(benchmark::State& state) {
  char tmpl[] = "/tmp/cupduel-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  auto store = Engine::PreferencesStore::Open(dir + "/prefs.sqlite");
  int i = 0;
  for (auto _ : state) {
    // The keys repeat after 1000 writes (i = 1000 writes key0 again), so later writes replace
    // values and the table stops growing.
    store->SetInt("key" + std::to_string(i % 1000), i);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  // Closes the database before its folder is deleted.
  store.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferenceWrites);

void BM_PreferenceReadThousandKeys(benchmark::State& state) {
  auto store = Engine::PreferencesStore::Open(":memory:");
  for (int i = 0; i < 1000; ++i) store->SetInt("key" + std::to_string(i), i);
  for (auto _ : state) {
    // Comes to 499,500 on each pass; handing it to DoNotOptimize keeps the compiler from dropping
    // the reads.
    long sum = 0;
    for (int i = 0; i < 1000; ++i) sum += store->GetInt("key" + std::to_string(i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PreferenceReadThousandKeys);

}  // namespace
