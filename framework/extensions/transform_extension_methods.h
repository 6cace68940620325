#pragma once
// Transform conveniences and lookup of tagged components.

#include <string>
#include <vector>

#include "engine/core/game_object.h"

namespace Vennik::Extensions {

struct TransformExtensionMethods {
  static void AddLocalZ(Engine::Transform* transform, float dz);
  // Local position zero, rotation identity, scale one.
  static void ResetTransform(Engine::Transform* transform);

  // Every T on the object and its descendants, inactive ones included, in hierarchy order, whose
  // object bears the tag.
  template <class T>
  static std::vector<T*> GetComponentsInChildrenWithTag(const Engine::Transform* transform, const std::string& tag) {
    std::vector<T*> out;
    if (!transform || !transform->gameObject()) return out;
    for (T* c : transform->gameObject()->GetComponentsInChildren<T>(true)) {
      if (c->gameObject() && c->gameObject()->CompareTag(tag)) out.push_back(c);
    }
    return out;
  }

  // The first of those, or null.
  template <class T>
  static T* GetComponentInChildrenWithTag(const Engine::Transform* transform, const std::string& tag) {
    auto all = GetComponentsInChildrenWithTag<T>(transform, tag);
    return all.empty() ? nullptr : all.front();
  }
};

}  // namespace Vennik::Extensions
