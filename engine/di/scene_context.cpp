/*
 * Gives a scene that has an active scene context its own dependency container and ties that
 * container's life to the scene's. Scene manager hooks drive it: setup picks a parent, runs the
 * installers and builds the container, the started hook initialises it, the unloading hook
 * disposes it, and a frame hook later drops it. The shared state is the list of entries, which
 * keeps the scene containers alive, while contexts and installers hold only weak pointers. A load
 * made through a container can leave a pending request, which the next setup of a scene with that
 * name picks up.
 */
#include "engine/di/scene_context.h"

#include "engine/core/guard.h"

#include <algorithm>
#include <exception>

#include "engine/core/runtime.h"

namespace Engine {

// ---- MonoInstaller -------------------------------------------------------------------------------

DiContainer& MonoInstaller::Container() const {
  DiContainer* container = BoundContainer();
  if (!container) {
    std::string message = "The installer on '" + name() + "' has no container: a scene context runs it.";
    Debug::LogError(message);
    throw DiError(message);
  }
  return *container;
}

// ---- SceneContext --------------------------------------------------------------------------------

void SceneContext::Awake() {
  // The registry must be listening before this scene's setup step.
  DiContexts::Of(Runtime::Current());
}

void SceneContext::AddInstaller(std::function<void(DiContainer&)> installer) {
  if (!installer) return;
  Step step;
  step.function = std::move(installer);
  _installers.push_back(std::move(step));
}

void SceneContext::AddInstaller(MonoInstaller* installer) {
  if (!installer) return;
  Step step;
  step.mono = Handle<MonoInstaller>(installer);
  // Tells a component step whose handle has since gone null, which setup skips, from a function
  // step; without it setup would call the empty function.
  step.isMono = true;
  _installers.push_back(std::move(step));
}

SceneContext* SceneContext::Find(const Scene& scene) {
  for (auto& root : scene.roots()) {
    if (root->IsDestroyPending()) continue;
    if (auto* context = root->GetComponentInChildren<SceneContext>(false)) return context;
  }
  return nullptr;
}

// ---- scene modes ---------------------------------------------------------------------------------

std::shared_ptr<AsyncOperation> LoadSceneWithMode(const std::string& sceneName, LoadSceneMode mode) {
  SceneManager& scenes = Runtime::Current().Scenes();
  // Checked before any unload is requested, so an unknown name in Single mode leaves the loaded
  // scenes alone.
  if (!scenes.IsRegistered(sceneName)) return scenes.LoadSceneAsync(sceneName);  // logs the error
  if (mode == LoadSceneMode::Single) {
    for (Scene* scene : scenes.LoadedScenes())
      if (!scene->isPersistent()) scenes.UnloadSceneAsync(scene);
  }
  return scenes.LoadSceneAsync(sceneName);
}

// ---- DiContexts ----------------------------------------------------------------------------------

DiContexts::DiContexts(Runtime& runtime) : _runtime(runtime) {
  SceneManager& scenes = runtime.Scenes();
  _listeners.push_back(scenes.AddSetupHook([this](Scene& s) { OnSetup(s); }));
  _listeners.push_back(scenes.AddStartedHook([this](Scene& s) { OnStarted(s); }));
  _listeners.push_back(scenes.AddUnloadingHook([this](Scene& s) { OnUnloading(s); }));
  // Unloads complete in the completions step; their objects are gone by the time this runs.
  _releaseHook = runtime.AddHook(FramePhase::Completions, [this] { ReleaseUnloaded(); });
}

DiContexts::~DiContexts() {
  _listeners.clear();
  _runtime.RemoveHook(_releaseHook);
  // Children before parents: scenes newest first, then the project container.
  while (!_entries.empty()) _entries.pop_back();
  _project.reset();
}

DiContexts& DiContexts::Of(Runtime& runtime) { return runtime.Service<DiContexts>(); }
DiContexts& DiContexts::Current() { return Of(Runtime::Current()); }

void DiContexts::AddProjectInstaller(std::function<void(DiContainer&)> installer) {
  if (_project) {
    Debug::LogWarning("A project installer was added after the project container was built; it does not run.");
    return;
  }
  if (installer) _projectInstallers.push_back(std::move(installer));
}

DiContainer& DiContexts::ProjectContainer() {
  if (!_project) {
    // Set before the installers run, so one that asks for the project container gets this one
    // instead of starting a second build.
    _project = std::make_shared<DiContainer>(nullptr, "Project");
    _project->Bind<DiSceneLoader>().AsSingle();
    for (auto& installer : _projectInstallers) {
      // Each installer has its own guard, so one that throws does not keep the rest, or
      // Initialize, from running.
      Guard("", "a project installer", [&] {
        try {
          installer(*_project);
        } catch (const DiError&) {
          // Logged where it was raised.
        }
      });
    }
    _project->Initialize();
  }
  return *_project;
}

// The pointer is into _entries and holds only until an entry is added or removed. Entries of
// unloading scenes are passed over, though their containers still exist.
DiContexts::Entry* DiContexts::EntryOf(const Scene& scene) {
  for (auto& e : _entries)
    if (e.sceneHandle == scene.handle() && !e.unloaded) return &e;
  return nullptr;
}

DiContainer* DiContexts::ContainerOf(const Scene& scene) const {
  for (auto& e : _entries)
    if (e.sceneHandle == scene.handle() && !e.unloaded) return e.container.get();
  return nullptr;
}

DiContainer* DiContexts::ContainerOf(const std::string& sceneName) const {
  for (Scene* scene : _runtime.Scenes().LoadedScenes())
    if (scene->name() == sceneName)
      if (DiContainer* c = ContainerOf(*scene)) return c;
  return nullptr;
}

void DiContexts::ExpectLoad(const std::string& sceneName, std::function<void(DiContainer&)> extraBindings,
                            LoadSceneRelationship relationship, std::weak_ptr<DiContainer> loader) {
  _pendingLoads.push_back({sceneName, std::move(extraBindings), relationship, std::move(loader)});
}

std::shared_ptr<DiContainer> DiContexts::ParentFor(Scene& scene, const SceneContext& context,
                                                   const PendingLoad* pending) {
  // A Child load from Game gets Game's container and a Sibling load gets its parent, say Main's.
  // The project container has no parent, so a Sibling load from it falls through to the project
  // container without an error.
  if (pending && pending->relationship != LoadSceneRelationship::None) {
    auto loader = pending->loader.lock();
    if (loader && pending->relationship == LoadSceneRelationship::Child) return loader;
    if (loader && loader->parent()) return loader->parent()->shared_from_this();
    if (!loader)
      Debug::LogError("The container that loaded scene '" + scene.name() +
                      "' is gone; the project container is its parent.");
    ProjectContainer();
    return _project;
  }
  const std::string& parentName = context.parentSceneName();
  if (!parentName.empty()) {
    for (Scene* other : _runtime.Scenes().LoadedScenes()) {
      if (other == &scene || other->name() != parentName) continue;
      if (Entry* e = EntryOf(*other)) return e->container;
    }
    Debug::LogError("The scene context of '" + scene.name() + "' names the parent scene '" + parentName +
                    "', which is not loaded with a container; the project container is its parent.");
  }
  ProjectContainer();
  return _project;
}

void DiContexts::OnSetup(Scene& scene) {
  SceneContext* context = SceneContext::Find(scene);
  PendingLoad pending;
  bool hasPending = false;
  auto it = std::find_if(_pendingLoads.begin(), _pendingLoads.end(),
                         [&](const PendingLoad& p) { return p.sceneName == scene.name(); });
  // The oldest request for this name is used up here, even when the scene turns out to have no
  // context, so it does not stay behind for a later load.
  if (it != _pendingLoads.end()) {
    pending = std::move(*it);
    _pendingLoads.erase(it);
    hasPending = true;
  }
  if (!context) return;

  auto container =
      std::make_shared<DiContainer>(ParentFor(scene, *context, hasPending ? &pending : nullptr), scene.name());
  container->SetContextTransform(context->transform());
  container->Bind<DiSceneLoader>().AsSingle();
  // Only a weak pointer: the entry below keeps the container alive, and the context's pointer goes
  // null once the container is released.
  context->_container = container;
  _entries.push_back({scene.handle(), scene.name(), container});

  // A DiError ends only its own step, quietly, as it is already logged; other exceptions reach the
  // guard, which logs them with this label. Either way the next installer runs.
  auto runInstaller = [&](const std::string& what, const std::function<void()>& fn) {
    GuardAt([&] { return what + " of scene '" + scene.name() + "'"; },
            [&] {
              try {
                fn();
              } catch (const DiError&) {
                // Logged where it was raised.
              }
            });
  };
  if (hasPending && pending.extraBindings)
    runInstaller("the extra bindings", [&] { pending.extraBindings(*container); });
  for (auto& step : context->_installers) {
    if (!step.isMono) {
      runInstaller("an installer", [&] { step.function(*container); });
      continue;
    }
    MonoInstaller* mono = step.mono.Get();
    if (!mono) continue;
    // Has to come before InstallBindings, whose Container() call would otherwise throw.
    mono->_container = container;
    runInstaller(Di::TypeNameOf(typeid(*mono)) + ".InstallBindings", [&] { mono->InstallBindings(); });
  }
  // Every Injectable component of the scene, inactive ones too, in scene order.
  for (auto& root : scene.roots()) {
    root->Walk([&](GameObject& go) {
      for (auto& c : go.components())
        if (auto* target = dynamic_cast<IInjectable*>(c.get())) container->QueueForInject(*target);
    });
  }
  // Comes last: the bindings and the queued components must be in place, as building creates the
  // non-lazy services and injects the scene's components.
  container->Build();
}

void DiContexts::OnStarted(Scene& scene) {
  if (Entry* e = EntryOf(scene)) e->container->Initialize();
}

void DiContexts::OnUnloading(Scene& scene) {
  Entry* e = EntryOf(scene);
  if (!e) return;
  // Disposed now but kept in the entry, so the scene's components can still reach services in
  // OnDestroy. The flag hides it from lookups until ReleaseUnloaded drops it.
  e->container->Dispose();
  e->unloaded = true;
}

void DiContexts::ReleaseUnloaded() {
  std::vector<std::shared_ptr<DiContainer>> gone;
  for (auto& e : _entries)
    if (e.unloaded) gone.push_back(std::move(e.container));
  if (gone.empty()) return;
  // Entries go before the containers do, so code run by a destructor finds no half-released entry
  // in the list.
  _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.unloaded; }),
                 _entries.end());
  // Newest first, so a child goes before its parent.
  while (!gone.empty()) gone.pop_back();
}

// ---- DiSceneLoader -------------------------------------------------------------------------------

std::shared_ptr<AsyncOperation> DiSceneLoader::LoadSceneAsync(const std::string& sceneName, LoadSceneMode mode,
                                                              std::function<void(DiContainer&)> extraBindings,
                                                              LoadSceneRelationship relationship) {
  auto op = LoadSceneWithMode(sceneName, mode);
  if (!op) return nullptr;
  // Registered only once the load has started, so an unknown name leaves no request behind. This
  // is in time because setup runs later, in a frame. A plain load registers nothing, and its
  // context's settings decide the parent.
  if (extraBindings || relationship != LoadSceneRelationship::None)
    DiContexts::Current().ExpectLoad(sceneName, std::move(extraBindings), relationship, _container.weak_from_this());
  return op;
}

}  // namespace Engine
