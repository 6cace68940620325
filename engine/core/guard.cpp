#include "engine/core/guard.h"

#include <string>

#include "engine/core/log.h"

namespace Engine::GuardDetail {

void LogFailure(std::string_view who, std::string_view what, const char* message) noexcept {
  try {
    std::string place;
    place.reserve(who.size() + what.size() + 1);
    if (!who.empty()) {
      place.append(who);
      place.push_back('.');
    }
    place.append(what);
    if (message)
      Debug::LogError("Exception in " + place + ": " + message);
    else
      Debug::LogError("Unknown exception in " + place);
  } catch (...) {
    // Out of memory while logging: nothing sensible is left to do.
  }
}

}  // namespace Engine::GuardDetail
