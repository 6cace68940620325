#pragma once
// A listener list of a UI control (click, value changed), on the engine's event: listeners run in
// the order added, one added while invoking is not called by that invoke, one removed before it
// is reached is not called; one that throws is logged with the control's object and the event's
// name, and the rest still run.

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "engine/core/event.h"
#include "engine/core/guard.h"
#include "engine/core/runtime.h"

namespace Engine::UI {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  UIEvent() = default;
  // `owner` and `name` only label the log line of a throwing listener.
  UIEvent(const Component* owner, const char* name) : _owner(owner), _name(name) {}
  UIEvent(const UIEvent&) = delete;
  UIEvent& operator=(const UIEvent&) = delete;

  // Returns a token for RemoveListener.
  int AddListener(Listener listener) { return _event.Add(std::move(listener)); }
  void RemoveListener(int token) { _event.Remove(token); }
  [[nodiscard]] Subscription Subscribe(Listener listener) { return _event.Subscribe(std::move(listener)); }
  void RemoveAllListeners() { _event.Clear(); }
  int GetListenerCount() const { return _event.Count(); }

  void Invoke(Args... args) {
    std::string_view who =
        (_owner && _owner->gameObject()) ? std::string_view(_owner->gameObject()->name()) : std::string_view();
    _event.InvokeEach([&](std::exception_ptr error) { Guard(who, _name, [&] { std::rethrow_exception(error); }); },
                      args...);
  }

 private:
  const Component* _owner = nullptr;
  const char* _name = "UIEvent";
  Event<Args...> _event;
};

}  // namespace Engine::UI
