// A frame of play drawn in a 540 x 960 window (Mesa's software renderer unless the machine has a
// display with a GPU), beside the same frame headless. BM_DrawFrame is the drawing alone, finished
// by the renderer; BM_WindowPlayFrame is the whole frame with the drawing and the swap.

#include <benchmark/benchmark.h>

#include <memory>

#include "autoplay/scripted_player.h"
#include "boot/headless_game.h"
#include "window/gl/game_window.h"
#include "window/gl/virtual_display.h"

namespace {

using Core::Autoplay::ScriptedPlayer;
using Core::Boot::HeadlessGame;

struct Match {
  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<ScriptedPlayer> player;
  std::unique_ptr<Frontend::GameWindow> window;
  std::string problem;

  explicit Match(bool windowed) {
    if (windowed) problem = Frontend::Testing::EnsureDisplay();
    if (!problem.empty()) return;
    HeadlessGame::Options options;
    options.seed = 4;
    options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
    game = std::make_unique<HeadlessGame>(options);
    if (!game->Boot()) {
      problem = "the game did not start";
      return;
    }
    if (windowed) {
      Frontend::WindowOptions look;
      look.vsync = false;
      Frontend::WindowFailure failure;
      window = Frontend::GameWindow::Open(game->Runtime(), look, failure, problem);
      if (!window) return;
    }
    player = std::make_unique<ScriptedPlayer>(game->Runtime(), ScriptedPlayer::Options{.matches = 1000000});
    // Into a match under way.
    for (int i = 0; i < 600; ++i) Step();
  }
  void Step() {
    player->Step();
    game->Frame();
    if (window) window->Present(false);
  }
};

void BM_HeadlessPlayFrame(benchmark::State& state) {
  Match match(false);
  if (!match.problem.empty()) return state.SkipWithError(match.problem.c_str());
  for (auto _ : state) match.Step();
}
BENCHMARK(BM_HeadlessPlayFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_WindowPlayFrame(benchmark::State& state) {
  Match match(true);
  if (!match.problem.empty()) return state.SkipWithError(match.problem.c_str());
  for (auto _ : state) match.Step();
}
BENCHMARK(BM_WindowPlayFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_DrawFrame(benchmark::State& state) {
  Match match(true);
  if (!match.problem.empty()) return state.SkipWithError(match.problem.c_str());
  for (auto _ : state) {
    match.window->Draw();
    match.window->Finish();
  }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
