#pragma once
// One scene-wide pool of objects keyed by template path. Copies are made through the scene's DI
// container (when it injected the pool) so their components get their dependencies, wait inactive
// under the pool's object, and are handed out still inactive: the caller activates them.
// The pool holds weak handles only: a copy destroyed elsewhere simply drops out of it.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/di/di_container.h"
#include "framework/pools/poolable_object.h"
#include "framework/routines/component_singleton.h"

namespace Vennik::PoolManager {

class ScenePoolManager : public ComponentSingleton<ScenePoolManager>, public Engine::Injectable<ScenePoolManager> {
 public:
  static constexpr int DefaultPoolSize = 3;

  // Editor data: filled into the pool when the component starts.
  std::vector<PoolableObject> PoolableObjects;

  void Construct(Engine::DiContainer& container) { _container = &container; }

  // Makes the template's queue when missing, then `count` inactive copies in it.
  void CreatePool(const std::string& itemTemplate, int count);

  static Engine::GameObject* Spawn(const std::string& itemTemplate);
  static Engine::GameObject* Spawn(const std::string& itemTemplate, Engine::Transform* parent);
  static Engine::GameObject* Spawn(const std::string& itemTemplate, Engine::Vector3 position);
  static Engine::GameObject* Spawn(const std::string& itemTemplate, Engine::Vector3 position, Engine::Vector3 scale);
  static Engine::GameObject* Spawn(const std::string& itemTemplate, Engine::Transform* parent,
                                   Engine::Vector3 position);
  static Engine::GameObject* Spawn(const std::string& itemTemplate, Engine::Vector3 position,
                                   Engine::Quaternion rotation);
  static Engine::GameObject* Spawn(const std::string& itemTemplate, Engine::Transform* parent, Engine::Vector3 position,
                                   Engine::Quaternion rotation, Engine::Vector3 scale);

  static void Recycle(Engine::GameObject* copy);
  // After `delay` seconds of real time (never during the call).
  static void Recycle(Engine::GameObject* copy, float delay);

  // Idle copies of the template that still exist.
  int AvailableCount(const std::string& itemTemplate);
  int BusyCount();

  void Start() override;

 private:
  Engine::GameObject* SpawnCopy(const std::string& itemTemplate, Engine::Transform* parent, Engine::Vector3 position,
                                Engine::Quaternion rotation, Engine::Vector3 scale);
  void RecycleCopy(Engine::GameObject* copy);
  Engine::GameObject* TakeIdle(std::deque<Engine::Handle<Engine::GameObject>>& queue);
  void PruneBusy();

  struct Busy {
    Engine::Handle<Engine::GameObject> copy;
    std::string itemTemplate;
  };

  std::map<std::string, std::deque<Engine::Handle<Engine::GameObject>>> _availableObjectsDict;
  std::map<int64_t, Busy> _busyObjectsDict;  // by the copy's instance id
  Engine::DiContainer* _container = nullptr;
};

}  // namespace Vennik::PoolManager
