#pragma once
// The one item a notice manager shows: set up with a message, animated in and out, cleared. The
// manager listens for the end of each animation through the listener lists.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "framework/extensions/multicast_action.h"
#include "framework/notices/notice_type.h"

namespace Engine::UI {
class RectTransform;
}

namespace Vennik::Notices {

class BaseNoticeItem : public Engine::Component {
 public:
  Extensions::MulticastAction<> OnAnimateInCompleted;
  Extensions::MulticastAction<> OnAnimateOutCompleted;

  virtual void Setup(const std::string& message, NoticeType noticeType) = 0;
  virtual void Clear() = 0;
  virtual void AnimateIn() = 0;
  virtual void AnimateOut() = 0;

  void AnimateInListener(std::function<void()> action) { OnAnimateInCompleted.Add(std::move(action)); }
  void AnimateOutListener(std::function<void()> action) { OnAnimateOutCompleted.Add(std::move(action)); }
  void RemoveAllListeners();

  // The item's own rectangle, looked up on first use.
  Engine::UI::RectTransform* rectTransform();

 private:
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
};

}  // namespace Vennik::Notices
