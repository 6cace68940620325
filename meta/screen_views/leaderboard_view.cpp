/*
 * Fills a list with pooled rows for the finished house, then moves the player's row to its new
 * place once the trophies have changed. Setup must run before Animate: it records the player's
 * index, which Animate uses to find the row and as the start of the move. The order itself is kept
 * by the leaderboard controller, and the view mirrors it.
 */
#include "meta/screen_views/leaderboard_view.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "framework/routines/routine_manager.h"
#include "framework/vibration/vibration.h"
#include "game/flow/level_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/rank_controller.h"
#include "meta/screen_views/league_views.h"
#include "meta/user/user_data_controller.h"

namespace Core::UI::View {

void LeaderboardView::Construct(Engine::SignalBus& signalBus, Data::User::UserDataController& userDataController,
                                Controller::Game::LevelController& levelController,
                                Controller::Game::RankController& rankController,
                                Controller::Game::LeaderboardController& leaderboardController,
                                LeaderboardItemView::Pool& leaderboardItemPool) {
  _signalBus = &signalBus;
  _userDataController = &userDataController;
  _levelController = &levelController;
  _rankController = &rankController;
  _leaderboardController = &leaderboardController;
  _leaderboardItemPool = &leaderboardItemPool;
}

void LeaderboardView::Setup() {
  auto* list = _leaderboard.Get();
  if (!list || !_leaderboardController) return;
  int h = _levelController->FinishedHouseIndex;
  if (auto* text = _rankText.Get()) text->SetText(ToUpper(_rankController->GetHouseRankName(h)));
  const auto& entries = _leaderboardController->GetHouseLeaderboard(h);
  for (size_t i = 0; i < entries.size(); ++i) {
    LeaderboardItemView* row = _leaderboardItemPool->Spawn();
    if (!row) continue;
    list->AddItem(row);
    row->transform()->SetLocalScale({1, 1, 1});
    row->SetRank(static_cast<int>(i) + 1);
    // A null entry still takes a row and its rank, but no name, picture or trophies are written to
    // it.
    if (const auto& entry = entries[i]) {
      row->SetNickname(entry->Nickname);
      row->SetProfilePicture(entry->ProfilePicture.Path);
      row->SetTrophyCount(entry->TrophyCount);
    }
  }
  _indexOfPlayerBeforeIncrease = _leaderboardController->IndexOfPlayer();
  if (auto* row = list->ItemAt(_indexOfPlayerBeforeIncrease)) row->SetAsPlayer();
  Engine::Handle<LeaderboardView> self(this);
  // Centring waits for a fixed step after the rows were added; the view may be destroyed by then,
  // hence the handle.
  Vennik::RoutineManager::DoAfterFixedStep([self] {
    auto* view = self.Get();
    if (!view || view->IsDestroyPending()) return;
    if (auto* l = view->_leaderboard.Get()) l->CenterToItem(view->_indexOfPlayerBeforeIncrease, 0, nullptr);
  });
}

// Without a list or controller the callback still runs at once, so a caller waiting on it can
// continue. If the view is destroyed during the move, it is not called.
void LeaderboardView::Animate(std::function<void()> onComplete) {
  auto* list = _leaderboard.Get();
  if (!list || !_leaderboardController) {
    if (onComplete) onComplete();
    return;
  }
  int trophies = _userDataController->Earning().TrophyAmount;
  if (auto* row = list->ItemAt(_indexOfPlayerBeforeIncrease)) row->SetTrophyCount(trophies);
  // The new count has to reach the player's entry before the reorder, and the index is read after
  // it; otherwise d would be the old place.
  if (_leaderboardController->Player) _leaderboardController->Player->TrophyCount = trophies;
  _leaderboardController->ReorderCurrentLeaderboard();
  int d = _leaderboardController->IndexOfPlayer();
  Engine::Handle<LeaderboardView> self(this);
  list->MoveItem(_indexOfPlayerBeforeIncrease, d, [self, d, onComplete = std::move(onComplete)] {
    auto* view = self.Get();
    if (!view || view->IsDestroyPending()) return;
    // Top place counts as a promotion even when the player was already there.
    if (d == 0) {
      view->_onPromoted.Invoke();
      if (auto* text = view->_rankText.Get()) text->SetText(PromotedText);
      Vennik::Vibration::Vibrate();
    }
    if (onComplete) onComplete();
  });
}

void LeaderboardView::OnDestroy() {
  // The rows go with the screen; the pool makes new ones for the next screen.
  if (auto* list = _leaderboard.Get()) list->Clear();
}

}  // namespace Core::UI::View
