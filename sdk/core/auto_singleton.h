#pragma once
// The base of the SDK's plain singletons: one T per engine runtime, made through T's (possibly
// non-public) parameterless constructor on the first read of Instance() (also when several
// threads read first at the same time). The runtime owns it: it goes with the runtime, after the
// scenes, in reverse order of making, so each runtime (each test, each run) starts fresh. Read
// with no runtime running, the instance is the process's until a runtime reads it.
//
//   class PrefsStorage : public AutoSingleton<PrefsStorage> {
//     friend class AutoSingleton<PrefsStorage>;
//     PrefsStorage() = default;
//   };

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/runtime.h"

namespace Orv::Components {

template <class T>
class AutoSingleton {
 public:
  static T& Instance() {
    const uint64_t owner = CurrentOwner();
    if (T* ready = _ready.load(std::memory_order_acquire);
        ready && _readyOwner.load(std::memory_order_acquire) == owner)
      return *ready;
    std::shared_ptr<Holder> previous;  // an instance of no runtime, replaced: goes outside the lock
    T* made = nullptr;
    {
      std::lock_guard lock(_mutex);
      if (T* current = _ready.load(std::memory_order_relaxed);
          current && _readyOwner.load(std::memory_order_relaxed) == owner)
        return *current;
      auto holder = std::make_shared<Holder>();
      holder->object.reset(new T());
      made = holder->object.get();
      previous = std::move(_unowned);
      Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
      if (!(runtime && runtime->Adopt(holder))) _unowned = holder;  // no runtime, or one that is ending
      _holder = holder;
      _readyOwner.store(owner, std::memory_order_release);
      _ready.store(made, std::memory_order_release);
    }
    return *made;
  }

  // Drops the instance so the next read makes a fresh one. Nobody may hold a reference to the old
  // instance. Tests rarely need it: each runtime starts with none.
  static void ResetInstance() {
    std::unique_ptr<T> dropped;
    std::shared_ptr<Holder> unowned;
    {
      std::lock_guard lock(_mutex);
      _ready.store(nullptr, std::memory_order_release);
      if (auto holder = _holder.lock()) dropped = std::move(holder->object);
      _holder.reset();
      unowned = std::move(_unowned);
    }
  }

  static bool HasInstance() {
    return _ready.load(std::memory_order_acquire) != nullptr &&
           _readyOwner.load(std::memory_order_acquire) == CurrentOwner();
  }

  AutoSingleton(const AutoSingleton&) = delete;
  AutoSingleton& operator=(const AutoSingleton&) = delete;

 protected:
  AutoSingleton() = default;
  ~AutoSingleton() = default;

 private:
  struct Holder {
    std::unique_ptr<T> object;
    ~Holder() {
      {
        std::lock_guard lock(_mutex);
        if (object && _ready.load(std::memory_order_relaxed) == object.get())
          _ready.store(nullptr, std::memory_order_release);
      }
      object.reset();  // outside the lock: its destructor may read other singletons
    }
  };

  static uint64_t CurrentOwner() {
    Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    return runtime ? runtime->Id() : 0;
  }
  static inline std::mutex _mutex;
  static inline std::weak_ptr<Holder> _holder;
  static inline std::shared_ptr<Holder> _unowned;
  static inline std::atomic<T*> _ready{nullptr};
  static inline std::atomic<uint64_t> _readyOwner{0};
};

}  // namespace Orv::Components
