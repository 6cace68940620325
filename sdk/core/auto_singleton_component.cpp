/*
 * Hands the components' assertions to the in-game debug console together with the owning object's
 * name, or an empty name without an object; with no console they do nothing.
 */
#include "sdk/core/auto_singleton_component.h"

#include "platform/debug_console/debug_console.h"

namespace Orv::Components {

void OrvComponent::AssertNotNull(const void* value, const std::string& fieldName) {
  if (auto* console = Platform::DebugConsole::Instance())
    console->AssertNotNull(value, fieldName, gameObject() ? gameObject()->name() : std::string());
}

void OrvComponent::Assert(bool condition, const std::string& message) {
  if (auto* console = Platform::DebugConsole::Instance())
    console->Assert(condition, message, gameObject() ? gameObject()->name() : std::string());
}

}  // namespace Orv::Components
