#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/di/di_container.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/resources/resources.h"
#include "engine/tween/tween.h"
#include "framework/math/physics_helper.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/cups/rack.h"
#include "game/data/force_calculation_settings.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Logic;
namespace fs = std::filesystem;

namespace {

const fs::path kAuthoredData = fs::path(CUPDUEL_SOURCE_DIR) / "data";
constexpr int kTableLayer = 8;
constexpr int kWallLayer = 9;

// The match's physics scene from the authored data: table, walls, both rack containers.
class MatchPhysics : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  std::shared_ptr<Core::Data::LevelContainer> levels;
  std::shared_ptr<Core::Data::GameSettings> settings;
  Core::Cups::TableData table;
  GameObject* tableObject = nullptr;
  Transform* playerRackContainer = nullptr;
  Transform* enemyRackContainer = nullptr;
  std::vector<Handle<Cup>> entered;

  void SetUp() override {
    Resources::SetAssetDirectory(kAuthoredData.string());
    for (const char* tag : {"Ball", "Cup", "Table", "Environment"}) rt.Tags().DefineTag(tag);
    rt.Tags().DefineLayer(kTableLayer, "Table");
    rt.Tags().DefineLayer(kWallLayer, "Wall");
    Ball::DefineLayer(rt);
    Ball::RegisterTemplate(rt.Templates());
    Core::View::RegisterPooledViewTemplates(rt.Templates());
    levels = Core::Data::LoadLevelContainer("Catalogues/LevelContainer");
    settings = Core::Data::LoadGameSettings("Settings/GameSettings", levels->MaxCupCount());
    table = Core::Cups::LoadTable();
    Core::Cups::RegisterRackTemplates(rt.Templates(), *levels);

    tableObject = GameObject::Create("Table");
    tableObject->SetTag("Table");
    tableObject->SetLayer(kTableLayer);
    GameObject* walls = GameObject::Create("Walls");
    walls->SetLayer(kWallLayer);
    playerRackContainer = GameObject::Create("PlayerRackContainer")->transform();
    enemyRackContainer = GameObject::Create("EnemyRackContainer")->transform();
    Core::Cups::BuildTable(table, settings->LauncherPosition, tableObject, walls, playerRackContainer,
                           enemyRackContainer);

    c->InstallSignalBus();
    c->DeclareSignal<BallPerfectCollectSignal>();
    c->DeclareSignal<BounceShotOccuredSignal>();
    c->DeclareSignal<BallEnteredToCupSignal>();
    c->DeclareSignal<BallThrewSignal>();
    c->DeclareSignal<BallCollidedWithGroundSignal>();
    c->BindMemoryPool<Core::View::SplashParticleView, Core::View::SplashParticleView::Pool>()
        .WithInitialSize(1)
        .FromTemplate(Core::View::SplashParticleView::TemplatePath);
    c->Build();
    c->signalBus()->Subscribe<BallEnteredToCupSignal>(
        [this](const BallEnteredToCupSignal& s) { entered.push_back(s.Cup); });
    Frames(1);
  }
  void TearDown() override { Resources::SetAssetDirectory(""); }

  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  GameObject* SpawnRack(const std::string& path, Transform* container) {
    GameObject* rack = c->InstantiateTemplate(path, container);
    rack->transform()->SetLocalPosition(Vector3::zero());
    rack->transform()->SetLocalRotation(Quaternion::identity());
    return rack;
  }
  Ball* MakeBall(Vector3 position) {
    GameObject* go = rt.Templates().Instantiate(Ball::TemplatePath);
    Ball* ball = go->GetComponent<Ball>();
    ball->Scale(settings->BallRadius);
    go->transform()->SetPosition(position);
    return ball;
  }
  float BallRadius() const { return settings->BallRadius * Ball::TemplateRadius; }
};

TEST_F(MatchPhysics, EveryCatalogueRackLoadsWithItsCupsOnTheTableAndInReach) {
  auto force = Core::Data::LoadForceCalculationSettings("Settings/ForceCalculationSettings");
  Vector3 launcher = settings->LauncherPosition;
  float fall = std::sqrt(2.0f * launcher.y / 9.81f);
  // A flat swipe lands between these depths; the aim assist snaps to cups within a unit of that.
  float nearest = launcher.z + force->MinForceAmount * fall - 1.0f;
  float farthest = launcher.z + force->MaxForceAmount * fall + 1.0f;
  Core::Cups::CupShape shape = Core::Cups::LoadCupShape();
  float cupRadius = shape.InnerRadius + shape.WallThickness;

  ASSERT_FALSE(levels->Levels.empty());
  for (const auto& level : levels->Levels) {
    SCOPED_TRACE(level->TemplateDir);
    ASSERT_TRUE(rt.Templates().Has(level->TemplateDir));
    Core::Cups::RackData data = Core::Cups::LoadRack(level->TemplateDir);
    EXPECT_EQ(data.Id, level->Id);
    GameObject* rack = SpawnRack(level->TemplateDir, playerRackContainer);
    Frames(1);
    auto cups = rack->GetComponentsInChildren<Cup>();
    ASSERT_EQ(static_cast<int>(cups.size()), level->CupCount());
    auto body = [&](size_t i) { return cups[i]->transform()->Find("Main")->position(); };
    for (size_t i = 0; i < cups.size(); ++i) {
      Vector3 p = body(i);
      EXPECT_TRUE(cups[i]->gameObject()->CompareTag("Cup"));
      EXPECT_LT(Vector3::Distance(p, cups[i]->transform()->position()), 0.6f) << "the aim pivot stays near its cup";
      EXPECT_LE(std::fabs(p.x) + cupRadius, table.Size.x * 0.5f) << "on the table";
      EXPECT_GT(p.z, nearest);
      EXPECT_LT(p.z, farthest);
      EXPECT_LT(p.z + cupRadius, table.Size.z * 0.5f);
      for (size_t j = i + 1; j < cups.size(); ++j)
        EXPECT_GE(Vector3::Distance(p, body(j)), 2 * cupRadius) << i << " and " << j;
    }
    DestroyImmediate(rack);
  }
}

// The opponent aims at a point half a unit beyond the cup, along the line from its launch point,
// and lobs at 45 degrees. With no aim error that must drop the ball into that very cup, on both
// sides of the table, for every authored rack: otherwise matches cannot be won.
TEST_F(MatchPhysics, CalibratedThrowsEnterTheirCupOnEveryRack) {
  struct Side {
    const char* name;
    Transform* container;
    Vector3 launcher;
  };
  const Side sides[] = {{"far rack", playerRackContainer, settings->LauncherPosition},
                        {"near rack", enemyRackContainer, table.EnemyLauncherPosition}};
  for (const auto& level : levels->Levels) {
    for (const auto& side : sides) {
      SCOPED_TRACE(level->TemplateDir + " " + side.name);
      GameObject* rack = SpawnRack(level->TemplateDir, side.container);
      Frames(1);
      std::vector<Handle<Cup>> cups;
      for (Cup* cup : rack->GetComponentsInChildren<Cup>()) cups.emplace_back(cup);
      for (size_t i = 0; i < cups.size(); ++i) {
        SCOPED_TRACE("cup " + std::to_string(i));
        ASSERT_TRUE(cups[i]);
        Vector3 cupPosition = cups[i]->transform()->position();
        Vector3 d = (cupPosition - side.launcher).normalized();
        Vector3 aim = cupPosition + d * 0.5f;
        Vector3 v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(side.launcher, aim, 45.0f);
        ASSERT_TRUE(v.IsFinite());
        entered.clear();
        Ball* ball = MakeBall(side.launcher);
        Handle<Ball> handle(ball);
        ball->SetVelocity(v);
        for (int f = 0; f < 200 && entered.empty() && handle && handle->transform()->position().y > -1.0f; ++f)
          Frames(1);
        ASSERT_EQ(entered.size(), 1u) << "aimed at " << cupPosition;
        EXPECT_EQ(entered[0].Get(), cups[i].Get());
        if (handle) DestroyImmediate(handle->gameObject());
      }
      Frames(50);  // the last cup's collection ends
      DestroyImmediate(rack);
    }
  }
}

TEST_F(MatchPhysics, DroppedBallBouncesOnTheTableWithTheAuthoredBounciness) {
  const float dropHeight = 1.0f;
  Ball* ball = MakeBall({0, dropHeight + BallRadius(), -1.0f});
  ball->SetVelocity(Vector3::zero());
  auto* collider = ball->GetComponent<SphereCollider>();
  float e = PhysicMaterial::CombinedBounciness(collider->sharedMaterial().get(), table.Material.get());
  ASSERT_GT(e, 0.0f);
  bool fell = false;
  float peak = 0.0f;
  float previous = ball->transform()->position().y;
  for (int f = 0; f < 150; ++f) {
    Frames(1);
    float y = ball->transform()->position().y - BallRadius();
    if (!fell && y > previous) fell = true;  // turned upward: the first bounce happened
    if (fell) peak = std::max(peak, y);
    if (fell && y < previous && peak > 0.0f && y < peak - 0.05f) break;
    previous = y;
  }
  ASSERT_TRUE(fell);
  EXPECT_TRUE(ball->IsCollidedWithGround);
  EXPECT_NEAR(peak, e * e * dropHeight, 0.12f * e * e * dropHeight);
}

TEST_F(MatchPhysics, FastBallDoesNotPassThroughACupWall) {
  GameObject* rack = SpawnRack(levels->Levels.front()->TemplateDir, playerRackContainer);
  Cup* cup = rack->GetComponentInChildren<Cup>();
  Frames(1);
  Vector3 centre = cup->transform()->position();
  const float speeds[] = {15.0f, 40.0f, 80.0f};
  for (float speed : speeds) {
    SCOPED_TRACE(speed);
    Ball* ball = MakeBall(centre + Vector3{0, 0.3f, -1.5f});
    Handle<Ball> handle(ball);
    ball->SetVelocity({0, 0, speed});
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    Frames(20);
    ASSERT_TRUE(handle);
    EXPECT_LT(ball->transform()->position().z, centre.z) << "stopped by the near wall";
    EXPECT_TRUE(entered.empty());
    DestroyImmediate(ball->gameObject());
  }
}

TEST_F(MatchPhysics, RackMovedByATweenCarriesItsCupColliders) {
  GameObject* rack = SpawnRack(levels->Levels.front()->TemplateDir, playerRackContainer);
  Cup* cup = rack->GetComponentInChildren<Cup>();
  Frames(1);
  Transform* body = cup->transform()->Find("Main");
  Vector3 start = body->position();
  Vector3 up = playerRackContainer->position();
  Tweens::Move(playerRackContainer, up + Vector3{0, -10, 0}, 0.5f);
  Frames(30);
  Vector3 lowered = body->position();
  EXPECT_NEAR(lowered.y, start.y - 10.0f, 1e-3f);
  const Vector3 overWall{0.315f, 2, 0};
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(lowered + overWall, Vector3::down(), hit, 5.0f));
  EXPECT_TRUE(hit.collider->transform()->IsChildOf(cup->transform())) << "the wall went down with the cup";
  EXPECT_FALSE(Physics::Raycast(start + overWall, Vector3::down(), hit, 2.5f) &&
               hit.collider->transform()->IsChildOf(cup->transform()));

  // A ball dropped into the lowered cup still goes in.
  Ball* ball = MakeBall(lowered + Vector3{0, 1.0f, 0});
  ball->SetVelocity(Vector3::zero());
  Frames(40);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].Get(), cup);
}

// ---- authored rack rules ---------------------------------------------------------------------

class RackFiles : public ::testing::Test {
 protected:
  Engine::Testing::TemporaryFolder folder{"cupduel-racks"};
  const fs::path dir = folder.Path();
  void SetUp() override {
    fs::create_directories(dir / "Racks");
    Resources::SetAssetDirectory(dir.string());
  }
  void TearDown() override { Resources::SetAssetDirectory(""); }
  void Write(const std::string& text) { std::ofstream(dir / "Racks" / "Rack201.json") << text; }
};

TEST_F(RackFiles, BrokenRacksNameTheirMember) {
  struct Case {
    const char* name;
    const char* cups;
    const char* member;
  };
  const Case cases[] = {
      {"unknown kind", R"([{"Position": [0, 0], "Kind": "Tall"}])", "Kind"},
      {"position of three", R"([{"Position": [0, 0, 0], "Kind": "Default"}])", "Position"},
      {"bonus without scales", R"([{"Position": [0, 0], "Kind": "Bonus"}])", "MinScale"},
      {"linked to itself", R"([{"Position": [0, 0], "Kind": "Linked", "LinkedTo": 0}])", "LinkedTo"},
      {"linked out of range", R"([{"Position": [0, 0], "Kind": "Linked", "LinkedTo": 5}])", "LinkedTo"},
      {"stray member", R"([{"Position": [0, 0], "Kind": "Default", "Size": 2}])", "Size"},
      {"no cups", R"([])", "Cups"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Write(std::string(R"({"Id": 201, "Place": [0, 0, 1], "Cups": )") + tc.cups + "}");
    try {
      Core::Cups::LoadRack("Racks/Rack201");
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.member), std::string::npos) << e.what();
    }
  }
  Write(R"({"Id": 201, "Place": [0, 0, 1], "Cups": [
    {"Position": [0.5, 0], "Kind": "Default"},
    {"Position": [-0.5, 0], "Kind": "Linked", "LinkedTo": 0},
    {"Position": [0, 1], "Kind": "TimeToggle", "ToggleOffset": [0, -0.6, 0], "Delay": 1}]})");
  Core::Cups::RackData rack = Core::Cups::LoadRack("Racks/Rack201");
  ASSERT_EQ(rack.Cups.size(), 3u);
  EXPECT_EQ(rack.Cups[0].Position, (Vector3{0.5f, 0, 1}));
  EXPECT_EQ(rack.Cups[1].LinkedTo, 0);
  EXPECT_EQ(rack.Cups[2].Kind, Core::Cups::CupKind::TimeToggle);
  EXPECT_FLOAT_EQ(rack.Cups[2].Delay, 1.0f);
}

}  // namespace
