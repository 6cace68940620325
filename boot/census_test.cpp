// The census of the game's views: every view and scene component the game places, with where it
// goes, checked on the booted game and on each screen once it is open. A view that is built and
// tested on its own but never placed shows up here as a missing row.

#include <gtest/gtest.h>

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
#include "framework/leaderboard/leaderboard_scroll_view.h"
#include "framework/popups/popup_manager.h"
#include "game/camera/camera_controller.h"
#include "game/crowd/supporter.h"
#include "game/data/binding_ids.h"
#include "game/effects/effect_views.h"
#include "game/players/enemy.h"
#include "game/players/player.h"
#include "game/sides/character_animation.h"
#include "game/spawner/level_spawner.h"
#include "game/themes/static_batching_controller.h"
#include "meta/hud/match_hud.h"
#include "meta/hud/shot_texts.h"
#include "meta/screen_views/league_views.h"
#include "meta/screens/house_progress_bar_view.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/leaderboard_view.h"
#include "meta/screens/league_views.h"
#include "meta/screens/screens.h"
#include "meta/store/cup_design_dresser.h"
#include "meta/store/formation_controller.h"
#include "meta/store/player_visual_view.h"
#include "meta/store/store_shower.h"
#include "meta/tutorial/tutorial_hand_animation_view.h"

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
  return root && root->GetComponentInChildren<T>(true) != nullptr;
}

template <class T>
bool InLoadedScenes() {
  for (Engine::Scene* scene : Engine::Runtime::Current().Scenes().LoadedScenes())
    for (const auto& root : scene->roots())
      if (Holds<T>(root.get())) return true;
  return false;
}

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
  };
  return rows;
}

struct ScreenPlacement {
  const char* screen;
  std::type_index type;
  const char* what;
  bool (*placed)(Engine::GameObject* root);
};

// Every view a screen carries, one row a view and screen.
const std::vector<ScreenPlacement>& ScreenPlacements() {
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

class Census : public ::testing::Test {
 protected:
  HeadlessGame game{{}};
  PopupManager* popups = nullptr;

  void SetUp() override {
    ASSERT_TRUE(game.Boot());
    ASSERT_NE(game.Game(), nullptr);
    popups = &game.Game()->ResolveId<PopupManager>(Core::Data::BindingIds::GamePopupManager);
  }

  // Opens the screen through the game's popup manager and gives it time to start; its root.
  Engine::GameObject* Open(std::type_index type) {
    popups->OpenType(type);
    game.FramesUntil([&] { return popups->CurrentPopup() && std::type_index(typeid(*popups->CurrentPopup())) == type; },
                     600);
    PopupBase* popup = popups->Find(type);
    return popup ? popup->gameObject() : nullptr;
  }
  void Close(std::type_index type) {
    while (popups->Find(type) && popups->CurrentPopup() && std::type_index(typeid(*popups->CurrentPopup())) != type)
      popups->CloseType(std::type_index(typeid(*popups->CurrentPopup())));
    popups->CloseType(type);
    game.FramesUntil([&] { return popups->Find(type) == nullptr; }, 600);
  }
};

TEST_F(Census, TheBootedGameSceneHoldsEveryPlacedComponent) {
  for (const ScenePlacement& row : GameScenePlacements())
    EXPECT_TRUE(row.placed()) << row.what << " is not in the game scene";
}

TEST_F(Census, EachScreenOnceOpenHoldsItsViews) {
  std::type_index open = typeid(void);
  Engine::GameObject* root = nullptr;
  for (const ScreenPlacement& row : ScreenPlacements()) {
    if (row.type != open) {
      if (open != std::type_index(typeid(void))) Close(open);
      open = row.type;
      root = Open(row.type);
      ASSERT_NE(root, nullptr) << row.screen << " does not open";
    }
    EXPECT_TRUE(row.placed(root)) << row.what << " is not in " << row.screen;
  }
}

}  // namespace
