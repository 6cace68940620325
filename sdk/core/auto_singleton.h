#pragma once
// The base of the SDK's plain singletons: one T per process, made through T's (possibly
// non-public) parameterless constructor on the first read of Instance(), also when several
// threads read first at the same time.
//
//   class PrefsStorage : public AutoSingleton<PrefsStorage> {
//     friend class AutoSingleton<PrefsStorage>;
//     PrefsStorage() = default;
//   };

#include <atomic>
#include <memory>
#include <mutex>

namespace Orv::Components {

template <class T>
class AutoSingleton {
 public:
  static T& Instance() {
    if (T* ready = _ready.load(std::memory_order_acquire)) return *ready;
    std::lock_guard lock(_mutex);
    if (!_instance) {
      _instance.reset(new T());
      _ready.store(_instance.get(), std::memory_order_release);
    }
    return *_instance;
  }

  // Drops the instance so the next read makes a fresh one. For tests and for the end of the
  // process only: nobody may hold a reference to the old instance.
  static void ResetInstance() {
    std::lock_guard lock(_mutex);
    _ready.store(nullptr, std::memory_order_release);
    _instance.reset();
  }

  static bool HasInstance() { return _ready.load(std::memory_order_acquire) != nullptr; }

  AutoSingleton(const AutoSingleton&) = delete;
  AutoSingleton& operator=(const AutoSingleton&) = delete;

 protected:
  AutoSingleton() = default;
  ~AutoSingleton() = default;

 private:
  static inline std::mutex _mutex;
  static inline std::unique_ptr<T> _instance;
  static inline std::atomic<T*> _ready{nullptr};
};

}  // namespace Orv::Components
