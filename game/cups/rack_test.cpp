/*
 * Plays the authored racks in a simulated physics scene and feeds hand-written rack files to the
 * loader. The physics tests build the table, both rack containers and the ball from the data
 * directory, then step a fake clock, so a throw gives the same frames regardless of real time.
 * Balls entering cups are seen only through the signal bus, which fills a list that the tests
 * inspect. The file tests write one small rack into a temporary folder, load it and check either
 * the parsed values or that the error names the broken member. Both fixtures redirect the global
 * asset directory and reset it afterwards.
 */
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
#include "game/level_elements/force_volumes.h"
#include "game/level_elements/motion_elements.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Logic;
namespace fs = std::filesystem;

namespace {

// The physics tests read the real data tree, so an edit to a rack, the table or the settings can
// make them fail without a code change.
const fs::path kAuthoredData = fs::path(CUPDUEL_SOURCE_DIR) / "data";
constexpr int kTableLayer = 8;
constexpr int kWallLayer = 9;

// The match's physics scene from the authored data: table, walls, both rack containers.
class MatchPhysics : public ::testing::Test {
 protected:
  // Declared before the runtime because members are initialised in declaration order and the
  // runtime's options take this clock. Time moves only when Frames advances it.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  std::shared_ptr<Core::Data::LevelContainer> levels;
  std::shared_ptr<Core::Data::GameSettings> settings;
  Core::Cups::TableData table;
  GameObject* tableObject = nullptr;
  Transform* playerRackContainer = nullptr;
  Transform* enemyRackContainer = nullptr;
  // Cups that took a ball, in signal order. Handles are kept instead of raw pointers because a cup
  // may be destroyed while its entry is still here. A test with several throws must clear the list
  // between them.
  std::vector<Handle<Cup>> entered;

  // The order matters. Tags and layers are defined before objects use them, the levels are loaded
  // before the settings because their largest cup count is an argument of the settings loader, and
  // the rack templates are registered from those levels before any rack is spawned.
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

    // Bindings and signal declarations come before Build, and the subscription after it, when the
    // bus is fetched from the finished container. The bound settings are the same object the tests
    // read, so both sides see the same values.
    c->Bind<Core::Data::GameSettings>().FromInstance(*settings).AsSingle();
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
  // The asset directory is global state, and without this reset the next fixture in the process
  // would start with this one's path.
  void TearDown() override { Resources::SetAssetDirectory(""); }

  // Advances the clock before each frame, so a frame sees its own time step. At the default 0.02
  // s, 50 frames are one simulated second; the frame limits in the tests below are chosen on that
  // scale.
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  // Instantiates through the container, not directly from the templates, so the rack's components
  // can receive their bindings. The local pose is then cleared, which makes the rack container
  // alone decide where the rack stands and which way it faces.
  GameObject* SpawnRack(const std::string& path, Transform* container) {
    GameObject* rack = c->InstantiateTemplate(path, container);
    rack->transform()->SetLocalPosition(Vector3::zero());
    rack->transform()->SetLocalRotation(Quaternion::identity());
    return rack;
  }
  // Scales the ball to its authored size before placing it. The position is that of the centre, so
  // a caller who wants the underside at a given height must add BallRadius().
  Ball* MakeBall(Vector3 position) {
    GameObject* go = rt.Templates().Instantiate(Ball::TemplatePath);
    Ball* ball = go->GetComponent<Ball>();
    ball->Scale(settings->BallRadius);
    go->transform()->SetPosition(position);
    return ball;
  }
  // The setting is a scale factor on the template's own radius, so the world radius is the
  // product: a factor of 0.5 on a template radius of 0.5 gives 0.25.
  float BallRadius() const { return settings->BallRadius * Ball::TemplateRadius; }
};

TEST_F(MatchPhysics, EveryCatalogueRackLoadsWithItsCupsOnTheTableAndInReach) {
  auto force = Core::Data::LoadForceCalculationSettings("Settings/ForceCalculationSettings");
  Vector3 launcher = settings->LauncherPosition;
  // Time to fall from the launcher to height zero with no upward speed, from h = g t² / 2. A
  // launcher 1.2 units up gives sqrt(2.4 / 9.81), about 0.49 s, and a forward speed of 10 then
  // lands about 4.9 units ahead.
  float fall = std::sqrt(2.0f * launcher.y / 9.81f);
  // A flat swipe lands between these depths; the aim assist snaps to cups within a unit of that.
  float nearest = launcher.z + force->MinForceAmount * fall - 1.0f;
  float farthest = launcher.z + force->MaxForceAmount * fall + 1.0f;
  Core::Cups::CupShape shape = Core::Cups::LoadCupShape();
  // The outer radius, wall included, because two cups touch and a cup overhangs the edge with its
  // outside, not its opening.
  float cupRadius = shape.InnerRadius + shape.WallThickness;

  // An empty catalogue would let the loop below pass without checking a single rack.
  ASSERT_FALSE(levels->Levels.empty());
  for (const auto& level : levels->Levels) {
    SCOPED_TRACE(level->TemplateDir);
    ASSERT_TRUE(rt.Templates().Has(level->TemplateDir));
    // The file is also read directly, to compare its own id with the id in the catalogue; a
    // mismatch would mean the entry points at another rack's file.
    Core::Cups::RackData data = Core::Cups::LoadRack(level->TemplateDir);
    EXPECT_EQ(data.Id, level->Id);
    GameObject* rack = SpawnRack(level->TemplateDir, playerRackContainer);
    Frames(1);
    auto cups = rack->GetComponentsInChildren<Cup>();
    ASSERT_EQ(static_cast<int>(cups.size()), level->CupCount());
    // Measures from the child "Main", the cup's visible and solid body, because the cup's own
    // transform is the aim pivot and may stand a little apart from it.
    auto body = [&](size_t i) { return cups[i]->transform()->Find("Main")->position(); };
    for (size_t i = 0; i < cups.size(); ++i) {
      Vector3 p = body(i);
      EXPECT_TRUE(cups[i]->gameObject()->CompareTag("Cup"));
      EXPECT_LT(Vector3::Distance(p, cups[i]->transform()->position()), 0.6f) << "the aim pivot stays near its cup";
      // The whole cup must fit, not just its centre. On a table 4 wide with an outer radius of
      // 0.4, the centre may be at most 1.6 from the middle line.
      EXPECT_LE(std::fabs(p.x) + cupRadius, table.Size.x * 0.5f) << "on the table";
      EXPECT_GT(p.z, nearest);
      EXPECT_LT(p.z, farthest);
      EXPECT_LT(p.z + cupRadius, table.Size.z * 0.5f);
      // Starting at i + 1 tests each pair once and never a cup against itself. Two outer radii
      // between centres means the cups may touch but not overlap.
      for (size_t j = i + 1; j < cups.size(); ++j)
        EXPECT_GE(Vector3::Distance(p, body(j)), 2 * cupRadius) << i << " and " << j;
    }
    // Removed at once, so the next rack does not share the container and the physics scene with
    // this one.
    DestroyImmediate(rack);
  }
}

// The opponent aims at a point half a unit beyond the cup, along the line from its launch point,
// and lobs at 45 degrees. With no aim error that must drop the ball into that very cup, on both
// sides of the table, for every authored rack: otherwise matches cannot be won. A cup that moves
// or closes is thrown at when it will take the ball as it comes down.
TEST_F(MatchPhysics, CalibratedThrowsEnterTheirCupOnEveryRack) {
  struct Side {
    const char* name;
    Transform* container;
    Vector3 launcher;
  };
  // A rack in the player's container is thrown at from the player's launcher, and one in the
  // enemy's container from the enemy's. The pairing also covers the containers' own placement,
  // since the same rack is used on both sides.
  const Side sides[] = {{"far rack", playerRackContainer, settings->LauncherPosition},
                        {"near rack", enemyRackContainer, table.EnemyLauncherPosition}};
  for (const auto& level : levels->Levels) {
    for (const auto& side : sides) {
      SCOPED_TRACE(level->TemplateDir + " " + side.name);
      GameObject* rack = SpawnRack(level->TemplateDir, side.container);
      Frames(1);
      std::vector<Handle<Cup>> cups;
      // Cups are held by handle because earlier throws in this loop may change the rack while
      // later cups are still waiting; the check at the top of each pass catches one that has gone.
      for (Cup* cup : rack->GetComponentsInChildren<Cup>()) cups.emplace_back(cup);
      for (size_t i = 0; i < cups.size(); ++i) {
        SCOPED_TRACE("cup " + std::to_string(i));
        ASSERT_TRUE(cups[i]);
        Vector3 cupPosition = cups[i]->transform()->position();
        Vector3 d = (cupPosition - side.launcher).normalized();
        Vector3 aim = cupPosition + d * 0.5f;
        Vector3 v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(side.launcher, aim, 45.0f);
        ASSERT_TRUE(v.IsFinite());
        // A cup on the move, closed or sunk is thrown at once it will take the ball when it lands.
        float rim = cups[i]->transform()->Find("Main")->position().y + 0.55f;
        // Square of the vertical speed at rim height, from v² = v0² + 2 g (drop). A negative value
        // means the arc never rises to the rim, so there would be no landing time to compute.
        float fall = v.y * v.y + 2.0f * 9.81f * (side.launcher.y - rim);
        ASSERT_GE(fall, 0.0f);
        // The plus sign picks the later of the two crossings, when the ball is coming down. With
        // an upward speed of 4 and a launcher 0.5 above the rim, this is (4 + sqrt(16 + 9.81)) /
        // 9.81, about 0.93 s.
        float flight = (v.y + std::sqrt(fall)) / 9.81f;
        // Waits up to 600 frames, 12 simulated seconds, for a moment when the cup will accept a
        // ball arriving one flight time later. A cup that is already suitable costs no frame.
        for (int f = 0; f < 600 && !Core::Cups::TakesBallAfter(*cups[i], flight); ++f) Frames(1);
        ASSERT_TRUE(Core::Cups::TakesBallAfter(*cups[i], flight)) << "the cup holds still and open at times";
        // The wait may have carried the cup elsewhere, so the aim and the launch velocity are
        // worked out again from where it stands now.
        cupPosition = cups[i]->transform()->position();
        d = (cupPosition - side.launcher).normalized();
        aim = cupPosition + d * 0.5f;
        v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(side.launcher, aim, 45.0f);
        // Forgets earlier throws, so the count of one below belongs to this ball alone.
        entered.clear();
        Ball* ball = MakeBall(side.launcher);
        // The ball can be destroyed during the flight, and the handle then tests false. The raw
        // pointer is used only until the first frame after launch.
        Handle<Ball> handle(ball);
        ball->SetVelocity(v);
        // Ends on the first entry, when the ball is gone, when it has dropped below the table to
        // -1, or after 4 simulated seconds. All but the first leave the list empty and fail the
        // assertion that follows.
        for (int f = 0; f < 200 && entered.empty() && handle && handle->transform()->position().y > -1.0f; ++f)
          Frames(1);
        ASSERT_EQ(entered.size(), 1u) << "aimed at " << cupPosition << ", landing after " << flight << " s";
        // Entering some cup is not enough: a ball that falls into a neighbour would also have sent
        // one signal.
        EXPECT_EQ(entered[0].Get(), cups[i].Get());
        if (handle) DestroyImmediate(handle->gameObject());
      }
      Frames(50);  // the last cup's collection ends
      DestroyImmediate(rack);
    }
  }
}

// An ideal bounce returns to e² times the drop height, because the impact keeps a fraction e of
// the speed and height goes with speed squared. With e = 0.6 a drop of 1 peaks at 0.36, and the 12
// percent tolerance allows about 0.043 either way.
TEST_F(MatchPhysics, DroppedBallBouncesOnTheTableWithTheAuthoredBounciness) {
  const float dropHeight = 1.0f;
  // Adding the radius puts the underside, not the centre, at the drop height. The loop subtracts
  // it again, so all heights compared there are of the underside.
  Ball* ball = MakeBall({0, dropHeight + BallRadius(), -1.0f});
  ball->SetVelocity(Vector3::zero());
  auto* collider = ball->GetComponent<SphereCollider>();
  // The bounce depends on both surfaces, so the expected value comes from the engine's own
  // combining rule applied to the ball's and the table's materials.
  float e = PhysicMaterial::CombinedBounciness(collider->sharedMaterial().get(), table.Material.get());
  ASSERT_GT(e, 0.0f);
  bool fell = false;
  float peak = 0.0f;
  // This first value is the centre's height, which lies above the underside compared with it, so
  // the first frame cannot be taken for an upward turn.
  float previous = ball->transform()->position().y;
  for (int f = 0; f < 150; ++f) {
    Frames(1);
    float y = ball->transform()->position().y - BallRadius();
    if (!fell && y > previous) fell = true;  // turned upward: the first bounce happened
    if (fell) peak = std::max(peak, y);
    // Stops once the ball is clearly past its peak, more than 0.05 below it, so small jitter near
    // the top does not end the measurement early.
    if (fell && y < previous && peak > 0.0f && y < peak - 0.05f) break;
    previous = y;
  }
  ASSERT_TRUE(fell);
  EXPECT_TRUE(ball->IsCollidedWithGround);
  EXPECT_NEAR(peak, e * e * dropHeight, 0.12f * e * e * dropHeight);
}

// At 80 units per second one 0.02 s frame covers 1.6 units, more than the 1.5 from the start to
// the cup's centre. A collision test made only at the end points of such a step could miss the
// near wall altogether.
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
    // Without gravity the ball keeps its height of 0.3 above the cup's pivot, so even the slowest
    // shot meets the wall instead of dropping short.
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    Frames(20);
    // A ball collected by the cup could already be destroyed, so the handle is checked before the
    // raw pointer is read again.
    ASSERT_TRUE(handle);
    EXPECT_LT(ball->transform()->position().z, centre.z) << "stopped by the near wall";
    EXPECT_TRUE(entered.empty());
    DestroyImmediate(ball->gameObject());
  }
}

// Moves the container, not the cup, so the colliders have to follow a change made higher up in the
// hierarchy.
TEST_F(MatchPhysics, RackMovedByATweenCarriesItsCupColliders) {
  GameObject* rack = SpawnRack(levels->Levels.front()->TemplateDir, playerRackContainer);
  Cup* cup = rack->GetComponentInChildren<Cup>();
  Frames(1);
  Transform* body = cup->transform()->Find("Main");
  Vector3 start = body->position();
  Vector3 up = playerRackContainer->position();
  Tweens::Move(playerRackContainer, up + Vector3{0, -10, 0}, 0.5f);
  // 30 frames are 0.6 s, a little longer than the 0.5 s tween, so the move has ended when the
  // positions are compared.
  Frames(30);
  Vector3 lowered = body->position();
  EXPECT_NEAR(lowered.y, start.y - 10.0f, 1e-3f);
  // The sideways shift puts the ray over the cup's wall; a ray through the middle would go down
  // the opening. It starts 2 above the body.
  const Vector3 overWall{0.315f, 2, 0};
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(lowered + overWall, Vector3::down(), hit, 5.0f));
  EXPECT_TRUE(hit.collider->transform()->IsChildOf(cup->transform())) << "the wall went down with the cup";
  // The ray at the old place ends 0.5 below the old body position, which is where a wall left
  // behind would be hit. Hitting something else is allowed, so only a hit that belongs to this cup
  // fails.
  EXPECT_FALSE(Physics::Raycast(start + overWall, Vector3::down(), hit, 2.5f) &&
               hit.collider->transform()->IsChildOf(cup->transform()));

  // A ball dropped into the lowered cup still goes in.
  Ball* ball = MakeBall(lowered + Vector3{0, 1.0f, 0});
  ball->SetVelocity(Vector3::zero());
  // Falling one unit takes about 0.45 s, and 40 frames give 0.8 s, enough for the drop and the
  // entry.
  Frames(40);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].Get(), cup);
}

// A rack's elements stand in the scene as components: groups with their movers carrying cups,
// force volumes with trigger colliders, a field following its cup. A ball dropped off-centre
// over the cup with a field is caught by it and pulled in.
TEST_F(MatchPhysics, ARackWithElementsCarriesThemAndItsFieldPullsABallIn) {
  // This test is tied to the content of one authored rack: two movers, two force fields and one
  // area effector. Changing that rack means changing the counts here.
  GameObject* rack = SpawnRack("Racks/Rack1011", playerRackContainer);
  Frames(1);
  auto movers = rack->GetComponentsInChildren<LevelElements::Mover>();
  ASSERT_EQ(movers.size(), 2u);
  for (auto* mover : movers) EXPECT_FALSE(mover->GetComponentsInChildren<Cup>().empty()) << "a group carries cups";
  auto fields = rack->GetComponentsInChildren<LevelElements::ForceField>();
  ASSERT_EQ(fields.size(), 2u);
  auto effectors = rack->GetComponentsInChildren<LevelElements::AreaEffector>();
  ASSERT_EQ(effectors.size(), 1u);
  // The value is a bit mask, so it is compared with one shifted by the ball's layer number, not
  // with the number itself. Equality also means no other layer is affected.
  EXPECT_EQ(effectors[0]->InteractionLayer, 1 << Ball::Layer);
  for (auto* field : fields) {
    auto* trigger = field->GetComponent<SphereCollider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isTrigger());
    // The authored strength is multiplied by a global setting on loading; with a multiplier of
    // 0.5, 300 would become 150.
    EXPECT_FLOAT_EQ(field->FieldStrength, 300.0f * settings->ForceFieldMultiplier);
  }
  auto* follower = rack->GetComponentInChildren<LevelElements::Follower>();
  ASSERT_NE(follower, nullptr);
  Transform* field = follower->transform();
  Cup* followed = nullptr;
  // Finds the followed cup by place: the field must lie within a thousandth of a unit of a point
  // 0.2 above the cup's body.
  for (Cup* cup : rack->GetComponentsInChildren<Cup>())
    if (Vector3::Distance(cup->transform()->Find("Main")->position() + Vector3{0, 0.2f, 0}, field->position()) < 1e-3f)
      followed = cup;
  ASSERT_NE(followed, nullptr) << "the field sits on its cup";

  Vector3 body = followed->transform()->Find("Main")->position();
  // 0.22 to the side is off-centre on purpose, so the drop exercises the field's pull as well as
  // plain falling.
  Ball* ball = MakeBall(body + Vector3{0.22f, 1.1f, 0});
  Handle<Ball> handle(ball);
  ball->SetVelocity(Vector3::zero());
  // Remembered across frames, because the ball or its marker component may be gone by the time the
  // loop ends.
  bool caught = false;
  for (int f = 0; f < 100 && entered.empty(); ++f) {
    Frames(1);
    if (handle && handle->GetComponent<LevelElements::CaughtObject>()) caught = true;
  }
  EXPECT_TRUE(caught);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].Get(), followed);
  DestroyImmediate(rack);
}

// ---- authored rack rules ---------------------------------------------------------------------

class RackFiles : public ::testing::Test {
 protected:
  Engine::Testing::TemporaryFolder folder{"cupduel-racks"};
  // Must stay below the folder, whose path it copies during initialisation.
  const fs::path dir = folder.Path();
  void SetUp() override {
    fs::create_directories(dir / "Racks");
    Resources::SetAssetDirectory(dir.string());
  }
  void TearDown() override { Resources::SetAssetDirectory(""); }
  // Replaces the previous rack text. The temporary stream is closed at the end of the statement,
  // so the text is fully on disk before a test loads the file.
  void Write(const std::string& text) { std::ofstream(dir / "Racks" / "Rack201.json") << text; }
};

TEST_F(RackFiles, BrokenRacksNameTheirMember) {
  struct Case {
    const char* name;
    const char* cups;
    const char* member;
  };
  // Each entry breaks one rule only, so the member named in the error can be predicted. With a
  // single cup in the list, index 0 is the cup itself and index 5 does not exist.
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
      // Records a failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.member), std::string::npos) << e.what();
    }
  }
  // A valid rack using the same members shows that the rejections above come from the broken
  // values, not from the members as such.
  Write(R"({"Id": 201, "Place": [0, 0, 1], "Cups": [
    {"Position": [0.5, 0], "Kind": "Default"},
    {"Position": [-0.5, 0], "Kind": "Linked", "LinkedTo": 0},
    {"Position": [0, 1], "Kind": "TimeToggle", "ToggleOffset": [0, -0.6, 0], "Delay": 1}]})");
  Core::Cups::RackData rack = Core::Cups::LoadRack("Racks/Rack201");
  ASSERT_EQ(rack.Cups.size(), 3u);
  // A cup's two numbers are x and z, and the rack's Place is added: (0.5, 0) with Place (0, 0, 1)
  // becomes (0.5, 0, 1).
  EXPECT_EQ(rack.Cups[0].Position, (Vector3{0.5f, 0, 1}));
  EXPECT_EQ(rack.Cups[1].LinkedTo, 0);
  EXPECT_EQ(rack.Cups[2].Kind, Core::Cups::CupKind::TimeToggle);
  EXPECT_FLOAT_EQ(rack.Cups[2].Delay, 1.0f);
}

// The level elements a rack places: groups carrying cups and fields, fields on their own or
// following a cup. Each broken member is named.
TEST_F(RackFiles, BrokenElementsNameTheirMember) {
  const char* cup = R"({"Position": [0, 0], "Kind": "Default"})";
  const char* mover = R"({"Pivot": [0, 0], "Mover": {"Speed": 1, "WayPoints": [{"Position": [1, 0, 0]}]}})";
  struct Case {
    const char* name;
    // The text starts with a comma because it is pasted straight after the cup list inside the
    // same object.
    std::string members;  // after "Cups"
    const char* member;
    const char* cups = nullptr;  // in place of the one plain cup
  };
  // References that are not under test are kept valid. In the case that both follows and rides,
  // cup 0 and group 0 exist, so only the combination can be refused; the first case has one group,
  // which makes index 1 the first one out of range.
  const Case cases[] = {
      {"group index out of range", R"(, "Groups": [)" + std::string(mover) + "]", "Group",
       R"([{"Position": [0, 0], "Kind": "Default", "Group": 1}])"},
      {"group with no element", R"(, "Groups": [{"Pivot": [0, 0]}])", "Groups[0]"},
      {"mover without way points", R"(, "Groups": [{"Pivot": [0, 0], "Mover": {"WayPoints": []}}])", "WayPoints"},
      {"mover standing still",
       R"(, "Groups": [{"Pivot": [0, 0], "Mover": {"Speed": 0, "WayPoints": [{"Position": [1, 0, 0]}]}}])", "Speed"},
      {"rotater about w", R"(, "Groups": [{"Pivot": [0, 0], "Rotater": {"RotationSpeed": 5, "Direction": "W"}}])",
       "Direction"},
      {"scaler to nothing", R"(, "Groups": [{"Pivot": [0, 0], "Scaler": {"Duration": 1, "ToScale": [0, 1, 1]}}])",
       "ToScale"},
      {"pivot of three", R"(, "Groups": [{"Pivot": [0, 0, 0], "Rotater": {"RotationSpeed": 5}}])", "Pivot"},
      {"field of no kind", R"(, "Fields": [{"Kind": "Magnet", "Position": [0, 0, 0], "FieldStrength": 1}])", "Kind"},
      {"field without radius", R"(, "Fields": [{"Kind": "ForceField", "Position": [0, 0, 0], "FieldStrength": 1}])",
       "Radius"},
      {"effector without direction",
       R"(, "Fields": [{"Kind": "AreaEffector", "Position": [0, 0, 0], "Size": [1, 1, 1], "FieldStrength": 1, "FieldDirection": [0, 0, 0]}])",
       "FieldDirection"},
      {"negative strength",
       R"(, "Fields": [{"Kind": "ForceField", "Position": [0, 0, 0], "Radius": 1, "FieldStrength": -3}])",
       "FieldStrength"},
      {"follows a cup that is not there",
       R"(, "Fields": [{"Kind": "ForceField", "Follow": 4, "Offset": [0, 0, 0], "Radius": 1, "FieldStrength": 1}])",
       "Follow"},
      {"follows and rides",
       R"(, "Groups": [)" + std::string(mover) +
           R"(], "Fields": [{"Kind": "ForceField", "Follow": 0, "Group": 0, "Offset": [0, 0, 0], "Radius": 1, "FieldStrength": 1}])",
       "Follow"},
      {"field riding no group",
       R"(, "Fields": [{"Kind": "ForceField", "Group": 0, "Position": [0, 0, 0], "Radius": 1, "FieldStrength": 1}])",
       "Group"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::string cups = tc.cups ? tc.cups : std::string("[") + cup + "]";
    Write(R"({"Id": 201, "Place": [0, 0, 1], "Cups": )" + cups + tc.members + "}");
    try {
      Core::Cups::LoadRack("Racks/Rack201");
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(tc.member), std::string::npos) << e.what();
      // The message must also name the file, since a member name alone does not tell which of the
      // many racks to correct.
      EXPECT_NE(std::string(e.what()).find("Rack201"), std::string::npos) << e.what();
    }
  }
  // A time toggle moves its own body: it cannot ride a group too.
  Write(R"({"Id": 201, "Place": [0, 0, 1], "Groups": [)" + std::string(mover) +
        R"(], "Cups": [{"Position": [0, 0], "Kind": "TimeToggle", "ToggleOffset": [0, -1, 0], "Group": 0}]})");
  EXPECT_THROW(Core::Cups::LoadRack("Racks/Rack201"), DataError);
}

TEST_F(RackFiles, ElementsReadInTheRacksSpace) {
  Write(R"({"Id": 201, "Place": [0, 0, 1],
    "Groups": [{"Pivot": [0.5, 1], "Mover": {"Delay": 0.25, "Speed": 2, "ShouldReturnAtEnd": true,
                  "WayPoints": [{"Position": [0, 0, 0], "WaitDuration": 1.5}, {"Position": [0.5, 0, 0]}]},
                "Rotater": {"RotationSpeed": -8, "Direction": "Y"}}],
    "Cups": [{"Position": [0.5, 1], "Kind": "Default", "Group": 0}, {"Position": [-0.5, 0], "Kind": "Default"}],
    "Fields": [{"Kind": "ForceField", "Follow": 1, "Offset": [0, 0.2, 0], "Radius": 0.5, "FieldStrength": 300},
               {"Kind": "AreaEffector", "Position": [0, 0.1, -1], "Size": [2, 0.2, 1], "FieldDirection": [1, 0, 0],
                "FieldStrength": 50, "Group": 0}]})");
  Core::Cups::RackData rack = Core::Cups::LoadRack("Racks/Rack201");
  ASSERT_EQ(rack.Groups.size(), 1u);
  const auto& group = rack.Groups[0];
  // A pivot is given as x and z and has Place added: (0.5, 1) with Place (0, 0, 1) becomes (0.5,
  // 0, 2).
  EXPECT_EQ(group.Pivot, (Vector3{0.5f, 0, 2}));
  ASSERT_TRUE(group.Mover && group.Rotater);
  EXPECT_FALSE(group.Scaler);
  EXPECT_FLOAT_EQ(group.Mover->delay, 0.25f);
  EXPECT_TRUE(group.Mover->shouldReturnAtEnd);
  ASSERT_EQ(group.Mover->wayPoints.size(), 2u);
  EXPECT_FLOAT_EQ(group.Mover->wayPoints[0].WaitDuration, 1.5f);
  // Way points keep their authored values; Place is not added to them.
  EXPECT_EQ(group.Mover->wayPoints[1].Position, (Vector3{0.5f, 0, 0}));
  EXPECT_EQ(group.Rotater->direction, LevelElements::RotationDirection::Y);
  EXPECT_FLOAT_EQ(group.Rotater->rotationSpeed, -8.0f);
  EXPECT_EQ(rack.Cups[0].Group, 0);
  // A cup that names no group reads as -1, because 0 is a valid group index.
  EXPECT_EQ(rack.Cups[1].Group, -1);
  ASSERT_EQ(rack.Fields.size(), 2u);
  EXPECT_EQ(rack.Fields[0].Follow, 1);
  EXPECT_EQ(rack.Fields[0].Position, (Vector3{0, 0.2f, 0})) << "a follower's offset is its own";
  EXPECT_EQ(rack.Fields[1].Kind, Core::Cups::FieldKind::AreaEffector);
  EXPECT_EQ(rack.Fields[1].Position, (Vector3{0, 0.1f, 0})) << "Place included";
  EXPECT_EQ(rack.Fields[1].Group, 0);
}

}  // namespace
