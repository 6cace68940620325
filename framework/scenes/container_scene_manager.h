#pragma once
// Loads scenes additively through the container's scene loader (so their installers run),
// remembers the scenes it has seen loaded since its first request, makes one of them the active
// scene and unloads them. The main scene binds one; the game controller loads "Game" with it.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/di/scene_context.h"

namespace Engine {
class Runtime;
}

namespace Vennik::SceneManager {

class ContainerSceneManager {
 public:
  using Inject = Engine::Deps<Engine::DiSceneLoader>;
  explicit ContainerSceneManager(Engine::DiSceneLoader& sceneLoader);
  ~ContainerSceneManager();
  ContainerSceneManager(const ContainerSceneManager&) = delete;
  ContainerSceneManager& operator=(const ContainerSceneManager&) = delete;

  // Ignored when a recorded scene has that name. Otherwise the load starts and onSceneLoaded
  // becomes the pending callback (replacing an earlier one): it runs at the first scene load of
  // any scene that completes after the request.
  void LoadSceneAsync(const std::string& sceneName, std::function<void()> onSceneLoaded);
  // Ignored unless a recorded scene has that name; onSceneUnloaded runs at the next unload.
  void UnloadSceneAsync(const std::string& sceneName, std::function<void()> onSceneUnloaded);
  // Makes the first recorded scene of that name the active scene; nothing when none.
  void SetActiveScene(const std::string& sceneName);

  struct LoadedScene {
    int handle;
    std::string name;
  };
  // Scenes whose load completed after the first load request, in completion order.
  const std::vector<LoadedScene>& LoadedScenes() const { return _loadedScenes; }

 private:
  bool IsRecorded(const std::string& sceneName) const;
  void OnSceneLoaded(Engine::Scene& scene);
  void OnSceneUnloaded(const std::string& sceneName);

  Engine::DiSceneLoader& _sceneLoader;
  std::vector<LoadedScene> _loadedScenes;
  std::function<void()> _onSceneLoaded;
  std::function<void()> _onSceneUnloaded;
  Engine::Subscription _loadedListener;
  Engine::Subscription _unloadedListener;
};

}  // namespace Vennik::SceneManager
