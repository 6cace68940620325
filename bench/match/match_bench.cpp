// Whole headless matches: the booted game on the simulated clock, the scripted player against the
// opponent. BM_Matches reports matches per wall second and how many times faster than real time
// the game runs (game seconds per wall second); BM_PlayFrame is the cost of one 1/60 s frame while
// a match is being played (the scripted player's step included).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/core/log.h"
#include "boot/headless_game.h"
#include "autoplay/scripted_player.h"

namespace {

using Core::Boot::HeadlessGame;
using Core::Autoplay::ScriptedPlayer;

constexpr long MaxFramesPerMatch = 60L * 60 * 15;

void BM_Matches(benchmark::State& state) {
  HeadlessGame game({.seed = 3});
  if (!game.Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  double gameSeconds = 0;
  int matches = 0;
  for (auto _ : state) {
    ScriptedPlayer player(game.Runtime(), {.matches = 1});
    long frames = 0;
    for (; frames < MaxFramesPerMatch && !player.Finished(); ++frames) {
      player.Step();
      game.Frame();
    }
    gameSeconds += static_cast<double>(frames) * HeadlessGame::FrameSeconds;
    ++matches;
  }
  state.counters["matches_per_s"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Matches)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlayFrame(benchmark::State& state) {
  HeadlessGame game({.seed = 4});
  if (!game.Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  auto player = std::make_unique<ScriptedPlayer>(game.Runtime(), ScriptedPlayer::Options{.matches = 1000000});
  for (auto _ : state) {
    player->Step();
    game.Frame();
  }
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
