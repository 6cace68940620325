#pragma once
// The older, container-less scene loader: static loads and unloads with global events.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/di/scene_context.h"

namespace Vennik::SceneManager {

// A multicast event with the scene name as argument: the engine's event, whose Invoke logs a
// throwing listener ("Exception in a scene event listener: ...") and goes on with the others.
class SceneEvent : public Engine::Event<const std::string&> {
 public:
  void Invoke(const std::string& sceneName) const;
};

class SceneManager {
 public:
  static inline SceneEvent OnSceneLoad;
  static inline SceneEvent OnSceneUnload;
  // Names requested for loading and not yet unloaded.
  static inline std::vector<std::string> LoadedScenes;

  // Ignored when the name is listed. onComplete, then OnSceneLoad, when that scene has loaded.
  static void LoadSceneAsync(const std::string& sceneName, Engine::LoadSceneMode mode,
                             std::function<void()> onComplete);
  // Ignored unless the name is listed. onComplete, then OnSceneUnload, when it has unloaded.
  static void UnloadSceneAsync(const std::string& sceneName, std::function<void()> onComplete);
  // Loads additively, waits closeTime seconds of real time, then unloads with onComplete.
  static void LoadAndCloseScene(const std::string& sceneName, float closeTime, std::function<void()> onComplete);
  // Unloads (without callbacks) every listed scene whose name the predicate accepts.
  static void UnloadAllAsync(const std::function<bool(const std::string&)>& predicate);
};

}  // namespace Vennik::SceneManager
