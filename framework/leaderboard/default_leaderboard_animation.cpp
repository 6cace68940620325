/*
 * Plays the move of one leaderboard row: the row is lifted into the viewport, the list scrolls
 * beneath it while the ranks count along, then the row drops into its new slot as the passed rows
 * shift by one. The steps are chained by callbacks and timers, which compare the view's move
 * serial with the one taken at the start and stop if it has changed. The view's layout is switched
 * off at the lift and back on at the end. Until the drop has settled, the list keeps its old
 * order, and the indices used here refer to that order.
 */
#include <memory>

#include "engine/core/game_object.h"
#include "engine/routines/routine.h"
#include "engine/tween/ease.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/vertical_layout_group.h"
#include "framework/leaderboard/leaderboard_scroll_view.h"
#include "framework/routines/routine_manager.h"
#include "framework/vibration/vibration.h"

namespace Vennik::Leaderboard {

using Engine::Handle;
using Engine::UI::ContentSizeFitter;
using Engine::UI::RectTransform;
using Engine::UI::UITweens;

namespace {

// A step of a move still belongs to the list it started on.
bool Current(const Handle<LeaderboardScrollView>& view, int serial) { return view && view->MoveSerial() == serial; }

// The rank counter while the lifted row passes the others: the two displayed ranks swap at each
// step. Rows are addressed by their old indices; the list keeps its order until the drop ends.
Engine::Routine PassCounter(Handle<LeaderboardScrollView> view, int serial, int current, int direction, int steps) {
  for (int i = 0; i < steps; ++i) {
    co_yield Engine::WaitForSeconds{DefaultLeaderboardAnimation::SingleItemPassDuration};
    // The view may have been cleared or destroyed during the wait, so this comes before any row is
    // touched.
    if (!Current(view, serial)) co_return;
    Vibration::VibrateShort(DefaultLeaderboardAnimation::PassVibrationMilliseconds);
    // Moving row 5 to 2 has direction 1: the first step gives k = 4, so the moving row shows rank
    // 5 and the row at 4 shows 6. Moving 2 to 5 has direction -1: k = 3, and the ranks become 4
    // and 3.
    int k = current - direction * (i + 1);
    if (ILeaderboardItem* moving = view->ItemAt(current)) moving->SetRank(k + 1);
    if (ILeaderboardItem* passed = view->ItemAt(k)) passed->SetRank(k + 1 + direction);
  }
}

// The list lays itself out again: what ends a move, also one cut short by a row that went.
void Restore(LeaderboardScrollView* view) {
  if (view->_contentSizeFitter) view->_contentSizeFitter->SetVerticalFit(ContentSizeFitter::FitMode::MinSize);
  if (view->_verticalLayoutGroup) view->_verticalLayoutGroup->SetEnabled(true);
}

Engine::Color TowardsWhite(Engine::Color c, float share) {
  return {c.r + (1 - c.r) * share, c.g + (1 - c.g) * share, c.b + (1 - c.b) * share, c.a + (1 - c.a) * share};
}

}  // namespace

void DefaultLeaderboardAnimation::Animate(LeaderboardScrollView* leaderboard, int current, int dest,
                                          std::function<void()> onComplete) {
  // Nothing to play, so the completion runs at once, before Animate returns.
  if (dest == current) {
    if (onComplete) onComplete();
    return;
  }
  // 1 is a move toward the top of the list, -1 toward the bottom.
  int direction = dest < current ? 1 : -1;
  int steps = std::abs(dest - current);
  Handle<LeaderboardScrollView> view(leaderboard);
  int serial = leaderboard->MoveSerial();
  // The callbacks hold this reference, so the animation outlives a change of strategy halfway. It
  // requires the object to be owned by a shared_ptr.
  auto self = shared_from_this();
  RemoveItem(leaderboard, current, [self, view, serial, current, dest, direction, steps, onComplete] {
    if (!Current(view, serial)) return;
    // Started alongside the scroll, not before it, so that the ranks change while the rows go by.
    RoutineManager::StartChildRoutine(PassCounter(view, serial, current, direction, steps));
    view->CenterToItem(dest, SingleItemPassDuration, [self, view, serial, current, dest, onComplete] {
      if (!Current(view, serial)) return;
      self->PlaceItem(view.Get(), current, dest, onComplete);
    });
  });
}

void DefaultLeaderboardAnimation::RemoveItem(LeaderboardScrollView* leaderboard, int itemIndex,
                                             std::function<void()> onComplete) {
  // Fitter and layout group go off before the row leaves its parent; otherwise they would close
  // the gap and override the positions tweened later.
  if (leaderboard->_contentSizeFitter)
    leaderboard->_contentSizeFitter->SetVerticalFit(ContentSizeFitter::FitMode::Unconstrained);
  if (leaderboard->_verticalLayoutGroup) leaderboard->_verticalLayoutGroup->SetEnabled(false);
  ILeaderboardItem* item = leaderboard->ItemAt(itemIndex);
  RectTransform* viewport = leaderboard->Viewport();
  // The completion runs even when there is nothing to lift, so the caller's chain reaches its end.
  if (!item || !viewport) {
    Restore(leaderboard);
    if (onComplete) onComplete();
    return;
  }
  RectTransform* rect = item->RectTransform();
  rect->transform()->SetParent(viewport->transform(), true);
  rect->transform()->SetAsLastSibling();  // drawn above the list
  Engine::UI::Image* background = item->Background();
  // Remembered for PlaceItem, which fades the background back to it; this has to be read before
  // the tween to the lighter colour starts.
  _defaultColorOfItem = background ? background->color() : Engine::Color::white();

  Engine::UI::Rect viewRect = viewport->rect();
  // The vertical middle of the viewport: a yMin of -300 with a height of 600 gives 0.
  UITweens::AnchorPosY(rect, viewRect.yMin() + viewRect.height * 0.5f, RemoveDuration);
  if (background) UITweens::ColorTo(background, TowardsWhite(_defaultColorOfItem, 0.6f), RemoveDuration);
  // A row destroyed during the lift takes its tweens with it, silently: a little after the lift
  // would have ended, the move goes on (and ends) all the same.
  auto done = std::make_shared<bool>(false);
  auto next = [done, onComplete] {
    // The scale tween and the timer both call this, and the shared flag lets the first one
    // through. It is set before onComplete, so a nested call does nothing either.
    if (*done) return;
    *done = true;
    if (onComplete) onComplete();
  };
  Engine::Tweens::Scale(rect->transform(), RemoveScale, RemoveDuration).OnComplete(next);
  RoutineManager::DoAfterGivenTime(RemoveDuration + LostRowGrace, next);
}

void DefaultLeaderboardAnimation::PlaceItem(LeaderboardScrollView* leaderboard, int itemIndex, int destItemIndex,
                                            std::function<void()> onComplete) {
  int direction = destItemIndex < itemIndex ? 1 : -1;
  ILeaderboardItem* item = leaderboard->ItemAt(itemIndex);
  ILeaderboardItem* destination = leaderboard->ItemAt(destItemIndex);
  RectTransform* content = leaderboard->Content();
  if (!item || !destination || !content) {
    Restore(leaderboard);
    if (onComplete) onComplete();
    return;
  }
  RectTransform* rect = item->RectTransform();
  // Back under the content first, so the row's anchored position is in the same space as the
  // destination's, which it is tweened to below.
  rect->transform()->SetParent(content->transform(), true);

  if (Engine::UI::Image* background = item->Background())
    UITweens::ColorTo(background, _defaultColorOfItem, PlacementDuration).SetDelay(ColorBackDelay);
  Engine::Tweens::Scale(rect->transform(), 1.0f, PlacementDuration);
  // The destination's position is taken here, before the loop below starts moving that row away.
  UITweens::AnchorPosY(rect, destination->RectTransform()->anchoredPosition().y, PlacementDuration);

  float step = leaderboard->DistanceBetweenItemsByY();
  // The passed rows, without the moved one: 5 to 2 shifts rows 2 to 4 down by a step, 2 to 5
  // shifts rows 3 to 5 up.
  int first = direction > 0 ? destItemIndex : itemIndex + 1;
  int last = direction > 0 ? itemIndex - 1 : destItemIndex;
  for (int i = first; i <= last; ++i) {
    ILeaderboardItem* passed = leaderboard->ItemAt(i);
    if (!passed) continue;
    RectTransform* passedRect = passed->RectTransform();
    UITweens::AnchorPosY(passedRect, passedRect->anchoredPosition().y - step * static_cast<float>(direction),
                         PlacementDuration);
  }

  Handle<LeaderboardScrollView> view(leaderboard);
  Handle<ILeaderboardItem> moved(item);
  Handle<ILeaderboardItem> target(destination);
  int serial = leaderboard->MoveSerial();
  // The end hangs on a timer and not on a tween, so a row destroyed during the drop cannot hold it
  // up.
  RoutineManager::DoAfterGivenTime(
      PlaceSettleTime, [view, serial, moved, target, direction, itemIndex, destItemIndex, onComplete] {
        if (!Current(view, serial)) return;
        if (moved && target) {
          int sibling = target->RectTransform()->transform()->GetSiblingIndex();
          // Going up, the row takes the target's place and pushes it down; going down, it lands
          // just after the target.
          moved->RectTransform()->transform()->SetSiblingIndex(direction > 0 ? sibling : sibling + 1);
        }
        // The list order changes before the completion runs, because MoveItem's completion numbers
        // the rows by their index.
        view->MoveInList(itemIndex, destItemIndex);
        Restore(view.Get());
        if (onComplete) onComplete();
      });
}

}  // namespace Vennik::Leaderboard
