#pragma once
// The base of the SDK's components, and of its component singletons: a component registers
// itself when the engine creates it, and Instance() makes one on a new object "_Orv_<Type>" when
// none is registered while the application plays.

#include <string>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace Orv::Components {

class OrvComponent : public Engine::Component {
 protected:
  // Forward to the in-game debug console's assertions (when the console exists).
  void EditorAssertNotNull(const void* value, const std::string& fieldName) { AssertNotNull(value, fieldName); }
  void AssertNotNull(const void* value, const std::string& fieldName);
  void EditorAssert(bool condition, const std::string& message) { Assert(condition, message); }
  void Assert(bool condition, const std::string& message);
};

template <class T>
class AutoSingletonComponent : public OrvComponent {
 public:
  // The registered component; when there is none and the application plays, a new object
  // "_Orv_<Type>" with a T is made first. Null outside play.
  static T* Instance() {
    if (!_instance.Get() && Engine::Application::isPlaying()) {
      Engine::GameObject* object = Engine::GameObject::Create("_Orv_" + Engine::TypeName<T>());
      object->AddComponent<T>();
    }
    return _instance.Get();
  }
  // The registered component, never making one.
  static T* Registered() { return _instance.Get(); }

  // The creation step: the first component of the type becomes the singleton; later ones stay
  // unregistered (and are not destroyed). Derived components that replace it call it first.
  void Awake() override {
    if (!_instance.Get()) _instance = Engine::Handle<T>(static_cast<T*>(this));
  }

  // At quit the singleton is forgotten; components that handle quitting themselves replace this.
  void OnApplicationQuit() override {
    if (IsRegistered()) _instance.Reset();
  }

  bool IsRegistered() const { return _instance.Get() == static_cast<const T*>(this); }

 private:
  static inline Engine::Handle<T> _instance;
};

}  // namespace Orv::Components
