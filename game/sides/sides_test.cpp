/*
 * Checks the health rules on their own, then both figures built under a health and driven through
 * damage, signals and popup events. The fixture supplies a container, a fake clock and screen
 * types; time moves only through Frames, so timings can be counted in frames. MakeSide builds,
 * injects and starts a side; the tests then act on its health, the bus or the popup manager and
 * read the figure's drunk step, visuals and animator state. The figure tests load the animator
 * graph from the project's data directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/di/di_container.h"
#include "engine/resources/resources.h"
#include "framework/popups/popup_manager.h"
#include "game/sides/character_animation.h"
#include "game/sides/figure.h"
#include "game/sides/health.h"
#include "game/signals/signals.h"

using namespace Engine;
using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Data::BindingIds;
using Vennik::PopupSystem::Scripts::PopupManager;
namespace fs = std::filesystem;

namespace {

// ---- health ----------------------------------------------------------------------------------

struct HealthCase {
  const char* name;
  float max;
  std::vector<float> hits;
  std::vector<float> after;  // health after each hit
  // Calls of OnDead, so a hit on a side already at 0 counts again.
  int deaths;
};

TEST(DefaultHealthTest, HitsLeaveTheRemainderRuleAndDeathAsATable) {
  // A remainder has to be above 1 to survive: 10 - 9 = 1 becomes 0, while 10 - 8.99 = 1.01 stays.
  // With 6 health the fifth hit of 1 goes from 2 to 1, which counts as 0, so the sixth is never
  // needed.
  const HealthCase cases[] = {
      {"ten over three cups", 10.0f, {10.0f / 3, 10.0f / 3, 10.0f / 3}, {20.0f / 3, 10.0f / 3, 0.0f}, 1},
      {"leaves exactly one", 10.0f, {9.0f}, {0.0f}, 1},
      {"leaves a little more than one", 10.0f, {8.99f}, {1.01f}, 0},
      {"six over six cups dies a cup early", 6.0f, {1, 1, 1, 1, 1}, {5, 4, 3, 2, 0}, 1},
      {"damage after death reports again", 2.0f, {5.0f, 1.0f}, {0.0f, 0.0f}, 2},
      {"not a number kills", 10.0f, {std::numeric_limits<float>::quiet_NaN()}, {0.0f}, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Runtime rt;
    auto* health = GameObject::Create("Side")->AddComponent<DefaultHealth>();
    std::vector<std::pair<float, float>> damaged;
    int deaths = 0;
    health->OnDamaged().Add([&](float current, float max) { damaged.emplace_back(current, max); });
    health->OnDead().Add([&] { ++deaths; });
    health->Setup(tc.max);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0], std::make_pair(tc.max, tc.max)) << "a refill is announced";
    for (size_t i = 0; i < tc.hits.size(); ++i) {
      health->TakeDamage(tc.hits[i]);
      EXPECT_NEAR(health->CurrentHealth(), tc.after[i], 1e-4f) << "hit " << i;
      EXPECT_NEAR(damaged.back().first, tc.after[i], 1e-4f);
      EXPECT_EQ(damaged.back().second, tc.max);
    }
    EXPECT_EQ(deaths, tc.deaths);
    EXPECT_EQ(health->Target(), health->gameObject());
  }
}

// Setup gives the one damage report; after Clear the hit of 4 goes unreported and kills with no
// OnDead listener. The side is already at 0 when that listener is added, so the next hit calls it
// once; after its removal the last hit leaves the count at 1.
TEST(DefaultHealthTest, ClearDropsDamageListenersOnlyAndSilentDeathWithoutListeners) {
  Runtime rt;
  auto* health = GameObject::Create("Side")->AddComponent<DefaultHealth>();
  int damaged = 0;
  int deaths = 0;
  health->OnDamaged().Add([&](float, float) { ++damaged; });
  health->OnDamaged().Remove(12345);  // never added: nothing changes
  health->Setup(4.0f);
  health->Clear();
  health->TakeDamage(4.0f);
  EXPECT_EQ(damaged, 1);
  EXPECT_EQ(health->CurrentHealth(), 0.0f);
  int token = health->OnDead().Add([&] { ++deaths; });
  health->TakeDamage(1.0f);
  EXPECT_EQ(deaths, 1);
  health->OnDead().Remove(token);
  health->TakeDamage(1.0f);
  EXPECT_EQ(deaths, 1);
}

// ---- figures ---------------------------------------------------------------------------------

struct StartScreen {};
// Empty types are enough, since the figures compare only the type of a screen.
struct MatchUpScreen {};
struct WinScreen {};
// Kept out of ResultScreens to show that closing other screens does not reset the player.
struct LeagueScreen {};

class FigureTest : public ::testing::Test {
 protected:
  // The container outlives the scene's objects, as a scene's container does.
  std::shared_ptr<DiContainer> c = std::make_shared<DiContainer>(nullptr, "Game");
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock}};
  std::shared_ptr<Core::Data::GameSettings> settings = std::make_shared<Core::Data::GameSettings>();
  PopupManager* popups = nullptr;
  SignalBus* bus = nullptr;

  void SetUp() override {
    Resources::SetAssetDirectory((fs::path(CUPDUEL_SOURCE_DIR) / "data").string());
    rt.Tags().DefineTag("Cup");
    rt.Tags().DefineTag("DizzyEffect");
    settings->IsSafeMode = false;
    // These are static and outlive the fixture, so TearDown has to undo them for later tests.
    CharacterScreens::StartScreen = typeid(StartScreen);
    CharacterScreens::MatchUpScreen = typeid(MatchUpScreen);
    CharacterScreens::ResultScreens = {typeid(WinScreen)};
    popups = GameObject::Create("Popups")->AddComponent<PopupManager>();
    c->InstallSignalBus();
    for (auto declare :
         {&DiContainer::DeclareSignal<LevelLoadedSignal>, &DiContainer::DeclareSignal<LevelStartedSignal>,
          &DiContainer::DeclareSignal<LevelEndedSignal>, &DiContainer::DeclareSignal<LevelQuitSignal>,
          &DiContainer::DeclareSignal<MatchUpSearchStartedSignal>, &DiContainer::DeclareSignal<PlayerRevivedSignal>})
      (c.get()->*declare)();
    c->Bind<Core::Data::GameSettings>().FromInstance(settings).AsSingle();
    // The id has to match the WithId in the figures' ConstructDeps, or injection asks for a
    // binding that is not there.
    c->Bind<PopupManager>().FromInstance(*popups).WithId(BindingIds::GamePopupManager).AsSingle();
    c->Build();
    bus = c->signalBus();
  }
  void TearDown() override {
    Resources::SetAssetDirectory("");
    CharacterScreens::StartScreen.reset();
    CharacterScreens::MatchUpScreen.reset();
    CharacterScreens::ResultScreens.clear();
  }
  // The clock moves before the frame runs, so the frame sees the new time. At the default 0.02 s,
  // 50 frames are one second.
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  struct Side {
    DefaultHealth* health;
    CharacterAnimationBase* figure;
  };
  // Order matters: the health is on the side before the figure's Start looks for it, and injection
  // comes before the first frame so that Start finds the bus and popup manager.
  Side MakeSide(bool isPlayer) {
    GameObject* side = GameObject::Create(isPlayer ? "Player" : "Enemy");
    auto* health = side->AddComponent<DefaultHealth>();
    GameObject* figure = Core::Sides::BuildFigure(side->transform(), isPlayer);
    c->InjectGameObject(side);
    Frames(2);
    return {health, figure->GetComponent<CharacterAnimationBase>()};
  }
  static bool Visible(Transform* t) { return t && t->gameObject()->activeSelf(); }
};

TEST_F(FigureTest, DrunkStepsDizzinessDrinkAndPassOutFollowTheHealth) {
  struct Step {
    int drunkLevel;
    bool dizzy;
    const char* state;  // where the graph is shortly after the hit
  };
  // Each hit takes a quarter of 100: 0.25, 0.5, 0.75 and 1.0 lost, times 4, give steps 1 to 4.
  // Half lost is not yet dizzy, since the effect needs more than 0.5.
  const Step steps[] = {{1, false, "Drink"}, {2, false, "Drink"}, {3, true, "Drink"}, {4, true, "PassOut"}};
  for (bool isPlayer : {false, true}) {
    SCOPED_TRACE(isPlayer ? "player" : "opponent");
    Side side = MakeSide(isPlayer);
    side.health->Setup(100.0f);
    Frames(1);
    EXPECT_EQ(side.figure->CurrentDrunkLevel(), 0);
    EXPECT_TRUE(Visible(side.figure->CupVisual())) << "a refill counts as a drink";
    for (const auto& step : steps) {
      SCOPED_TRACE(step.drunkLevel);
      Frames(100);  // let the previous reaction play out
      side.health->TakeDamage(25.0f);
      Frames(2);
      EXPECT_EQ(side.figure->CurrentDrunkLevel(), step.drunkLevel);
      EXPECT_EQ(side.figure->Animator()->GetInteger("DrunkLevel"), step.drunkLevel);
      EXPECT_EQ(Visible(side.figure->DizzyEffect()), step.dizzy);
      EXPECT_EQ(side.figure->Animator()->currentStateName(), step.state);
    }
    bus->Fire(LevelLoadedSignal(601, Core::Data::GameMode::QuickMatch, nullptr, nullptr));
    EXPECT_EQ(side.figure->CurrentDrunkLevel(), 0);
    // The last drink was 104 frames or 2.08 s ago, less than the 3 s delay, so it is the signal
    // that hides the cup and not the timer.
    EXPECT_FALSE(Visible(side.figure->CupVisual()));
    EXPECT_FALSE(Visible(side.figure->DizzyEffect()));
    Frames(2);
    EXPECT_EQ(side.figure->Animator()->currentStateName(), "Idle");
  }
}

TEST_F(FigureTest, CupInHandStaysThreeSecondsAfterTheLastDrink) {
  Side side = MakeSide(false);
  side.health->Setup(100.0f);
  Frames(100);  // 2 s after the refill's drink
  side.health->TakeDamage(10.0f);
  Frames(125);  // 2.5 s after the second drink: the first one's hide is cancelled
  EXPECT_TRUE(Visible(side.figure->CupVisual()));
  // 30 more frames make 155, or 3.1 s after the second drink, just past the delay.
  Frames(30);
  EXPECT_FALSE(Visible(side.figure->CupVisual()));
  // No frame runs between this drink and the signal, so only the signal can hide the cup.
  side.health->TakeDamage(10.0f);
  bus->Fire(LevelEndedSignal(false, 601, Core::Data::GameMode::QuickMatch));
  EXPECT_FALSE(Visible(side.figure->CupVisual())) << "the level's end hides it";
}

// Every throw reaches its release, whatever is set meanwhile.
TEST_F(FigureTest, OpponentThrowAlwaysReachesItsRelease) {
  struct Case {
    const char* name;
    std::vector<const char*> meanwhile;  // triggers set 0.1 s into the throw
    int throws;
  };
  const Case cases[] = {
      {"plain", {}, 1},
      {"reset", {"Reset"}, 1},
      {"drink", {"Drink"}, 1},
      {"reset and drink", {"Reset", "Drink"}, 1},
      {"pass out", {"PassOut"}, 1},
      {"another throw", {"Throw"}, 2},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Side side = MakeSide(false);
    auto* figure = dynamic_cast<DefaultCharacterAnimation*>(side.figure);
    ASSERT_NE(figure, nullptr);
    int releases = 0;
    figure->ThrowPointListener([&] { ++releases; });
    figure->ThrowPointListener([&] { ++releases; });
    figure->PlayThrow();
    Frames(5);
    EXPECT_EQ(releases, 0) << "not before the release frame";
    for (const char* trigger : tc.meanwhile) {
      if (std::string(trigger) == "Throw") {
        // The first release has not come yet, so this listener joins the list still pending; it is
        // called once, whichever release empties that list.
        figure->ThrowPointListener([&] { ++releases; });
        figure->PlayThrow();
      } else {
        figure->Animator()->SetTrigger(trigger);
      }
    }
    Frames(200);
    EXPECT_EQ(releases, tc.throws + 1) << "both listeners of the first throw, one of a second";
  }
}

TEST_F(FigureTest, SafeModeKeepsThrowsAndResetsButNoDrinking) {
  settings->IsSafeMode = true;
  Side side = MakeSide(false);
  side.health->Setup(100.0f);
  // Leaves 40: without safe mode this would show dizziness and a drink, and the next 60 a
  // pass-out.
  side.health->TakeDamage(60.0f);
  Frames(2);
  EXPECT_FALSE(Visible(side.figure->CupVisual()));
  EXPECT_FALSE(Visible(side.figure->DizzyEffect()));
  EXPECT_EQ(side.figure->Animator()->currentStateName(), "Idle");
  side.health->TakeDamage(60.0f);
  Frames(2);
  EXPECT_EQ(side.figure->Animator()->currentStateName(), "Idle") << "no pass-out";
  int releases = 0;
  side.figure->ThrowPointListener([&] { ++releases; });
  side.figure->PlayThrow();
  Frames(100);
  EXPECT_EQ(releases, 1);
}

TEST_F(FigureTest, PlayerFigureReleasesAtOnceAndResetsByItsScreens) {
  Side side = MakeSide(true);
  auto* figure = dynamic_cast<PlayerCharacterAnimation*>(side.figure);
  ASSERT_NE(figure, nullptr);
  int first = 0, second = 0;
  figure->ThrowPointListener([&] { ++first; });
  // The player's release happens inside PlayThrow, so no frames are needed before the counts are
  // read.
  figure->PlayThrow();
  figure->ThrowPointListener([&] { ++second; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "waits for the next throw";
  figure->PlayThrow();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  Transform* t = figure->transform();
  Vector3 initial = t->localEulerAngles();
  // Clears the flag that the figure's Start set; with it set, opening the start screen would not
  // turn the figure back.
  bus->Fire(LevelStartedSignal(601));
  EXPECT_FALSE(figure->IsClearedAtStartScreen());
  side.health->Setup(100.0f);
  // 40 of 100 left: 0.6 lost * 4 = 2.4, truncated to step 2.
  side.health->TakeDamage(60.0f);
  t->SetLocalEulerAngles({0, 90, 0});
  popups->OnOpened.Invoke(typeid(StartScreen));
  EXPECT_TRUE(figure->IsClearedAtStartScreen());
  EXPECT_NEAR(Quaternion::Angle(t->localRotation(), Quaternion::Euler(initial)), 0.0f, 1e-3f);
  EXPECT_EQ(figure->CurrentDrunkLevel(), 2) << "the start screen only turns it back";
  popups->OnClosed.Invoke(typeid(LeagueScreen));
  EXPECT_EQ(figure->CurrentDrunkLevel(), 2) << "not a result screen of the list";
  popups->OnClosed.Invoke(typeid(WinScreen));
  EXPECT_EQ(figure->CurrentDrunkLevel(), 0);
  EXPECT_FALSE(Visible(figure->DizzyEffect()));
}

TEST_F(FigureTest, OpponentFigureResetsOnMatchUpAndStartScreensAndUnsubscribesWhenGone) {
  Side side = MakeSide(false);
  side.health->Setup(100.0f);
  // 20 of 100 left: 0.8 * 4 = 3.2, so step 3.
  side.health->TakeDamage(80.0f);
  EXPECT_EQ(side.figure->CurrentDrunkLevel(), 3);
  popups->OnOpened.Invoke(typeid(MatchUpScreen));
  EXPECT_EQ(side.figure->CurrentDrunkLevel(), 0);
  // Only the figure goes; the side and its health stay, so the health's listener count can still
  // be read below.
  Destroy(side.figure->gameObject());
  Frames(1);
  // Nothing reaches the destroyed figure any more.
  side.health->TakeDamage(10.0f);
  popups->OnOpened.Invoke(typeid(StartScreen));
  bus->Fire(LevelLoadedSignal(601, Core::Data::GameMode::QuickMatch, nullptr, nullptr));
  // 4 s, longer than the cup's 3 s delay, so a timer left running would have come due.
  Frames(200);
  EXPECT_EQ(side.health->OnDamaged().Count(), 0);
  EXPECT_EQ(popups->OnOpened.Count(), 0);
}

}  // namespace
