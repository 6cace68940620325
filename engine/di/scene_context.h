#pragma once
// Scene contexts: a container per scene, its installers, and the hooks that run them.
//
// A scene that wants a container puts a SceneContext component on one of its objects, with the
// installers it runs and, when it has one, the name of its parent scene:
//
//   auto* context = GameObject::Create("SceneContext")->AddComponent<SceneContext>();
//   context->SetParentSceneName("Main");
//   context->AddInstaller(installerComponent);     // a MonoInstaller of the scene
//   context->AddInstaller([](DiContainer& c) { ... });
//
// When the scene loads (DiContexts, a runtime service, listens to the scene manager):
//   setup   (after its objects are created): the container is made with the parent scene's
//           container as parent (or the project container), the installers run in the order
//           added, the scene's Injectable components are queued, and the container is built;
//   started (after the scene-loaded notification): Initialize, and ticking begins; components'
//           Start follows in the next frame;
//   unloading: Dispose. The container itself lives until the scene's objects are gone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "engine/di/di_container.h"
#include "engine/di/mono_installer.h"

namespace Engine {

class Runtime;

enum class LoadSceneMode {
  Single,    // unload every loaded scene, then load
  Additive,  // load next to the loaded scenes
};

// How a scene loaded through DiSceneLoader finds its parent container.
enum class LoadSceneRelationship {
  None,     // by its own scene context's settings
  Child,    // the loading container
  Sibling,  // the loading container's parent
};

// Starts an engine scene load in the given mode (Single requests the unloads first).
std::shared_ptr<AsyncOperation> LoadSceneWithMode(const std::string& sceneName, LoadSceneMode mode);

class SceneContext : public Component {
 public:
  void Awake() override;

  void SetParentSceneName(std::string sceneName) { _parentSceneName = std::move(sceneName); }
  const std::string& parentSceneName() const { return _parentSceneName; }

  void AddInstaller(std::function<void(DiContainer&)> installer);
  void AddInstaller(MonoInstaller* installer);
  template <class TInstaller, class... Args>
  void AddInstaller(Args... args) {
    AddInstaller(std::function<void(DiContainer&)>([args...](DiContainer& c) { c.Install<TInstaller>(args...); }));
  }

  // Null before the scene's setup (or when the scene has no context).
  DiContainer* Container() const { return _container.lock().get(); }
  // The first active scene context among the scene's objects.
  static SceneContext* Find(const Scene& scene);

 private:
  friend class DiContexts;
  struct Step {
    std::function<void(DiContainer&)> function;
    Handle<MonoInstaller> mono;
    bool isMono = false;
  };
  std::string _parentSceneName;
  std::vector<Step> _installers;
  std::weak_ptr<DiContainer> _container;
};

// The runtime's containers: the project container (parent of scene containers without a named
// parent) and one container per scene with a context.
class DiContexts {
 public:
  explicit DiContexts(Runtime& runtime);
  ~DiContexts();
  DiContexts(const DiContexts&) = delete;
  DiContexts& operator=(const DiContexts&) = delete;

  static DiContexts& Of(Runtime& runtime);
  static DiContexts& Current();

  // Installers of the project container; they run when it is first needed.
  void AddProjectInstaller(std::function<void(DiContainer&)> installer);
  // Built and initialised on first use.
  DiContainer& ProjectContainer();

  // The container of the scene's context; null when it has none (or it has been disposed).
  DiContainer* ContainerOf(const Scene& scene) const;
  // The first loaded scene of that name with a container.
  DiContainer* ContainerOf(const std::string& sceneName) const;

  // DiSceneLoader: the next setup of sceneName applies these.
  void ExpectLoad(const std::string& sceneName, std::function<void(DiContainer&)> extraBindings,
                  LoadSceneRelationship relationship, std::weak_ptr<DiContainer> loader);

 private:
  struct Entry {
    int sceneHandle;
    std::string sceneName;
    std::shared_ptr<DiContainer> container;
    bool unloaded = false;
  };
  struct PendingLoad {
    std::string sceneName;
    std::function<void(DiContainer&)> extraBindings;
    LoadSceneRelationship relationship;
    std::weak_ptr<DiContainer> loader;
  };
  void OnSetup(Scene& scene);
  void OnStarted(Scene& scene);
  void OnUnloading(Scene& scene);
  void ReleaseUnloaded();
  Entry* EntryOf(const Scene& scene);
  std::shared_ptr<DiContainer> ParentFor(Scene& scene, const SceneContext& context, const PendingLoad* pending);

  Runtime& _runtime;
  std::vector<Subscription> _listeners;
  int _releaseHook = 0;
  std::vector<std::function<void(DiContainer&)>> _projectInstallers;
  std::shared_ptr<DiContainer> _project;
  std::vector<Entry> _entries;
  std::vector<PendingLoad> _pendingLoads;
};

// The container's scene loader: loads a scene whose context gets extra bindings and, when asked,
// the loading container (or its parent) as parent. Every context container binds one.
class DiSceneLoader {
 public:
  using Inject = Deps<DiContainer>;
  explicit DiSceneLoader(DiContainer& container) : _container(container) {}

  // Null (logged by the engine) when the scene is not registered.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& sceneName,
                                                 LoadSceneMode mode = LoadSceneMode::Additive,
                                                 std::function<void(DiContainer&)> extraBindings = {},
                                                 LoadSceneRelationship relationship = LoadSceneRelationship::None);

 private:
  DiContainer& _container;
};

}  // namespace Engine
