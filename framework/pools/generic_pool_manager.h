#pragma once
// A plain pool of one component template made by code: idle copies wait inactive under the
// pool's parent object and are handed out still inactive. Copies are made by plain engine
// instantiation (no injection). The pool holds weak handles only: a copy destroyed elsewhere
// drops out of it instead of being handed out again.

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/di/template_source.h"
#include "framework/routines/routine_manager.h"

namespace Vennik::PoolManager {

template <class T>
class GenericPoolManager {
 public:
  static constexpr int DefaultIncreaseAmount = 3;

  GenericPoolManager(const GenericPoolManager&) = delete;
  GenericPoolManager& operator=(const GenericPoolManager&) = delete;
  GenericPoolManager(Engine::TemplateSource itemTemplate, int capacity, Engine::Transform* container)
      : _template(std::move(itemTemplate)), _container(container) {
    Create(capacity);
  }

  // Idle copies (the queue's length), not the total.
  int Capacity() {
    std::erase_if(_availableItems, [](const Engine::Handle<T>& h) { return !Alive(h.Get()); });
    return static_cast<int>(_availableItems.size());
  }
  int BusyCount() {
    std::erase_if(_busyItems, [](const Engine::Handle<T>& h) { return !Alive(h.Get()); });
    return static_cast<int>(_busyItems.size());
  }

  void Create(int count) {
    for (int i = 0; i < count; ++i) {
      Engine::GameObject* made = _template.Build(_container.Get());
      if (!made) return;
      T* item = made->GetComponentInChildren<T>(true);
      if (!item) {
        Engine::Debug::LogError("GenericPoolManager: template " + _template.Describe() + " has no such component.");
        Engine::Destroy(made);
        return;
      }
      // The copy is the component's own object: with the component on a child of the template's
      // root, the child is taken out and the rest of the copy goes.
      item->gameObject()->SetActive(false);
      if (item->gameObject() != made) {
        item->transform()->SetParent(_container.Get(), false);
        Engine::Destroy(made);
      }
      _availableItems.push_back(Engine::Handle<T>(item));
    }
  }
  void IncreaseCapacity(int count) { Create(count); }

  T* Spawn() {
    return Spawn(_container.Get(), Engine::Vector3{}, Engine::Quaternion::identity(), Engine::Vector3::one());
  }
  T* Spawn(Engine::Transform* parent) {
    return Spawn(parent, Engine::Vector3{}, Engine::Quaternion::identity(), Engine::Vector3::one());
  }
  T* Spawn(Engine::Vector3 position) {
    return Spawn(_container.Get(), position, Engine::Quaternion::identity(), Engine::Vector3::one());
  }
  T* Spawn(Engine::Vector3 position, Engine::Vector3 scale) {
    return Spawn(_container.Get(), position, Engine::Quaternion::identity(), scale);
  }
  T* Spawn(Engine::Transform* parent, Engine::Vector3 position) {
    return Spawn(parent, position, Engine::Quaternion::identity(), Engine::Vector3::one());
  }
  T* Spawn(Engine::Vector3 position, Engine::Quaternion rotation) {
    return Spawn(_container.Get(), position, rotation, Engine::Vector3::one());
  }
  T* Spawn(Engine::Transform* parent, Engine::Vector3 position, Engine::Quaternion rotation, Engine::Vector3 scale) {
    T* item = TakeIdle();
    if (!item) {
      Create(DefaultIncreaseAmount);
      item = TakeIdle();
    }
    if (!item) return nullptr;
    Engine::Transform* t = item->transform();
    t->SetParent(parent, false);
    t->SetLocalPosition(position);
    t->SetLocalRotation(rotation);
    t->SetLocalScale(scale);
    std::erase_if(_busyItems, [](const Engine::Handle<T>& h) { return !Alive(h.Get()); });
    _busyItems.push_back(Engine::Handle<T>(item));
    return item;
  }

  void Recycle(T* item) {
    if (!item) return;
    item->gameObject()->SetActive(false);
    item->transform()->SetParent(_container.Get(), true);
    auto it = std::find_if(_busyItems.begin(), _busyItems.end(),
                           [item](const Engine::Handle<T>& h) { return h.Get() == item; });
    if (it == _busyItems.end()) return;  // not handed out (or back already): never queued twice
    _busyItems.erase(it);
    _availableItems.push_back(Engine::Handle<T>(item));
  }
  // After `delay` seconds of real time (never during the call); nothing happens when the pool or
  // the copy is gone by then.
  void Recycle(T* item, float delay) {
    Engine::Handle<T> handle(item);
    std::weak_ptr<GenericPoolManager*> self = _self;
    RoutineManager::DoAfterGivenTime(delay, [self, handle] {
      auto pool = self.lock();
      if (T* alive = handle.Get(); pool && alive) (*pool)->Recycle(alive);
    });
  }

 private:
  static bool Alive(const T* item) {
    return item && !item->IsDestroyPending() && !item->gameObject()->IsDestroyPending();
  }
  T* TakeIdle() {
    while (!_availableItems.empty()) {
      T* item = _availableItems.front().Get();
      _availableItems.pop_front();
      if (Alive(item)) return item;
    }
    return nullptr;
  }

  Engine::TemplateSource _template;
  Engine::Handle<Engine::Transform> _container;
  std::deque<Engine::Handle<T>> _availableItems;
  std::vector<Engine::Handle<T>> _busyItems;
  std::shared_ptr<GenericPoolManager*> _self = std::make_shared<GenericPoolManager*>(this);
};

}  // namespace Vennik::PoolManager
