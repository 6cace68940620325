// Cost of advancing many running tweens by one frame: plain value tweens, transform tweens and
// tweens nested in groups.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/tween/tween.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The benchmark measures a whole runtime frame per iteration, with the tweens created once before
// timing starts. The fake clock is moved by one 60 Hz frame before the runtime runs, so each
// iteration advances the tweens by the same time however fast the machine is.
void BM_AdvanceValueTweens(benchmark::State& state) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  std::vector<float> values(static_cast<size_t>(state.range(0)), 0.0f);
  // Each pair of lambdas refers to its element of the vector, so the vector must not grow or be
  // reallocated once the tweens exist.
  for (float& v : values) {
    Engine::Tweens::To<float>([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 1.0f)
        .SetLoops(-1, Engine::LoopType::Yoyo)
        .SetEase(Engine::Ease::InOutSine);
  }
  for (auto _ : state) {
    clock->Advance(kFrame);
    rt.Frame();
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AdvanceValueTweens)->Arg(1000);

void BM_AdvanceTransformTweens(benchmark::State& state) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  for (int i = 0; i < state.range(0); ++i) {
    auto* t = Engine::GameObject::Create("cup")->transform();
    Engine::Tweens::Scale(t, 1.5f, 0.5f).SetLoops(-1, Engine::LoopType::Yoyo);
  }
  for (auto _ : state) {
    clock->Advance(kFrame);
    rt.Frame();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AdvanceTransformTweens)->Arg(1000);

void BM_AdvanceGroupedTweens(benchmark::State& state) {
  auto clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  std::vector<float> values(static_cast<size_t>(state.range(0)), 0.0f);
  // Groups of ten tweens inserted at staggered times, looping back and forth.
  for (size_t g = 0; g < values.size(); g += 10) {
    auto group = Engine::Tweens::Group();
    // The second bound cuts the last group short: 25 values would give groups starting at 0, 10
    // and 20, the last with five tweens.
    for (size_t i = g; i < g + 10 && i < values.size(); ++i) {
      float& v = values[i];
      // The offset counts from the start of the group: its fourth tween is inserted at 0.15 s, and
      // a full group's tenth at 0.45 s, ending at 0.95 s.
      group.Insert(0.05f * static_cast<float>(i - g),
                   Engine::Tweens::To<float>([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 0.5f));
    }
    group.SetLoops(-1, Engine::LoopType::Yoyo);
  }
  for (auto _ : state) {
    clock->Advance(kFrame);
    rt.Frame();
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AdvanceGroupedTweens)->Arg(1000);

}  // namespace
