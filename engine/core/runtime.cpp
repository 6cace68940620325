/*
 * Runs the frame loop: Frame advances the clocks, runs fixed steps, calls components and hooks
 * phase by phase, and destroys queued objects near the end. Components enter the per-callback
 * lists through RegisterComponent, become eligible for updates once RunStarts has started them,
 * and leave through UnregisterComponent. Callbacks may add, remove or destroy while a loop runs,
 * so loops fix their count up front, removals leave holes or marks, and cleanup waits for the
 * outermost loop to end. Work from other threads comes in through MainThreadDispatcher::Post and
 * is run by Drain.
 */
#include "engine/core/runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "engine/core/guard.h"
#include "engine/core/random.h"

namespace Engine {

namespace {
Runtime* g_current = nullptr;
}

// ---- dispatcher ------------------------------------------------------------------------------

void MainThreadDispatcher::Post(std::function<void()> work) {
  std::lock_guard lock(_mutex);
  if (_closed || !work) return;
  _queue.push_back(std::move(work));
}

void MainThreadDispatcher::Drain() {
  CheckMainThread(_mainThread, "MainThreadDispatcher::Drain");
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(_mutex);
    if (_queue.empty()) return;
    // Taking the whole batch lets the lock go before the work runs, so work may call Post without
    // deadlock; what it posts waits for the next Drain.
    work.swap(_queue);
  }
  for (auto& w : work) Runtime::Guard(nullptr, "dispatched work", w);
}

// Discards what is still queued; holders of the shared dispatcher may go on calling Post, which
// then does nothing.
void MainThreadDispatcher::Close() {
  std::lock_guard lock(_mutex);
  _closed = true;
  _queue.clear();
}

size_t MainThreadDispatcher::PendingCount() const {
  std::lock_guard lock(_mutex);
  return _queue.size();
}

// ---- runtime ---------------------------------------------------------------------------------

Runtime::Runtime(RuntimeOptions options) {
  static std::atomic<uint64_t> nextId{1};
  _id = nextId.fetch_add(1);
  if (g_current) Debug::LogError("A second Runtime was created while one is alive; the newest becomes current.");
  g_current = this;
  _clock = options.clock ? options.clock : std::make_shared<SteadyClock>();
  _time.startReal = _time.lastReal = _clock->Now();
  _mainThread = std::this_thread::get_id();
  _scenes = std::make_unique<SceneManager>(*this);
  _dispatcher = std::make_shared<MainThreadDispatcher>();
  _app.cultureName = CultureFromEnvironment();
  if (options.seedRandom) Random::InitState(options.randomSeed);
}

Runtime::~Runtime() {
  _scenes->UnloadAllNow();
  // Adopted objects go newest first; one may still adopt while an older one goes.
  for (;;) {
    std::shared_ptr<void> last;
    {
      std::lock_guard lock(_adoptedMutex);
      if (_adopted.empty()) {
        _adoptionClosed = true;
        break;
      }
      last = std::move(_adopted.back());
      _adopted.pop_back();
    }
    // Released outside the lock, because the destructor may call Adopt, which takes the same
    // mutex. Adoption closes under the lock that saw the list empty, so nothing slips in between.
    last.reset();
  }
  // Slots are cleared before the services go, newest first, so no slot is left pointing at a
  // released one.
  std::fill(_serviceSlots.begin(), _serviceSlots.end(), nullptr);
  while (!_serviceOrder.empty()) _serviceOrder.pop_back();
  _dispatcher->Close();
  _scenes.reset();
  // Components still held elsewhere must not reach back into this runtime when they go.
  for (Component* c : _components[kAllComponents].items) {
    if (!c) continue;
    c->_listedIn = nullptr;
    for (int32_t& slot : c->_slots) slot = -1;
  }
  // A newer Runtime may have taken over as current, and its pointer must survive this one.
  if (g_current == this) g_current = nullptr;
}

size_t Runtime::NextServiceSlot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1);
}

bool Runtime::Adopt(std::shared_ptr<void> object) {
  if (!object) return false;
  std::lock_guard lock(_adoptedMutex);
  if (_adoptionClosed) return false;
  _adopted.push_back(std::move(object));
  return true;
}

Runtime& Runtime::Current() {
  if (!g_current) {
    Debug::LogError("No engine runtime is running.");
    std::abort();
  }
  return *g_current;
}

Runtime* Runtime::TryCurrent() { return g_current; }

void Runtime::GuardFailed(const std::string* who, const char* callback, const char* message) noexcept {
  GuardDetail::LogFailure(who ? std::string_view(*who) : std::string_view(), callback, message);
}

int Runtime::AddHook(FramePhase phase, std::function<void()> hook) {
  int id = _nextId++;
  // Each Hook has its own allocation, so the pointer held by RunHooks survives when this append
  // moves the list.
  _hooks[static_cast<size_t>(phase)].push_back(std::make_unique<Hook>(Hook{id, std::move(hook)}));
  return id;
}

void Runtime::RemoveHook(int id) {
  for (auto& list : _hooks) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->id != id || (*it)->removed) continue;
      // During a run the entry is only marked, since erasing would shift the indices and free a
      // function that may be executing. RunHooks purges it when the outermost run ends.
      if (_runningHooks > 0) {
        (*it)->removed = true;
        _hooksRemoved = true;
      } else {
        list.erase(it);
      }
      return;
    }
  }
}

void Runtime::PurgeRemovedHooks() {
  for (auto& list : _hooks)
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& h) { return h->removed; }), list.end());
  _hooksRemoved = false;
}

void Runtime::RunHooks(FramePhase phase) {
  auto& list = _hooks[static_cast<size_t>(phase)];
  // Hooks added by these hooks start with the next run of the phase.
  const size_t count = list.size();
  ++_runningHooks;
  for (size_t i = 0; i < count; ++i) {
    Hook* hook = list[i].get();
    if (!hook->removed) Guard(nullptr, "frame hook", hook->fn);
  }
  if (--_runningHooks == 0 && _hooksRemoved) PurgeRemovedHooks();
}

void Runtime::RegisterComponent(Component& component, uint8_t frameCallbacks) {
  auto add = [&](ComponentListId id) {
    ComponentList& list = _components[id];
    // The slot remembers the component's index so that UnregisterComponent needs no search.
    // Registering a listed component again would overwrite it and strand the old entry.
    component._slots[id] = static_cast<int32_t>(list.items.size());
    list.items.push_back(&component);
  };
  component._listedIn = this;
  add(kAllComponents);
  if (frameCallbacks & kUpdateCallback) add(kUpdating);
  if (frameCallbacks & kFixedUpdateCallback) add(kFixedUpdating);
  if (frameCallbacks & kLateUpdateCallback) add(kLateUpdating);
}

void Runtime::UnregisterComponent(Component& component) {
  for (int id = 0; id < kComponentLists; ++id) {
    int32_t& slot = component._slots[id];
    if (slot < 0) continue;
    // A hole keeps other components' slots and the indices of a running loop valid;
    // CompactComponentLists closes it later.
    _components[id].items[static_cast<size_t>(slot)] = nullptr;
    ++_components[id].holes;
    slot = -1;
  }
  component._listedIn = nullptr;
}

void Runtime::CompactComponentLists() {
  if (_visiting > 0) return;
  for (int id = 0; id < kComponentLists; ++id) {
    ComponentList& list = _components[id];
    // Compacts at 64 holes or when a quarter of the list is empty: 10 holes in 100 entries wait,
    // 25 do not.
    if (list.holes < 64 && list.holes * 4 < list.items.size()) continue;
    size_t kept = 0;
    for (Component* c : list.items) {
      if (!c) continue;
      // Order is kept, and a moved component's slot must follow its new index, or a later
      // unregister would clear another component's entry.
      c->_slots[id] = static_cast<int32_t>(kept);
      list.items[kept++] = c;
    }
    list.items.resize(kept);
    list.holes = 0;
  }
}

void Runtime::KeepAliveDuringVisit(std::shared_ptr<Object> object) {
  // A callback can destroy its own component at once; holding it until the outermost visit ends
  // keeps the running object in memory.
  if (_visiting > 0) _keptDuringVisit.push_back(std::move(object));
}

void Runtime::RunComponents(ComponentListId id, void (Component::*method)(), const char* name) {
  // Components added by these callbacks are first visited in the next run.
  const size_t count = _components[id].items.size();
  ++_visiting;
  for (size_t i = 0; i < count; ++i) {
    // Indexed afresh each time, because a callback may register components and so reallocate the
    // vector.
    Component* c = _components[id].items[i];
    // Requiring _started means that no update callback precedes Start, even for a component
    // registered and enabled earlier in the frame.
    if (!c || c->_destroyPending || !c->_enabled || !c->_started || !c->_gameObject ||
        !c->_gameObject->_activeInHierarchy || c->_gameObject->_destroyPending)
      continue;
    Guard(c, name, [&] { (c->*method)(); });
  }
  if (--_visiting == 0) _keptDuringVisit.clear();
}

template <class Visit>
void Runtime::VisitAll(Visit&& visit) {
  const size_t count = _components[kAllComponents].items.size();
  ++_visiting;
  for (size_t i = 0; i < count; ++i) {
    Component* c = _components[kAllComponents].items[i];
    // Unlike RunComponents this ignores enabled and active state, so pause and quit also reach
    // disabled components that have awoken.
    if (!c || c->_destroyPending || !c->_awoken) continue;
    visit(*c);
  }
  if (--_visiting == 0) _keptDuringVisit.clear();
}

void Runtime::QueueStart(Component* component) {
  if (component->_startQueued || component->_started) return;
  component->_startQueued = true;
  _startQueue.push_back(std::static_pointer_cast<Component>(component->shared_from_this()));
}

void Runtime::RunStarts() {
  // Repeats until nothing is queued, so a component queued by a Start gets its own Start in the
  // same call. One that is disabled or inactive loses its queued mark and must be queued again.
  while (!_startQueue.empty()) {
    std::vector<std::weak_ptr<Component>> queue;
    queue.swap(_startQueue);
    for (auto& w : queue) {
      auto c = w.lock();
      if (!c) continue;
      c->_startQueued = false;
      if (c->_started || c->_destroyPending || !c->_enabled || !c->_gameObject->_activeInHierarchy) continue;
      c->_started = true;
      Guard(c.get(), "Start", [&] { c->Start(); });
    }
  }
}

namespace {
// The object whose tree a destroyed object or component belongs to.
GameObject* TreeOf(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) return go;
  if (auto* c = dynamic_cast<Component*>(object)) return c->gameObject();
  return nullptr;
}
}  // namespace

void Runtime::QueueDestroy(Object* object) {
  // Only marks and queues; RunDestroys does the work. The weak pointer lets an object that is gone
  // by then be skipped.
  object->_destroyPending = true;
  GameObject::StructureChanged(TreeOf(object));
  _destroyQueue.push_back(object->weak_from_this());
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    // The whole tree goes; queries skip it from now on, callbacks still see it intact.
    go->Walk([](GameObject& o) { o._destroyPending = true; });
  }
}

void Runtime::RunDestroys() {
  while (!_destroyQueue.empty()) {
    std::vector<std::weak_ptr<Object>> queue;
    queue.swap(_destroyQueue);
    for (auto& w : queue) {
      auto obj = std::const_pointer_cast<Object>(w.lock());
      if (!obj) continue;
      if (auto* go = dynamic_cast<GameObject*>(obj.get()))
        DestroyObjectNow(go);
      else if (auto* c = dynamic_cast<Component*>(obj.get()))
        DestroyComponentNow(c);
    }
  }
}

namespace {
void TearDownTree(GameObject& go, Runtime& rt) {
  auto children = go.children();
  for (auto& child : children) TearDownTree(*child, rt);
  // Copied, since DestroyComponentNow erases from the object's own list while this loop walks it,
  // last component first.
  auto components = go.components();
  for (auto it = components.rbegin(); it != components.rend(); ++it) rt.DestroyComponentNow(it->get());
}
}  // namespace

void Runtime::DestroyObjectNow(GameObject* object) {
  std::shared_ptr<Object> keep = object->shared_from_this();
  KeepAliveDuringVisit(keep);
  GameObject::StructureChanged(object);
  // Read before UpdateActiveInHierarchy(false), so that the notice goes out only for a tree that
  // was active.
  bool wasActive = object->_activeInHierarchy;
  object->Walk([](GameObject& o) { o._destroyPending = true; });
  // OnDisable runs while the tree still stands, then OnDestroy children first.
  object->UpdateActiveInHierarchy(false);
  if (wasActive) NotifyHierarchyDeactivated(*object);
  TearDownTree(*object, *this);
  _scenes->Detach(object);
}

void Runtime::DestroyComponentNow(Component* component) {
  std::shared_ptr<Object> keep = component->shared_from_this();
  KeepAliveDuringVisit(keep);
  GameObject::StructureChanged(component->gameObject());
  component->_destroyPending = true;
  if (component->_onEnableCalled) {
    // Cleared before the call, so a nested destroy does not run OnDisable twice.
    component->_onEnableCalled = false;
    Guard(component, "OnDisable", [&] { component->OnDisable(); });
  }
  const bool isTransform = dynamic_cast<Transform*>(component) != nullptr;
  if (component->_awoken && !isTransform) Guard(component, "OnDestroy", [&] { component->OnDestroy(); });
  // Listeners are told before the component leaves its object's list. A Transform is announced
  // too, but gets no OnDestroy and stays in that list.
  NotifyComponentDestroyed(*component);
  GameObject* go = component->_gameObject;
  if (go && !isTransform) {
    auto& list = go->_components;
    list.erase(std::remove_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; }),
               list.end());
  }
}

Subscription Runtime::OnComponentDestroyed(std::function<void(Component&)> listener) {
  return _componentDestroyed.Subscribe(std::move(listener));
}

Subscription Runtime::OnHierarchyDeactivated(std::function<void(GameObject&)> listener) {
  return _hierarchyDeactivated.Subscribe(std::move(listener));
}

void Runtime::NotifyComponentDestroyed(Component& component) {
  _componentDestroyed.InvokeGuarded("", "component destroyed", component);
}

void Runtime::NotifyHierarchyDeactivated(GameObject& object) {
  _hierarchyDeactivated.InvokeGuarded("", "hierarchy deactivated", object);
}

Subscription Runtime::OnApplicationPaused(std::function<void(bool)> listener) {
  return _applicationPaused.Subscribe(std::move(listener));
}

Subscription Runtime::OnApplicationQuit(std::function<void()> listener) {
  return _applicationQuit.Subscribe(std::move(listener));
}

void Runtime::SetApplicationPaused(bool paused) {
  if (_app.paused == paused) return;
  _app.paused = paused;
  VisitAll([&](Component& c) { Guard(&c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); }); });
  _applicationPaused.InvokeGuarded("", "application pause listener", paused);
}

void Runtime::RequestQuit() {
  // Notifies once however often it is called, and does not stop Frame by itself.
  if (_app.quitting) return;
  _app.quitting = true;
  _app.quitRequested = true;
  VisitAll([&](Component& c) { Guard(&c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
  _applicationQuit.InvokeGuarded("", "application quit listener");
}

void Runtime::RunFixedStep() {
  _time.inFixedStep = true;
  _time.fixedTime += _time.fixedDelta;
  RunComponents(kFixedUpdating, &Component::FixedUpdate, "FixedUpdate");
  RunHooks(FramePhase::FixedUpdate);
  RunHooks(FramePhase::PhysicsStep);
  RunHooks(FramePhase::PhysicsCallbacks);
  _time.inFixedStep = false;
}

void Runtime::Frame() {
  CheckMainThread("Runtime::Frame");
  _time.inFrame = true;
  // 1. clocks
  double now = _clock->Now();
  double realDelta = std::max(0.0, now - _time.lastReal);
  _time.lastReal = now;
  _time.realtimeSinceStartup = now - _time.startReal;
  _time.unscaledDelta = realDelta;
  _time.unscaledTime += realDelta;
  // The cap applies before timeScale, so after a long stall game time advances by at most
  // kMaximumDeltaTime * timeScale, while unscaledTime takes the full gap.
  double scaled = std::min(realDelta, Time::kMaximumDeltaTime) * _time.timeScale;
  _time.delta = scaled;
  _time.time += scaled;
  // Moves a fifth of the way per frame: from 0.020 with a delta of 0.030 it becomes 0.022. Frame 0
  // has nothing to smooth from.
  _time.smoothDelta = _time.frameCount == 0 ? scaled : _time.smoothDelta + (scaled - _time.smoothDelta) * 0.2;

  // 2. fixed steps on game time
  _time.fixedAccumulator += scaled;
  if (_time.fixedDelta > 0) {
    // With fixedDelta 0.02, a remainder of 0.005 and a scaled delta of 0.05, two steps run and
    // 0.015 carries over. The 1e-9 lets through a step that rounding left barely short.
    while (_time.fixedAccumulator + 1e-9 >= _time.fixedDelta) {
      _time.fixedAccumulator -= _time.fixedDelta;
      RunFixedStep();
    }
  }
  // 3. input
  RunHooks(FramePhase::Input);
  // 4. Start
  RunStarts();
  // 5. Update and tickables
  RunComponents(kUpdating, &Component::Update, "Update");
  RunHooks(FramePhase::Update);
  // 6-8. routines, tweens, animators
  RunHooks(FramePhase::Routines);
  RunHooks(FramePhase::Tweens);
  RunHooks(FramePhase::Animators);
  // 9. LateUpdate
  RunComponents(kLateUpdating, &Component::LateUpdate, "LateUpdate");
  RunHooks(FramePhase::LateUpdate);
  // 10. render
  RunHooks(FramePhase::Render);
  // 11. deferred destruction
  RunDestroys();
  RunHooks(FramePhase::EndOfFrame);
  // 12. scene operations and main-thread work
  _scenes->CompletePending(_time.frameCount);
  _dispatcher->Drain();
  RunHooks(FramePhase::Completions);
  // Picks up destroys requested since the first pass, by end-of-frame hooks, dispatched work or
  // completion hooks.
  RunDestroys();
  CompactComponentLists();
  // Raised last, so the first frame runs as number 0, which the smoothDelta step tests for.
  ++_time.frameCount;
  _time.inFrame = false;
}

}  // namespace Engine
