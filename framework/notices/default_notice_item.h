#pragma once
// The framework's notice item: a text in a colour per notice type that fades in while the item
// rises 50 units, and fades out.

#include <map>

#include "engine/core/math.h"
#include "engine/tween/tween.h"
#include "framework/notices/base_notice_item.h"

namespace Engine::UI {
class Text;
}

namespace Vennik::Notices {

class DefaultNoticeItem : public BaseNoticeItem {
 public:
  static constexpr float FadeDuration = 0.375f;
  static constexpr float MoveDuration = 0.75f;
  static constexpr float RiseDistance = 50.0f;

  // Editor data.
  void SetMessageText(Engine::UI::Text* text);
  Engine::UI::Text* messageText() const { return _messageText.Get(); }
  std::map<NoticeType, Engine::Color>& noticeTypeColors() { return _noticeTypeColors; }

  // A type without a colour is logged as an error; the message still shows in the text's colour.
  void Setup(const std::string& message, NoticeType noticeType) override;
  void Clear() override;
  void AnimateIn() override;
  void AnimateOut() override;

 private:
  Engine::Handle<Engine::UI::Text> _messageText;
  std::map<NoticeType, Engine::Color> _noticeTypeColors;
  Engine::Tweener _move;
};

}  // namespace Vennik::Notices
