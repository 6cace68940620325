/*
 * Provides the shared listener cleanup and cached rectangle lookup for notice items.
 */
#include "framework/notices/base_notice_item.h"

#include "engine/ui/rect_transform.h"

namespace Vennik::Notices {

// Drops listeners of both animations, whoever added them.
void BaseNoticeItem::RemoveAllListeners() {
  OnAnimateInCompleted.Clear();
  OnAnimateOutCompleted.Clear();
}

Engine::UI::RectTransform* BaseNoticeItem::rectTransform() {
  // Repeats the lookup whenever the handle tests empty.
  if (!_rectTransform) _rectTransform = Engine::UI::RectTransform::Of(gameObject());
  return _rectTransform.Get();
}

}  // namespace Vennik::Notices
