// Cost of an idle game frame: the whole game composed as the headless app composes it (the SDK
// wired, the consent given, the task executor simulated as `cupduel --headless` sets it, so each
// frame settles its worker work and wakes what is due), the game scene up, nobody touching the
// screen, then frame after frame with nothing happening.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "boot/headless_game.h"

namespace {

using Core::Boot::HeadlessGame;

HeadlessGame::Options Options() {
  HeadlessGame::Options options;
  options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
  return options;
}

// Out of line so an instruction counter can single out the measured frames:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredIdleFrame*' game_bench --benchmark_filter=BM_IdleGameFrame$
[[gnu::noinline]] void MeasuredIdleFrame(HeadlessGame& game) { game.Frame(); }

void BM_IdleGameFrame(benchmark::State& state) {
  HeadlessGame game(Options());
  if (!game.Boot()) {
    std::fprintf(stderr, "the game did not start\n");
    std::abort();
  }
  // Let the loader's unload and the opening tweens settle.
  for (int i = 0; i < 600; ++i) game.Frame();
  for (auto _ : state) MeasuredIdleFrame(game);
}
BENCHMARK(BM_IdleGameFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
