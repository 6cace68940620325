/*
 * Keeps the rows of a scrolling leaderboard in order, builds them from a template, and centres or
 * moves them. The list of handles gives a row its index, and the scene's sibling order is changed
 * along with it. MoveItem centres the row, hands over to the animation strategy and, when that
 * reports back, frees the scrolling and renumbers the rows. One move runs at a time, guarded by a
 * flag; a serial raised by Clear tells the callbacks of an abandoned move to stop.
 */
#include "framework/leaderboard/leaderboard_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/ease.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/vertical_layout_group.h"

namespace Vennik::Leaderboard {

using Engine::Handle;
using Engine::UI::RectTransform;

LeaderboardScrollView::LeaderboardScrollView()
    : _leaderboardAnimation(std::make_shared<DefaultLeaderboardAnimation>()) {}

Engine::UI::ScrollRect* LeaderboardScrollView::scrollRect() {
  // Found on demand, so the methods below work before Start has run; null when the object has no
  // scroll rect.
  if (!_scrollRect) _scrollRect = gameObject()->GetComponent<Engine::UI::ScrollRect>();
  return _scrollRect.Get();
}

RectTransform* LeaderboardScrollView::Content() {
  Engine::UI::ScrollRect* scroll = scrollRect();
  return scroll ? scroll->content() : nullptr;
}

RectTransform* LeaderboardScrollView::Viewport() {
  Engine::UI::ScrollRect* scroll = scrollRect();
  return scroll ? scroll->viewport() : nullptr;
}

void LeaderboardScrollView::Start() {
  if (_template) return;
  // Built under the view and not under the scroll content, so it never counts as a row. It stays
  // as a hidden sample from which the row height is measured.
  Engine::GameObject* copy = _leaderboardItemTemplate.Build(transform());
  ILeaderboardItem* item = copy ? copy->GetComponent<ILeaderboardItem>() : nullptr;
  if (!item) {
    Engine::Debug::LogError("LeaderboardScrollView: " + _leaderboardItemTemplate.Describe() +
                            " gives no leaderboard row.");
    if (copy) Engine::Destroy(copy);
    return;
  }
  _template = item;
  copy->SetActive(false);
}

ILeaderboardItem* LeaderboardScrollView::ItemAt(int index) const {
  // Null means either a bad index or a row destroyed since it was listed, so callers check the
  // result even for a valid index.
  if (!IsValidIndex(index)) return nullptr;
  return _instantiatedLeaderboardItems[static_cast<size_t>(index)].Get();
}

float LeaderboardScrollView::DistanceBetweenItemsByY() {
  float spacing = _verticalLayoutGroup ? _verticalLayoutGroup->spacing() : 0.0f;
  ILeaderboardItem* row = _template.Get();
  // Before Start, or when the template failed, the first row is measured instead. With neither,
  // the distance is the spacing alone; a spacing of 10 and a height of 90 give 100.
  if (!row) row = ItemAt(0);
  float height = row && row->RectTransform() ? row->RectTransform()->rect().height : 0.0f;
  return spacing + height;
}

void LeaderboardScrollView::Create(int itemCount) {
  RectTransform* content = Content();
  if (!content) {
    Engine::Debug::LogError("LeaderboardScrollView: no scroll content to hold the rows.");
    return;
  }
  for (int i = 0; i < itemCount; ++i) {
    Engine::GameObject* copy = _leaderboardItemTemplate.Build(content->transform());
    ILeaderboardItem* item = copy ? copy->GetComponent<ILeaderboardItem>() : nullptr;
    if (!item) {
      Engine::Debug::LogError("LeaderboardScrollView: " + _leaderboardItemTemplate.Describe() +
                              " gives no leaderboard row.");
      if (copy) Engine::Destroy(copy);
      // Stops at the first failure, as the same template would most likely fail again; the rows
      // built so far stay.
      return;
    }
    AddItem(item);
  }
}

void LeaderboardScrollView::AddItem(ILeaderboardItem* item) {
  RectTransform* content = Content();
  if (!item || !item->RectTransform() || !content) return;
  // The row is activated here, so a pooled one that was switched off shows up again.
  Engine::GameObject* go = item->RectTransform()->gameObject();
  go->SetActive(true);
  go->transform()->SetParent(content->transform(), true);
  _instantiatedLeaderboardItems.emplace_back(item);
}

void LeaderboardScrollView::Clear() {
  for (auto& handle : _instantiatedLeaderboardItems)
    if (ILeaderboardItem* item = handle.Get()) Engine::Destroy(item->RectTransform()->gameObject());
  _instantiatedLeaderboardItems.clear();
  // A move under way ends here: its later steps find a new serial and do nothing.
  ++_moveSerial;
  // The stale completion returns before it resets this flag, so a later MoveItem would be refused
  // without this line.
  _isMoving = false;
  if (Engine::UI::ScrollRect* scroll = scrollRect()) {
    // MoveItem locks vertical scrolling and CenterToItem switches inertia off; both are given back
    // here, as is the layout below, which the animation had suspended.
    scroll->SetVertical(true);
    scroll->SetInertia(true);
  }
  if (_contentSizeFitter) _contentSizeFitter->SetVerticalFit(Engine::UI::ContentSizeFitter::FitMode::MinSize);
  if (_verticalLayoutGroup) _verticalLayoutGroup->SetEnabled(true);
}

void LeaderboardScrollView::PlaceItem(ILeaderboardItem* item, int index) {
  if (!item) return;
  // The animation addresses rows by their old indices until it ends, so the order must not change
  // under it.
  if (_isMoving) {
    Engine::Debug::LogError("LeaderboardScrollView: a row cannot be placed while a row moves.");
    return;
  }
  Handle<ILeaderboardItem> handle(item);
  auto listed = std::find(_instantiatedLeaderboardItems.begin(), _instantiatedLeaderboardItems.end(), handle);
  if (listed == _instantiatedLeaderboardItems.end()) {
    AddItem(item);
    listed = std::prev(_instantiatedLeaderboardItems.end());
  }
  int from = static_cast<int>(listed - _instantiatedLeaderboardItems.begin());
  // Clamped after the row has been added, so the count includes it: in a list of 5, -3 becomes 0
  // and 99 becomes 4.
  index = std::clamp(index, 0, Count() - 1);
  item->RectTransform()->transform()->SetSiblingIndex(index);
  MoveInList(from, index);
}

void LeaderboardScrollView::MoveInList(int from, int to) {
  if (!IsValidIndex(from) || !IsValidIndex(to) || from == to) return;
  auto& items = _instantiatedLeaderboardItems;
  // Copied out before the erase. Inserting at the same number then works in both directions: A B C
  // D with 0 to 2 becomes B C D, then B C A D.
  Handle<ILeaderboardItem> moved = items[static_cast<size_t>(from)];
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, moved);
}

void LeaderboardScrollView::SetAnimationStrategy(std::shared_ptr<ILeaderboardAnimation> animation) {
  // Null is ignored, so the default stays in place and MoveItem can call the strategy without a
  // check.
  if (animation) _leaderboardAnimation = std::move(animation);
}

int LeaderboardScrollView::GetCurrentCenteredItemIndex() {
  RectTransform* content = Content();
  RectTransform* viewport = Viewport();
  if (!content || !viewport) return -1;
  // The middle of the viewport in the rows' coordinates, where y falls toward the bottom: content
  // at 200 and a viewport 600 high give -500, so a row at -480 beats one at -600.
  float centre = -(content->anchoredPosition().y + viewport->rect().height * 0.5f);
  int best = -1;
  float bestDistance = 0.0f;
  for (int i = 0; i < Count(); ++i) {
    ILeaderboardItem* item = ItemAt(i);
    if (!item) continue;
    float distance = std::fabs(item->RectTransform()->anchoredPosition().y - centre);
    // Strictly less, so of two rows equally far away the upper one in the list wins. The result
    // stays -1 when no live row exists.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

Engine::Vector2 LeaderboardScrollView::GetCenteredPositionForItem(int index) {
  RectTransform* content = Content();
  RectTransform* viewport = Viewport();
  ILeaderboardItem* item = ItemAt(index);
  if (!content || !viewport) return {};
  Engine::Vector2 position = content->anchoredPosition();
  if (!item) {
    Engine::Debug::LogError("LeaderboardScrollView: no row " + std::to_string(index) + " to centre.");
    return position;
  }
  float viewportHeight = viewport->rect().height;
  // The centre formula turned round: a row at -500 in a viewport 600 high wants the content at
  // 200. A row at -100 would want -200, which the limit below raises to 0.
  float y = -(viewportHeight * 0.5f) - item->RectTransform()->anchoredPosition().y;
  float upper = content->rect().height - viewportHeight;
  // Below 0 gives 0 even when the content is shorter than the viewport.
  position.y = std::max(0.0f, std::min(y, upper));
  return position;
}

void LeaderboardScrollView::CenterToItem(int index, float singleItemPassDuration, std::function<void()> onComplete) {
  RectTransform* content = Content();
  Engine::UI::ScrollRect* scroll = scrollRect();
  int from = GetCurrentCenteredItemIndex();
  if (!content || !scroll || from < 0 || !ItemAt(index)) {
    Engine::Debug::LogError("LeaderboardScrollView: cannot centre row " + std::to_string(index) + " of " +
                            std::to_string(Count()) + ".");
    // Runs on failure too, so a caller waiting for the scroll is not left hanging.
    if (onComplete) onComplete();
    return;
  }
  // Leftover scroll speed would otherwise pull against the tween.
  scroll->SetInertia(false);
  // From row 2 to row 7 at 0.1 per row takes 0.5. MoveItem passes 0 to get there without a visible
  // scroll.
  float duration = static_cast<float>(std::abs(from - index)) * singleItemPassDuration;
  Handle<LeaderboardScrollView> self(this);
  Engine::UI::UITweens::AnchorPos(content, GetCenteredPositionForItem(index), duration)
      .SetEase(Engine::Ease::OutQuad)
      .OnComplete([self, onComplete = std::move(onComplete)] {
        // The view may be gone by now, yet the completion is still called; the callbacks given by
        // MoveItem and the animation therefore check the view themselves.
        if (LeaderboardScrollView* view = self.Get())
          if (Engine::UI::ScrollRect* s = view->scrollRect()) s->SetInertia(true);
        if (onComplete) onComplete();
      });
}

void LeaderboardScrollView::MoveItem(int currentIndex, int destIndex, std::function<void()> onCompleted) {
  // A refused move does not call onCompleted, unlike the failed one below, which does.
  if (_isMoving) {
    Engine::Debug::LogError("LeaderboardScrollView: a row is already moving.");
    return;
  }
  Engine::UI::ScrollRect* scroll = scrollRect();
  if (!scroll || !ItemAt(currentIndex) || !IsValidIndex(destIndex)) {
    Engine::Debug::LogError("LeaderboardScrollView: cannot move row " + std::to_string(currentIndex) + " to " +
                            std::to_string(destIndex) + " of " + std::to_string(Count()) + ".");
    UpdateItemRanks();
    if (onCompleted) onCompleted();
    return;
  }
  _isMoving = true;
  scroll->SetVertical(false);
  Handle<LeaderboardScrollView> self(this);
  int serial = _moveSerial;
  // A copy, so SetAnimationStrategy during the move affects the next move and not this one.
  std::shared_ptr<ILeaderboardAnimation> animation = _leaderboardAnimation;
  auto finish = [self, serial, onCompleted = std::move(onCompleted)] {
    LeaderboardScrollView* view = self.Get();
    // After a Clear this ends without calling onCompleted, and it leaves alone the flag of any
    // newer move.
    if (!view || view->_moveSerial != serial) return;
    // Reset before onCompleted runs, so that callback may start the next move.
    view->_isMoving = false;
    if (Engine::UI::ScrollRect* s = view->scrollRect()) s->SetVertical(true);
    view->UpdateItemRanks();
    if (onCompleted) onCompleted();
  };
  // Centring comes first so that the row is lifted from near the middle of the viewport, as far as
  // the ends of the list allow.
  CenterToItem(currentIndex, 0.0f, [self, serial, animation, currentIndex, destIndex, finish] {
    LeaderboardScrollView* view = self.Get();
    if (!view || view->_moveSerial != serial) return;
    animation->Animate(view, currentIndex, destIndex, finish);
  });
}

void LeaderboardScrollView::UpdateItemRanks() {
  // Rank is index plus one. A destroyed row still holds its index, so the rows after it are not
  // moved up.
  for (int i = 0; i < Count(); ++i)
    if (ILeaderboardItem* item = ItemAt(i)) item->SetRank(i + 1);
}

}  // namespace Vennik::Leaderboard
