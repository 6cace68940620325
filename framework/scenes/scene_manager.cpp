/*
 * Loads and unloads scenes by name on top of the engine's scene manager. A request changes the
 * shared LoadedScenes list at once, so the list doubles as the guard against repeated requests,
 * while a one-shot listener on the engine's event reports the result later. Loading lists the name
 * before asking the engine; unloading removes it first and then asks.
 */
#include "framework/scenes/scene_manager.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "engine/core/guard.h"
#include "engine/core/runtime.h"
#include "framework/routines/routine_manager.h"

namespace Vennik::SceneManager {

// The error arrives as an exception_ptr, so it is rethrown inside Guard, which needs a live
// exception to log under the listener's label.
void SceneEvent::Invoke(const std::string& sceneName) const {
  InvokeEach(
      [](std::exception_ptr error) {
        Engine::Guard("", "a scene event listener", [&] { std::rethrow_exception(error); });
      },
      sceneName);
}

namespace {

bool Listed(const std::string& sceneName) {
  auto& list = SceneManager::LoadedScenes;
  return std::find(list.begin(), list.end(), sceneName) != list.end();
}

void Unlist(const std::string& sceneName) {
  auto& list = SceneManager::LoadedScenes;
  auto it = std::find(list.begin(), list.end(), sceneName);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void SceneManager::LoadSceneAsync(const std::string& sceneName, Engine::LoadSceneMode mode,
                                  std::function<void()> onComplete) {
  if (Listed(sceneName)) return;
  LoadedScenes.push_back(sceneName);
  if (!Engine::LoadSceneWithMode(sceneName, mode)) {
    // The engine refused (and logged) it: a name that never loads must not block later requests.
    Unlist(sceneName);
    return;
  }
  Engine::SceneManager& scenes = Engine::Runtime::Current().Scenes();
  // One listener per request, removed once its scene has loaded.
  auto subscription = std::make_shared<Engine::Subscription>();
  *subscription =
      scenes.OnSceneLoaded([subscription, sceneName, onComplete = std::move(onComplete)](Engine::Scene& scene) {
        // The engine's event fires for other scenes too, so the listener stays in place until its
        // own name turns up.
        if (scene.name() != sceneName) return;
        // Removed before onComplete runs, so a load of the same name started by that callback
        // isn't reported by this listener as well.
        subscription->Reset();
        if (onComplete) onComplete();
        OnSceneLoad.Invoke(sceneName);
      });
}

void SceneManager::UnloadSceneAsync(const std::string& sceneName, std::function<void()> onComplete) {
  if (!Listed(sceneName)) return;
  Unlist(sceneName);
  Engine::SceneManager& scenes = Engine::Runtime::Current().Scenes();
  if (!scenes.UnloadSceneAsync(sceneName)) return;
  auto subscription = std::make_shared<Engine::Subscription>();
  *subscription =
      scenes.OnSceneUnloaded([subscription, sceneName, onComplete = std::move(onComplete)](const std::string& name) {
        if (name != sceneName) return;
        subscription->Reset();
        if (onComplete) onComplete();
        OnSceneUnload.Invoke(sceneName);
      });
}

// The timer starts in the load callback, so loading time doesn't count towards closeTime. When the
// name is already listed the load is ignored, and then no unload is scheduled and onComplete
// doesn't run.
void SceneManager::LoadAndCloseScene(const std::string& sceneName, float closeTime, std::function<void()> onComplete) {
  LoadSceneAsync(sceneName, Engine::LoadSceneMode::Additive,
                 [sceneName, closeTime, onComplete = std::move(onComplete)] {
                   RoutineManager::DoAfterGivenTime(
                       closeTime, [sceneName, onComplete] { UnloadSceneAsync(sceneName, onComplete); });
                 });
}

void SceneManager::UnloadAllAsync(const std::function<bool(const std::string&)>& predicate) {
  // A copy: each name leaves the list as its unload starts.
  auto names = LoadedScenes;
  // A null predicate accepts no name, so nothing is unloaded.
  for (auto& name : names)
    if (predicate && predicate(name)) UnloadSceneAsync(name, nullptr);
}

}  // namespace Vennik::SceneManager
