#pragma once
// Game objects: a named node of a scene with a transform, components and ordered children.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace Engine {

class Scene;
class Runtime;

class GameObject : public Object {
 public:
  // A new active root object in the active scene (or under `parent`).
  static GameObject* Create(const std::string& name = "GameObject", Transform* parent = nullptr);
  ~GameObject() override;

  const std::string& name() const { return _name; }
  void SetName(std::string n) { _name = std::move(n); }
  const std::string& tag() const { return _tag; }
  // Refused with an error line when the tag is not defined.
  void SetTag(const std::string& tag);
  bool CompareTag(const std::string& tag) const { return _tag == tag; }
  int layer() const { return _layer; }
  void SetLayer(int layer);

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool value);

  Transform* transform() const { return _transform; }
  Scene* scene() const { return _scene; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args);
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

  const std::vector<std::shared_ptr<Component>>& components() const { return _components; }
  // Children in order (the transform hierarchy is the object hierarchy).
  const std::vector<std::shared_ptr<GameObject>>& children() const { return _children; }
  GameObject* parent() const { return _parent; }

  // Changes whenever objects or components are made, destroyed, activated, deactivated, enabled,
  // disabled, reparented, reordered or retagged, anywhere.
  static uint64_t StructureStamp();
  // The newest such change at this object or below it (and the layout inputs its UI components
  // report with `MarkTreeChanged`): caches of one tree's shape (a canvas's layout) compare it.
  uint64_t treeStamp() const { return _treeStamp; }
  // Counts as a change of this object's tree (its own and its ancestors' stamps move on).
  void MarkTreeChanged() { StructureChanged(this); }

  // Depth-first walk over this object and its descendants.
  void Walk(const std::function<void(GameObject&)>& visit, bool includeInactive = true);

 private:
  friend class Transform;
  friend class Component;
  friend class Runtime;
  friend class Scene;
  friend class SceneManager;
  explicit GameObject(std::string name);

  void AttachComponent(std::shared_ptr<Component> component, uint8_t frameCallbacks);
  void UpdateActiveInHierarchy(bool parentActive);
  void ActivateComponents();
  void DeactivateComponents();
  void EnterScene(Scene* scene);
  // A change of the tree at `at` (null: of no tree in particular).
  static void StructureChanged(GameObject* at);

  std::string _name;
  std::string _tag = "Untagged";
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  Transform* _transform = nullptr;
  Scene* _scene = nullptr;
  GameObject* _parent = nullptr;
  uint64_t _treeStamp = 0;
  void SetParentLink(GameObject* p) {
    _parent = p;
    _transform->_parentTransform = p ? p->_transform : nullptr;
  }
  std::vector<std::shared_ptr<Component>> _components;
  std::vector<std::shared_ptr<GameObject>> _children;
};

// Deferred destruction: the object stays intact until the end of the current frame.
void Destroy(GameObject* object);
void Destroy(Component* component);
// At once, including OnDisable/OnDestroy callbacks. Pointers to it dangle afterwards.
void DestroyImmediate(GameObject* object);
void DestroyImmediate(Component* component);
// Moves a root object into the persistent scene, which is never unloaded.
void DontDestroyOnLoad(GameObject* object);

// ---- templates -------------------------------------------------------------------------------

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from Engine::Component");
  static_assert(!std::is_same_v<T, Transform>, "every object already has a transform");
  auto component = std::make_shared<T>(std::forward<Args>(args)...);
  T* raw = component.get();
  AttachComponent(std::move(component), Detail::FrameCallbacksOf<T>());
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : _components) {
    if (c->IsDestroyPending()) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : _components) {
    if (c->IsDestroyPending()) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !_activeInHierarchy) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (auto& child : _children) {
    if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !_activeInHierarchy) return out;
  auto own = GetComponents<T>();
  out.insert(out.end(), own.begin(), own.end());
  for (auto& child : _children) {
    auto sub = child->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const GameObject* o = this; o; o = o->_parent) {
    if (!includeInactive && !o->_activeInHierarchy) continue;
    if (auto* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return _gameObject ? _gameObject->GetComponent<T>() : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponents() const {
  return _gameObject ? _gameObject->GetComponents<T>() : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return _gameObject ? _gameObject->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return _gameObject ? _gameObject->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return _gameObject ? _gameObject->GetComponentInParent<T>(includeInactive) : nullptr;
}

}  // namespace Engine
