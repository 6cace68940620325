// The census of the game's views: every view and scene component the game places, with where it
// goes, checked on the booted game and on each screen once it is open. A view that is built and
// tested on its own but never placed shows up here as a missing row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "boot/headless_game.h"
#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/di/di_container.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "framework/leaderboard/leaderboard_scroll_view.h"
#include "framework/popups/popup_manager.h"
#include "game/ball/ball.h"
#include "game/camera/camera_controller.h"
#include "game/crowd/supporter.h"
#include "game/cups/cup.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/effects/effect_views.h"
#include "game/flow/level_controller.h"
#include "game/level_elements/caught_object.h"
#include "game/level_elements/force_volumes.h"
#include "game/level_elements/motion_elements.h"
#include "game/missed_balls/level_finish_calculators.h"
#include "game/players/enemy.h"
#include "game/players/line_path_visualizer.h"
#include "game/players/mesh_path_visualizer.h"
#include "game/players/player.h"
#include "game/sides/character_animation.h"
#include "game/signals/signals.h"
#include "game/spawner/level_spawner.h"
#include "game/themes/static_batching_controller.h"
#include "meta/hud/match_hud.h"
#include "meta/hud/shot_texts.h"
#include "meta/screen_views/league_progress_view.h"
#include "meta/screens/house_progress_bar_view.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/leaderboard_view.h"
#include "meta/screens/league_pips.h"
#include "meta/screens/screens.h"
#include "meta/store/cup_design_dresser.h"
#include "meta/store/formation_controller.h"
#include "meta/store/player_visual_view.h"
#include "meta/store/store_controller.h"
#include "meta/store/store_shower.h"
#include "meta/tutorial/tutorial_hand_animation_view.h"
#include "sdk_prompts/ads/banner_background.h"
#include "sdk_prompts/ads/orv_ads.h"

using Core::Boot::HeadlessGame;
using Vennik::PopupSystem::Scripts::PopupBase;
using Vennik::PopupSystem::Scripts::PopupManager;
namespace Screen = Core::UI::Screen;
namespace UiView = Core::UI::View;

namespace {

// Whether a T is anywhere under `root` (hidden objects included: views hide themselves outside
// their mode).
template <class T>
bool Holds(Engine::GameObject* root) {
  // A null root counts as holding nothing, so callers need no check of their own.
  return root && root->GetComponentInChildren<T>(true) != nullptr;
}

// Searches below the roots of the loaded scenes of the current runtime, so a game must be booted
// first. The answer says that a T exists somewhere, not in which scene or how many there are.
template <class T>
bool InLoadedScenes() {
  for (Engine::Scene* scene : Engine::Runtime::Current().Scenes().LoadedScenes())
    for (const auto& root : scene->roots())
      if (Holds<T>(root.get())) return true;
  return false;
}

// Judges the first hand found and gives false both when there is no hand and when the hand has no
// animator. The separate row for the view tells the two apart.
bool HandHasAnimator() {
  for (Engine::Scene* scene : Engine::Runtime::Current().Scenes().LoadedScenes())
    for (const auto& root : scene->roots())
      if (auto* hand = root->GetComponentInChildren<Tutorial::TutorialHandAnimationView>(true))
        return hand->Animator.Get() != nullptr;
  return false;
}

struct ScenePlacement {
  const char* what;
  std::function<bool()> placed;
};

// Everything the game scene places, one row a component.
const std::vector<ScenePlacement>& GameScenePlacements() {
  // Built once, on the first call. The rows store the searches and not their results, so each
  // search runs when the test calls placed() on the game booted at that time.
  static const std::vector<ScenePlacement> rows = {
      {"LevelSpawner", InLoadedScenes<Core::Controller::Game::LevelSpawner>},
      {"CupDesignDresser", InLoadedScenes<Core::Controller::Game::CupDesignDresser>},
      {"Player", InLoadedScenes<Player>},
      {"Enemy", InLoadedScenes<Enemy>},
      {"EnemyVisualBehaviour", InLoadedScenes<EnemyVisualBehaviour>},
      {"PlayerVisualView", InLoadedScenes<Core::Players::PlayerVisualView>},
      {"PlayerCharacterAnimation", InLoadedScenes<PlayerCharacterAnimation>},
      {"DefaultCharacterAnimation", InLoadedScenes<DefaultCharacterAnimation>},
      {"CameraController", InLoadedScenes<Core::Controller::Game::CameraController>},
      {"Supporter", InLoadedScenes<Core::Logic::Crowd::Supporter>},
      {"StaticBatchingController", InLoadedScenes<Core::Controller::Game::StaticBatchingController>},
      {"FormationShower", InLoadedScenes<Core::Controller::Game::FormationShower>},
      {"StoreShower", InLoadedScenes<Core::Controller::Game::StoreShower>},
      {"HealthBarView", InLoadedScenes<UiView::HealthBarView>},
      {"PlayerUiView", InLoadedScenes<UiView::PlayerUiView>},
      {"EnemyUiView", InLoadedScenes<UiView::EnemyUiView>},
      {"BounceShotAmountText", InLoadedScenes<UiView::BounceShotAmountText>},
      {"PerfectTextView", InLoadedScenes<UiView::PerfectTextView>},
      {"RemainingBallAmountView", InLoadedScenes<UiView::RemainingBallAmountView>},
      {"ThrowForceAmountView", InLoadedScenes<UiView::ThrowForceAmountView>},
      {"SwipeVisualizerView", InLoadedScenes<UiView::SwipeVisualizerView>},
      {"BounceShotTextView", InLoadedScenes<UiView::BounceShotTextView>},
      {"ComboTextView", InLoadedScenes<UiView::ComboTextView>},
      {"LeagueProgressView", InLoadedScenes<UiView::LeagueProgressView>},
      {"TutorialHandAnimationView", InLoadedScenes<Tutorial::TutorialHandAnimationView>},
      {"TutorialHandAnimationView's animator", HandHasAnimator},
      {"ConfettiEffectView", InLoadedScenes<Core::View::ConfettiEffectView>},
      {"ColaTextView", InLoadedScenes<Core::View::ColaTextView>},
      {"MatchUpActivater", InLoadedScenes<Core::View::MatchUpActivater>},
      {"MatchUpMover", InLoadedScenes<Core::View::MatchUpMover>},
      {"MatchUpRotater", InLoadedScenes<Core::View::MatchUpRotater>},
      {"BannerBackground", [] { return Orv::UI::BannerBackground::Registered() != nullptr; }},
  };
  return rows;
}

// The type is what the popup manager opens and closes by; the two strings serve failure messages.
// A plain function pointer is enough because an instance of Holds has exactly this signature.
struct ScreenPlacement {
  const char* screen;
  std::type_index type;
  const char* what;
  bool (*placed)(Engine::GameObject* root);
};

// Every view a screen carries, one row a view and screen.
const std::vector<ScreenPlacement>& ScreenPlacements() {
  // Keep the rows of one screen together. The test opens a screen when the type changes from the
  // row before, so a stray row further down would close and reopen it.
  static const std::vector<ScreenPlacement> rows = {
      {"StartScreen", typeid(Screen::StartScreen), "CoinAmountView", Holds<UiView::CoinAmountView>},
      {"StartScreen", typeid(Screen::StartScreen), "LeagueStatsView", Holds<UiView::LeagueStatsView>},
      {"InGameScreen", typeid(Screen::InGameScreen), "CoinAmountView", Holds<UiView::CoinAmountView>},
      {"InGameScreen", typeid(Screen::InGameScreen), "HouseProgressBarView", Holds<UiView::HouseProgressBarView>},
      {"WinScreen", typeid(Screen::WinScreen), "CoinAmountView", Holds<UiView::CoinAmountView>},
      {"WinScreen", typeid(Screen::WinScreen), "HouseProgressBarView", Holds<UiView::HouseProgressBarView>},
      {"WinScreen", typeid(Screen::WinScreen), "LeaderboardView", Holds<UiView::LeaderboardView>},
      {"WinScreen", typeid(Screen::WinScreen), "LeaderboardScrollView",
       Holds<Vennik::Leaderboard::LeaderboardScrollView>},
      {"StoreScreen", typeid(Screen::StoreScreen), "CoinAmountView", Holds<UiView::CoinAmountView>},
      {"FormationScreen", typeid(Screen::FormationScreen), "CoinAmountView", Holds<UiView::CoinAmountView>},
      {"LeagueFailScreen", typeid(Screen::LeagueFailScreen), "LeagueStatsView", Holds<UiView::LeagueStatsView>},
      {"LeagueResetScreen", typeid(Screen::LeagueResetScreen), "LeagueStatsView", Holds<UiView::LeagueStatsView>},
  };
  return rows;
}

// Asks the container about a binding, unlike the rows above, which search scenes. The lambdas
// capture nothing, so they convert to this function pointer.
struct LeftOut {
  const char* what;
  bool (*bound)(Engine::DiContainer& c);
};

// Built and tested, but by design not in the game: the point preview would draw over the line,
// and the level end is the game modes' to decide.
const std::vector<LeftOut>& LeftOutOfTheGame() {
  static const std::vector<LeftOut> rows = {
      {"MeshPathVisualizer",
       [](Engine::DiContainer& c) { return c.HasBinding<Core::Presentation::MeshPathVisualizer>(); }},
      {"ILevelFinishCalculator",
       [](Engine::DiContainer& c) { return c.HasBinding<Core::Controller::Game::ILevelFinishCalculator>(); }},
      {"BonusFinishCalculator",
       [](Engine::DiContainer& c) { return c.HasBinding<Core::Controller::Game::BonusFinishCalculator>(); }},
      {"DefaultFinishCalculator",
       [](Engine::DiContainer& c) { return c.HasBinding<Core::Controller::Game::DefaultFinishCalculator>(); }},
  };
  return rows;
}

// gtest makes a new fixture for each test, so each one boots its own HeadlessGame.
class Census : public ::testing::Test {
 protected:
  HeadlessGame game{{}};
  PopupManager* popups = nullptr;

  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the container
    // and popups without checking them again.
    ASSERT_TRUE(game.Boot());
    ASSERT_NE(game.Game(), nullptr);
    popups = &game.Game()->ResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
  }

  // Opens the screen through the game's popup manager and gives it time to start; its root.
  Engine::GameObject* Open(std::type_index type) {
    popups->OpenType(type);
    // typeid on the dereferenced pointer gives the popup's dynamic type, and throws for null,
    // hence the check in front of it. The wait ends after 600 frames at the latest and its result
    // is not used.
    game.FramesUntil([&] { return popups->CurrentPopup() && std::type_index(typeid(*popups->CurrentPopup())) == type; },
                     600);
    // Looks the screen up again, so a screen that did not open comes back as null for the caller
    // to assert on.
    PopupBase* popup = popups->Find(type);
    return popup ? popup->gameObject() : nullptr;
  }
  void Close(std::type_index type) {
    // Closes whatever is in front of the wanted screen first, one popup at a time. No frame runs
    // inside the loop, so it relies on CloseType changing what CurrentPopup returns straight away.
    while (popups->Find(type) && popups->CurrentPopup() && std::type_index(typeid(*popups->CurrentPopup())) != type)
      popups->CloseType(std::type_index(typeid(*popups->CurrentPopup())));
    popups->CloseType(type);
    // Closing may take some frames. Waiting until Find gives null keeps the next Open from running
    // while the old screen is still there.
    game.FramesUntil([&] { return popups->Find(type) == nullptr; }, 600);
  }
};

TEST_F(Census, TheBootedGameSceneHoldsEveryPlacedComponent) {
  // EXPECT and not ASSERT, so one run lists the missing components together.
  for (const ScenePlacement& row : GameScenePlacements())
    EXPECT_TRUE(row.placed()) << row.what << " is not in the game scene";
}

TEST_F(Census, TheFormsLeftOutOfTheGameStayOut) {
  // The counterpart to the rows below: this preview has to be bound, which also shows that
  // HasBinding can answer true on this container.
  EXPECT_TRUE(game.Game()->HasBinding<Core::Presentation::LinePathVisualizer>()) << "the preview the game draws";
  for (const LeftOut& row : LeftOutOfTheGame()) EXPECT_FALSE(row.bound(*game.Game())) << row.what << " is bound";
}

TEST_F(Census, EachScreenOnceOpenHoldsItsViews) {
  // typeid(void) stands for no open screen. No row uses it, so the first row opens its screen and
  // skips the Close.
  std::type_index open = typeid(void);
  Engine::GameObject* root = nullptr;
  for (const ScreenPlacement& row : ScreenPlacements()) {
    // The two StartScreen rows share one opening; the first InGameScreen row then closes
    // StartScreen and opens its own. The last screen is left open when the test ends.
    if (row.type != open) {
      if (open != std::type_index(typeid(void))) Close(open);
      open = row.type;
      root = Open(row.type);
      // Fatal, because Holds answers false for a null root and a screen that failed to open would
      // otherwise be reported as a list of missing views.
      ASSERT_NE(root, nullptr) << row.screen << " does not open";
    }
    EXPECT_TRUE(row.placed(root)) << row.what << " is not in " << row.screen;
  }
}

// What the placed views do once the game runs.
class PlacedViews : public Census {
 protected:
  // Returns the first match in scene and root order, hidden objects included, or null when there
  // is none. The pointer is borrowed from the scene.
  template <class T>
  T* First() {
    for (Engine::Scene* scene : Engine::Runtime::Current().Scenes().LoadedScenes())
      for (const auto& root : scene->roots())
        if (T* found = root->GetComponentInChildren<T>(true)) return found;
    return nullptr;
  }
  // "Characters/Skins/B" gives "B". Without a slash, find_last_of returns npos, npos + 1 wraps to
  // 0, and the whole string comes back.
  static std::string LastSegment(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
};

TEST_F(PlacedViews, ThePlayerFacesTheCameraOnTheStartScreenAndBackForTheMatch) {
  ASSERT_TRUE(game.FramesUntil([&] { return popups->Get<Screen::StartScreen>() != nullptr; }, 600));
  // A condition that stays false makes FramesUntil run its full count, here 30 frames, so the
  // screen can settle. The tests below use the same idiom.
  game.FramesUntil([] { return false; }, 30);
  auto* player = First<Player>();
  ASSERT_NE(player, nullptr);
  EXPECT_NEAR(player->transform()->localEulerAngles().y, 180.0f, 0.01f) << "turned round on the start screen";
  auto& level = game.Game()->Resolve<Core::Controller::Game::LevelController>();
  level.LoadQuickMatchLevel();
  level.StartLevel();
  game.FramesUntil([] { return false; }, 10);
  float yaw = player->transform()->localEulerAngles().y;
  // An angle just below zero can read as just below 360, so a yaw of 359.995 is as good as 0.005.
  // The check for 180 above is far from the wrap and needs no second form.
  EXPECT_TRUE(std::abs(yaw) < 0.01f || std::abs(yaw - 360.0f) < 0.01f) << yaw;
}

TEST_F(PlacedViews, TheChosenSkinIsThePlayersModelAndAChoiceReplacesIt) {
  auto& store = game.Game()->Resolve<Core::Controller::Game::StoreController>();
  auto& catalogue = game.Game()->Resolve<Core::Data::StoreContainer>();
  ASSERT_GE(catalogue.Skins.size(), 2u);
  auto* view = First<Core::Players::PlayerVisualView>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->CurrentPlayerVisual(), nullptr);
  ASSERT_NE(store.CurrentSkin, nullptr);
  EXPECT_EQ(view->CurrentPlayerVisual()->name(), LastSegment(store.CurrentSkin->TemplateDir));
  // Takes the second skin unless that is the current one, and then the first. With at least two
  // skins, asserted above, this differs from the current skin, provided their ids differ.
  const auto& other = catalogue.Skins[1]->Id == store.CurrentSkin->Id ? catalogue.Skins[0] : catalogue.Skins[1];
  // This one call both owns and selects the skin; the test makes no separate choice before it
  // expects the new model one frame later.
  store.OwnSkin(other->Id);
  game.Frame();
  ASSERT_NE(view->CurrentPlayerVisual(), nullptr);
  EXPECT_EQ(view->CurrentPlayerVisual()->name(), LastSegment(other->TemplateDir));
  EXPECT_EQ(view->CurrentPlayerVisual()->transform()->parent(), view->transform());
  EXPECT_EQ(view->transform()->childCount(), 1) << "the old model is gone at once";
}

TEST_F(PlacedViews, ThePlayersRackWearsTheChosenCupDesign) {
  auto& store = game.Game()->Resolve<Core::Controller::Game::StoreController>();
  auto& catalogue = game.Game()->Resolve<Core::Data::StoreContainer>();
  ASSERT_GE(catalogue.Cups.size(), 2u);
  const auto& design = catalogue.Cups.back();
  // Chosen before the level is loaded, so this covers a rack that is spawned with the design
  // already selected.
  store.OwnCup(design->Id);
  ASSERT_EQ(store.CurrentCup, design);
  auto& level = game.Game()->Resolve<Core::Controller::Game::LevelController>();
  level.LoadQuickMatchLevel();
  game.Frame();
  auto* spawner = First<Core::Controller::Game::LevelSpawner>();
  ASSERT_NE(spawner, nullptr);
  ASSERT_NE(spawner->CurrentEnemyLevel(), nullptr);
  // The player's own cups stand on CurrentEnemyLevel. CurrentPlayerLevel is the other rack, which
  // the house test below drops its ball on.
  auto cups = spawner->CurrentEnemyLevel()->GetComponentsInChildren<Cup>(true);
  // Without cups the comparison at the end would be 0 against 0 and would pass.
  ASSERT_FALSE(cups.empty());
  auto mesh = design->GetMesh();
  ASSERT_NE(mesh, nullptr);
  int dressed = 0;
  // Counts mesh filters and not cups, so the expected total assumes one filter with the design's
  // mesh on each cup, whether on the cup itself or below it.
  for (Cup* cup : cups)
    for (auto* filter : cup->gameObject()->GetComponentsInChildren<Engine::MeshFilter>(true))
      if (filter->sharedMesh() == mesh) ++dressed;
  EXPECT_EQ(dressed, static_cast<int>(cups.size())) << "every cup of the player's own rack";
}

// A later house's rack brings its level elements into the running game: its groups move their
// cups, its timed cups and force volumes are there, and a ball dropped off-centre over the cup
// its force field follows is caught by the field and pulled in.
TEST_F(PlacedViews, ALaterHousesRackBringsItsElementsAndItsFieldPullsABallIn) {
  auto& level = game.Game()->Resolve<Core::Controller::Game::LevelController>();
  auto& levels = *game.Game()->Resolve<Core::Data::LevelContainer>().Houses.back();
  // Ties the test to the authored data. If the last house begins with another rack, the test stops
  // here instead of failing on the counts below.
  ASSERT_EQ(levels.Levels.front(), 1012) << "the last house opens on the rack with every element";
  // The controller takes the house by its index, the last being size - 1, while LoadHouse below
  // takes the house's Id. Level index 0 is the front() checked above.
  level.SetCurrentHouseIndex(static_cast<int>(game.Game()->Resolve<Core::Data::LevelContainer>().Houses.size()) - 1);
  level.SetCurrentHouseLevelIndex(0);
  level.LoadHouse(levels.Id);
  level.LoadQuickMatchLevel();
  level.StartLevel();
  auto* spawner = First<Core::Controller::Game::LevelSpawner>();
  ASSERT_NE(spawner, nullptr);
  Engine::GameObject* rack = spawner->CurrentPlayerLevel();
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(rack->name(), "Rack1012");
  game.FramesUntil([] { return false; }, 60);  // the rack rises
  struct Row {
    const char* what;
    size_t count;
    size_t found;
  };
  // The searches run while this array is built, after the 60 frames. The Cup row includes derived
  // cups: the time toggle cup is found further down through a search for Cup, so the 10 is not in
  // addition to it.
  const Row rows[] = {
      {"Mover", 2, rack->GetComponentsInChildren<LevelElements::Mover>().size()},
      {"ForceField", 2, rack->GetComponentsInChildren<LevelElements::ForceField>().size()},
      {"AreaEffector", 2, rack->GetComponentsInChildren<LevelElements::AreaEffector>().size()},
      {"Follower", 1, rack->GetComponentsInChildren<LevelElements::Follower>().size()},
      {"BlockerCup", 2, rack->GetComponentsInChildren<BlockerCup>().size()},
      {"TimeToggleCup", 1, rack->GetComponentsInChildren<TimeToggleCup>().size()},
      {"Cup", 10, rack->GetComponentsInChildren<Cup>().size()},
  };
  for (const Row& row : rows) EXPECT_EQ(row.found, row.count) << row.what;

  // The groups carry their cups about.
  auto* mover = rack->GetComponentInChildren<LevelElements::Mover>();
  ASSERT_NE(mover, nullptr);
  Cup* carried = mover->GetComponentInChildren<Cup>();
  ASSERT_NE(carried, nullptr);
  Engine::Vector3 start = carried->transform()->position();
  float farthest = 0.0f;
  // Keeps the largest distance seen over 360 frames. The distance at the last frame alone could be
  // near zero if the group had just come back to its start.
  for (int f = 0; f < 60 * 6; ++f) {
    game.Frame();
    farthest = std::max(farthest, Engine::Vector3::Distance(start, carried->transform()->position()));
  }
  EXPECT_GT(farthest, 0.3f) << "a carried cup travels with its group";

  // The field follows the front cup: a ball let go beside its centre is caught and goes in.
  auto* follower = rack->GetComponentInChildren<LevelElements::Follower>();
  ASSERT_NE(follower, nullptr);
  Cup* followed = nullptr;
  // Larger than a distance within the rack, so the first cup replaces it.
  float nearest = 1e9f;
  for (Cup* cup : rack->GetComponentsInChildren<Cup>()) {
    // Measured from the cup's child "Main", which each cup must have because the result is
    // dereferenced.
    Engine::Vector3 d = cup->transform()->Find("Main")->position() - follower->transform()->position();
    // Height is left out, since the field may sit above its cup. An offset of (0.003, 0.8, 0.004)
    // gives 0.005 and passes the 0.05 limit below.
    if (float flat = std::sqrt(d.x * d.x + d.z * d.z); flat < nearest) {
      nearest = flat;
      followed = cup;
    }
  }
  EXPECT_LT(nearest, 0.05f) << "the field stands over its cup";
  ASSERT_NE(followed, nullptr);
  auto* toggle = dynamic_cast<TimeToggleCup*>(followed);
  ASSERT_NE(toggle, nullptr) << "the field rides on the time toggle";
  // Allows up to 600 frames for the toggle to report rest. The ball's start is taken from the
  // cup's position afterwards, so the cup should not be moving while the ball falls.
  ASSERT_TRUE(game.FramesUntil([&] { return toggle->AtRestThrough(0.0f, 1.0f); }, 60 * 10));
  Cup* entered = nullptr;
  auto& bus = game.Game()->Resolve<Engine::SignalBus>();
  // Subscribed before the ball exists, so its entry cannot be missed. The handler writes to the
  // local entered by reference, so the subscription must not outlive this test.
  auto token = bus.Subscribe<Signals::Logic::BallEnteredToCupSignal>(
      [&](const Signals::Logic::BallEnteredToCupSignal& s) { entered = s.Cup.Get(); });
  Engine::GameObject* go = game.Game()->InstantiateTemplate(Engine::TemplateSource(Ball::TemplatePath), nullptr);
  ASSERT_NE(go, nullptr);
  Ball* ball = go->GetComponent<Ball>();
  ball->Scale(game.Game()->Resolve<Core::Data::GameSettings>().BallRadius);
  // Starts 0.22 to the side of the cup's centre and 1.1 above it. With the zero velocity set next,
  // the ball brings no sideways motion of its own.
  go->transform()->SetPosition(followed->transform()->Find("Main")->position() + Engine::Vector3{0.22f, 1.1f, 0});
  ball->SetVelocity(Engine::Vector3::zero());
  bool caught = false;
  game.FramesUntil(
      [&] {
        // Remembers the catch once seen, since the component may be gone by the time the ball is
        // in. It is updated before the return, so the frame of the entry is looked at too.
        caught = caught || go->GetComponent<LevelElements::CaughtObject>() != nullptr;
        return entered != nullptr;
      },
      60 * 2);
  bus.Unsubscribe(token);
  EXPECT_TRUE(caught) << "the force field caught the ball";
  // Also fails when no cup was entered within the 120 frames, as entered is then still null.
  EXPECT_EQ(entered, followed);
}

TEST_F(PlacedViews, TheTutorialHandsTriggersMoveItsAnimator) {
  auto* hand = First<Tutorial::TutorialHandAnimationView>();
  ASSERT_NE(hand, nullptr);
  Engine::Animator* animator = hand->Animator.Get();
  ASSERT_NE(animator, nullptr);
  // Views may hide themselves outside their mode, so the hand is switched on before its animator
  // is read.
  hand->gameObject()->SetActive(true);
  game.Frame();
  // Copied into a string, because the name is compared again after the animator has changed state.
  std::string idle = animator->currentStateName();
  hand->PlayPress();
  game.Frame();
  std::string pressed = animator->currentStateName();
  EXPECT_NE(pressed, idle);
  hand->PlayRelease();
  game.Frame();
  // Asks only that the hand has left the pressed state; the return to idle is checked after Reset.
  EXPECT_NE(animator->currentStateName(), pressed);
  hand->Reset();
  game.Frame();
  EXPECT_EQ(animator->currentStateName(), idle);
}

TEST_F(PlacedViews, TheBannersBackdropShowsWithTheBannerAndSitsAtTheBottom) {
  auto* backdrop = Orv::UI::BannerBackground::Registered();
  ASSERT_NE(backdrop, nullptr);
  // Two levels up: the backdrop lies in an area, and the area lies in the canvas. The area's
  // anchors are checked at the end.
  auto* canvas = backdrop->transform()->parent()->parent();
  ASSERT_NE(canvas, nullptr);
  EXPECT_NE(canvas->GetComponent<Engine::UI::Canvas>(), nullptr) << "the backdrop has its own canvas";
  game.FramesUntil([] { return Orv::Core::OrvAds::Instance().IsBannerShowing(); }, 600);
  ASSERT_TRUE(Orv::Core::OrvAds::Instance().IsBannerShowing());
  // Shown once the banner has loaded.
  EXPECT_TRUE(game.FramesUntil([&] { return backdrop->gameObject()->activeSelf(); }, 600)) << "shown with the banner";
  auto* area = Engine::UI::RectTransform::Of(backdrop->transform()->parent()->gameObject());
  // Both vertical anchors at 0 pin the area to the bottom edge. With a maximum of 1 it would
  // stretch over the full height.
  EXPECT_EQ(area->anchorMin().y, 0.0f);
  EXPECT_EQ(area->anchorMax().y, 0.0f);
}

TEST_F(PlacedViews, TheFormationPreviewRackWearsTheChosenCupDesign) {
  auto& store = game.Game()->Resolve<Core::Controller::Game::StoreController>();
  auto& catalogue = game.Game()->Resolve<Core::Data::StoreContainer>();
  ASSERT_GE(catalogue.Cups.size(), 2u);
  const auto& design = catalogue.Cups.back();
  // The design is chosen before the screen opens, so the preview has to pick it up when it builds
  // its rack.
  store.OwnCup(design->Id);
  Engine::GameObject* screen = Open(typeid(Screen::FormationScreen));
  ASSERT_NE(screen, nullptr);
  game.FramesUntil([] { return false; }, 10);
  auto* shower = First<Core::Controller::Game::FormationShower>();
  ASSERT_NE(shower, nullptr);
  // Searches below the shower alone, so cups of other racks in the scene do not enter the count.
  auto cups = shower->gameObject()->GetComponentsInChildren<Cup>(true);
  ASSERT_FALSE(cups.empty()) << "the chosen formation is previewed";
  auto mesh = design->GetMesh();
  int dressed = 0;
  for (Cup* cup : cups)
    for (auto* filter : cup->gameObject()->GetComponentsInChildren<Engine::MeshFilter>(true))
      if (filter->sharedMesh() == mesh) ++dressed;
  EXPECT_EQ(dressed, static_cast<int>(cups.size()));
}

}  // namespace
