/*
 * Passes a row's rank, nickname and picture on to its widgets; a widget that is not set is
 * skipped.
 */
#include "framework/leaderboard/default_leaderboard_item.h"

#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace Vennik::Leaderboard {

Engine::UI::RectTransform* DefaultLeaderboardItem::RectTransform() {
  // Looked up on first use and again if the handle is empty, so no start-up call is needed.
  if (!_rectTransform) _rectTransform = Engine::UI::RectTransform::Of(gameObject());
  return _rectTransform.Get();
}

void DefaultLeaderboardItem::SetRank(int rank) {
  // Stored before the widget is checked, so Rank() is right without a rank text.
  _rank = rank;
  if (auto* text = _rankText.Get()) text->SetText(std::to_string(rank));
}

void DefaultLeaderboardItem::SetNickname(const std::string& nickname) {
  if (auto* text = _nicknameText.Get()) text->SetText(nickname);
}

void DefaultLeaderboardItem::SetProfilePicture(const std::string& picture) {
  if (auto* image = _profilePictureImage.Get()) image->SetSprite(picture);
}

}  // namespace Vennik::Leaderboard
