#pragma once
// Finds the container of the scene that holds a given installer, for the few places that resolve
// game services outside the container's injection.

#include <type_traits>

#include "engine/core/runtime.h"
#include "engine/di/mono_installer.h"

namespace Vennik::Utilities {

class ContainerHelper {
 public:
  // The first active scene component of type T in the loaded scenes, or null.
  template <class T>
  static T* GetInstaller() {
    return Engine::FindFirstObjectOfType<T>();
  }

  // The container that installer binds into; null when there is no such installer, when T is
  // not an installer, or before its scene context has run it.
  template <class T>
  static Engine::DiContainer* GetContainerFrom() {
    T* installer = GetInstaller<T>();
    if (!installer) return nullptr;
    if constexpr (std::is_base_of_v<Engine::MonoInstaller, T>) {
      return static_cast<Engine::MonoInstaller*>(installer)->BoundContainer();
    } else {
      return nullptr;
    }
  }
};

}  // namespace Vennik::Utilities
