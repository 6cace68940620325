#pragma once
// A screen shown as a popup. Screens derive from Popup<T> with T their own type and close
// themselves with Close(false); the popup manager opens, stacks and closes them by type.
//
// PopupBase is the common, type-erased base (a class template and a class cannot share a name in
// C++): the manager, events and strategies work with PopupBase*.
//
// Order for one popup opened on an empty stack and closed by itself: Init, Configure, OnOpening
// event, background fade-in, OnOpenBegan, open animation, OnOpened hook, OnOpened event, ...,
// OnClosing event, OnCloseBegan, close animation, popup deactivated, background fade-out, popped,
// OnClosed event, Clear, next popup reopened from the stack, OnClosed hook, close listeners.
//
// A close that begins while the popup is still opening stops the open animation first: OnOpened
// never runs after the close began. Closing a popup that is already closing does nothing.

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "framework/popups/animation_strategies.h"
#include "framework/popups/settings.h"

namespace Engine::UI {
class CanvasGroup;
}

namespace Vennik::PopupSystem::Scripts {

class BackgroundItem;

class PopupBase : public Engine::Component {
 public:
  const Settings& BaseSettings() const { return _baseSettings; }
  // Authored with the template.
  void SetBaseSettings(Settings settings) { _baseSettings = std::move(settings); }

  const std::function<void()>& CloseCallback() const { return _closeCallback; }
  BackgroundItem* Background() const;
  IAnimationStrategy* AnimationStrategy() const { return _animationStrategy.get(); }
  // A null strategy is refused with a warning.
  void SetAnimationStrategy(std::shared_ptr<IAnimationStrategy> strategy);
  // First canvas group on the object or its descendants (inactive included), looked up once.
  Engine::UI::CanvasGroup* CanvasGroup();

  // The concrete screen type.
  std::type_index PopupType() const { return std::type_index(typeid(*this)); }
  bool IsOpening() const { return _opening; }
  // From the moment its close was asked for (before the OnClosing event) until it is destroyed.
  bool IsClosing() const { return _closing || _closeRequested; }

  // Called by the manager only.
  virtual void Init() = 0;
  virtual void Clear() = 0;
  virtual void Configure(std::function<void()> closeCallback) = 0;
  // How screens close themselves (false: animated). Ignored without a close callback or while closing.
  virtual void Close(bool shouldCloseImmediately) = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual void AnimateIn(std::function<void()> onOpenAnimationEnded) = 0;
  virtual void AnimateOut(std::function<void()> onCloseAnimationEnded) = 0;

 protected:
  PopupBase() = default;

  // Screens override these and call the base.
  virtual void OnOpened() {}
  virtual void OnOpenBegan() {}
  virtual void OnClosed() {}
  virtual void OnCloseBegan() {}

  // The behaviour of Popup<T>.
  void DoInit();
  void DoClear();
  void DoConfigure(std::function<void()> closeCallback);
  void DoClose(bool shouldCloseImmediately);
  void DoEnable();
  void DoDisable();
  void DoAnimateIn(std::function<void()> onEnd);
  void DoAnimateOut(std::function<void()> onEnd);
  void AddCloseListener(std::function<void()> action);
  void RunCloseListeners();

 private:
  void OpenBackground(std::function<void()> onOpened);
  void CloseBackground(std::function<void()> onClosed);
  void SetInteractable(bool value);
  void Hook(void (PopupBase::*hook)(), const char* name);

  Settings _baseSettings;
  std::function<void()> _closeCallback;
  Engine::Handle<BackgroundItem> _background;
  std::shared_ptr<IAnimationStrategy> _animationStrategy;
  Engine::Handle<Engine::UI::CanvasGroup> _canvasGroup;
  bool _canvasGroupLooked = false;
  std::vector<std::function<void()>> _onClosed;
  bool _shouldCloseImmediately = false;
  bool _opening = false;
  bool _closing = false;
  bool _closeRequested = false;  // set by the manager before it announces the close
  bool _closed = false;          // the close listeners have run
  friend class PopupManager;
  // Bumped when an animation starts or is cut: a callback of an older one is ignored.
  int _animation = 0;
};

template <class T>
class Popup : public PopupBase {
 public:
  // One-shot: runs after the popup has closed (and left the stack), in the order added; at once
  // when the popup has already closed.
  void CloseListener(std::function<void()> action) { AddCloseListener(std::move(action)); }

  void Init() override { DoInit(); }
  void Clear() override { DoClear(); }
  void Configure(std::function<void()> closeCallback) override { DoConfigure(std::move(closeCallback)); }
  void Close(bool shouldCloseImmediately) override { DoClose(shouldCloseImmediately); }
  void Enable() override { DoEnable(); }
  void Disable() override { DoDisable(); }
  void AnimateIn(std::function<void()> onOpenAnimationEnded) override { DoAnimateIn(std::move(onOpenAnimationEnded)); }
  void AnimateOut(std::function<void()> onCloseAnimationEnded) override {
    DoAnimateOut(std::move(onCloseAnimationEnded));
  }

 protected:
  void OnClosed() override {
    PopupBase::OnClosed();
    RunCloseListeners();
  }
};

}  // namespace Vennik::PopupSystem::Scripts
