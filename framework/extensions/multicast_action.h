#pragma once
// A multicast callback: the engine's event, plus InvokeGuarded, which logs what each handler
// throws with the object and the event's name and goes on with the next handler.

#include <exception>

#include "engine/core/event.h"
#include "engine/core/guard.h"
#include "engine/core/runtime.h"

namespace Vennik::Extensions {

template <class... Args>
class MulticastAction : public Engine::Event<Args...> {
 public:
  void InvokeGuarded(const Engine::Component* where, const char* name, Args... args) const {
    std::string_view who = (where && where->gameObject()) ? std::string_view(where->gameObject()->name()) : "";
    this->InvokeEach(
        [&](std::exception_ptr error) { Engine::Guard(who, name, [&] { std::rethrow_exception(error); }); }, args...);
  }
};

}  // namespace Vennik::Extensions
