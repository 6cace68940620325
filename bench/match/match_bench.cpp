// Whole headless matches: the booted game on the simulated clock, the scripted player against the
// opponent.
//
// BM_Matches reports matches per wall second and how many times faster than real time the game
// runs (x_real_time: game seconds per wall second); beside it, from the same run, how fast Bullet
// alone steps that run's physics (bullet_x_real_time: the same game seconds over the real seconds
// spent inside Bullet's own steps of the match scene, the same bodies and sub-steps) and the ratio
// of the whole game to that floor (game_over_bullet).
// BM_PlayFrame is the cost of one 1/60 s frame while a match is being played (the scripted
// player's step included), with its 99th percentile (p99_us); beside it the game's frame alone,
// without the scripted player's step (game_p99_us: what a person's touches would cost instead
// is the input phase, while the scripted player's aim searches a fan of throws every few frames).
// BM_MatchScenePhysics is the engine's physics step in the game's own match scene against the
// Bullet steps inside it, on the same work (step_over_bullet), over whole matches.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "autoplay/scripted_player.h"
#include "boot/headless_game.h"
#include "engine/core/log.h"
#include "engine/physics/physics_world.h"

namespace {

using Core::Autoplay::ScriptedPlayer;
using Core::Boot::HeadlessGame;

constexpr long MaxFramesPerMatch = 60L * 60 * 15;

// Plays one match; the frames it took.
long PlayMatch(HeadlessGame& game) {
  ScriptedPlayer player(game.Runtime(), {.matches = 1});
  long frames = 0;
  for (; frames < MaxFramesPerMatch && !player.Finished(); ++frames) {
    player.Step();
    game.Frame();
  }
  return frames;
}

void BM_Matches(benchmark::State& state) {
  HeadlessGame game({.seed = 3});
  if (!game.Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  Engine::PhysicsWorld& physics = game.Runtime().Service<Engine::PhysicsWorld>();
  physics.SetTimed(true);
  const double bulletBefore = physics.stats().bulletSeconds;
  double gameSeconds = 0;
  int matches = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    gameSeconds += static_cast<double>(PlayMatch(game)) * HeadlessGame::FrameSeconds;
    ++matches;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double bullet = physics.stats().bulletSeconds - bulletBefore;
  state.counters["matches_per_s"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
  state.counters["bullet_x_real_time"] = bullet > 0 ? gameSeconds / bullet : 0;
  state.counters["game_over_bullet"] = bullet > 0 ? wall / bullet : 0;
}
BENCHMARK(BM_Matches)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlayFrame(benchmark::State& state) {
  HeadlessGame game({.seed = 4});
  if (!game.Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  auto player = std::make_unique<ScriptedPlayer>(game.Runtime(), ScriptedPlayer::Options{.matches = 1000000});
  std::vector<double> frames, gameFrames;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    player->Step();
    auto stepped = std::chrono::steady_clock::now();
    game.Frame();
    auto end = std::chrono::steady_clock::now();
    frames.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    gameFrames.push_back(std::chrono::duration<double, std::micro>(end - stepped).count());
  }
  if (frames.empty()) return;
  auto report = [&state](std::vector<double>& us, const std::string& prefix) {
    auto at = us.begin() + static_cast<long>(static_cast<double>(us.size() - 1) * 0.99);
    std::nth_element(us.begin(), at, us.end());
    state.counters[prefix + "p99_us"] = *at;
    state.counters[prefix + "over_333us_pct"] =
        100.0 * static_cast<double>(std::count_if(us.begin(), us.end(), [](double t) { return t > 333.0; })) /
        static_cast<double>(us.size());
  };
  report(frames, "");
  report(gameFrames, "game_");
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_MatchScenePhysics(benchmark::State& state) {
  HeadlessGame game({.seed = 5});
  if (!game.Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  Engine::PhysicsWorld& physics = game.Runtime().Service<Engine::PhysicsWorld>();
  PlayMatch(game);  // the match scene built once
  physics.SetTimed(true);
  const Engine::PhysicsWorld::Stats before = physics.stats();
  int objects = 0;
  for (auto _ : state) {
    PlayMatch(game);
    objects = std::max(objects, physics.stats().collisionObjects);
  }
  const Engine::PhysicsWorld::Stats after = physics.stats();
  double steps = static_cast<double>(after.steps - before.steps);
  double bullet = after.bulletSeconds - before.bulletSeconds;
  state.counters["collision_objects"] = objects;
  state.counters["substeps_per_step"] = steps > 0 ? static_cast<double>(after.substeps - before.substeps) / steps : 0;
  state.counters["step_us"] = steps > 0 ? 1e6 * (after.stepSeconds - before.stepSeconds) / steps : 0;
  state.counters["bullet_us"] = steps > 0 ? 1e6 * bullet / steps : 0;
  state.counters["step_over_bullet"] = bullet > 0 ? (after.stepSeconds - before.stepSeconds) / bullet : 0;
}
BENCHMARK(BM_MatchScenePhysics)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
