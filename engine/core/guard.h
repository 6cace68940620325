#pragma once
// Runs a callback at a boundary where an exception must not escape: what it throws is logged as
// "Exception in <who>.<what>: <message>" (or "Exception in <what>: ..." without a who) and the
// caller goes on.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace Engine {

namespace GuardDetail {
// what == nullptr: the exception was not a std::exception.
void LogFailure(std::string_view who, std::string_view what, const char* message) noexcept;
template <class Describe>
void LogFailureAt(Describe&& describe, const char* message) noexcept {
  try {
    LogFailure("", describe(), message);
  } catch (...) {
    LogFailure("", "a guarded call", message);
  }
}
}  // namespace GuardDetail

// Returns whether fn completed without throwing.
template <class Fn>
bool Guard(std::string_view who, std::string_view what, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (const std::exception& e) {
    GuardDetail::LogFailure(who, what, e.what());
  } catch (...) {
    GuardDetail::LogFailure(who, what, nullptr);
  }
  return false;
}

// Like Guard, for a place whose name costs something to build: describe() (a std::string) is
// called only when fn throws, and the line reads "Exception in <describe()>: <message>".
template <class Describe, class Fn>
bool GuardAt(Describe&& describe, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (const std::exception& e) {
    GuardDetail::LogFailureAt([&] { return describe(); }, e.what());
  } catch (...) {
    GuardDetail::LogFailureAt([&] { return describe(); }, nullptr);
  }
  return false;
}

}  // namespace Engine
