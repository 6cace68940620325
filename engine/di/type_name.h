#pragma once
// Readable type names for the container's and the signal bus's messages.

#include <string>
#include <typeinfo>

namespace Engine::Di {

// Demangled, namespace-qualified name ("Signals::LevelEndedSignal"), without "Engine::" and
// anonymous namespaces.
std::string TypeNameOf(const std::type_info& type);

template <class T>
std::string TypeNameOf() {
  return TypeNameOf(typeid(T));
}

}  // namespace Engine::Di
