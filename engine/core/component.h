#pragma once
// Components: behaviour attached to a game object, called by the engine in the frame order.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/object.h"

namespace Engine {

class GameObject;
class Transform;
class Scene;
class Collider;
class Runtime;
struct Collision;

// The per-frame callbacks a component class overrides; the frame visits a component only for
// these, so the many components that override none cost nothing per frame.
enum FrameCallbacks : uint8_t {
  kUpdateCallback = 1,
  kFixedUpdateCallback = 2,
  kLateUpdateCallback = 4,
};

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return _gameObject; }
  Transform* transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(const std::string& tag) const;

  // Behaviour switch. A disabled component gets no Update/FixedUpdate/LateUpdate and no Start
  // until enabled; routines keep running, as on the platform we mirror.
  bool enabled() const { return _enabled; }
  void SetEnabled(bool value);
  // Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  // Engine callbacks. Override what you need.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnApplicationPause(bool) {}
  virtual void OnApplicationQuit() {}
  // Named animation events reach the components of the animator's object through this.
  virtual bool OnAnimationEvent(const std::string& /*handler*/) { return false; }

  bool awoken() const { return _awoken; }
  bool started() const { return _started; }

 private:
  friend class GameObject;
  friend class Runtime;
  GameObject* _gameObject = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _startQueued = false;
  bool _onEnableCalled = false;  // OnEnable ran and no OnDisable since
  // The runtime's component lists this one is in (slot per list, -1 when not listed).
  Runtime* _listedIn = nullptr;
  int32_t _slots[4] = {-1, -1, -1, -1};
};

namespace Detail {
// Whether T (or a base between it and Component) overrides a callback, read off the member
// pointer's class. When the name cannot be taken (private or overloaded), assume it does.
template <class T>
constexpr uint8_t FrameCallbacksOf() {
  uint8_t callbacks = 0;
  if constexpr (requires { &T::Update; }) {
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) callbacks |= kUpdateCallback;
  } else {
    callbacks |= kUpdateCallback;
  }
  if constexpr (requires { &T::FixedUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) callbacks |= kFixedUpdateCallback;
  } else {
    callbacks |= kFixedUpdateCallback;
  }
  if constexpr (requires { &T::LateUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) callbacks |= kLateUpdateCallback;
  } else {
    callbacks |= kLateUpdateCallback;
  }
  return callbacks;
}
}  // namespace Detail

}  // namespace Engine
