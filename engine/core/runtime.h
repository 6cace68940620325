#pragma once
// The engine runtime: owns scenes, time, application state, modules, and runs the frame.

#include <any>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/main_thread.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/tags_layers.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"

namespace Engine {

// Steps of a frame that modules hook into, in frame order.
enum class FramePhase {
  FixedUpdate,       // fixed tickables, after components' FixedUpdate (per fixed step)
  PhysicsStep,       // per fixed step
  PhysicsCallbacks,  // per fixed step, after the physics step
  Input,
  Update,  // tickable services, after components' Update
  Routines,
  Tweens,
  Animators,
  LateUpdate,  // after components' LateUpdate
  Render,
  EndOfFrame,   // after deferred destruction
  Completions,  // after scene operations and the dispatcher queue
};

// Work posted from any thread, run on the main thread in the completions step of a frame.
class MainThreadDispatcher {
 public:
  MainThreadDispatcher() : _mainThread(std::this_thread::get_id()) {}
  void Post(std::function<void()> work);
  // Runs what is queued now; work posted while draining waits for the next frame.
  void Drain();
  void Close();  // drops later posts (runtime shut down)
  size_t PendingCount() const;

 private:
  mutable std::mutex _mutex;
  std::vector<std::function<void()>> _queue;
  bool _closed = false;
  std::thread::id _mainThread;
};

struct RuntimeOptions {
  std::shared_ptr<IClock> clock;  // default: SteadyClock
  uint32_t randomSeed = 0;        // 0: nondeterministic
  bool seedRandom = false;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime of this process; exactly one lives at a time.
  static Runtime& Current();
  static Runtime* TryCurrent();

  SceneManager& Scenes() { return *_scenes; }
  TimeState& TimeData() { return _time; }
  ApplicationState& App() { return _app; }
  TagsAndLayers& Tags() { return _tags; }
  TemplateRegistry& Templates() { return _templates; }
  IClock& Clock() { return *_clock; }
  std::shared_ptr<MainThreadDispatcher> Dispatcher() { return _dispatcher; }
  bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }
  // Stops the process (Debug builds) when called off the thread that made the runtime.
  void CheckMainThread(const char* entry) const { Engine::CheckMainThread(_mainThread, entry); }

  // One frame in the engine's order.
  void Frame();

  int AddHook(FramePhase phase, std::function<void()> hook);
  void RemoveHook(int id);

  // Per-runtime module singletons (physics world, tween runner, ...), made on first use and
  // destroyed in reverse order after the scenes at shutdown. T is constructible from Runtime&.
  // Looked up by a slot per type (no hashing): some are read many times a frame.
  template <class T>
  T& Service() {
    const size_t slot = ServiceSlot<T>();
    if (slot < _serviceSlots.size() && _serviceSlots[slot]) return *static_cast<T*>(_serviceSlots[slot]);
    auto holder = std::shared_ptr<T>(new T(*this));
    T& ref = *holder;
    if (slot >= _serviceSlots.size()) _serviceSlots.resize(slot + 1, nullptr);
    _serviceSlots[slot] = &ref;
    _serviceOrder.push_back(holder);
    return ref;
  }
  // Objects whose life is this runtime's, from any thread (the SDK's Instance() singletons):
  // destroyed in reverse order after the scenes, before the services. False (and not kept) once
  // the runtime is shutting down.
  bool Adopt(std::shared_ptr<void> object);
  // Unique per runtime made in this process (never reused, unlike an address).
  uint64_t Id() const { return _id; }

  template <class T>
  T* TryService() {
    const size_t slot = ServiceSlot<T>();
    return slot < _serviceSlots.size() ? static_cast<T*>(_serviceSlots[slot]) : nullptr;
  }

  // Notifications used by engine modules (routines stop with their host).
  Subscription OnComponentDestroyed(std::function<void(Component&)> listener);
  Subscription OnHierarchyDeactivated(std::function<void(GameObject&)> listener);

  // Application events raised by the front end.
  void SetApplicationPaused(bool paused);
  void RequestQuit();  // runs quit callbacks once; the front end ends its loop
  bool QuitRequested() const { return _app.quitRequested; }

  // Object bookkeeping used by GameObject and Component.
  void QueueStart(Component* component);
  void QueueDestroy(Object* object);
  void NotifyComponentDestroyed(Component& component);
  void NotifyHierarchyDeactivated(GameObject& object);
  void RegisterComponent(Component& component, uint8_t frameCallbacks);
  void UnregisterComponent(Component& component);
  void DestroyObjectNow(GameObject* object);
  void DestroyComponentNow(Component* component);

  // Calls fn, catching and logging what it throws with the object and the callback's name.
  // Inline: it wraps every per-frame callback, and the name is only measured when fn throws.
  template <class Fn>
  static void Guard(const Component* where, const char* callback, Fn&& fn) {
    const std::string* who = (where && where->gameObject()) ? &where->gameObject()->name() : nullptr;
    try {
      std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
      GuardFailed(who, callback, e.what());
    } catch (...) {
      GuardFailed(who, callback, nullptr);
    }
  }
  // Logs as Engine::Guard does; message nullptr: not a std::exception.
  static void GuardFailed(const std::string* who, const char* callback, const char* message) noexcept;

  // Listeners outside scene objects; components get OnApplicationPause/Quit.
  Subscription OnApplicationPaused(std::function<void(bool paused)> listener);
  Subscription OnApplicationQuit(std::function<void()> listener);

  // Find-first-object-of-type: loaded scenes in load order, roots in creation order,
  // depth first, active objects only.
  template <class T>
  T* FindFirstObjectOfType() {
    for (Scene* scene : _scenes->LoadedScenes()) {
      for (auto& root : scene->roots()) {
        if (T* found = root->GetComponentInChildren<T>(false)) return found;
      }
    }
    return nullptr;
  }

 private:
  // Components in creation order: all of them, and those whose class overrides each per-frame
  // callback. A destroyed component leaves a hole (its destructor clears its slot), so a visit
  // by index never meets a dangling pointer; holes are squeezed out between visits.
  enum ComponentListId { kAllComponents, kUpdating, kFixedUpdating, kLateUpdating, kComponentLists };
  struct ComponentList {
    std::vector<Component*> items;
    size_t holes = 0;
  };
  struct Hook {
    int id;
    std::function<void()> fn;
    bool removed = false;
  };
  static constexpr size_t kPhaseCount = static_cast<size_t>(FramePhase::Completions) + 1;

  // A process-wide index per service type, handed out on first use.
  static size_t NextServiceSlot();
  template <class T>
  static size_t ServiceSlot() {
    static const size_t slot = NextServiceSlot();
    return slot;
  }
  void RunFixedStep();
  void RunComponents(ComponentListId list, void (Component::*method)(), const char* name);
  template <class Visit>
  void VisitAll(Visit&& visit);
  void RunHooks(FramePhase phase);
  void RunStarts();
  void RunDestroys();
  void CompactComponentLists();
  void PurgeRemovedHooks();
  void KeepAliveDuringVisit(std::shared_ptr<Object> object);

  std::shared_ptr<IClock> _clock;
  TimeState _time;
  ApplicationState _app;
  TagsAndLayers _tags;
  TemplateRegistry _templates;
  std::unique_ptr<SceneManager> _scenes;
  std::shared_ptr<MainThreadDispatcher> _dispatcher;
  std::thread::id _mainThread;
  int _nextId = 1;
  // Per phase, in the order added. Boxed so a hook that adds hooks does not move the one running;
  // a hook removed while hooks run is only marked, and dropped once none runs.
  std::array<std::vector<std::unique_ptr<Hook>>, kPhaseCount> _hooks;
  int _runningHooks = 0;
  bool _hooksRemoved = false;
  // Indexed by ServiceSlot<T>(); owned by _serviceOrder.
  std::vector<void*> _serviceSlots;
  std::vector<std::shared_ptr<void>> _serviceOrder;
  std::mutex _adoptedMutex;
  std::vector<std::shared_ptr<void>> _adopted;
  bool _adoptionClosed = false;
  uint64_t _id = 0;
  std::array<ComponentList, kComponentLists> _components;
  // While components are being visited, what is destroyed at once is kept until the visit ends,
  // so a callback that destroys its own object returns into a live one.
  int _visiting = 0;
  std::vector<std::shared_ptr<Object>> _keptDuringVisit;
  std::vector<std::weak_ptr<Component>> _startQueue;
  std::vector<std::weak_ptr<Object>> _destroyQueue;
  Event<Component&> _componentDestroyed;
  Event<GameObject&> _hierarchyDeactivated;
  Event<bool> _applicationPaused;
  Event<> _applicationQuit;
};

template <class T>
T* FindFirstObjectOfType() {
  return Runtime::Current().FindFirstObjectOfType<T>();
}

}  // namespace Engine
