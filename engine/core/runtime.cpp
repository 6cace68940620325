#include "engine/core/runtime.h"

#include <algorithm>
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
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(_mutex);
    work.swap(_queue);
  }
  for (auto& w : work) Runtime::Guard(nullptr, "dispatched work", w);
}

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
  _services.clear();
  while (!_serviceOrder.empty()) _serviceOrder.pop_back();
  _dispatcher->Close();
  _scenes.reset();
  if (g_current == this) g_current = nullptr;
}

Runtime& Runtime::Current() {
  if (!g_current) {
    Debug::LogError("No engine runtime is running.");
    std::abort();
  }
  return *g_current;
}

Runtime* Runtime::TryCurrent() { return g_current; }

void Runtime::Guard(const Component* where, const char* callback, const std::function<void()>& fn) {
  std::string_view who = (where && where->gameObject()) ? std::string_view(where->gameObject()->name()) : std::string_view();
  Engine::Guard(who, callback, fn);
}

int Runtime::AddHook(FramePhase phase, std::function<void()> hook) {
  int id = _nextId++;
  _hooks.push_back({id, phase, std::move(hook)});
  return id;
}

void Runtime::RemoveHook(int id) {
  _hooks.erase(std::remove_if(_hooks.begin(), _hooks.end(), [id](const Hook& h) { return h.id == id; }),
               _hooks.end());
}

void Runtime::RunHooks(FramePhase phase) {
  std::vector<std::pair<int, std::function<void()>>> due;
  for (auto& h : _hooks)
    if (h.phase == phase) due.emplace_back(h.id, h.fn);
  for (auto& [id, fn] : due) {
    bool alive = std::any_of(_hooks.begin(), _hooks.end(), [id = id](const Hook& h) { return h.id == id; });
    if (alive) Guard(nullptr, "frame hook", fn);
  }
}

void Runtime::RegisterComponent(const std::shared_ptr<Component>& component) { _registry.push_back(component); }

void Runtime::CompactRegistry() {
  if (_expiredInRegistry < 64 || _expiredInRegistry * 2 < _registry.size()) return;
  _registry.erase(std::remove_if(_registry.begin(), _registry.end(), [](auto& w) { return w.expired(); }),
                  _registry.end());
  _expiredInRegistry = 0;
}

void Runtime::RunComponents(void (Component::*method)(), const char* name, bool requireStarted) {
  size_t count = _registry.size();
  size_t expired = 0;
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<Component> c = _registry[i].lock();
    if (!c) {
      ++expired;
      continue;
    }
    if (c->_destroyPending || !c->_enabled || !c->_gameObject || !c->_gameObject->_activeInHierarchy ||
        c->_gameObject->_destroyPending)
      continue;
    if (requireStarted && !c->_started) continue;
    try {
      ((*c).*method)();
    } catch (const std::exception& e) {
      Debug::LogError("Exception in " + c->_gameObject->name() + "." + name + ": " + e.what());
    } catch (...) {
      Debug::LogError("Unknown exception in " + c->_gameObject->name() + "." + name);
    }
  }
  _expiredInRegistry = expired;
  CompactRegistry();
}

void Runtime::QueueStart(Component* component) {
  if (component->_startQueued || component->_started) return;
  component->_startQueued = true;
  _startQueue.push_back(std::static_pointer_cast<Component>(component->shared_from_this()));
}

void Runtime::RunStarts() {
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

void Runtime::QueueDestroy(Object* object) {
  object->_destroyPending = true;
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
      if (auto* go = dynamic_cast<GameObject*>(obj.get())) DestroyObjectNow(go);
      else if (auto* c = dynamic_cast<Component*>(obj.get())) DestroyComponentNow(c);
    }
  }
}

namespace {
void TearDownTree(GameObject& go, Runtime& rt) {
  auto children = go.children();
  for (auto& child : children) TearDownTree(*child, rt);
  auto components = go.components();
  for (auto it = components.rbegin(); it != components.rend(); ++it) rt.DestroyComponentNow(it->get());
}
}  // namespace

void Runtime::DestroyObjectNow(GameObject* object) {
  std::shared_ptr<Object> keep = object->shared_from_this();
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
  component->_destroyPending = true;
  if (component->_onEnableCalled) {
    component->_onEnableCalled = false;
    Guard(component, "OnDisable", [&] { component->OnDisable(); });
  }
  if (component->_awoken && !dynamic_cast<Transform*>(component))
    Guard(component, "OnDestroy", [&] { component->OnDestroy(); });
  NotifyComponentDestroyed(*component);
  GameObject* go = component->_gameObject;
  if (go && !dynamic_cast<Transform*>(component)) {
    auto& list = go->_components;
    list.erase(std::remove_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; }),
               list.end());
  }
}

int Runtime::OnComponentDestroyed(std::function<void(Component&)> listener) {
  int id = _nextId++;
  _destroyedListeners.emplace_back(id, std::move(listener));
  return id;
}

int Runtime::OnHierarchyDeactivated(std::function<void(GameObject&)> listener) {
  int id = _nextId++;
  _deactivatedListeners.emplace_back(id, std::move(listener));
  return id;
}

void Runtime::RemoveNotification(int id) {
  auto pred = [id](auto& p) { return p.first == id; };
  _destroyedListeners.erase(std::remove_if(_destroyedListeners.begin(), _destroyedListeners.end(), pred),
                            _destroyedListeners.end());
  _deactivatedListeners.erase(std::remove_if(_deactivatedListeners.begin(), _deactivatedListeners.end(), pred),
                              _deactivatedListeners.end());
}

void Runtime::NotifyComponentDestroyed(Component& component) {
  auto listeners = _destroyedListeners;
  for (auto& [id, fn] : listeners) Guard(nullptr, "component destroyed", [&] { fn(component); });
}

void Runtime::NotifyHierarchyDeactivated(GameObject& object) {
  auto listeners = _deactivatedListeners;
  for (auto& [id, fn] : listeners) Guard(nullptr, "hierarchy deactivated", [&] { fn(object); });
}

int Runtime::AddApplicationListener(std::function<void(bool)> pause, std::function<void()> quit) {
  int id = _nextId++;
  _appListeners.push_back({id, std::move(pause), std::move(quit)});
  return id;
}

void Runtime::RemoveApplicationListener(int id) {
  _appListeners.erase(std::remove_if(_appListeners.begin(), _appListeners.end(),
                                     [id](const AppListener& l) { return l.id == id; }),
                      _appListeners.end());
}

void Runtime::SetApplicationPaused(bool paused) {
  if (_app.paused == paused) return;
  _app.paused = paused;
  size_t count = _registry.size();
  for (size_t i = 0; i < count; ++i) {
    auto c = _registry[i].lock();
    if (!c || c->_destroyPending || !c->_awoken) continue;
    Guard(c.get(), "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
  }
  auto listeners = _appListeners;
  for (auto& l : listeners)
    if (l.pause) Guard(nullptr, "application pause listener", [&] { l.pause(paused); });
}

void Runtime::RequestQuit() {
  if (_app.quitting) return;
  _app.quitting = true;
  _app.quitRequested = true;
  size_t count = _registry.size();
  for (size_t i = 0; i < count; ++i) {
    auto c = _registry[i].lock();
    if (!c || c->_destroyPending || !c->_awoken) continue;
    Guard(c.get(), "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
  }
  auto listeners = _appListeners;
  for (auto& l : listeners)
    if (l.quit) Guard(nullptr, "application quit listener", [&] { l.quit(); });
}

void Runtime::RunFixedStep() {
  _time.inFixedStep = true;
  _time.fixedTime += _time.fixedDelta;
  RunComponents(&Component::FixedUpdate, "FixedUpdate", true);
  RunHooks(FramePhase::FixedUpdate);
  RunHooks(FramePhase::PhysicsStep);
  RunHooks(FramePhase::PhysicsCallbacks);
  _time.inFixedStep = false;
}

void Runtime::Frame() {
  _time.inFrame = true;
  // 1. clocks
  double now = _clock->Now();
  double realDelta = std::max(0.0, now - _time.lastReal);
  _time.lastReal = now;
  _time.realtimeSinceStartup = now - _time.startReal;
  _time.unscaledDelta = realDelta;
  _time.unscaledTime += realDelta;
  double scaled = std::min(realDelta, Time::kMaximumDeltaTime) * _time.timeScale;
  _time.delta = scaled;
  _time.time += scaled;
  _time.smoothDelta = _time.frameCount == 0 ? scaled : _time.smoothDelta + (scaled - _time.smoothDelta) * 0.2;

  // 2. fixed steps on game time
  _time.fixedAccumulator += scaled;
  if (_time.fixedDelta > 0) {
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
  RunComponents(&Component::Update, "Update", true);
  RunHooks(FramePhase::Update);
  // 6-8. routines, tweens, animators
  RunHooks(FramePhase::Routines);
  RunHooks(FramePhase::Tweens);
  RunHooks(FramePhase::Animators);
  // 9. LateUpdate
  RunComponents(&Component::LateUpdate, "LateUpdate", true);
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
  RunDestroys();
  ++_time.frameCount;
  _time.inFrame = false;
}

}  // namespace Engine
