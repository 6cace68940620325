/*
 * Fills a scrolling leaderboard for the house just finished and then moves the player's row to the
 * place earned by the new trophy count. Setup spawns the rows from the pool and records the
 * player's index, and Animate uses that index as the start of the move, so Setup has to run first.
 * Both reach the scroll list through a handle and do no list work when it is gone.
 * BuildLeaderboardView creates the object tree and wires up the list and rank text, while the
 * controllers arrive separately through Construct.
 */
#include "meta/screens/leaderboard_view.h"

#include <cctype>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/vertical_layout_group.h"
#include "framework/routines/routine_manager.h"
#include "framework/vibration/vibration.h"
#include "game/flow/level_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/progression/rank_controller.h"
#include "meta/user/user_data_controller.h"

namespace Core::UI::View {

namespace {
std::string Upper(std::string text) {
  // std::toupper is defined only for unsigned char values and EOF, so a negative char has to be
  // cast before the call.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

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
  // Construct sets all the controller pointers together, so a null leaderboard controller means
  // that nothing has been injected and the other pointers can't be used either.
  if (!list || !_leaderboardController) return;
  int h = _levelController->FinishedHouseIndex;
  if (auto* text = _rankText.Get()) text->SetText(Upper(_rankController->GetHouseRankName(h)));
  const auto& entries = _leaderboardController->GetHouseLeaderboard(h);
  for (size_t i = 0; i < entries.size(); ++i) {
    LeaderboardItemView* row = _leaderboardItemPool->Spawn();
    if (!row) continue;
    list->AddItem(row);
    // The scale is set after the row has joined the list, so whatever scale it brought from the
    // pool or got from its new parent is replaced.
    row->transform()->SetLocalScale({1, 1, 1});
    // Ranks are shown from 1 while list indices start at 0, so index 0 reads as rank 1.
    row->SetRank(static_cast<int>(i) + 1);
    // An empty entry still gets a row and a rank, which keeps later rows at their own index; its
    // name, picture and trophies are not written.
    if (const auto& entry = entries[i]) {
      row->SetNickname(entry->Nickname);
      row->SetProfilePicture(entry->ProfilePicture.Path);
      row->SetTrophyCount(entry->TrophyCount);
    }
  }
  _indexOfPlayerBeforeIncrease = _leaderboardController->IndexOfPlayer();
  if (auto* row = list->ItemAt(_indexOfPlayerBeforeIncrease)) row->SetAsPlayer();
  // Centring is put off until after a fixed step, when the screen may already be gone. The
  // callback therefore holds a handle, not this, and also skips a view that is waiting to be
  // destroyed.
  Engine::Handle<LeaderboardView> self(this);
  Vennik::RoutineManager::DoAfterFixedStep([self] {
    auto* view = self.Get();
    if (!view || view->IsDestroyPending()) return;
    if (auto* l = view->_leaderboard.Get()) l->CenterToItem(view->_indexOfPlayerBeforeIncrease, 0, nullptr);
  });
}

void LeaderboardView::Animate(std::function<void()> onComplete) {
  auto* list = _leaderboard.Get();
  if (!list || !_leaderboardController) {
    // With nothing to animate the callback still runs, at once, so a caller waiting on it can go
    // on.
    if (onComplete) onComplete();
    return;
  }
  // The earned amount replaces the player's count and is not added to it. It goes to the visible
  // row and to the controller's entry, since the reordering works on the controller's data.
  int trophies = _userDataController->Earning().TrophyAmount;
  if (auto* row = list->ItemAt(_indexOfPlayerBeforeIncrease)) row->SetTrophyCount(trophies);
  if (_leaderboardController->Player) _leaderboardController->Player->TrophyCount = trophies;
  _leaderboardController->ReorderCurrentLeaderboard();
  // The new index is read after the reordering. If the player stood at index 4 and now stands at
  // 1, the row moves from 4 to 1 and the promotion step is skipped, as that needs index 0.
  int d = _leaderboardController->IndexOfPlayer();
  Engine::Handle<LeaderboardView> self(this);
  list->MoveItem(_indexOfPlayerBeforeIncrease, d, [self, d, onComplete = std::move(onComplete)] {
    auto* view = self.Get();
    // When the view is destroyed during the move, onComplete is not called.
    if (!view || view->IsDestroyPending()) return;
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

LeaderboardView* BuildLeaderboardView(Engine::GameObject* parent, Engine::Vector2 position, Engine::Vector2 size) {
  using Engine::UI::RectTransform;
  auto* root = Engine::UI::CreateUIObject("LeaderboardView", parent ? parent->transform() : nullptr);
  auto* rect = RectTransform::Of(root);
  rect->SetSizeDelta(size);
  rect->SetAnchoredPosition(position);
  auto* scroll = root->AddComponent<Engine::UI::ScrollRect>();
  auto* viewport = RectTransform::Of(Engine::UI::CreateUIObject("Viewport", root->transform()));
  viewport->SetAnchors({0, 0}, {1, 1});
  viewport->SetSizeDelta({0, 0});
  // The content hangs from the viewport's top edge with its pivot there too, so added rows make it
  // grow downwards. The layout leaves row heights alone and the fitter takes the content's height
  // from the layout's minimum size.
  auto* content = RectTransform::Of(Engine::UI::CreateUIObject("Content", viewport->transform()));
  content->SetAnchors({0, 1}, {1, 1});
  content->SetPivot({0.5f, 1});
  auto* layout = content->gameObject()->AddComponent<Engine::UI::VerticalLayoutGroup>();
  layout->SetChildControlHeight(false);
  layout->SetChildForceExpandHeight(false);
  auto* fitter = content->gameObject()->AddComponent<Engine::UI::ContentSizeFitter>();
  fitter->SetVerticalFit(Engine::UI::ContentSizeFitter::FitMode::MinSize);
  scroll->SetViewport(viewport);
  scroll->SetContent(content);
  auto* list = root->AddComponent<Vennik::Leaderboard::LeaderboardScrollView>();
  list->_leaderboardItemTemplate = LeaderboardItemView::TemplatePath;
  list->_contentSizeFitter = fitter;
  list->_verticalLayoutGroup = layout;
  auto* view = root->AddComponent<LeaderboardView>();
  view->_leaderboard = list;
  auto* rankText = Engine::UI::CreateUIObject("RankText", root->transform());
  // The rank text sits 60 units beyond half the height: a size of 800 gives an offset of 460.
  RectTransform::Of(rankText)->SetAnchoredPosition({0, size.y * 0.5f + 60});
  RectTransform::Of(rankText)->SetSizeDelta({size.x, 90});
  view->_rankText = rankText->AddComponent<Engine::UI::Text>();
  return view;
}

}  // namespace Core::UI::View
