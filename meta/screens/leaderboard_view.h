#pragma once
// The win screen's house leaderboard: rows from a pool, the player's row centred, and after a
// win the player's row moved to its new place.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/ui/text.h"
#include "framework/extensions/multicast_action.h"
#include "framework/leaderboard/leaderboard_scroll_view.h"
#include "game/flow/level_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/rank_controller.h"
#include "meta/user/user_data_controller.h"
#include "meta/views/screen_pool_items.h"

namespace Core::Data::User {
class UserDataController;
}
namespace Core::Controller::Game {
class LevelController;
class RankController;
class LeaderboardController;
}  // namespace Core::Controller::Game

namespace Core::UI::View {

class LeaderboardView : public Engine::Component, public Engine::Injectable<LeaderboardView> {
 public:
  static constexpr const char* PromotedText = "PROMOTED!";

  Engine::Handle<Vennik::Leaderboard::LeaderboardScrollView> _leaderboard;
  Engine::Handle<Engine::UI::Text> _rankText;
  // Raised when the player reaches first place.
  Vennik::Extensions::MulticastAction<> _onPromoted;

  void Construct(Engine::SignalBus& signalBus, Data::User::UserDataController& userDataController,
                 Controller::Game::LevelController& levelController, Controller::Game::RankController& rankController,
                 Controller::Game::LeaderboardController& leaderboardController,
                 LeaderboardItemView::Pool& leaderboardItemPool);
  void Setup();
  void Animate(std::function<void()> onComplete);
  void OnDestroy() override;
  int IndexOfPlayerBeforeIncrease() const { return _indexOfPlayerBeforeIncrease; }

 private:
  Engine::SignalBus* _signalBus = nullptr;
  Data::User::UserDataController* _userDataController = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::RankController* _rankController = nullptr;
  Controller::Game::LeaderboardController* _leaderboardController = nullptr;
  LeaderboardItemView::Pool* _leaderboardItemPool = nullptr;
  int _indexOfPlayerBeforeIncrease = 0;
};

// The view with its scroll list (viewport, content laid out top down) and rank text, under `parent`.
LeaderboardView* BuildLeaderboardView(Engine::GameObject* parent, Engine::Vector2 position, Engine::Vector2 size);

}  // namespace Core::UI::View
