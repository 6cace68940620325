/*
 * Guards calls on tween handles and counts a number up on a text. The Safe methods all ask Running
 * first, so an empty, dead or completed handle is left alone.
 */
#include "framework/tweens/tween_handle_extension_methods.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/ui/text.h"
#include "framework/tweens/dotted_string.h"

namespace Vennik::Extensions {

namespace {
bool Running(const Engine::TweenHandle& handle) {
  // A tween kept alive after its end can still be active, so IsComplete has to be asked as well.
  return static_cast<bool>(handle) && handle.IsActive() && !handle.IsComplete();
}
}  // namespace

void TweenHandleExtensionMethods::SafeComplete(const Engine::Tweener& tween, bool withCallbacks) {
  if (Running(tween)) tween.Complete(withCallbacks);
}

void TweenHandleExtensionMethods::SafeComplete(const Engine::TweenGroup& group, bool withCallbacks) {
  if (Running(group)) group.Complete(withCallbacks);
}

void TweenHandleExtensionMethods::SafeKill(const Engine::TweenGroup& group) {
  if (Running(group)) group.Kill(false);
}

Engine::Tweener TweenHandleExtensionMethods::TweenNumberIncrease(Engine::UI::Text* text, int from, int to,
                                                                 float duration) {
  if (!text) {
    Engine::Debug::LogError("TweenNumberIncrease: no text to count on");
    return {};
  }
  // The counted value lives beside the text, shared by the getter, the setter and the callbacks.
  auto current = std::make_shared<int>(from);
  // The setter only stores the number; the text is written in OnUpdate. OnComplete writes the
  // target itself, so the last text does not depend on the eased value.
  return Engine::Tweens::To<int>(
             text, [current] { return *current; }, [current](int v) { *current = v; }, to, duration)
      .OnUpdate([text, current] { text->SetText(ToDottedString(*current)); })
      .OnComplete([text, to] { text->SetText(ToDottedString(to)); });
}

}  // namespace Vennik::Extensions
