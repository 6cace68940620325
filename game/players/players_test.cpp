/*
 * Checks that throw requests waiting for a figure's release frame replace one another instead of
 * adding up. A table of cases drives a real DefaultThrower whose child figure is a HeldRelease,
 * which stores callbacks until the test calls Release. Each case issues its requests, counts what
 * the figure holds, releases, and compares which requests ran.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/preferences_store.h"
#include "engine/rendering/line_renderer.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/players/default_enemy_ai_strategy.h"
#include "game/players/default_thrower.h"
#include "game/players/enemy.h"
#include "game/players/line_path_visualizer.h"
#include "game/players/player.h"
#include "game/sides/character_animation.h"
#include "game/signals/signals.h"

using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Ai::DefaultEnemyAiStrategy;
using Core::Controller::Game::BonusLevelController;
using Core::Controller::Game::LevelController;
using Core::Controller::Game::TournamentController;
using Core::Data::GameMode;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// A figure whose release frame comes only when the test says so.
class HeldRelease : public Engine::Component, public ICharacterAnimation {
 public:
  void ThrowPointListener(std::function<void()> callback) override { listeners.push_back(std::move(callback)); }
  void Reset() override {}
  void PlayThrow() override { ++throwsPlayed; }
  void PlayDrink() override {}
  void PlayPassOut() override {}
  void Release() {
    // The list is emptied before the callbacks run, so one that registers a new listener adds to a
    // fresh list and not to the one being walked.
    auto pending = std::move(listeners);
    listeners.clear();
    for (auto& l : pending) l();
  }
  std::vector<std::function<void()>> listeners;
  int throwsPlayed = 0;
};

// One row of the table. The listener count is taken before any Clear, and ran holds request
// numbers starting at 0.
struct PrepareCase {
  const char* name;
  int prepares;          // requests before the release
  bool clearFirst;       // the turn moved on before the release
  bool canThrow;
  int listeners;         // callbacks the figure holds
  std::vector<int> ran;  // which requests ran at the release
};

TEST(ThrowerRelease, RequestsWaitingForTheReleaseDoNotPileUp) {
  // Five requests leave one listener and run only number 4, the last. Clearing keeps the listener
  // in place but leaves it nothing to run. With throwing off, no listener is registered at all.
  const PrepareCase cases[] = {
      {"one request", 1, false, true, 1, {0}},
      {"five requests, the release never came", 5, false, true, 1, {4}},
      {"cleared before the release", 3, true, true, 1, {}},
      {"throwing switched off", 2, false, false, 0, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Engine::Runtime rt;
    auto* side = Engine::GameObject::Create("Side");
    auto* thrower = side->AddComponent<DefaultThrower>();
    auto* figure = Engine::GameObject::Create("Figure", side->transform())->AddComponent<HeldRelease>();
    thrower->EnableThrow(tc.canThrow);
    std::vector<int> ran;
    // Each callback copies its own i, so ran shows which request survived and not merely how many.
    for (int i = 0; i < tc.prepares; ++i) thrower->Prepare([&ran, i] { ran.push_back(i); });
    // The animation is expected once per accepted request, even though those requests share a
    // single listener.
    EXPECT_EQ(figure->throwsPlayed, tc.canThrow ? tc.prepares : 0);
    EXPECT_EQ(static_cast<int>(figure->listeners.size()), tc.listeners);
    if (tc.clearFirst) thrower->Clear();
    figure->Release();
    EXPECT_EQ(ran, tc.ran);
    // The next request after a release is heard again.
    if (tc.canThrow) {
      // Guards against a thrower that still believes it is waiting: after the release it must
      // register exactly one listener again, and the new request, marked 100, must run.
      thrower->Prepare([&ran] { ran.push_back(100); });
      EXPECT_EQ(figure->listeners.size(), 1u);
      figure->Release();
      EXPECT_EQ(ran.back(), 100);
    }
  }
}

}  // namespace
