/*
 * Declares a scene component that serves as a leaderboard row, with its widgets assigned in the
 * editor and held through handles. The view and its animation reach it through the row interface.
 */
#pragma once
// The framework's plain row: rank as a number, nickname, picture and background.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "framework/leaderboard/leaderboard_item.h"

namespace Engine::UI {
class Text;
}

namespace Vennik::Leaderboard {

class DefaultLeaderboardItem : public Engine::Component, public ILeaderboardItem {
 public:
  // Editor data.
  Engine::Handle<Engine::UI::Text> _rankText;
  Engine::Handle<Engine::UI::Text> _nicknameText;
  Engine::Handle<Engine::UI::Image> _profilePictureImage;
  // Optional: the move animation lightens it during the lift and skips the colour change when it
  // is null.
  Engine::Handle<Engine::UI::Image> _background;

  Engine::UI::RectTransform* RectTransform() override;
  Engine::UI::Image* Background() override { return _background.Get(); }
  int Rank() const override { return _rank; }
  int TrophyCount() const override { return _trophyCount; }
  void SetRank(int rank) override;
  void SetNickname(const std::string& nickname) override;
  void SetProfilePicture(const std::string& picture) override;
  // The plain row shows neither.
  void SetAsPlayer() override {}
  void SetTrophyCount(int) override {}

 private:
  // Empty until RectTransform() first looks it up.
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  // 0 means not ranked yet, since ranks start at 1.
  int _rank = 0;
  int _trophyCount = 0;
};

}  // namespace Vennik::Leaderboard
