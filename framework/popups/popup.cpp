/*
 * Drives a popup and its optional background through opening, closing, hiding and destruction.
 * Opening fades in the background, then activates the popup and lets its strategy animate it;
 * closing runs the other way, popup first and background last. A close request only goes out
 * through the callback given to DoConfigure, while the closing work itself is done in
 * DoAnimateOut. Hooks and callbacks may close or destroy the popup between steps, so the later
 * steps reach it through a handle, and those of an open also compare an animation number before
 * going on.
 */
#include "framework/popups/popup.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas_group.h"
#include "framework/popups/background_item.h"

namespace Vennik::PopupSystem::Scripts {

using Engine::Handle;

namespace {
// Wraps a callback so that it runs at most once.
std::function<void()> Once(std::function<void()> fn) {
  // With a plain flag each copy of the std::function would count for itself; the shared one counts
  // for all of them. It is set before the call, so a callback that triggers itself again is
  // stopped too.
  auto done = std::make_shared<bool>(false);
  return [done, fn = std::move(fn)] {
    if (*done) return;
    *done = true;
    if (fn) fn();
  };
}
}  // namespace

BackgroundItem* PopupBase::Background() const { return _background.Get(); }

void PopupBase::SetAnimationStrategy(std::shared_ptr<IAnimationStrategy> strategy) {
  if (!strategy) {
    Engine::Debug::LogWarning("Popup " + name() + ": ignoring an empty animation strategy.");
    return;
  }
  _animationStrategy = std::move(strategy);
}

Engine::UI::CanvasGroup* PopupBase::CanvasGroup() {
  if (!_canvasGroupLooked || !_canvasGroup) {
    _canvasGroupLooked = true;
    _canvasGroup = Handle<Engine::UI::CanvasGroup>(GetComponentInChildren<Engine::UI::CanvasGroup>(true));
  }
  return _canvasGroup.Get();
}

void PopupBase::SetInteractable(bool value) {
  if (auto* group = CanvasGroup()) group->SetInteractable(value);
}

void PopupBase::Hook(void (PopupBase::*hook)(), const char* hookName) {
  Engine::Runtime::Guard(this, hookName, [&] { (this->*hook)(); });
}

void PopupBase::DoInit() { _animationStrategy = std::make_shared<DefaultAnimationStrategy>(0.25f, 0.25f); }

void PopupBase::DoConfigure(std::function<void()> closeCallback) {
  _closeCallback = std::move(closeCallback);
  SetInteractable(true);
  if (!_baseSettings.HasBackground || _baseSettings.BackgroundTemplate.empty()) return;
  // The background becomes a sibling of the popup, not a child, so deactivating the popup leaves
  // it free to fade out.
  Engine::Transform* parent = transform()->parent();
  Engine::GameObject* copy = Engine::Instantiate(_baseSettings.BackgroundTemplate, parent);
  if (!copy) return;
  auto* item = copy->GetComponent<BackgroundItem>();
  if (!item) {
    Engine::Debug::LogError("Popup " + name() + ": the background template '" + _baseSettings.BackgroundTemplate +
                            "' makes no background item.");
    Engine::Destroy(copy);
    return;
  }
  if (copy->transform()->parent() != parent) copy->transform()->SetParent(parent, false);
  // Puts the background after the siblings present now; DoAnimateIn later moves the popup last,
  // which leaves it in front of its background.
  copy->transform()->SetAsLastSibling();
  _background = Handle<BackgroundItem>(item);
}

void PopupBase::DoClose(bool shouldCloseImmediately) {
  if (IsClosing()) return;
  // Only noted here and read by DoAnimateOut, so it has to be set before the callback, which may
  // start the close at once.
  _shouldCloseImmediately = shouldCloseImmediately;
  if (_closeCallback) {
    auto callback = _closeCallback;  // the manager may clear or replace it
    callback();
  }
}

void PopupBase::OpenBackground(std::function<void()> onOpened) {
  BackgroundItem* bg = _background.Get();
  if (!bg) {
    if (onOpened) onOpened();
    return;
  }
  bg->gameObject()->SetActive(true);
  Handle<PopupBase> self(this);
  bg->Open(
      [self] {
        PopupBase* p = self.Get();
        if (p && p->_baseSettings.BackgroundClosable) p->Close(false);
      },
      std::move(onOpened));
}

void PopupBase::CloseBackground(std::function<void()> onClosed) {
  BackgroundItem* bg = _background.Get();
  if (!bg) {
    if (onClosed) onClosed();
    return;
  }
  bg->Close(std::move(onClosed));
}

void PopupBase::DoAnimateIn(std::function<void()> onEnd) {
  if (_closing) return;
  _opening = true;
  // Opening, enabling and closing each take a new number. If this open gets 4 and a close raises
  // it to 5, the pending steps of the open compare 4 with 5 in live() and stop.
  int animation = ++_animation;
  Handle<PopupBase> self(this);
  auto live = [self, animation]() -> PopupBase* {
    PopupBase* p = self.Get();
    return p && p->_animation == animation && !p->_closing ? p : nullptr;
  };
  // Without a background this step runs before OpenBackground returns, so _opening and the number
  // must be set beforehand.
  OpenBackground(Once([live, onEnd] {
    PopupBase* p = live();
    if (!p) return;
    p->transform()->SetAsLastSibling();
    p->gameObject()->SetActive(true);
    if (!(p = live())) return;  // activation ran the screen's start-up code, which may close it
    p->SetInteractable(false);
    p->Hook(&PopupBase::OnOpenBegan, "OnOpenBegan");
    if (!(p = live())) return;
    auto strategy = p->_animationStrategy;  // read now, after the activation
    if (!strategy) strategy = std::make_shared<InstantPopupAnimation>();
    strategy->PerformOpenAnimation(p, Once([live, onEnd] {
                                     PopupBase* q = live();
                                     if (!q) return;
                                     q->_opening = false;
                                     q->SetInteractable(true);
                                     q->Hook(&PopupBase::OnOpened, "OnOpened");
                                     // OnOpened may itself close the popup; onEnd is then not
                                     // called.
                                     if (onEnd && live()) onEnd();
                                   }));
  }));
}

void PopupBase::DoAnimateOut(std::function<void()> onEnd) {
  if (_closing) return;
  _closing = true;
  ++_animation;  // callbacks of a running open animation are void from now on
  // Tweens of an unfinished open would otherwise pull scale and alpha against the close.
  if (_opening) {
    _opening = false;
    if (_animationStrategy) _animationStrategy->StopAnimations(this);
    if (BackgroundItem* bg = _background.Get()) bg->StopAnimations();
  }
  Hook(&PopupBase::OnCloseBegan, "OnCloseBegan");
  Handle<PopupBase> self(this);
  if (_shouldCloseImmediately) {
    _shouldCloseImmediately = false;
    if (BackgroundItem* bg = _background.Get()) bg->Clear();
    gameObject()->SetActive(false);
    if (onEnd) onEnd();
    // onEnd may destroy the popup, so the handle is asked again before the hook. OnClosed follows
    // onEnd on the animated path as well.
    if (PopupBase* p = self.Get()) p->Hook(&PopupBase::OnClosed, "OnClosed");
    return;
  }
  SetInteractable(false);
  auto strategy = _animationStrategy ? _animationStrategy : std::make_shared<InstantPopupAnimation>();
  int animation = _animation;
  strategy->PerformCloseAnimation(this, Once([self, animation, onEnd] {
                                    PopupBase* p = self.Get();
                                    if (!p || p->_animation != animation) return;
                                    p->gameObject()->SetActive(false);
                                    // Undoes the block set before the animation, so the hidden
                                    // popup is not left unresponsive if shown again.
                                    p->SetInteractable(true);
                                    // The background starts to fade only now: with the default
                                    // 0.25 seconds for each, onEnd runs about 0.5 seconds after
                                    // the close began.
                                    p->CloseBackground(Once([self, onEnd] {
                                      if (!self.Get()) return;
                                      if (onEnd) onEnd();
                                      if (PopupBase* q = self.Get()) q->Hook(&PopupBase::OnClosed, "OnClosed");
                                    }));
                                  }));
}

// Shows the popup again by the same sequence as DoAnimateIn, but leaves the sibling order alone
// and runs neither open hooks nor an end callback.
void PopupBase::DoEnable() {
  if (_closing) return;
  _opening = true;
  int animation = ++_animation;
  Handle<PopupBase> self(this);
  auto live = [self, animation]() -> PopupBase* {
    PopupBase* p = self.Get();
    return p && p->_animation == animation && !p->_closing ? p : nullptr;
  };
  OpenBackground(Once([live] {
    PopupBase* p = live();
    if (!p) return;
    p->gameObject()->SetActive(true);
    if (!(p = live())) return;
    p->SetInteractable(false);
    auto strategy = p->_animationStrategy ? p->_animationStrategy : std::make_shared<InstantPopupAnimation>();
    strategy->PerformOpenAnimation(p, Once([live] {
                                     if (PopupBase* q = live()) {
                                       q->_opening = false;
                                       q->SetInteractable(true);
                                     }
                                   }));
  }));
}

void PopupBase::DoDisable() {
  gameObject()->SetActive(false);
  if (BackgroundItem* bg = _background.Get()) bg->gameObject()->SetActive(false);
}

void PopupBase::DoClear() {
  Engine::Destroy(gameObject());
  // Being a sibling, the background is not destroyed along with the popup and needs its own call.
  if (BackgroundItem* bg = _background.Get()) Engine::Destroy(bg->gameObject());
  _background.Reset();
}

void PopupBase::AddCloseListener(std::function<void()> action) {
  if (!action) return;
  // A listener added after an instant close would otherwise never run.
  if (_closed) {
    Engine::Runtime::Guard(this, "CloseListener", action);
    return;
  }
  _onClosed.push_back(std::move(action));
}

void PopupBase::RunCloseListeners() {
  // Set before the listeners run, so one that adds another has it run at once and the list does
  // not grow. Moving the list out means a second call repeats nothing.
  _closed = true;
  auto listeners = std::move(_onClosed);
  _onClosed.clear();
  for (auto& listener : listeners) Engine::Runtime::Guard(this, "CloseListener", listener);
}

}  // namespace Vennik::PopupSystem::Scripts
