#pragma once
// Memory pools of scene components: objects made up front from a template, waiting inactive under
// a group object, handed out by Spawn and taken back by Despawn. The pool grows by one object when
// Spawn finds none idle; it has no upper limit.
//
//   class Ball::Pool : public Engine::MemoryPool<Ball> {
//    public:
//     static constexpr int Size = 6;
//     static constexpr const char* GroupName = "Pool-Ball";
//     using Inject = Engine::Deps<Engine::SignalBus, GameSettings>;
//     Pool(Engine::SignalBus& bus, GameSettings& settings);
//    protected:
//     void OnSpawned(Ball& ball) override { MemoryPool::OnSpawned(ball); ... }
//   };
//   container.BindMemoryPool<Ball, Ball::Pool>().WithInitialSize(Ball::Pool::Size)
//       .FromTemplate(ballTemplate).UnderGroup(Ball::Pool::GroupName);
//
// Default handling: a created object is deactivated; a spawned one is activated; a despawned one
// is deactivated and put back under the group when it was moved elsewhere.

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/guard.h"
#include "engine/core/log.h"
#include "engine/di/type_name.h"

namespace Engine {

class DiContainer;

class IMemoryPool {
 public:
  virtual ~IMemoryPool() = default;
  virtual int NumTotal() const = 0;
  virtual int NumActive() const = 0;
  virtual int NumInactive() const = 0;
};

template <class TValue>
class MemoryPool : public IMemoryPool {
  static_assert(std::is_base_of_v<Component, TValue>, "pooled values are scene components");

 public:
  MemoryPool() = default;
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // An idle object, or a new one when none is idle. Null (logged) only when none can be made.
  TValue* Spawn() {
    std::erase_if(_active, [](const Handle<TValue>& h) { return h.Get() == nullptr; });
    TValue* item = nullptr;
    while (!_inactive.empty() && !item) {
      item = _inactive.back().Get();
      _inactive.pop_back();
    }
    if (!item) item = Create();
    if (!item) return nullptr;
    _active.push_back(Handle<TValue>(item));
    RunHook("OnSpawned", [&] { OnSpawned(*item); });
    return item;
  }

  // Returning an object that the pool did not hand out (or took back already) is an error (logged).
  void Despawn(TValue* item) {
    if (!item) return;
    auto it = std::find_if(_active.begin(), _active.end(), [item](const Handle<TValue>& h) { return h.Get() == item; });
    if (it == _active.end()) {
      bool idle =
          std::any_of(_inactive.begin(), _inactive.end(), [item](const Handle<TValue>& h) { return h.Get() == item; });
      Debug::LogError(std::string("Tried to return an item to pool '") + _name + "' " +
                      (idle ? "that is already in the pool." : "that the pool did not hand out."));
      return;
    }
    _active.erase(it);
    _inactive.push_back(Handle<TValue>(item));
    RunHook("OnDespawned", [&] { OnDespawned(*item); });
  }

  // Makes count more idle objects.
  void ExpandBy(int count) {
    for (int i = 0; i < count; ++i) {
      TValue* item = Create();
      if (!item) return;
      _inactive.push_back(Handle<TValue>(item));
    }
  }

  int NumTotal() const override { return NumActive() + NumInactive(); }
  int NumActive() const override { return Alive(_active); }
  int NumInactive() const override { return Alive(_inactive); }
  // The object under which idle objects wait (null when the pool has no group).
  Transform* Group() const { return _group.Get(); }
  const std::string& name() const { return _name; }

 protected:
  virtual void OnCreated(TValue& item) { item.gameObject()->SetActive(false); }
  virtual void OnSpawned(TValue& item) { item.gameObject()->SetActive(true); }
  virtual void OnDespawned(TValue& item) {
    item.gameObject()->SetActive(false);
    Transform* group = Group();
    if (group && item.transform()->parent() != group) item.transform()->SetParent(group, false);
  }

 private:
  friend class DiContainer;

  void Setup(std::string name, int initialSize, Transform* group, std::function<TValue*(Transform*)> make) {
    _name = std::move(name);
    _group = Handle<Transform>(group);
    _make = std::move(make);
    ExpandBy(initialSize);
  }

  TValue* Create() {
    if (!_make) {
      Debug::LogError("Pool '" + _name + "' has no template to make objects from.");
      return nullptr;
    }
    TValue* item = _make(Group());
    if (!item) {
      Debug::LogError("Pool '" + _name + "' could not make a " + Di::TypeNameOf<TValue>() + ".");
      return nullptr;
    }
    RunHook("OnCreated", [&] { OnCreated(*item); });
    return item;
  }

  template <class F>
  void RunHook(const char* hook, F&& fn) {
    Guard(_name, hook, std::forward<F>(fn));
  }

  static int Alive(const std::vector<Handle<TValue>>& list) {
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [](const Handle<TValue>& h) { return h.Get() != nullptr; }));
  }

  std::string _name = Di::TypeNameOf<TValue>() + " pool";
  Handle<Transform> _group;
  std::function<TValue*(Transform*)> _make;
  std::vector<Handle<TValue>> _inactive;
  std::vector<Handle<TValue>> _active;
};

}  // namespace Engine
