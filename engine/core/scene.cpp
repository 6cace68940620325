/*
 * Keeps the list of scenes and carries out their loading, unloading, activation and hierarchy
 * moves. Asynchronous requests wait in a pending list until CompletePending, called once per
 * frame, passes them to DoLoad or DoUnload and then to Finish, which marks the operation done and
 * runs its callbacks. LoadScene goes straight to DoLoad. Root objects are owned by their scene's
 * root list and children by their parent's list, so each move takes the owner out of one list
 * before putting it into another.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace Engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  // Roots already queued for destruction are left out here, while roots() still contains them.
  std::vector<GameObject*> out;
  for (auto& r : _roots)
    if (!r->IsDestroyPending()) out.push_back(r.get());
  return out;
}

void Scene::AddRoot(std::shared_ptr<GameObject> root) { _roots.push_back(std::move(root)); }

std::shared_ptr<GameObject> Scene::RemoveRoot(GameObject* root) {
  auto it = std::find_if(_roots.begin(), _roots.end(), [root](auto& r) { return r.get() == root; });
  if (it == _roots.end()) return nullptr;
  // Copying the shared pointer before the erase keeps the object alive while it belongs to no
  // list.
  auto owner = *it;
  _roots.erase(it);
  return owner;
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
  if (!callback) return;
  if (_done) {
    callback(*this);
    return;
  }
  _callbacks.push_back(std::move(callback));
}

SceneManager::SceneManager(Runtime& runtime) : _runtime(runtime) {}
SceneManager::~SceneManager() = default;

void SceneManager::RegisterScene(const std::string& name, SceneBuilder builder) {
  _builders[name] = std::move(builder);
}

bool SceneManager::IsRegistered(const std::string& name) const { return _builders.count(name) > 0; }

// Unlike DoLoad, this runs no builder, setup or started hooks, and raises no loaded notification.
Scene* SceneManager::CreateScene(const std::string& name) {
  _scenes.push_back(std::unique_ptr<Scene>(new Scene(name, _nextHandle++)));
  Scene* scene = _scenes.back().get();
  scene->_loaded = true;
  if (!_active) _active = scene;
  return scene;
}

Scene* SceneManager::GetActiveScene() {
  // CreateScene makes the new scene active when there is none, so the result is never null, even
  // after the last scene was unloaded.
  if (!_active) CreateScene("Untitled");
  return _active;
}

Scene* SceneManager::CreationScene() { return _building ? _building : GetActiveScene(); }

bool SceneManager::SetActiveScene(Scene* scene) {
  if (!scene || !scene->_loaded || scene->_persistent || scene->_unloading) {
    Debug::LogError("SetActiveScene failed: the scene is not loaded.");
    return false;
  }
  if (scene == _active) return true;
  Scene* previous = _active;
  // Assigned before the event, so listeners that ask for the active scene already get the new one.
  _active = scene;
  _activeChanged.InvokeGuarded("", "activeSceneChanged", previous, scene);
  return true;
}

// Names need not be unique: the earliest loaded match wins. Scenes still being built are found
// too, since the loaded flag is not checked.
Scene* SceneManager::GetSceneByName(const std::string& name) const {
  for (auto& s : _scenes)
    if (s->_name == name) return s.get();
  if (_persistent && _persistent->_name == name) return _persistent.get();
  return nullptr;
}

Scene* SceneManager::GetSceneAt(int index) const {
  if (index < 0 || index >= static_cast<int>(_scenes.size())) return nullptr;
  return _scenes[static_cast<size_t>(index)].get();
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : _scenes)
    if (s->_loaded) out.push_back(s.get());
  if (_persistent) out.push_back(_persistent.get());
  return out;
}

// Created on first use and held outside the scene list, so sceneCount, GetSceneAt and unloading by
// name don't reach it.
Scene& SceneManager::PersistentScene() {
  if (!_persistent) {
    _persistent.reset(new Scene("DontDestroyOnLoad", _nextHandle++));
    _persistent->_loaded = true;
    _persistent->_persistent = true;
  }
  return *_persistent;
}

Scene* SceneManager::DoLoad(const std::string& name) {
  auto it = _builders.find(name);
  if (it == _builders.end()) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been registered.");
    return nullptr;
  }
  // The builder is copied so that registering the same name again while it runs does not replace
  // the function being executed.
  SceneBuilder builder = it->second;
  _scenes.push_back(std::unique_ptr<Scene>(new Scene(name, _nextHandle++)));
  Scene* scene = _scenes.back().get();
  // Saved and restored because a builder may load another scene; afterwards new roots go to the
  // outer scene again.
  Scene* previousBuilding = _building;
  _building = scene;
  // A builder that throws is logged by the guard, and the scene still counts as loaded with
  // whatever was built up to then.
  Runtime::Guard(nullptr, ("building scene " + name).c_str(), [&] { builder(*scene); });
  _building = previousBuilding;
  scene->_loaded = true;
  if (!_active) _active = scene;
  _setupHooks.InvokeGuarded("", "scene setup", *scene);
  _sceneLoaded.InvokeGuarded("", "sceneLoaded", *scene);
  _startedHooks.InvokeGuarded("", "scene started", *scene);
  return scene;
}

Scene* SceneManager::LoadScene(const std::string& name) { return DoLoad(name); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  if (!IsRegistered(name)) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been registered.");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  _pending.push_back({true, name, nullptr, RequestFrame(), op});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
  Scene* scene = nullptr;
  // Scenes already marked for unloading are skipped, so with two scenes of one name a second call
  // picks the second scene. With no match, the overload below gets null and logs the error.
  for (auto& s : _scenes)
    if (s->_name == name && !s->_unloading) {
      scene = s.get();
      break;
    }
  return UnloadSceneAsync(scene);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
  if (!scene || scene->_persistent || scene->_unloading || !scene->_loaded) {
    Debug::LogError("Scene to unload is invalid.");
    return nullptr;
  }
  // Marked at request time, so a second unload or an attempt to make the scene active is refused,
  // while the scene stays loaded until the request completes.
  scene->_unloading = true;
  auto op = std::make_shared<AsyncOperation>();
  _pending.push_back({false, scene->_name, scene, RequestFrame(), op});
  return op;
}

int64_t SceneManager::RequestFrame() const { return _runtime.TimeData().requestFrame(); }

void SceneManager::Finish(AsyncOperation& op, Scene* scene) {
  // Done is set and the list moved out before any callback runs: a callback that calls OnCompleted
  // again is then served at once and does not grow the vector being walked.
  op._done = true;
  op._scene = scene;
  auto callbacks = std::move(op._callbacks);
  op._callbacks.clear();
  for (auto& cb : callbacks) Runtime::Guard(nullptr, "AsyncOperation.completed", [&] { cb(op); });
}

void SceneManager::CompletePending(int64_t frame) {
  std::vector<Pending> due;
  std::vector<Pending> later;
  // A request completes only in a later frame: one stamped 5 stays queued at frame 5 and runs at
  // frame 6. Request order is kept in both lists.
  for (auto& p : _pending) (p.requestFrame < frame ? due : later).push_back(std::move(p));
  // Replaced before the work starts, so requests made by builders or callbacks join the new list
  // and don't disturb the loop below.
  _pending = std::move(later);
  for (auto& p : due) {
    if (p.load) {
      Scene* scene = DoLoad(p.name);
      Finish(*p.op, scene);
    } else {
      DoUnload(p.target, true);
      Finish(*p.op, nullptr);
    }
  }
}

void SceneManager::DoUnload(Scene* scene, bool notify) {
  auto it = std::find_if(_scenes.begin(), _scenes.end(), [scene](auto& s) { return s.get() == scene; });
  if (it == _scenes.end()) return;
  _unloadingHooks.InvokeGuarded("", "scene unloading", *scene);
  // Cleared before the objects go, so LoadedScenes, and the object search built on it, skip this
  // scene during teardown.
  scene->_loaded = false;
  // Walking a copy keeps the roots alive and the iterators valid if destruction changes the
  // scene's own list. The last root goes first.
  auto roots = scene->_roots;
  for (auto it2 = roots.rbegin(); it2 != roots.rend(); ++it2) _runtime.DestroyObjectNow(it2->get());
  std::string name = scene->_name;
  // Find again: callbacks may have loaded scenes and moved the vector.
  it = std::find_if(_scenes.begin(), _scenes.end(), [scene](auto& s) { return s.get() == scene; });
  // Held until the function returns, so the scene pointer passed to the active scene listeners
  // below is still valid.
  std::unique_ptr<Scene> owner = std::move(*it);
  _scenes.erase(it);
  if (_active == scene) {
    Scene* next = nullptr;
    // The earliest loaded scene not waiting to be unloaded takes over. With A active and leaving,
    // B marked for unloading and C loaded, C becomes active; with none left it is null.
    for (auto& s : _scenes)
      if (s->_loaded && !s->_unloading) {
        next = s.get();
        break;
      }
    _active = next;
    if (notify) _activeChanged.InvokeGuarded("", "activeSceneChanged", scene, next);
  }
  if (notify) _sceneUnloaded.InvokeGuarded("", "sceneUnloaded", name);
}

void SceneManager::UnloadAllNow() {
  _pending.clear();
  // Rereading the back each time unloads the newest scene first and also catches scenes created by
  // callbacks during teardown. The persistent scene goes last.
  while (!_scenes.empty()) {
    // Shutdown: services are disposed, but nobody is told about scene changes any more.
    Scene* scene = _scenes.back().get();
    DoUnload(scene, false);
  }
  if (_persistent) {
    auto roots = _persistent->_roots;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) _runtime.DestroyObjectNow(it->get());
    _persistent.reset();
  }
  _active = nullptr;
}

Subscription SceneManager::AddSetupHook(SceneHook hook) { return _setupHooks.Subscribe(std::move(hook)); }
Subscription SceneManager::AddStartedHook(SceneHook hook) { return _startedHooks.Subscribe(std::move(hook)); }
Subscription SceneManager::AddUnloadingHook(SceneHook hook) { return _unloadingHooks.Subscribe(std::move(hook)); }
Subscription SceneManager::OnSceneLoaded(SceneHook listener) { return _sceneLoaded.Subscribe(std::move(listener)); }
Subscription SceneManager::OnSceneUnloaded(std::function<void(const std::string&)> listener) {
  return _sceneUnloaded.Subscribe(std::move(listener));
}
Subscription SceneManager::OnActiveSceneChanged(std::function<void(Scene*, Scene*)> listener) {
  return _activeChanged.Subscribe(std::move(listener));
}

// Works for children and roots alike. The result is null when the object is in no list, and
// callers then stop without changing anything.
std::shared_ptr<GameObject> SceneManager::Detach(GameObject* object) {
  std::shared_ptr<GameObject> owner;
  if (GameObject* p = object->_parent) {
    auto& list = p->_children;
    auto it = std::find_if(list.begin(), list.end(), [object](auto& c) { return c.get() == object; });
    if (it != list.end()) {
      owner = *it;
      list.erase(it);
    }
    object->SetParentLink(nullptr);
  } else if (object->_scene) {
    owner = object->_scene->RemoveRoot(object);
  }
  return owner;
}

void SceneManager::Reparent(GameObject* object, GameObject* newParent) {
  // Read before detaching, because an object that loses its parent becomes a root of the scene it
  // was in.
  Scene* scene = object->_scene;
  auto owner = Detach(object);
  if (!owner) return;
  if (newParent) {
    object->SetParentLink(newParent);
    newParent->_children.push_back(owner);
    if (object->_scene != newParent->_scene) object->EnterScene(newParent->_scene);
  } else {
    scene->AddRoot(owner);
  }
}

void SceneManager::MoveSibling(GameObject* object, int index) {
  auto& list = object->_parent ? object->_parent->_children : object->_scene->_roots;
  auto it = std::find_if(list.begin(), list.end(), [object](auto& c) { return c.get() == object; });
  if (it == list.end()) return;
  auto owner = *it;
  list.erase(it);
  // The index counts positions after the object is taken out. In A, B, C, moving A to 1 gives B,
  // A, C; 9 is clamped to 2, the end, and negative values mean the front.
  size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), owner);
}

void SceneManager::MoveToPersistent(GameObject* root) {
  Scene& persistent = PersistentScene();
  if (root->_scene == &persistent) return;
  // A child may be passed as well: it leaves its parent and becomes a root of the persistent
  // scene.
  auto owner = Detach(root);
  if (!owner) return;
  persistent.AddRoot(owner);
  root->EnterScene(&persistent);
}

}  // namespace Engine
