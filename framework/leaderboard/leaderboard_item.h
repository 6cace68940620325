#pragma once
// One row of a leaderboard scroll view. Rows are scene components; the view and anyone pooling
// rows hold them through handles, since the view destroys rows when it is cleared.

#include <functional>
#include <string>

namespace Engine::UI {
class Image;
class RectTransform;
}  // namespace Engine::UI

namespace Vennik::Leaderboard {

class ILeaderboardItem {
 public:
  virtual ~ILeaderboardItem() = default;
  virtual Engine::UI::RectTransform* RectTransform() = 0;
  virtual Engine::UI::Image* Background() = 0;
  virtual int Rank() const = 0;
  virtual int TrophyCount() const = 0;
  // 1-based.
  virtual void SetRank(int rank) = 0;
  virtual void SetNickname(const std::string& nickname) = 0;
  // A sprite name.
  virtual void SetProfilePicture(const std::string& picture) = 0;
  virtual void SetAsPlayer() = 0;
  virtual void SetTrophyCount(int amount) = 0;
};

class LeaderboardScrollView;

class ILeaderboardAnimation {
 public:
  virtual ~ILeaderboardAnimation() = default;
  // Lifts a row out of the list.
  virtual void RemoveItem(LeaderboardScrollView* leaderboard, int itemIndex, std::function<void()> onComplete) = 0;
  // Drops the lifted row into its new slot.
  virtual void PlaceItem(LeaderboardScrollView* leaderboard, int itemIndex, int destItemIndex,
                         std::function<void()> onComplete) = 0;
  // The whole move.
  virtual void Animate(LeaderboardScrollView* leaderboard, int currentItemIndex, int destItemIndex,
                       std::function<void()> onComplete) = 0;
};

}  // namespace Vennik::Leaderboard
