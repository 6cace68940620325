#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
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
#include "framework/popups/popup_manager.h"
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
#include "game/services/user_progress_store.h"
#include "game/sides/character_animation.h"
#include "game/sides/health.h"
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
    auto pending = std::move(listeners);
    listeners.clear();
    for (auto& l : pending) l();
  }
  std::vector<std::function<void()>> listeners;
  int throwsPlayed = 0;
};

struct PrepareCase {
  const char* name;
  int prepares;     // requests before the release
  bool clearFirst;  // the turn moved on before the release
  bool canThrow;
  int listeners;         // callbacks the figure holds
  std::vector<int> ran;  // which requests ran at the release
};

TEST(ThrowerRelease, RequestsWaitingForTheReleaseDoNotPileUp) {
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
    for (int i = 0; i < tc.prepares; ++i) thrower->Prepare([&ran, i] { ran.push_back(i); });
    EXPECT_EQ(figure->throwsPlayed, tc.canThrow ? tc.prepares : 0);
    EXPECT_EQ(static_cast<int>(figure->listeners.size()), tc.listeners);
    if (tc.clearFirst) thrower->Clear();
    figure->Release();
    EXPECT_EQ(ran, tc.ran);
    // The next request after a release is heard again.
    if (tc.canThrow) {
      thrower->Prepare([&ran] { ran.push_back(100); });
      EXPECT_EQ(figure->listeners.size(), 1u);
      figure->Release();
      EXPECT_EQ(ran.back(), 100);
    }
  }
}

// ---- the player's side -------------------------------------------------------------------------

// A thrower that counts what the player side asks of it; a prepared throw is released at once.
class CountingThrower : public Engine::Component, public IThrower {
 public:
  bool CanThrow() const override { return canThrow; }
  int RemainingBallAmount() const override { return remaining; }
  int TotalBallAmount() const override { return total; }
  Ball* CurrentBall() const override { return nullptr; }
  Engine::Transform* ThrowPoint() const override { return transform(); }
  void EnableThrow(bool status) override { canThrow = status; }
  bool IsThrewBall(const Ball* ball) const override { return ball && ball == own; }
  void Initialize(int totalBallAmount) override { total = remaining = totalBallAmount; }
  void Setup() override { ++setups; }
  void Prepare(std::function<void()> onPrepared) override {
    if (canThrow) onPrepared();
  }
  void Throw(Vector3 velocity) override {
    if (!canThrow || remaining <= 0) return;
    thrown.push_back(velocity);
    --remaining;
    canThrow = false;
  }
  void IncreaseBallAmount(int n) override { remaining += n; }
  void Clear() override {
    ++clears;
    canThrow = false;
  }
  bool canThrow = false;
  int remaining = 0, total = 0, setups = 0, clears = 0;
  std::vector<Vector3> thrown;
  const Ball* own = nullptr;
};

class ScriptedDrag : public IDragInput {
 public:
  bool IsDuringInteraction() const override { return false; }
  float Horizontal() const override { return 0; }
  float Vertical() const override { return 0; }
  void SetActive(bool) override {}
  Vector2 DragStartScreenPosition() const override { return start; }
  Vector2 DragCurrentScreenPosition() const override { return end; }
  Vector2 DragEndScreenPosition() const override { return end; }
  // A swipe straight up of `length` reference units.
  void Swipe(float length) {
    start = {540, 300};
    end = {540, 300 + length};
    OnDragEnded.Invoke();
  }
  Vector2 start, end;
};

class FixedForce : public IForceCalculatorStrategy {
 public:
  Vector3 GetForce(Vector3, Vector2) override { return {0, 3, 4}; }
  float GetNormalizedForceAmount(Vector2) override { return 0.5f; }
};

class MemoryProgress : public Core::Services::IUserProgressStore {
 public:
  int GetProgress(Core::Services::ProgressField field) const override {
    auto it = values.find(field);
    return it == values.end() ? 0 : it->second;
  }
  void SetProgress(Core::Services::ProgressField field, int value) override { values[field] = value; }
  int CurrentFormationLevelId() const override { return 0; }
  std::string Nickname() const override { return "Me"; }
  void Save() override {}
  std::map<Core::Services::ProgressField, int> values;
};

// The player's side in house 1 (three balls a turn), between the level's signals and its parts.
class PlayerSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::PlayerPrefs::DeleteAll();
    bus.DeclareSignal<Signals::GameStartedSignal>();
    bus.DeclareSignal<Signals::Common::CoinAmountChangedSignal>();
    bus.DeclareSignal<HouseEndedSignal>();
    bus.DeclareSignal<BonusLevelStartedSignal>();
    bus.DeclareSignal<BonusLevelEndedSignal>();
    bus.DeclareSignal<EnemyDefeatedSignal>();
    bus.DeclareSignal<PlayerGaveUpSignal>();
    bus.DeclareSignal<LevelStartedSignal>();
    bus.DeclareSignal<LevelEndedSignal>();
    bus.DeclareSignal<LevelQuitSignal>();
    bus.DeclareSignal<LevelSpawnedSignal>();
    bus.DeclareSignal<BallEnteredToCupSignal>();
    bus.DeclareSignal<BounceShotOccuredSignal>();
    bus.DeclareSignal<ThrowTurnChangedSignal>();
    bus.DeclareSignal<ThrowTurnUsedSignal>();
    bus.DeclareSignal<PlayerDefeatedSignal>();
    settings.EnemyMaxHealth = 100;
    auto house = std::make_shared<Core::Data::HouseData>();
    house->TotalThrowCount = 3;
    progress.SetProgress(Core::Services::ProgressField::LastPlayedHouseIndex, 1);
    bonus = std::make_unique<BonusLevelController>(bus, settings, levels, progress);
    level = std::make_unique<LevelController>(bus, settings, progress, levels, *bonus);
    level->CurrentHouse = house;
    popups = Engine::GameObject::Create("Popups")->AddComponent<Vennik::PopupSystem::Scripts::PopupManager>();
    auto* side = Engine::GameObject::Create("Player");
    thrower = side->AddComponent<CountingThrower>();
    health = side->AddComponent<DefaultHealth>();
    player = side->AddComponent<Player>();
    player->Construct(bus, settings, *level, *popups, drag, force);
    player->SetParts(thrower, health);
    // Two racks of two cups: the far one the player throws at, the own one the opponent's.
    far = MakeRack("Far");
    own = MakeRack("Own");
    Frames(1);
    level->IsDuringLevel = true;
    bus.Fire(LevelSpawnedSignal(1, Engine::Handle<Engine::GameObject>(far), Engine::Handle<Engine::GameObject>(own)));
    bus.Subscribe<PlayerDefeatedSignal>([this] { ++defeats; });
  }
  void TearDown() override { Engine::PlayerPrefs::DeleteAll(); }

  Engine::GameObject* MakeRack(const std::string& name) {
    auto* rack = Engine::GameObject::Create(name);
    for (int i = 0; i < 2; ++i) Engine::GameObject::Create("Cup", rack->transform())->AddComponent<DefaultCup>();
    return rack;
  }
  Cup* CupOf(Engine::GameObject* rack, int i) {
    return rack->transform()->GetChild(i)->gameObject()->GetComponent<Cup>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(0.01);
      rt.Frame();
    }
  }
  void Seconds(double s) { Frames(static_cast<int>(s / 0.01 + 0.5)); }
  // The player's turn, announced, and its first ball ready after the pause.
  void PlayerTurn() {
    bus.Fire(ThrowTurnChangedSignal(true, Engine::Handle<IThrower>(thrower)));
    Seconds(0.55);
  }
  // What the turn controller announces after each launch.
  void AnnounceThrow() { bus.Fire(ThrowTurnUsedSignal(0, Engine::Handle<IThrower>(thrower))); }
  Ball* MakeBall() { return Engine::GameObject::Create("Ball")->AddComponent<Ball>(); }

  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::SignalBus bus;
  Core::Data::GameSettings settings;
  Core::Data::LevelContainer levels;
  MemoryProgress progress;
  std::unique_ptr<BonusLevelController> bonus;
  std::unique_ptr<LevelController> level;
  Vennik::PopupSystem::Scripts::PopupManager* popups = nullptr;
  ScriptedDrag drag;
  FixedForce force;
  CountingThrower* thrower = nullptr;
  DefaultHealth* health = nullptr;
  Player* player = nullptr;
  Engine::GameObject* far = nullptr;
  Engine::GameObject* own = nullptr;
  int defeats = 0;
  // Last, so the scene (and the player's unsubscribing) goes before what it points at.
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
};

TEST_F(PlayerSideTest, ASwipeThrowsFromFiftyReferenceUnitsOn) {
  struct Case {
    float length;
    bool throws;
  } cases[] = {{0.0f, false}, {49.9f, false}, {50.0f, true}, {50.1f, true}, {600.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    PlayerTurn();
    ASSERT_TRUE(thrower->CanThrow());
    thrower->thrown.clear();
    drag.Swipe(c.length);
    EXPECT_EQ(thrower->thrown.size(), c.throws ? 1u : 0u);
    if (c.throws) {
      EXPECT_EQ(thrower->thrown[0], (Vector3{0, 3, 4}));
    }
  }
}

TEST_F(PlayerSideTest, TheTurnsFirstBallAndEachNextOneComeHalfASecondLater) {
  bus.Fire(ThrowTurnChangedSignal(true, Engine::Handle<IThrower>(thrower)));
  EXPECT_EQ(thrower->RemainingBallAmount(), 3) << "the house's balls for the turn";
  EXPECT_FALSE(thrower->CanThrow());
  Seconds(0.3);
  drag.Swipe(300);  // during the pause: nothing
  EXPECT_TRUE(thrower->thrown.empty());
  Seconds(0.15);
  EXPECT_EQ(thrower->setups, 0);
  Seconds(0.1);
  EXPECT_EQ(thrower->setups, 1);
  ASSERT_TRUE(thrower->CanThrow());
  for (int ball = 1; ball <= 3; ++ball) {
    SCOPED_TRACE(ball);
    drag.Swipe(300);
    ASSERT_EQ(static_cast<int>(thrower->thrown.size()), ball);
    AnnounceThrow();
    EXPECT_FALSE(thrower->CanThrow());
    Seconds(0.25);
    drag.Swipe(300);  // a swipe during the pause throws nothing
    EXPECT_EQ(static_cast<int>(thrower->thrown.size()), ball);
    Seconds(0.3);
    // After the last ball nothing is made ready again.
    EXPECT_EQ(thrower->CanThrow(), ball < 3);
    EXPECT_EQ(thrower->setups, ball < 3 ? ball + 1 : 3);
  }
}

TEST_F(PlayerSideTest, ABounceShotIntoTheFarRackGivesOneMoreBall) {
  struct Case {
    const char* name;
    int thrownBefore;  // balls of the turn thrown before the bounce shot
    bool intoFarRack;
    int remainingAfter;
    bool readyAtOnce;  // a new ball is placed at once
  } cases[] = {{"with balls left", 1, true, 3, false},
               {"after the last ball", 3, true, 1, true},
               {"into the own rack", 3, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerTurn();
    for (int i = 0; i < c.thrownBefore; ++i) {
      thrower->canThrow = true;
      drag.Swipe(300);
    }
    ASSERT_EQ(thrower->RemainingBallAmount(), 3 - c.thrownBefore);
    int setups = thrower->setups;
    Ball* ball = MakeBall();
    thrower->own = ball;
    bus.Fire(
        BounceShotOccuredSignal(Engine::Handle<Ball>(ball), Engine::Handle<Cup>(CupOf(c.intoFarRack ? far : own, 0))));
    EXPECT_EQ(thrower->RemainingBallAmount(), c.remainingAfter);
    EXPECT_EQ(thrower->setups - setups, c.readyAtOnce ? 1 : 0);
    if (c.readyAtOnce) {
      EXPECT_TRUE(thrower->CanThrow());
      drag.Swipe(300);
      EXPECT_EQ(thrower->RemainingBallAmount(), 0) << "the extra ball is thrown";
    }
  }
}

TEST_F(PlayerSideTest, OnlyTheOpponentsBallsHurtAndOnlyWhileTheLevelRuns) {
  PlayerTurn();
  Ball* mine = MakeBall();
  Ball* theirs = MakeBall();
  thrower->own = mine;
  float full = health->CurrentHealth();
  ASSERT_FLOAT_EQ(full, 100.0f);
  bus.Fire(BallEnteredToCupSignal(Engine::Handle<Ball>(mine), Engine::Handle<Cup>(CupOf(far, 0))));
  Frames(5);
  EXPECT_FLOAT_EQ(health->CurrentHealth(), full) << "the player's own ball";
  bus.Fire(BallEnteredToCupSignal(Engine::Handle<Ball>(theirs), Engine::Handle<Cup>(CupOf(own, 0))));
  EXPECT_FLOAT_EQ(health->CurrentHealth(), full) << "one physics step later";
  Frames(5);
  EXPECT_FLOAT_EQ(health->CurrentHealth(), 50.0f) << "a share per own cup";
  // The level ends within the step after the entry, or before it: no damage.
  bus.Fire(BallEnteredToCupSignal(Engine::Handle<Ball>(theirs), Engine::Handle<Cup>(CupOf(own, 1))));
  level->IsDuringLevel = false;
  Frames(5);
  bus.Fire(BallEnteredToCupSignal(Engine::Handle<Ball>(theirs), Engine::Handle<Cup>(CupOf(own, 1))));
  Frames(5);
  EXPECT_FLOAT_EQ(health->CurrentHealth(), 50.0f);
  EXPECT_EQ(defeats, 0);
  // While it runs, the last share defeats the player once.
  level->IsDuringLevel = true;
  bus.Fire(BallEnteredToCupSignal(Engine::Handle<Ball>(theirs), Engine::Handle<Cup>(CupOf(own, 1))));
  Frames(5);
  EXPECT_FLOAT_EQ(health->CurrentHealth(), 0.0f);
  EXPECT_EQ(defeats, 1);
}

TEST_F(PlayerSideTest, NoSwipeThrowsOnceTheLevelIsOverAndTheTurnsPendingBallNeverComes) {
  PlayerTurn();
  drag.Swipe(300);
  AnnounceThrow();
  bus.Fire(LevelEndedSignal(true, 1, GameMode::QuickMatch));
  level->IsDuringLevel = false;
  int setups = thrower->setups;
  Seconds(1.0);
  EXPECT_EQ(thrower->setups, setups) << "the next ball of the ended level is not placed";
  thrower->canThrow = true;
  drag.Swipe(300);
  EXPECT_EQ(thrower->thrown.size(), 1u);
}

}  // namespace
