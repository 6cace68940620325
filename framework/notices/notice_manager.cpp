/*
 * Builds one notice item and drives it through each notice. Show places the item, fills it, starts
 * its entry and chains the rest by listeners: the end of the entry starts the exit, and the end of
 * the exit clears the item and resets _isDuringShow. That flag tells the next Show whether a
 * notice must be cut short first.
 */
#include "framework/notices/notice_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "framework/extensions/rect_transform_extension_methods.h"

namespace Vennik::Notices {

using Extensions::RectTransformExtensionMethods;

void NoticeManager::Awake() { Setup(); }

void NoticeManager::Setup() {
  if (_currentNoticeItem) return;
  Engine::GameObject* copy = _noticeItemTemplate.Build(_container ? _container.Get() : transform());
  BaseNoticeItem* item = copy ? copy->GetComponent<BaseNoticeItem>() : nullptr;
  if (!item) {
    Engine::Debug::LogError("NoticeManager: " + _noticeItemTemplate.Describe() + " gives no notice item.");
    if (copy) Engine::Destroy(copy);
    return;
  }
  _currentNoticeItem = item;
  copy->SetActive(false);
}

void NoticeManager::Show(const std::string& message, NoticeType noticeType) {
  BaseNoticeItem* item = _currentNoticeItem.Get();
  if (!item) {
    Engine::Debug::LogError("NoticeManager: no notice item to show \"" + message + "\".");
    return;
  }
  // This must precede the placing below: DefaultNoticeItem's Clear completes a running rise, which
  // would otherwise shift the new start position.
  if (_isDuringShow) item->Clear();
  _isDuringShow = true;
  Engine::UI::RectTransform* rect = item->rectTransform();
  RectTransformExtensionMethods::SetAnchor(rect, _alignment);
  RectTransformExtensionMethods::SetPivot(rect, _alignment);
  rect->SetAnchoredPosition(_anchoredPosition);
  item->Setup(message, noticeType);
  item->AnimateIn();
  // Handles let the callbacks notice that the item or the manager has gone.
  Engine::Handle<BaseNoticeItem> handle(item);
  Engine::Handle<NoticeManager> self(this);
  item->AnimateInListener([self, handle] {
    BaseNoticeItem* shown = handle.Get();
    if (!shown) return;
    shown->AnimateOut();
    shown->AnimateOutListener([self, handle] {
      if (BaseNoticeItem* done = handle.Get()) done->Clear();
      if (NoticeManager* manager = self.Get()) manager->_isDuringShow = false;
    });
  });
}

}  // namespace Vennik::Notices
