#pragma once
// The engine's one multicast event. Handlers run in the order added. Changes during an invoke
// follow one rule: a handler added during it is not called by it; one removed before it is
// reached is not called. Subscribe returns an RAII subscription that removes the handler when it
// goes away (harmless when the event died first).

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/guard.h"

namespace Engine {

// Move-only owner of one handler's registration.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> remove) : _remove(std::move(remove)) {}
  Subscription(Subscription&& other) noexcept : _remove(std::exchange(other._remove, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      _remove = std::exchange(other._remove, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset() {
    if (auto remove = std::exchange(_remove, nullptr)) remove();
  }
  bool Active() const { return static_cast<bool>(_remove); }

 private:
  std::function<void()> _remove;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  // A copy holds the same handlers; subscriptions stay with the original.
  Event(const Event& other) : _state(Clone(*other._state)) {}
  Event& operator=(const Event& other) {
    if (this != &other) _state = Clone(*other._state);
    return *this;
  }
  Event(Event&& other) noexcept : _state(std::exchange(other._state, std::make_shared<State>())) {}
  Event& operator=(Event&& other) noexcept {
    if (this != &other) _state = std::exchange(other._state, std::make_shared<State>());
    return *this;
  }

  // Returns the token for Remove; an empty handler is not added (token 0).
  int Add(Handler handler) {
    if (!handler) return 0;
    int token = ++_state->lastToken;
    _state->nodes.push_back(std::make_shared<Node>(Node{token, std::move(handler), false}));
    return token;
  }
  // Unknown tokens and 0 do nothing.
  void Remove(int token) { RemoveFrom(*_state, token); }

  Subscription Subscribe(Handler handler) {
    int token = Add(std::move(handler));
    if (token == 0) return Subscription();
    std::weak_ptr<State> weak = _state;
    return Subscription([weak, token] {
      if (auto state = weak.lock()) RemoveFrom(*state, token);
    });
  }

  int Count() const { return static_cast<int>(_state->nodes.size()); }
  bool Contains(int token) const {
    for (auto& node : _state->nodes)
      if (node->token == token) return true;
    return false;
  }
  bool HasSubscribers() const { return !_state->nodes.empty(); }
  explicit operator bool() const { return !_state->nodes.empty(); }
  void Clear() {
    for (auto& node : _state->nodes) node->removed = true;
    _state->nodes.clear();
  }

  // An exception thrown by a handler leaves the invoke at that handler and reaches the caller.
  void Invoke(Args... args) const {
    if (_state->nodes.empty()) return;
    auto keep = _state;  // a handler may destroy the event's owner
    auto snapshot = keep->nodes;
    for (auto& node : snapshot) {
      if (!node->removed) node->fn(args...);
    }
  }
  void operator()(Args... args) const { Invoke(args...); }

  // Like InvokeEach, logging what a handler throws as Guard(who, what) does.
  void InvokeGuarded(std::string_view who, std::string_view what, Args... args) const {
    InvokeEach([&](std::exception_ptr error) { Guard(who, what, [&] { std::rethrow_exception(error); }); }, args...);
  }

  // Like Invoke, but a throwing handler does not end it: onError receives the exception
  // (std::exception_ptr) and the next handler runs.
  template <class OnError>
  void InvokeEach(OnError&& onError, Args... args) const {
    if (_state->nodes.empty()) return;
    auto keep = _state;
    auto snapshot = keep->nodes;
    for (auto& node : snapshot) {
      if (node->removed) continue;
      try {
        node->fn(args...);
      } catch (...) {
        onError(std::current_exception());
      }
    }
  }

 private:
  struct Node {
    int token;
    Handler fn;
    bool removed;
  };
  struct State {
    std::vector<std::shared_ptr<Node>> nodes;
    int lastToken = 0;
  };
  static std::shared_ptr<State> Clone(const State& from) {
    auto state = std::make_shared<State>();
    state->lastToken = from.lastToken;
    for (auto& node : from.nodes) state->nodes.push_back(std::make_shared<Node>(*node));
    return state;
  }
  static void RemoveFrom(State& state, int token) {
    if (token == 0) return;
    for (auto it = state.nodes.begin(); it != state.nodes.end(); ++it) {
      if ((*it)->token == token) {
        (*it)->removed = true;
        state.nodes.erase(it);
        return;
      }
    }
  }

  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace Engine
