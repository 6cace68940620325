#pragma once
// A plain multicast event: handlers are added and removed by token and run in the order they
// were added. Adding or removing during a raise is safe: a handler added during a raise is not
// called by it, one removed before it is reached is not called. An exception thrown by a handler
// leaves the raise at that handler and reaches the raiser.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Orv::Components {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Token = int;

  // Returns the token to remove the handler with; an empty handler is not added (token 0).
  Token Add(Handler handler) {
    if (!handler) return 0;
    Token token = ++_lastToken;
    _handlers.push_back({token, std::make_shared<Handler>(std::move(handler))});
    return token;
  }
  // Unknown tokens and 0 do nothing.
  void Remove(Token token) {
    _handlers.erase(std::remove_if(_handlers.begin(), _handlers.end(), [&](const Entry& e) { return e.token == token; }),
                    _handlers.end());
  }
  bool HasSubscribers() const { return !_handlers.empty(); }
  size_t Count() const { return _handlers.size(); }
  bool Contains(Token token) const {
    return std::any_of(_handlers.begin(), _handlers.end(), [&](const Entry& e) { return e.token == token; });
  }

  void Invoke(Args... args) {
    auto snapshot = _handlers;
    for (auto& entry : snapshot) {
      if (!Contains(entry.token)) continue;
      (*entry.handler)(args...);
    }
  }

  // Like Invoke, but a handler that throws does not end the raise: onError receives what it threw
  // and the next handler runs.
  template <class OnError>
  void InvokeEach(OnError&& onError, Args... args) {
    auto snapshot = _handlers;
    for (auto& entry : snapshot) {
      if (!Contains(entry.token)) continue;
      try {
        (*entry.handler)(args...);
      } catch (...) {
        onError(std::current_exception());
      }
    }
  }

 private:
  struct Entry {
    Token token;
    std::shared_ptr<Handler> handler;
  };
  std::vector<Entry> _handlers;
  Token _lastToken = 0;
};

}  // namespace Orv::Components
