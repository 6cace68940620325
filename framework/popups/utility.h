#pragma once
// Lookups of popups by exact type (a popup of a type derived from T does not match).

#include <typeinfo>
#include <vector>

#include "engine/core/game_object.h"
#include "framework/popups/popup.h"

namespace Vennik::PopupSystem::Scripts {

struct Utility {
  static PopupBase* Get(Engine::GameObject* object) { return object ? object->GetComponent<PopupBase>() : nullptr; }

  template <class T>
  static bool IsExactly(const PopupBase* popup) {
    return popup && typeid(*popup) == typeid(T);
  }
  // The first popup of exactly type T, or null.
  template <class T>
  static T* Get(const std::vector<PopupBase*>& popups) {
    for (PopupBase* p : popups) {
      if (IsExactly<T>(p)) return static_cast<T*>(p);
    }
    return nullptr;
  }
  template <class T>
  static bool Any(const std::vector<PopupBase*>& popups) {
    return Get<T>(popups) != nullptr;
  }
};

}  // namespace Vennik::PopupSystem::Scripts
