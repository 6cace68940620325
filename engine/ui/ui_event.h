#pragma once
// A listener list of a UI control (click, value changed). Listeners run in the order added; one
// that throws is logged with the control's object and the event's name, and the rest still run.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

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
  int AddListener(Listener listener) {
    int id = _nextId++;
    _listeners.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
  }
  void RemoveListener(int token) {
    _listeners.erase(std::remove_if(_listeners.begin(), _listeners.end(),
                                    [token](const Entry& e) { return e.id == token; }),
                     _listeners.end());
  }
  void RemoveAllListeners() { _listeners.clear(); }
  int GetListenerCount() const { return static_cast<int>(_listeners.size()); }

  // A listener added while invoking is not called by this invocation; one removed before it is
  // reached is not called either.
  void Invoke(Args... args) {
    auto snapshot = _listeners;
    for (auto& entry : snapshot) {
      if (!Contains(entry.id)) continue;
      Runtime::Guard(_owner, _name, [&] { (*entry.fn)(args...); });
    }
  }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Listener> fn;
  };
  bool Contains(int id) const {
    return std::any_of(_listeners.begin(), _listeners.end(), [id](const Entry& e) { return e.id == id; });
  }
  const Component* _owner = nullptr;
  const char* _name = "UIEvent";
  int _nextId = 1;
  std::vector<Entry> _listeners;
};

}  // namespace Engine::UI
