#pragma once
// The signal bus: typed signals declared per container and fired synchronously to their handlers.
//
// Every container under one that installed the bus has a bus of its own whose parent is the
// parent container's bus. A signal lives where it was declared: subscribing or firing through a
// child bus reaches a declaration made in a parent, so "Game" services hear signals declared in
// "Main".
//
// Handlers run in subscription order, before Fire returns. A handler subscribed during a firing
// is not called by that firing; one unsubscribed before it is reached is not called. A handler
// that throws is logged and the firing goes on.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/di/type_name.h"

namespace Engine {

namespace Di {
struct SignalDeclaration;
}

// One subscription. Unsubscribing an empty, unknown or spent token does nothing.
class SignalSubscription {
 public:
  SignalSubscription() = default;
  bool valid() const { return _id != 0; }
  uint64_t id() const { return _id; }

 private:
  friend class SignalBus;
  uint64_t _id = 0;
  std::weak_ptr<Di::SignalDeclaration> _declaration;
};

class SignalBus {
 public:
  explicit SignalBus(SignalBus* parent = nullptr, std::string owner = {});
  ~SignalBus();
  SignalBus(const SignalBus&) = delete;
  SignalBus& operator=(const SignalBus&) = delete;

  SignalBus* parent() const { return _parent; }

  // Declares S on this bus. Declaring it twice on one bus is an error (logged).
  template <class S>
  void DeclareSignal() {
    Declare(typeid(S));
  }
  // Declared here or on a parent bus.
  template <class S>
  bool IsDeclared() const {
    return Find(typeid(S)) != nullptr;
  }

  // handler: void(const S&) or void(). Subscribing to an undeclared signal is an error (logged)
  // and returns an empty token.
  template <class S, class F>
  SignalSubscription Subscribe(F&& handler) {
    return Add(typeid(S), Wrap<S>(std::forward<F>(handler)), nullptr, {});
  }
  // A member function of owner, void(const S&) or void(); TryUnsubscribe and UnsubscribeAll
  // find it again by owner and method.
  template <class S, class T, class M>
  requires std::is_member_function_pointer_v<M> SignalSubscription Subscribe(T* owner, M method) {
    auto call = [owner, method](const S& signal) {
      if constexpr (std::is_invocable_v<M, T*, const S&>)
        (owner->*method)(signal);
      else {
        static_assert(std::is_invocable_v<M, T*>, "a signal handler takes the signal or nothing");
        (void)signal;
        (owner->*method)();
      }
    };
    return Add(typeid(S), Wrap<S>(std::move(call)), OwnerKey(owner), MethodKey(method));
  }

  void Unsubscribe(const SignalSubscription& token);
  // Removes the subscription of owner's method to S; false (and nothing else) when there is none.
  template <class S, class T, class M>
  requires std::is_member_function_pointer_v<M>
  bool TryUnsubscribe(T* owner, M method) { return RemoveMethod(typeid(S), OwnerKey(owner), MethodKey(method)); }
  // Every subscription that owner made with a member function, on every signal.
  template <class T>
  void UnsubscribeAll(T* owner) {
    RemoveOwner(OwnerKey(owner));
  }

  // Firing an undeclared signal is an error (logged); nothing runs.
  template <class S>
  void Fire(const S& signal) {
    Dispatch(typeid(S), &signal, true);
  }
  template <class S>
  void Fire() {
    Fire(S{});
  }
  // Does nothing when S is not declared here or on a parent. True when it was declared.
  template <class S>
  bool TryFire(const S& signal) {
    return Dispatch(typeid(S), &signal, false);
  }
  template <class S>
  bool TryFire() {
    return TryFire(S{});
  }

  // Handlers subscribed to S (tests and diagnostics).
  template <class S>
  int SubscriberCount() const {
    return CountOf(typeid(S));
  }

 private:
  using Handler = std::function<void(const void*)>;

  template <class S, class F>
  static Handler Wrap(F&& handler) {
    using Fn = std::decay_t<F>;
    if constexpr (std::is_invocable_v<Fn&, const S&>) {
      return [fn = Fn(std::forward<F>(handler))](const void* p) mutable { fn(*static_cast<const S*>(p)); };
    } else {
      static_assert(std::is_invocable_v<Fn&>, "a signal handler takes the signal or nothing");
      return [fn = Fn(std::forward<F>(handler))](const void*) mutable { fn(); };
    }
  }
  // One key per object, whichever base class pointer it is named by.
  template <class T>
  static const void* OwnerKey(T* owner) {
    if constexpr (std::is_polymorphic_v<T>)
      return owner ? dynamic_cast<const void*>(owner) : nullptr;
    else
      return static_cast<const void*>(owner);
  }
  template <class M>
  static std::string MethodKey(M method) {
    std::string key(typeid(M).name());
    key.push_back('|');
    char bytes[sizeof(M)];
    std::memcpy(bytes, &method, sizeof(M));
    key.append(bytes, sizeof(M));
    return key;
  }

  void Declare(const std::type_info& type);
  std::shared_ptr<Di::SignalDeclaration> Find(const std::type_info& type) const;
  SignalSubscription Add(const std::type_info& type, Handler handler, const void* owner, std::string method);
  bool RemoveMethod(const std::type_info& type, const void* owner, const std::string& method);
  void RemoveOwner(const void* owner);
  bool Dispatch(const std::type_info& type, const void* signal, bool required);
  int CountOf(const std::type_info& type) const;

  SignalBus* _parent;
  std::string _owner;
  std::thread::id _mainThread;  // the thread that made the bus; signals fire there
  std::unordered_map<std::type_index, std::shared_ptr<Di::SignalDeclaration>> _declarations;
};

}  // namespace Engine
