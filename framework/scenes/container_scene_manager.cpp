/*
 * Loads scenes additively and keeps a record of name and handle for those whose load event it has
 * heard; unloading and activating work only on recorded scenes. A request stores its callback and
 * registers the matching listener on first use, and the event later updates the record and runs
 * the callback.
 */
#include "framework/scenes/container_scene_manager.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace Vennik::SceneManager {

ContainerSceneManager::ContainerSceneManager(Engine::DiSceneLoader& sceneLoader) : _sceneLoader(sceneLoader) {}

ContainerSceneManager::~ContainerSceneManager() = default;

bool ContainerSceneManager::IsRecorded(const std::string& sceneName) const {
  return std::any_of(_loadedScenes.begin(), _loadedScenes.end(),
                     [&](const LoadedScene& s) { return s.name == sceneName; });
}

void ContainerSceneManager::LoadSceneAsync(const std::string& sceneName, std::function<void()> onSceneLoaded) {
  // For a recorded scene the request ends here and onSceneLoaded is not called.
  if (IsRecorded(sceneName)) return;
  _sceneLoader.LoadSceneAsync(sceneName, Engine::LoadSceneMode::Additive);
  _onSceneLoaded = std::move(onSceneLoaded);
  // Registered once and kept; a second listener would record each loaded scene twice.
  if (!_loadedListener.Active()) {
    _loadedListener =
        Engine::Runtime::Current().Scenes().OnSceneLoaded([this](Engine::Scene& scene) { OnSceneLoaded(scene); });
  }
}

// The record is added before the callback runs, so the callback can already pass this scene's name
// to SetActiveScene.
void ContainerSceneManager::OnSceneLoaded(Engine::Scene& scene) {
  _loadedScenes.push_back({scene.handle(), scene.name()});
  // Taken before the call, so a request made by the callback keeps its own callback.
  auto callback = std::move(_onSceneLoaded);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  _onSceneLoaded = nullptr;
  if (callback) callback();
}

void ContainerSceneManager::UnloadSceneAsync(const std::string& sceneName, std::function<void()> onSceneUnloaded) {
  if (!IsRecorded(sceneName)) return;
  Engine::Runtime& runtime = Engine::Runtime::Current();
  runtime.Scenes().UnloadSceneAsync(sceneName);
  _onSceneUnloaded = std::move(onSceneUnloaded);
  if (!_unloadedListener.Active()) {
    _unloadedListener = runtime.Scenes().OnSceneUnloaded([this](const std::string& name) { OnSceneUnloaded(name); });
  }
}

void ContainerSceneManager::OnSceneUnloaded(const std::string& sceneName) {
  auto it = std::find_if(_loadedScenes.begin(), _loadedScenes.end(),
                         [&](const LoadedScene& s) { return s.name == sceneName; });
  // Erasing end() is undefined, and the event may name a scene that has no record. The pending
  // callback runs in either case.
  if (it != _loadedScenes.end()) _loadedScenes.erase(it);
  auto callback = std::move(_onSceneUnloaded);
  _onSceneUnloaded = nullptr;
  if (callback) callback();
}

// The name only finds the record; the scene itself is matched by handle, which tells apart loaded
// scenes that share a name. With no record or no matching handle, the active scene stays as it is.
void ContainerSceneManager::SetActiveScene(const std::string& sceneName) {
  auto it = std::find_if(_loadedScenes.begin(), _loadedScenes.end(),
                         [&](const LoadedScene& s) { return s.name == sceneName; });
  if (it == _loadedScenes.end()) return;
  Engine::SceneManager& scenes = Engine::Runtime::Current().Scenes();
  for (Engine::Scene* scene : scenes.LoadedScenes()) {
    if (scene->handle() == it->handle) {
      scenes.SetActiveScene(scene);
      return;
    }
  }
}

}  // namespace Vennik::SceneManager
