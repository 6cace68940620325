#pragma once
// Shows short messages with one reused notice item: a new notice replaces the one on screen (no
// queue) and starts again from the start position. The item is built from its template under the
// container when the manager wakes.

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/template_source.h"
#include "engine/ui/layout.h"
#include "framework/notices/base_notice_item.h"

namespace Engine {
class Transform;
}

namespace Vennik::Notices {

class NoticeManager : public Engine::Component {
 public:
  // Editor data, set before the component wakes.
  Engine::Vector2 _anchoredPosition{};
  Engine::UI::TextAnchor _alignment = Engine::UI::TextAnchor::MiddleCenter;
  Engine::TemplateSource _noticeItemTemplate;
  Engine::Handle<Engine::Transform> _container;

  void Awake() override;
  // Makes the item (once): a copy of the template under the container, inactive.
  void Setup();
  void Show(const std::string& message, NoticeType noticeType);

  bool IsDuringShow() const { return _isDuringShow; }
  BaseNoticeItem* CurrentNoticeItem() const { return _currentNoticeItem.Get(); }

 private:
  bool _isDuringShow = false;
  Engine::Handle<BaseNoticeItem> _currentNoticeItem;
};

}  // namespace Vennik::Notices
