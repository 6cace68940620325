#pragma once
// The SDK's multicast event is the engine's (handlers by token or subscription; one rule for
// changes during a raise; Invoke lets an exception reach the raiser, InvokeEach goes on).

#include "engine/core/event.h"

namespace Orv::Components {

template <class... Args>
using Event = Engine::Event<Args...>;

}  // namespace Orv::Components
