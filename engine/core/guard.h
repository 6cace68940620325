#pragma once
// Runs a callback at a boundary where an exception must not escape: what it throws is logged as
// "Exception in <who>.<what>: <message>" (or "Exception in <what>: ..." without a who) and the
// caller goes on.

#include <exception>
#include <string_view>
#include <utility>

namespace Engine {

namespace GuardDetail {
// what == nullptr: the exception was not a std::exception.
void LogFailure(std::string_view who, std::string_view what, const char* message) noexcept;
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

}  // namespace Engine
