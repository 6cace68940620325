/*
 * Writes a message and its colour to a text and plays the notice's entry and exit. Setup comes
 * first, since AnimateIn then overrides the alpha that the colour brought. AnimateIn runs the fade
 * and the rise together, and the end of the longer rise reports the entry as done. AnimateOut
 * reports its own end after the fade. Clear drops the listeners and ends the tweens, so that the
 * item can be used for another notice.
 */
#include "framework/notices/default_notice_item.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"

namespace Vennik::Notices {

using Engine::UI::UITweens;

void DefaultNoticeItem::SetMessageText(Engine::UI::Text* text) { _messageText = text; }

void DefaultNoticeItem::Setup(const std::string& message, NoticeType noticeType) {
  Engine::UI::Text* text = _messageText.Get();
  if (!text) {
    Engine::Debug::LogError("DefaultNoticeItem: no message text to show \"" + message + "\".");
    return;
  }
  text->SetText(message);
  auto colour = _noticeTypeColors.find(noticeType);
  if (colour == _noticeTypeColors.end()) {
    Engine::Debug::LogError("DefaultNoticeItem: no colour for notice type " +
                            std::to_string(static_cast<int32_t>(noticeType)) + ".");
    return;
  }
  text->SetColor(colour->second);
}

void DefaultNoticeItem::AnimateIn() {
  gameObject()->SetActive(true);
  if (Engine::UI::Text* text = _messageText.Get()) {
    Engine::Tweens::Kill(text);
    text->SetAlpha(0.0f);
    UITweens::Fade(text, 1.0f, FadeDuration);
  }
  Engine::UI::RectTransform* rect = rectTransform();
  std::weak_ptr<const Engine::Object> alive = weak_from_this();
  // The target is relative to where the item stands now, so place it first: from y -200 it rises
  // to -150.
  _move = UITweens::AnchorPosY(rect, rect->anchoredPosition().y + RiseDistance, MoveDuration).OnComplete([this, alive] {
    if (!alive.expired()) OnAnimateInCompleted.Invoke();
  });
}

void DefaultNoticeItem::AnimateOut() {
  Engine::UI::Text* text = _messageText.Get();
  std::weak_ptr<const Engine::Object> alive = weak_from_this();
  if (!text) {
    OnAnimateOutCompleted.Invoke();
    return;
  }
  Engine::Tweens::Kill(text);
  UITweens::Fade(text, 0.0f, FadeDuration).OnComplete([this, alive] {
    if (!alive.expired()) OnAnimateOutCompleted.Invoke();
  });
}

void DefaultNoticeItem::Clear() {
  RemoveAllListeners();
  gameObject()->SetActive(false);
  // The running rise ends where it was going; its completion finds no listener now.
  if (_move.IsActive()) _move.Complete(true);
  _move = {};
  // Killed, not completed: the alpha stays where it was until the next AnimateIn sets it to 0.
  if (Engine::UI::Text* text = _messageText.Get()) Engine::Tweens::Kill(text);
}

}  // namespace Vennik::Notices
