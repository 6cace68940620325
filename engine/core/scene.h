#pragma once
// Scenes: named sets of root objects, loaded and unloaded additively and asynchronously.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/game_object.h"

namespace Engine {

class Runtime;

class Scene {
 public:
  const std::string& name() const { return _name; }
  int handle() const { return _handle; }
  bool isLoaded() const { return _loaded; }
  bool isPersistent() const { return _persistent; }
  std::vector<GameObject*> GetRootGameObjects() const;
  const std::vector<std::shared_ptr<GameObject>>& roots() const { return _roots; }

 private:
  friend class SceneManager;
  friend class GameObject;
  friend class Transform;
  friend class Runtime;
  Scene(std::string name, int handle) : _name(std::move(name)), _handle(handle) {}
  void AddRoot(std::shared_ptr<GameObject> root);
  std::shared_ptr<GameObject> RemoveRoot(GameObject* root);

  std::string _name;
  int _handle;
  bool _loaded = false;
  bool _persistent = false;
  bool _unloading = false;
  std::vector<std::shared_ptr<GameObject>> _roots;
};

// Progress of one asynchronous scene operation.
class AsyncOperation {
 public:
  bool isDone() const { return _done; }
  float progress() const { return _done ? 1.0f : 0.0f; }
  // Runs at completion; at once when already complete.
  void OnCompleted(std::function<void(AsyncOperation&)> callback);
  Scene* scene() const { return _scene; }

 private:
  friend class SceneManager;
  bool _done = false;
  Scene* _scene = nullptr;
  std::vector<std::function<void(AsyncOperation&)>> _callbacks;
};

using SceneBuilder = std::function<void(Scene&)>;
using SceneHook = std::function<void(Scene&)>;

class SceneManager {
 public:
  explicit SceneManager(Runtime& runtime);
  ~SceneManager();

  // A scene is code that builds its objects; loading runs it with the scene active.
  void RegisterScene(const std::string& name, SceneBuilder builder);
  bool IsRegistered(const std::string& name) const;

  // Completes in a later frame than the call. Unknown names log an error and return null.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);
  // Loads at once; used for the first scene before the first frame.
  Scene* LoadScene(const std::string& name);
  // A fresh, empty, loaded scene (tests and tools).
  Scene* CreateScene(const std::string& name);

  Scene* GetActiveScene();
  bool SetActiveScene(Scene* scene);
  Scene* GetSceneByName(const std::string& name) const;
  int sceneCount() const { return static_cast<int>(_scenes.size()); }
  Scene* GetSceneAt(int index) const;
  // Loaded scenes in load order, the persistent one last.
  std::vector<Scene*> LoadedScenes() const;
  Scene& PersistentScene();

  // Order when a scene loads: objects built, setup hooks (installers), loaded notification,
  // started hooks (services' Initialize); components' Start runs in the next frame.
  // Each returns the subscription that keeps the hook or listener.
  Subscription AddSetupHook(SceneHook hook);
  Subscription AddStartedHook(SceneHook hook);
  // Before a scene's objects are destroyed on unload (services' Dispose).
  Subscription AddUnloadingHook(SceneHook hook);
  Subscription OnSceneLoaded(SceneHook listener);
  Subscription OnSceneUnloaded(std::function<void(const std::string&)> listener);
  Subscription OnActiveSceneChanged(std::function<void(Scene*, Scene*)> listener);

  // Called by the runtime in the completions phase of each frame.
  void CompletePending(int64_t frame);
  // Destroys everything at shutdown.
  void UnloadAllNow();

  // Hierarchy bookkeeping used by Transform and GameObject.
  void Reparent(GameObject* object, GameObject* newParent);
  void MoveSibling(GameObject* object, int index);
  void MoveToPersistent(GameObject* root);
  // Detaches the object from its parent or scene; the caller holds the returned owner.
  std::shared_ptr<GameObject> Detach(GameObject* object);
  // Scene that receives new root objects: the one being built, else the active one.
  Scene* CreationScene();

 private:
  struct Pending {
    bool load;
    std::string name;
    Scene* target;
    int64_t requestFrame;
    std::shared_ptr<AsyncOperation> op;
  };
  Scene* DoLoad(const std::string& name);
  void DoUnload(Scene* scene, bool notify);
  int64_t RequestFrame() const;
  void Finish(AsyncOperation& op, Scene* scene);

  Runtime& _runtime;
  int _nextHandle = 1;
  std::map<std::string, SceneBuilder> _builders;
  std::vector<std::unique_ptr<Scene>> _scenes;  // load order
  std::unique_ptr<Scene> _persistent;
  Scene* _active = nullptr;
  Scene* _building = nullptr;
  std::vector<Pending> _pending;
  Event<Scene&> _setupHooks, _startedHooks, _unloadingHooks, _sceneLoaded;
  Event<const std::string&> _sceneUnloaded;
  Event<Scene*, Scene*> _activeChanged;
};

}  // namespace Engine
