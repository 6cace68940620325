#pragma once
// A vertical scroll list of leaderboard rows that can move one row to a new place with an
// animation: the row lifts out, the list scrolls to the destination while the displayed ranks
// count step by step, and the row drops into its slot while the rows it passed shift by one.
// List index i shows rank i + 1.
//
// Rows are built from a template (an engine template or factory) under the scroll view's content. The list
// holds them by handle: rows destroyed elsewhere read as null and are never touched. During a move
// the list is in a transitional state (layout off, one row over the viewport, scrolling off); a
// second move or a PlaceItem meanwhile is refused with an error line.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/template_source.h"
#include "framework/leaderboard/leaderboard_item.h"

namespace Engine::UI {
class ContentSizeFitter;
class RectTransform;
class ScrollRect;
class VerticalLayoutGroup;
}  // namespace Engine::UI

namespace Vennik::Leaderboard {

class LeaderboardScrollView : public Engine::Component {
 public:
  LeaderboardScrollView();

  // Editor data, set before the component starts.
  Engine::TemplateSource _leaderboardItemTemplate;
  Engine::Handle<Engine::UI::ContentSizeFitter> _contentSizeFitter;
  Engine::Handle<Engine::UI::VerticalLayoutGroup> _verticalLayoutGroup;

  // Makes the template row (inactive, under this object) that gives the row height.
  void Start() override;

  void Create(int itemCount);
  void AddItem(ILeaderboardItem* item);
  void Clear();
  void PlaceItem(ILeaderboardItem* item, int index);
  void SetAnimationStrategy(std::shared_ptr<ILeaderboardAnimation> animation);

  void CenterToItem(int index, float singleItemPassDuration, std::function<void()> onComplete);
  Engine::Vector2 GetCenteredPositionForItem(int index);
  // -1 for an empty list.
  int GetCurrentCenteredItemIndex();
  void MoveItem(int currentIndex, int destIndex, std::function<void()> onCompleted);
  void UpdateItemRanks();

  const std::vector<Engine::Handle<ILeaderboardItem>>& Items() const { return _instantiatedLeaderboardItems; }
  int Count() const { return static_cast<int>(_instantiatedLeaderboardItems.size()); }
  // The row at a list index, or null (out of range or destroyed).
  ILeaderboardItem* ItemAt(int index) const;
  bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
  bool IsMoving() const { return _isMoving; }
  float DistanceBetweenItemsByY();

  Engine::UI::ScrollRect* scrollRect();
  Engine::UI::RectTransform* Content();
  Engine::UI::RectTransform* Viewport();
  ILeaderboardItem* Template() const { return _template.Get(); }
  // Moves a listed row from one list index to another (the drop's last step).
  void MoveInList(int from, int to);
  // Changes when the list is cleared: steps of a move begun before then do nothing.
  int MoveSerial() const { return _moveSerial; }

 private:
  Engine::Handle<Engine::UI::ScrollRect> _scrollRect;
  Engine::Handle<ILeaderboardItem> _template;
  std::shared_ptr<ILeaderboardAnimation> _leaderboardAnimation;
  std::vector<Engine::Handle<ILeaderboardItem>> _instantiatedLeaderboardItems;
  bool _isMoving = false;
  int _moveSerial = 0;
};

class DefaultLeaderboardAnimation : public ILeaderboardAnimation,
                                    public std::enable_shared_from_this<DefaultLeaderboardAnimation> {
 public:
  static constexpr float RemoveDuration = 0.35f;
  // How long after a lift should have ended a move cut short by its row going on.
  static constexpr float LostRowGrace = 0.1f;
  static constexpr float PlacementDuration = 0.35f;
  static constexpr float SingleItemPassDuration = 0.25f;
  static constexpr float RemoveScale = 1.15f;
  static constexpr float ColorBackDelay = 0.2f;
  static constexpr float PlaceSettleTime = 0.75f;
  static constexpr int PassVibrationMilliseconds = 8;

  void RemoveItem(LeaderboardScrollView* leaderboard, int itemIndex, std::function<void()> onComplete) override;
  void PlaceItem(LeaderboardScrollView* leaderboard, int itemIndex, int destItemIndex,
                 std::function<void()> onComplete) override;
  void Animate(LeaderboardScrollView* leaderboard, int currentItemIndex, int destItemIndex,
               std::function<void()> onComplete) override;

  Engine::Color DefaultColorOfItem() const { return _defaultColorOfItem; }

 private:
  Engine::Color _defaultColorOfItem;
};

}  // namespace Vennik::Leaderboard
