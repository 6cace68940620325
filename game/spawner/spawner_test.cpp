/*
 * Checks how the level spawner answers the signals for a loaded level, a changed throw turn and a
 * revive, by firing them on a real bus and reading the containers' heights and children. The
 * fixture registers two rack templates, places the containers and calls Construct itself in place
 * of the injector. Time moves only when a test steps the fake clock, so a movement can be looked
 * at midway or after its end.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "game/spawner/level_spawner.h"

using namespace Core::Controller::Game;
using namespace Core::Data;
using namespace Signals::Level;
using namespace Signals::Logic;
using Engine::Vector3;

namespace {

class SpawnerTest : public ::testing::Test {
 protected:
  // Signals are declared before they are subscribed to or fired. Construct and SetContainers come
  // before the first frames, so that Start finds the bus, the store and the containers in place.
  void SetUp() override {
    bus.DeclareSignal<LevelLoadedSignal>();
    bus.DeclareSignal<LevelSpawnedSignal>();
    bus.DeclareSignal<ThrowTurnChangedSignal>();
    bus.DeclareSignal<PlayerRevivedSignal>();
    // The cup count follows from the id, 300 / 100 = 3 and 600 / 100 = 6, so a child count tells
    // which rack was built.
    for (int id : {300, 600}) {
      rt.Templates().Register("Racks/Rack" + std::to_string(id), [id](Engine::Transform* parent) {
        auto* rack = Engine::GameObject::Create("Rack" + std::to_string(id), parent);
        for (int i = 0; i < id / 100; ++i) Engine::GameObject::Create("Cup", rack->transform());
        return rack;
      });
    }
    far = Engine::GameObject::Create("FarRacks")->transform();
    far->SetPosition({0, 0.9f, 2.5f});
    own = Engine::GameObject::Create("OwnRacks")->transform();
    own->SetPosition({0, 0.9f, -2.5f});
    auto* host = Engine::GameObject::Create("Spawner");
    spawner = host->AddComponent<LevelSpawner>();
    spawner->Construct(bus, store);
    spawner->SetContainers(far, own);
    bus.Subscribe<LevelSpawnedSignal>([this](const LevelSpawnedSignal& s) { spawned.push_back(s.LevelIndex); });
    Frames(0.02);  // the spawner starts
  }
  void Frames(double seconds) {
    // Steps of 10 ms; the small slack keeps rounding in the summed t from adding a frame, so 0.02
    // gives two frames.
    for (double t = 0; t < seconds - 1e-9; t += 0.01) {
      clock->Advance(0.01);
      rt.Frame();
    }
  }
  // The formation goes in ahead of the level: rack 600 ends up on the own side and rack 300 on the
  // far side.
  void Load() { bus.Fire(LevelLoadedSignal(300, GameMode::QuickMatch, formation, level)); }

  std::shared_ptr<Engine::FakeClock> clock = std::make_shared<Engine::FakeClock>();
  Engine::Runtime rt{Engine::RuntimeOptions{clock}};
  Engine::SignalBus bus;
  StoreContainer store;
  Engine::Transform* far = nullptr;
  Engine::Transform* own = nullptr;
  LevelSpawner* spawner = nullptr;
  std::vector<int> spawned;
  std::shared_ptr<LevelData> level = std::make_shared<LevelData>(LevelData{300, "Racks/Rack300"});
  std::shared_ptr<LevelData> formation = std::make_shared<LevelData>(LevelData{600, "Racks/Rack600"});
};

TEST_F(SpawnerTest, ALoadBuildsBothRacksAndRaisesTheFarOne) {
  bus.Fire(ThrowTurnChangedSignal(true, nullptr));  // before any level: nothing to move
  Frames(0.6);
  EXPECT_FLOAT_EQ(far->position().y, 0.9f);
  Load();
  // Read with no frame in between: a load lowers both containers at once, and only the raise takes
  // time.
  EXPECT_FLOAT_EQ(far->position().y, LevelSpawner::LoweredHeight);
  EXPECT_FLOAT_EQ(own->position().y, LevelSpawner::LoweredHeight);
  ASSERT_TRUE(spawner->CurrentPlayerLevel());
  ASSERT_TRUE(spawner->CurrentEnemyLevel());
  EXPECT_EQ(spawner->CurrentPlayerLevel()->transform()->childCount(), 3);
  EXPECT_EQ(spawner->CurrentEnemyLevel()->transform()->childCount(), 6);
  EXPECT_EQ(spawner->CurrentPlayerLevel()->transform()->parent(), far);
  EXPECT_TRUE(spawner->CurrentPlayerLevel()->activeInHierarchy());
  EXPECT_EQ(spawned, (std::vector<int>{300}));
  // With a MoveDuration of 0.5 s, 0.25 s lands partway, and the next 0.3 s runs past the end.
  Frames(0.25);
  EXPECT_GT(far->position().y, LevelSpawner::LoweredHeight);
  EXPECT_LT(far->position().y, 0.9f);
  Frames(0.3);
  EXPECT_NEAR(far->position().y, 0.9f, 1e-4f);
  EXPECT_FLOAT_EQ(own->position().y, LevelSpawner::LoweredHeight);
  // The opponent's turn swaps them.
  bus.Fire(ThrowTurnChangedSignal(false, nullptr));
  Frames(0.55);
  EXPECT_NEAR(far->position().y, LevelSpawner::LoweredHeight, 1e-4f);
  EXPECT_NEAR(own->position().y, 0.9f, 1e-4f);
}

TEST_F(SpawnerTest, AReviveRebuildsTheOwnRackFullAndLowered) {
  Load();
  Frames(0.6);
  Engine::GameObject* before = spawner->CurrentEnemyLevel();
  Engine::GameObject* farRack = spawner->CurrentPlayerLevel();
  // With three of six cups gone, a later count of 6 can only come from a rebuilt rack.
  for (int i = 0; i < 3; ++i) Engine::Destroy(before->transform()->GetChild(i)->gameObject());
  Frames(0.02);
  bus.Fire(ThrowTurnChangedSignal(false, nullptr));
  Frames(0.6);
  bus.Fire<PlayerRevivedSignal>();
  EXPECT_FLOAT_EQ(own->position().y, LevelSpawner::LoweredHeight);
  ASSERT_NE(spawner->CurrentEnemyLevel(), before);
  EXPECT_EQ(spawner->CurrentEnemyLevel()->transform()->childCount(), 6);
  EXPECT_EQ(spawner->CurrentPlayerLevel(), farRack);
  // The revive announces the formation's id, 600, where the load announced the level's, 300.
  EXPECT_EQ(spawned, (std::vector<int>{300, 600}));
  Frames(0.02);
  // A handle turns empty once its object is destroyed, which a raw pointer could not show.
  Engine::Handle<Engine::GameObject> rebuilt = spawner->CurrentEnemyLevel();
  Load();  // the next level replaces both racks
  Frames(0.02);
  EXPECT_FALSE(rebuilt);
  EXPECT_EQ(spawned, (std::vector<int>{300, 600, 300}));
  // Hidden racks are replaced too: no side ever holds two racks.
  Engine::Handle<Engine::GameObject> hidden = spawner->CurrentPlayerLevel();
  hidden->SetActive(false);
  Load();
  Frames(0.02);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(far->childCount(), 1);
  EXPECT_EQ(own->childCount(), 1);
}

}  // namespace
