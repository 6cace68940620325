#pragma once
// One shared instance of a scene component type, found or created on first use.

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace Vennik {

template <class T>
class ComponentSingleton : public Engine::Component {
 public:
  static T* Instance() {
    if (T* cached = _instance.Get(); cached && !cached->IsDestroyPending()) return cached;
    T* found = Engine::FindFirstObjectOfType<T>();
    if (!found) {
      std::string objectName = "~";
      objectName += Engine::TypeName<T>();
      Engine::GameObject* go = Engine::GameObject::Create(objectName);
      found = go->AddComponent<T>();
    }
    _instance = Engine::Handle<T>(found);
    static_cast<ComponentSingleton<T>*>(found)->Init();
    return found;
  }

 protected:
  virtual void Init() {}
  // Destroys the cached component (not its object) and clears the cache.
  static void Dispose() {
    if (T* cached = _instance.Get()) Engine::Destroy(cached);
    _instance.Reset();
  }

 private:
  static inline Engine::Handle<T> _instance;
};

}  // namespace Vennik
