#pragma once
// A multicast callback (an event with add and remove). Handlers run in the order added; a handler
// added while invoking is not called by that invocation, one removed before it is reached is not
// called. Invoke lets exceptions reach the caller; InvokeGuarded logs each one with the object and
// the event's name and goes on with the next handler.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/runtime.h"

namespace Vennik::Extensions {

template <class... Args>
class MulticastAction {
 public:
  using Handler = std::function<void(Args...)>;

  // Returns a token for Remove; an empty handler is not added (token 0).
  int Add(Handler handler) {
    if (!handler) return 0;
    int id = _nextId++;
    _handlers.push_back({id, std::make_shared<Handler>(std::move(handler))});
    return id;
  }
  // Removing an unknown token does nothing.
  void Remove(int token) {
    _handlers.erase(std::remove_if(_handlers.begin(), _handlers.end(), [token](const Entry& e) { return e.id == token; }),
                    _handlers.end());
  }
  void Clear() { _handlers.clear(); }
  int Count() const { return static_cast<int>(_handlers.size()); }
  explicit operator bool() const { return !_handlers.empty(); }

  void Invoke(Args... args) const {
    auto snapshot = _handlers;
    for (auto& e : snapshot) {
      if (Contains(e.id)) (*e.fn)(args...);
    }
  }
  void operator()(Args... args) const { Invoke(args...); }

  void InvokeGuarded(const Engine::Component* where, const char* name, Args... args) const {
    auto snapshot = _handlers;
    for (auto& e : snapshot) {
      if (Contains(e.id)) Engine::Runtime::Guard(where, name, [&] { (*e.fn)(args...); });
    }
  }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Handler> fn;
  };
  bool Contains(int id) const {
    return std::any_of(_handlers.begin(), _handlers.end(), [id](const Entry& e) { return e.id == id; });
  }
  int _nextId = 1;
  std::vector<Entry> _handlers;
};

}  // namespace Vennik::Extensions
