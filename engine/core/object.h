#pragma once
// Base of everything that lives in a scene, and the weak handle that reads null once it is gone.

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace Engine {

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int64_t GetInstanceID() const { return _instanceId; }
  // True once Destroy was called; the object stays intact until the end of the frame.
  bool IsDestroyPending() const { return _destroyPending; }

 protected:
  friend class Runtime;
  friend class GameObject;
  bool _destroyPending = false;

 private:
  int64_t _instanceId;
};

// A weak reference to an object, or to an interface that an object implements.
// Reads null after the object has been destroyed.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) { Reset(target); }
  template <class U>
  Handle(const Handle<U>& other) : _owner(other._owner), _ptr(other._ptr) {}

  T* Get() const { return _owner.expired() ? nullptr : _ptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Handle& o) const { return Get() == o.Get(); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset() {
    _owner.reset();
    _ptr = nullptr;
  }
  void Reset(T* target) {
    _ptr = target;
    _owner.reset();
    if (!target) return;
    if constexpr (std::is_base_of_v<Object, T>) {
      _owner = static_cast<const Object*>(target)->weak_from_this();
    } else {
      auto* obj = dynamic_cast<const Object*>(target);
      if (obj) _owner = obj->weak_from_this();
    }
    if (_owner.expired()) _ptr = nullptr;
  }

 private:
  template <class U>
  friend class Handle;
  std::weak_ptr<const Object> _owner;
  T* _ptr = nullptr;
};

// Simple (unqualified, template arguments removed) name of a type, e.g. "RoutineManager".
const std::string& SimpleTypeName(const std::type_info& type);
const std::string& SimpleTypeName(std::type_index type);
template <class T>
std::string TypeName() {
  return SimpleTypeName(typeid(T));
}

}  // namespace Engine
