#pragma once
// Null-safe invocation of callbacks.

#include <stdexcept>
#include <utility>

namespace Vennik::Extensions {

struct EventExtensionMethods {
  // Invokes the callback with the values when it is set (std::function, MulticastAction, pointer
  // to function); does nothing otherwise.
  template <class Callback, class... Values>
  static void SafeInvoke(const Callback& callback, Values&&... values) {
    if (callback) callback(std::forward<Values>(values)...);
  }

  // Invokes the action with the value and returns the same value. The action must be given.
  template <class T, class Action>
  static T& Chain(T& value, const Action& action) {
    if (!action) throw std::invalid_argument("Chain needs an action.");
    action(value);
    return value;
  }
  template <class T, class Action>
  static T Chain(T&& value, const Action& action) {
    if (!action) throw std::invalid_argument("Chain needs an action.");
    action(value);
    return std::move(value);
  }
};

}  // namespace Vennik::Extensions
