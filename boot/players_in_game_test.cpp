/*
 * Checks throwing, health, the opponent's aim, path previews and level-finish calculators inside
 * the whole game, booted headless. The fixtures build on each other: the base boots the game and
 * fetches its container and bus, and the derived ones add a hand-made object under test that uses
 * the real settings, pools or controllers. Where a made-up signal would disturb the running match,
 * the object gets a bus of its own. Time moves only when a test asks for frames, so a check that
 * depends on a later step needs frames before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "boot/headless_game.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/input/touch_input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/preferences_store.h"
#include "engine/rendering/line_renderer.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "game/missed_balls/level_finish_calculators.h"
#include "game/players/default_enemy_ai_strategy.h"
#include "game/players/default_thrower.h"
#include "game/players/enemy.h"
#include "game/players/line_path_visualizer.h"
#include "game/players/mesh_path_visualizer.h"
#include "game/players/player.h"
#include "game/sides/character_animation.h"
#include "game/signals/signals.h"
#include "platform/debug_console/debug_console.h"
#include "sdk_prompts/ads/orv_review.h"
#include "sdk_prompts/gdpr/gdpr_ui.h"

using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Ai::DefaultEnemyAiStrategy;
using Core::Boot::HeadlessGame;
using Core::Controller::Game::BonusLevelController;
using Core::Controller::Game::LevelController;
using Core::Controller::Game::TournamentController;
using Core::Data::GameMode;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// The whole game, booted and idle between levels.
class BootedGame : public ::testing::Test {
 protected:
  // Default options mean seed 1 and a new in-memory store. The test framework makes a new fixture
  // for each test, so stored points and house indexes do not carry over.
  HeadlessGame game{{}};
  Engine::DiContainer* c = nullptr;
  Engine::SignalBus* bus = nullptr;

  void SetUp() override {
    // The container and the bus can be fetched only once the game scene has started, which is why
    // the pointers begin as null. Both belong to the game; the fixture just borrows them.
    ASSERT_TRUE(game.Boot());
    c = game.Game();
    ASSERT_NE(c, nullptr);
    bus = &c->Resolve<Engine::SignalBus>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game.Frame();
  }
};

// ---- testers' entries ---------------------------------------------------------------------------

TEST_F(BootedGame, TheDebugConsoleAndTheRateUsKeysWorkInTheRunningGame) {
  auto& console = game.Runtime().Service<Platform::DebugServiceManager>();
  for (const char* name : {"ShowBanner", "HideBanner", "DestroyBanner", "ShowInterstitial", "ShowRewardedVideo",
                           "ActivateSettingsPanel"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(console.HasCommand(name));
  }
  auto* gdpr = Orv::Gdpr::GDPRUI::Registered();
  ASSERT_NE(gdpr, nullptr) << "the canvas is made at start-up";
  // Clears the screens first, so a panel found active afterwards was opened by the command.
  gdpr->DeactivateAllScreens();
  ASSERT_TRUE(console.RunCommand("ActivateSettingsPanel"));
  // Either of the two settings panels counts, as the test does not fix which one the consent state
  // calls for.
  EXPECT_TRUE(gdpr->SettingsPanelOff->IsActive() || gdpr->SettingsPanelOn->IsActive());

  auto* review = Orv::Core::OrvReview::Registered();
  ASSERT_NE(review, nullptr);
  auto* panel = review->RateUsPanel.Get();
  ASSERT_NE(panel, nullptr);
  // The panel must start hidden, or the check after the R key would pass without the key doing
  // anything.
  ASSERT_FALSE(panel->gameObject()->activeSelf());
  // An injected key takes effect when a frame runs, so one frame goes between each key and its
  // check.
  Engine::TouchInput::Current().InjectKeyDown(Engine::KeyCode::R);
  Frames(1);
  EXPECT_TRUE(panel->gameObject()->activeSelf());
  Engine::TouchInput::Current().InjectKeyDown(Engine::KeyCode::T);
  Frames(1);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
}

// ---- thrower -----------------------------------------------------------------------------------

struct LaunchCase {
  const char* name;
  std::function<void(IThrower&)> before;  // runs after a ball is held, before the throw
  Vector3 velocity;
  int throws;     // launches announced
  int remaining;  // balls left afterwards
};

// Each row starts from three balls with one held, changes one thing through its before step and
// then throws. A launch costs one ball, so 3 becomes 2; a refused throw leaves the count as it
// was. The row with no balls ends at 0 because it sets the amount to 0 itself.
TEST_F(BootedGame, TheThrowerLaunchesOnlyAnActiveBallItHolds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const LaunchCase cases[] = {
      {"a held ball", [](IThrower&) {}, {0, 3, 4}, 1, 2},
      {"throwing switched off", [](IThrower& t) { t.EnableThrow(false); }, {0, 3, 4}, 0, 3},
      {"no balls left", [](IThrower& t) { t.Initialize(0); }, {0, 3, 4}, 0, 0},
      // As a cup does with a ball it took.
      {"the ball was switched off",
       [](IThrower& t) { t.CurrentBall()->gameObject()->SetActive(false); },
       {0, 3, 4},
       0,
       3},
      {"the balls were cleared", [](IThrower& t) { t.Clear(); }, {0, 3, 4}, 0, 3},
      {"a second throw of the same ball",
       [](IThrower& t) {
         // The loop throws once more after this. Only the first throw counts: one launch is
         // announced and 3 balls become 2, not 1, because no new ball was set up in between.
         t.Throw({0, 3, 4});
       },
       {0, 3, 4},
       1,
       2},
      {"a velocity that is not finite", [](IThrower&) {}, {nan, 3, 4}, 0, 3},
  };
  auto* player = Engine::FindFirstObjectOfType<Player>();
  ASSERT_NE(player, nullptr);
  IThrower& thrower = *player->Thrower();
  int threw = 0;
  Ball* launched = nullptr;
  bus->Subscribe<BallThrewSignal>([&](const BallThrewSignal& s) {
    ++threw;
    launched = s.Ball.Get();
  });
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The subscription above serves all rows, so its results are cleared before each one.
    threw = 0;
    launched = nullptr;
    // Undoes what the row before left behind, such as throwing switched off or an amount of 0.
    // Setup comes last because the test takes the held ball straight after it.
    thrower.Initialize(3);
    thrower.EnableThrow(true);
    thrower.Setup();
    Ball* ball = thrower.CurrentBall();
    ASSERT_NE(ball, nullptr);
    // True for a ball that is merely held, before any throw, and false again after Clear. Read it
    // as whether the ball belongs to this thrower, not whether it flies.
    EXPECT_TRUE(thrower.IsThrewBall(ball));
    tc.before(thrower);
    thrower.Throw(tc.velocity);
    // Three frames give a late or repeated launch time to show before the launches are counted.
    Frames(3);
    EXPECT_EQ(threw, tc.throws);
    EXPECT_EQ(thrower.RemainingBallAmount(), tc.remaining);
    if (tc.throws > 0) {
      EXPECT_EQ(launched, ball);
      EXPECT_TRUE(ball->IsThrown());
      EXPECT_TRUE(ball->Rigidbody()->velocity().IsFinite());
      EXPECT_GT(ball->Rigidbody()->velocity().z, 0.0f) << "the ball flies toward the opponent";
    }
    thrower.Clear();
    EXPECT_FALSE(thrower.IsThrewBall(ball));
    EXPECT_FALSE(ball->gameObject()->activeSelf());
    // The pool must be empty in every row, including those where the ball was never thrown or was
    // switched off by hand.
    EXPECT_EQ(c->Resolve<Ball::Pool>().NumActive(), 0) << "back in its pool";
  }
}

// The shares go crosswise: the opponent loses health by the cups the player throws at, and the
// player by those the opponent throws at. Both start from EnemyMaxHealth, so with a maximum of 100
// and a rack of 10 cups a hit would cost 10.
TEST_F(BootedGame, EachSideLosesItsShareOfHealthPerCupFromTheFirstLevelOn) {
  auto& level = c->Resolve<LevelController>();
  auto& settings = c->Resolve<Core::Data::GameSettings>();
  auto* player = Engine::FindFirstObjectOfType<Player>();
  auto* enemy = Engine::FindFirstObjectOfType<Enemy>();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(enemy, nullptr);
  std::vector<std::pair<size_t, size_t>> racks;  // cups the player throws at, cups the opponent throws at
  // The cups are counted inside the signal, before play can remove one. The first number is the
  // rack the player throws at.
  bus->Subscribe<LevelSpawnedSignal>([&](const LevelSpawnedSignal& s) {
    racks.emplace_back(s.SpawnedPlayerLevel->GetComponentsInChildren<Cup>(false).size(),
                       s.SpawnedEnemyLevel->GetComponentsInChildren<Cup>(false).size());
  });
  // The first pass shows that the share is right from the start, the second that it is still right
  // after a level was quit.
  for (int match = 0; match < 2; ++match) {
    SCOPED_TRACE(match);
    level.LoadQuickMatchLevel();
    level.StartLevel();
    // Exactly one spawn per match; a second signal would make the last rack the wrong one to
    // compare with.
    ASSERT_EQ(racks.size(), static_cast<size_t>(match + 1));
    ASSERT_GT(racks.back().first, 0u);
    ASSERT_GT(racks.back().second, 0u);
    EXPECT_FLOAT_EQ(enemy->HealthDecreaseAmount(), settings.EnemyMaxHealth / static_cast<float>(racks.back().first));
    EXPECT_FLOAT_EQ(player->HealthDecreaseAmount(), settings.EnemyMaxHealth / static_cast<float>(racks.back().second));
    Frames(10);
    level.QuitLevel();
    Frames(10);
  }
}

// ---- the opponent's aim ------------------------------------------------------------------------

class AiStrategyTest : public BootedGame {
 protected:
  // A bus apart from the game's: the running levels cannot move the points under test, and the
  // made-up signals do not reach the game's own listeners. It is declared before the strategy,
  // which gets a reference to it and must go first.
  Engine::SignalBus own;
  // The tables below rest on these numbers: a win adds 2, a loss takes 3, points stay between 0
  // and 10, and the aim margin runs from 1.0 down to 0.2.
  Core::Data::AiSettings settings{10, 3, 2, 0.2f, 1.0f, 1.5f};
  std::unique_ptr<DefaultEnemyAiStrategy> ai;

  void SetUp() override {
    // The base has to run first, because it fills the container that the strategy's controllers
    // are resolved from. The signals are declared next, before the strategy is built on the bus.
    BootedGame::SetUp();
    own.DeclareSignal<LevelLoadedSignal>();
    own.DeclareSignal<LevelEndedSignal>();
    own.DeclareSignal<LevelSpawnedSignal>();
    own.DeclareSignal<BallEnteredToCupSignal>();
    ai = std::make_unique<DefaultEnemyAiStrategy>(own, settings, c->Resolve<TournamentController>(),
                                                  c->Resolve<LevelController>());
  }
  // Drops the strategy while the bus and the game's controllers it was given are still there.
  void TearDown() override { ai.reset(); }
};

// The margin falls in a straight line with the points: 5 of 10 gives 1.0 - 0.5 * 0.8 = 0.6. Points
// outside the range are held to its ends, so 14 gives 0.2 and -3 gives 1.0. Tournament rounds
// narrow it further, 0.6 * 0.85 = 0.51 in round 2 and 0.6 * 0.6 = 0.36 in round 3, while round 1
// changes nothing. A quick match ignores the round.
TEST_F(AiStrategyTest, TheAimMarginFollowsTheStoredPointsAndTheTournamentRound) {
  struct Case {
    int points;
    GameMode mode;
    int round;
    float margin;
  };
  const Case cases[] = {
      {0, GameMode::QuickMatch, 0, 1.0f}, {10, GameMode::QuickMatch, 0, 0.2f}, {5, GameMode::QuickMatch, 0, 0.6f},
      {5, GameMode::Tournament, 1, 0.6f}, {5, GameMode::Tournament, 2, 0.51f}, {5, GameMode::Tournament, 3, 0.36f},
      {5, GameMode::QuickMatch, 3, 0.6f}, {14, GameMode::QuickMatch, 0, 0.2f}, {-3, GameMode::QuickMatch, 0, 1.0f},
  };
  auto& tournament = c->Resolve<TournamentController>();
  for (const auto& tc : cases) {
    SCOPED_TRACE("points " + std::to_string(tc.points) + " round " + std::to_string(tc.round));
    // Points and round are set before the signal, since the margin is read right after it and has
    // to reflect this row.
    Engine::PlayerPrefs::SetInt(DefaultEnemyAiStrategy::TotalAiPointKey, tc.points);
    tournament.CurrentRound = tc.round;
    own.Fire(LevelLoadedSignal(101, tc.mode, nullptr, nullptr));
    EXPECT_NEAR(ai->AimMarginOfError(), tc.margin, 1e-5f);
  }
  tournament.CurrentRound = 0;
}

// From 4 points a win gives 6 and a loss gives 1. The ends hold: 9 + 2 stops at 10 and 2 - 3 stops
// at 0. House 0 counts as training and leaves the 4 alone, and so does a bonus level in house 2.
TEST_F(AiStrategyTest, PointsMoveByTheSettingsAmountsOutsideTrainingAndBonusLevels) {
  struct Case {
    const char* name;
    int house;
    bool bonus;
    int before;
    bool won;
    int after;
  };
  const Case cases[] = {
      {"a win", 1, false, 4, true, 6},
      {"a loss", 1, false, 4, false, 1},
      {"a win at the top", 1, false, 9, true, 10},
      {"a loss near the bottom", 1, false, 2, false, 0},
      {"a win in training", 0, false, 4, true, 4},
      {"a loss in training", 0, false, 4, false, 4},
      {"a win in a bonus level", 2, true, 4, true, 4},
  };
  auto& level = c->Resolve<LevelController>();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    level.SetCurrentHouseIndex(tc.house);
    level.CurrentGameModeType = GameMode::QuickMatch;
    // The bonus state comes from the stored key. It is written in every row, so the bonus row
    // cannot leak into another, and it has to be in place before the level ends.
    Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, tc.bonus ? 1 : 0);
    Engine::PlayerPrefs::SetInt(DefaultEnemyAiStrategy::TotalAiPointKey, tc.before);
    own.Fire(LevelEndedSignal(tc.won, 101, GameMode::QuickMatch));
    EXPECT_EQ(ai->GetTotalAiPoint(), tc.after);
  }
  Engine::PlayerPrefs::SetInt(BonusLevelController::ShouldPlayBonusKey, 0);
  level.SetCurrentHouseIndex(0);
}

// The strategy's points must agree with the store whoever wrote last: itself, another writer or a
// deletion.
TEST_F(AiStrategyTest, ThePointsInMemoryFollowEveryWriterOfTheStore) {
  auto& level = c->Resolve<LevelController>();
  level.SetCurrentHouseIndex(1);
  level.CurrentGameModeType = GameMode::QuickMatch;
  Engine::PlayerPrefs::SetInt(DefaultEnemyAiStrategy::TotalAiPointKey, 4);
  EXPECT_EQ(ai->GetTotalAiPoint(), 4);
  own.Fire(LevelEndedSignal(true, 101, GameMode::QuickMatch));
  EXPECT_EQ(Engine::PlayerPrefs::GetInt(DefaultEnemyAiStrategy::TotalAiPointKey), 6) << "written through";
  EXPECT_EQ(ai->GetTotalAiPoint(), 6);
  struct Case {
    const char* name;
    std::function<void()> write;
    int points;
  };
  // The rows build on each other and must stay in this order: 9, still 9 after a foreign key is
  // written, 0 once deleted, 7, 0 again. The closing loss starts from 0 and stays there instead of
  // going to -3.
  const Case cases[] = {
      {"another writer sets them", [] { Engine::PlayerPrefs::SetInt(DefaultEnemyAiStrategy::TotalAiPointKey, 9); }, 9},
      {"another key is written", [] { Engine::PlayerPrefs::SetInt("SomethingElse", 1); }, 9},
      {"they are deleted", [] { Engine::PlayerPrefs::DeleteKey(DefaultEnemyAiStrategy::TotalAiPointKey); }, 0},
      {"another writer sets them again",
       [] { Engine::PlayerPrefs::SetInt(DefaultEnemyAiStrategy::TotalAiPointKey, 7); }, 7},
      {"everything is deleted", [] { Engine::PlayerPrefs::DeleteAll(); }, 0},
      {"a loss afterwards", [this] { own.Fire(LevelEndedSignal(false, 101, GameMode::QuickMatch)); }, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    tc.write();
    // Asked before the store is read, so the next line compares the store with what the strategy
    // has just answered.
    EXPECT_EQ(ai->GetTotalAiPoint(), tc.points);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(DefaultEnemyAiStrategy::TotalAiPointKey), tc.points);
  }
  level.SetCurrentHouseIndex(0);
}

// With the key deleted, the first read answers 0 and also writes the key. No spawn signal was
// fired on the private bus, so the strategy knows no cup to aim at and answers a zero force.
TEST_F(AiStrategyTest, AFirstReadStoresNoPointsAndNoCupGivesNoThrow) {
  Engine::PlayerPrefs::DeleteKey(DefaultEnemyAiStrategy::TotalAiPointKey);
  EXPECT_EQ(ai->GetTotalAiPoint(), 0);
  EXPECT_TRUE(Engine::PlayerPrefs::HasKey(DefaultEnemyAiStrategy::TotalAiPointKey));
  EXPECT_EQ(ai->GetThrowForce({0, 1, 0}), Vector3::zero());
  // Fifty calls, because the time may differ from one call to the next and a single one would say
  // little about the range.
  for (int i = 0; i < 50; ++i) {
    float t = ai->GetThrowTime();
    EXPECT_GE(t, 0.25f);
    EXPECT_LE(t, settings.MaxThrowTime);
  }
}

// ---- trajectory preview ------------------------------------------------------------------------

class FakeDrag : public IDragInput {
 public:
  // The fake raises no events by itself. A test sets the flag and the positions, then invokes
  // OnDragStarted or OnDragEnded, in that order, so that listeners see matching values.
  bool IsDuringInteraction() const override { return during; }
  float Horizontal() const override { return 0; }
  float Vertical() const override { return 0; }
  void SetActive(bool) override {}
  Vector2 DragStartScreenPosition() const override { return start; }
  Vector2 DragCurrentScreenPosition() const override { return current; }
  Vector2 DragEndScreenPosition() const override { return current; }
  bool during = false;
  // Equal points mean no drag. With the current point moved to (600, 700) the drag is (600 - 540,
  // 700 - 400) = (60, 300), the value the previews are checked against.
  Vector2 start{540, 400}, current{540, 400};
};

// Answers the velocity the case asks for, whatever the swipe.
class FixedForce : public IForceCalculatorStrategy {
 public:
  Vector3 GetForce(Vector3, Vector2 drag) override {
    // Kept so a test can see which drag the preview worked out, even though the answer does not
    // depend on it.
    lastDrag = drag;
    return velocity;
  }
  float GetNormalizedForceAmount(Vector2) override { return 0; }
  Vector3 velocity;
  Vector2 lastDrag;
};

class PreviewTest : public BootedGame {
 protected:
  FakeDrag drag;
  FixedForce force;
  std::unique_ptr<Core::Presentation::LinePathVisualizer> Make(int inputType) {
    // A copy, so the input type can be changed without touching the settings of the running game.
    auto settings = std::make_shared<Core::Data::GameSettings>(c->Resolve<Core::Data::GameSettings>());
    // The visualizer is given a plain reference, so the fixture keeps the copy alive. A second
    // call replaces it; finish with the earlier visualizer first.
    keep = settings;
    settings->InputType = inputType;
    return std::make_unique<Core::Presentation::LinePathVisualizer>(
        *settings, force, drag, c->ResolveId<Engine::Transform>(Core::Data::BindingIds::BallLauncherTransform),
        c->Resolve<Core::View::LineView::Pool>(), c->Resolve<Core::View::CirclePointView::Pool>());
  }
  std::shared_ptr<Core::Data::GameSettings> keep;
};

// The preview's line is compared point by point with a path worked out here. With gravity of 9.81,
// a lob rising at 3 is back at launch height after about 0.61 s, so the points from 0 to 0.6 s
// stay, seven in all, and the one at 0.7 s ends the line.
TEST_F(PreviewTest, TheLineStopsWhereThePathSinksBelowTheLaunchHeight) {
  struct Case {
    const char* name;
    Vector3 velocity;
    bool marker;  // the first descending stretch meets the table
  };
  const Case cases[] = {
      // The table's top is far below the launch point: a lob's first stretch below the launch
      // height ends in the air.
      {"a lob", {0, 3, 2}, false},
      {"a steep lob", {0.5f, 6, 1.5f}, false},
      {"already sinking at the first point", {0, -1, 2}, false},
      {"plunging through the table at once", {0, -20, 2}, true},
      {"still rising at the end", {0, 30, 0.2f}, false},
  };
  // Input type 2 is the one that draws the line; the next test covers the others.
  auto preview = Make(2);
  Vector3 g = Engine::Physics::gravity();
  Vector3 from = c->ResolveId<Engine::Transform>(Core::Data::BindingIds::BallLauncherTransform).position();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    force.velocity = tc.velocity;
    drag.during = true;
    drag.current = {600, 700};
    // The event goes last, after the flag and the position, because the preview takes its line and
    // marker in answer to it.
    drag.OnDragStarted.Invoke();
    ASSERT_NE(preview->CurrentLine(), nullptr);
    ASSERT_NE(preview->CirclePoint(), nullptr);
    EXPECT_FALSE(preview->CurrentLine()->gameObject()->activeSelf()) << "hidden until the next physics step";
    Frames(2);
    EXPECT_TRUE(preview->CurrentLine()->gameObject()->activeSelf());
    // Stepped by hand, so the line belongs to this row's velocity when it is read.
    preview->FixedTick();
    EXPECT_EQ(force.lastDrag, (Vector2{60, 300}));
    // Expected: every point 0.1 s apart until the first one below the launch height.
    std::vector<Vector3> expected;
    for (int i = 0; i < 30; ++i) {
      float t = 0.1f * static_cast<float>(i);
      Vector3 p = from + tc.velocity * t + g * (0.5f * t * t);
      // The launch point itself is never dropped. A path that sinks from the start therefore still
      // has one point, and one that keeps rising runs to the full 30, the last at 2.9 s.
      if (i > 0 && p.y < from.y) break;
      expected.push_back(p);
    }
    Engine::LineRenderer* line = preview->CurrentLineRenderer();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->positionCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      Vector3 p = line->GetPosition(static_cast<int>(i));
      EXPECT_NEAR(p.x, expected[i].x, 1e-3f) << i;
      EXPECT_NEAR(p.y, expected[i].y, 1e-3f) << i;
      EXPECT_NEAR(p.z, expected[i].z, 1e-3f) << i;
    }
    EXPECT_EQ(preview->CirclePoint()->gameObject()->activeSelf(), tc.marker);
    if (tc.marker) {
      Vector3 at = preview->CirclePoint()->transform()->position();
      // Falling at 20, the ball is more than 2 below the launch height after the first 0.1 s. A
      // marker over 1 below shows that it sits on the table and not at the launch point.
      EXPECT_LT(at.y, from.y - 1.0f);
      // Once shown it stays where it was while the drag lasts, whatever the later paths do.
      force.velocity = {0, 3, 2};
      preview->FixedTick();
      EXPECT_TRUE(preview->CirclePoint()->gameObject()->activeSelf());
      EXPECT_EQ(preview->CirclePoint()->transform()->position(), at);
    }
    // Ending the drag has to give up both the line and the marker, so the next row starts without
    // them.
    drag.during = false;
    drag.OnDragEnded.Invoke();
    EXPECT_EQ(preview->CurrentLine(), nullptr);
    EXPECT_EQ(preview->CirclePoint(), nullptr);
  }
}

// Types 0, 1 and 3 go through a complete drag. Nothing may be taken from the pools, and the
// velocity stays zero although the force is set, so the preview does not even ask for it.
TEST_F(PreviewTest, OtherInputTypesTakeNothingAndDrawNothing) {
  for (int inputType : {0, 1, 3}) {
    SCOPED_TRACE(inputType);
    auto preview = Make(inputType);
    force.velocity = {0, 3, 2};
    drag.during = true;
    drag.OnDragStarted.Invoke();
    preview->FixedTick();
    EXPECT_EQ(preview->CurrentLine(), nullptr);
    EXPECT_EQ(preview->CirclePoint(), nullptr);
    EXPECT_EQ(preview->BallVelocity(), Vector3::zero());
    drag.during = false;
    drag.OnDragEnded.Invoke();
  }
}

// ---- point preview -----------------------------------------------------------------------------

class MeshPreviewTest : public PreviewTest {
 protected:
  // No settings are passed, so this preview works without regard to the input type.
  std::unique_ptr<Core::Presentation::MeshPathVisualizer> MakeMesh() {
    return std::make_unique<Core::Presentation::MeshPathVisualizer>(
        force, drag, c->ResolveId<Engine::Transform>(Core::Data::BindingIds::BallLauncherTransform), Pool());
  }
  Core::View::MeshPathPointView::Pool& Pool() { return c->Resolve<Core::View::MeshPathPointView::Pool>(); }
  Vector3 Launcher() {
    return c->ResolveId<Engine::Transform>(Core::Data::BindingIds::BallLauncherTransform).position();
  }
};

// The board hangs 5 above the launcher and is 0.2 thick, so its underside is at 4.9. With gravity
// of 9.81, a ball rising at 20 is at about 3.8 after 0.2 s and 5.6 after 0.3 s, which puts the hit
// in the third segment. The tag alone decides whether the board stops the path.
TEST_F(MeshPreviewTest, MarkersFollowThePathAndTheImpactMarkerSitsOnWhatStopsIt) {
  // A board straight above the launcher; a ball thrown straight up meets it in its third
  // segment and, untagged, flies on and never comes down within the 2.4 s drawn.
  Vector3 from = Launcher();
  Engine::GameObject* board = Engine::GameObject::Create("PreviewBoard");
  board->transform()->SetPosition(from + Vector3{0, 5, 0});
  board->AddComponent<Engine::BoxCollider>()->SetSize({2, 0.2f, 2});
  struct Case {
    const char* tag;
    bool stops;
  };
  const Case cases[] = {{"Cup", true}, {"Environment", true}, {"Table", true}, {"Untagged", false}};
  auto preview = MakeMesh();
  Vector3 g = Engine::Physics::gravity();
  force.velocity = {0, 20, 0};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.tag);
    board->SetTag(tc.tag);
    // The pool belongs to the running game, so the counts are compared with what was active before
    // the drag and not with zero.
    int idle = Pool().NumActive();
    drag.during = true;
    drag.current = {600, 700};
    drag.OnDragStarted.Invoke();
    ASSERT_NE(preview->ImpactPoint(), nullptr);
    ASSERT_EQ(preview->MeshPathPoints().size(), 25u);
    EXPECT_EQ(Pool().NumActive(), idle + 26) << "the impact marker and 25 path markers";
    // Read before Tick, which enlarges the marker. The check further down wants twice this scale
    // in every row, so a marker that comes back from the pool must not keep growing.
    Vector3 initial = preview->ImpactPoint()->InitialScale;
    preview->Tick();
    EXPECT_EQ(force.lastDrag, (Vector2{60, 300}));
    // All 25 markers follow the free path from 0 to 2.4 s, even past the board; the impact marker
    // alone shows the stop.
    for (int j = 0; j < 25; ++j) {
      float t = 0.1f * static_cast<float>(j);
      Vector3 expected = from + force.velocity * t + g * (0.5f * t * t);
      Vector3 at = preview->MeshPathPoints()[static_cast<size_t>(j)]->transform()->position();
      EXPECT_NEAR((at - expected).magnitude(), 0.0f, 1e-3f) << j;
    }
    auto* impact = preview->ImpactPoint();
    EXPECT_EQ(impact->gameObject()->activeSelf(), tc.stops);
    if (tc.stops) {
      EXPECT_NEAR(impact->transform()->position().y, from.y + 4.9f, 1e-2f) << "the board's underside";
      EXPECT_EQ(impact->transform()->localScale(), initial * 2.0f);
    }
    drag.during = false;
    drag.OnDragEnded.Invoke();
    EXPECT_EQ(preview->ImpactPoint(), nullptr);
    EXPECT_TRUE(preview->MeshPathPoints().empty());
    EXPECT_EQ(Pool().NumActive(), idle) << "all markers back in the pool";
  }
  Engine::DestroyImmediate(board);
}

// The first path shows the impact marker and the second, which meets nothing, has to hide it
// again. Unlike the line preview's circle, this marker is decided afresh on each tick.
TEST_F(MeshPreviewTest, TheImpactMarkerHidesWhenALaterPathMeetsNothingAndNothingMovesOutsideADrag) {
  auto preview = MakeMesh();
  drag.during = true;
  drag.OnDragStarted.Invoke();
  force.velocity = {0, -20, 2};  // plunges into the table
  preview->Tick();
  ASSERT_TRUE(preview->ImpactPoint()->gameObject()->activeSelf());
  force.velocity = {0, 30, 0.2f};  // still rising after 2.4 s
  preview->Tick();
  EXPECT_FALSE(preview->ImpactPoint()->gameObject()->activeSelf());
  // Once the finger is up the markers stay where they were.
  Vector3 first = preview->MeshPathPoints()[5]->transform()->position();
  // The flag drops without OnDragEnded, so the markers are still held but must not move. The
  // plunging force set next would shift them if the tick were not ignored.
  drag.during = false;
  force.velocity = {0, -20, 2};
  preview->Tick();
  EXPECT_EQ(preview->MeshPathPoints()[5]->transform()->position(), first);
  // The velocity also stays that of the last tick within the drag.
  EXPECT_EQ(preview->BallVelocity(), (Vector3{0, 30, 0.2f}));
  // A second finger-down without a finger-up takes no more than one drag's markers.
  int held = Pool().NumActive();
  // A repeated start must not take another 26 markers, since a single end has to give everything
  // back.
  drag.OnDragStarted.Invoke();
  EXPECT_EQ(Pool().NumActive(), held);
  drag.OnDragEnded.Invoke();
}

// ---- level-finish calculators ------------------------------------------------------------------

// The base's hook, counted by a subclass.
class CountingFinish : public Core::Controller::Game::BaseFinishCalculator {
 public:
  using BaseFinishCalculator::BaseFinishCalculator;
  void ControlFinishStatus() override {}
  // Counts how often the base passes a cup entry on to its hook; the test expects none.
  void HandleBallEnterToCup() override { ++hooks; }
  int hooks = 0;
};

// A level is started for real, so that "decides nothing" can be seen: after a cup entry and a
// direct call the level still runs and no end signal has come. Each calculator is also checked for
// how many subscriptions it adds and that they leave with it.
TEST_F(BootedGame, TheFinishCalculatorsDecideNothingAndTheBaseListensOnlyWhileItLives) {
  using namespace Core::Controller::Game;
  auto& level = c->Resolve<LevelController>();
  auto& settings = c->Resolve<Core::Data::GameSettings>();
  int ended = 0;
  // The token is kept because the handler writes to a local variable; it is unsubscribed before
  // the test returns.
  auto endedToken = bus->Subscribe<LevelEndedSignal>([&] { ++ended; });
  level.LoadQuickMatchLevel();
  level.StartLevel();
  Frames(2);
  ASSERT_TRUE(level.IsDuringLevel);
  // Cup entries go over a bus of their own: the game's sides would take the made-up entry for a hit.
  Engine::SignalBus entries;
  entries.DeclareSignal<BallEnteredToCupSignal>();
  struct Case {
    const char* name;
    std::function<std::unique_ptr<ILevelFinishCalculator>()> make;
    int listens;  // cup-entry subscriptions it adds
  };
  // Borrowed from the calculator its row creates, so it is valid only inside the inner scope and
  // is set back to null after it.
  CountingFinish* base = nullptr;
  const Case cases[] = {
      {"BonusFinishCalculator", [&] { return std::make_unique<BonusFinishCalculator>(entries, level); }, 0},
      {"DefaultFinishCalculator", [&] { return std::make_unique<DefaultFinishCalculator>(entries, level); }, 0},
      {"BaseFinishCalculator",
       [&] {
         auto made = std::make_unique<CountingFinish>(entries, settings, level);
         base = made.get();
         return made;
       },
       1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    {
      // The inner scope destroys the calculator before the last check, which needs it gone to find
      // no subscriber left.
      auto calculator = tc.make();
      EXPECT_EQ(entries.SubscriberCount<BallEnteredToCupSignal>(), tc.listens);
      entries.Fire(BallEnteredToCupSignal(nullptr, nullptr));
      calculator->ControlFinishStatus();
      Frames(2);
      EXPECT_TRUE(level.IsDuringLevel) << "the level runs on";
      EXPECT_EQ(ended, 0);
      if (tc.listens) {
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->hooks, 0) << "the base's handler passes nothing on";
      }
    }
    base = nullptr;
    EXPECT_EQ(entries.SubscriberCount<BallEnteredToCupSignal>(), 0) << "gone with the calculator";
  }
  bus->Unsubscribe(endedToken);
}

}  // namespace
