/*
 * Moves copies between two records: a queue of idle handles per template, and a busy map that
 * remembers which template each handed-out copy came from. Spawning takes from the front of a
 * queue, refills it when nothing usable is left, places the copy and marks it busy. Recycling uses
 * the busy entry to find the queue the copy goes back to. The static calls forward to the
 * singleton instance, which owns both records.
 */
#include "framework/pools/scene_pool_manager.h"

#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "framework/routines/routine_manager.h"

namespace Vennik::PoolManager {

using Engine::GameObject;
using Engine::Handle;
using Engine::Quaternion;
using Engine::Transform;
using Engine::Vector3;

void ScenePoolManager::Start() {
  for (const PoolableObject& entry : PoolableObjects) CreatePool(entry.ItemTemplate, entry.PoolSize);
}

// Appends to what the queue already holds, so a repeated call enlarges the pool. The first failed
// instantiation ends the loop, and copies made before it stay usable.
void ScenePoolManager::CreatePool(const std::string& itemTemplate, int count) {
  auto& queue = _availableObjectsDict[itemTemplate];
  for (int i = 0; i < count; ++i) {
    GameObject* copy = _container ? _container->InstantiateTemplate(itemTemplate, transform())
                                  : Engine::Instantiate(itemTemplate, transform());
    if (!copy) {
      Engine::Debug::LogError("ScenePoolManager: template '" + itemTemplate + "' could not be instantiated.");
      return;
    }
    copy->SetActive(false);
    queue.push_back(Handle<GameObject>(copy));
  }
}

// A copy may be destroyed while idle, so entries are popped until one resolves to an object not
// waiting for destruction. Null means the queue has run empty.
GameObject* ScenePoolManager::TakeIdle(std::deque<Handle<GameObject>>& queue) {
  while (!queue.empty()) {
    GameObject* copy = queue.front().Get();
    queue.pop_front();
    if (copy && !copy->IsDestroyPending()) return copy;
  }
  return nullptr;
}

void ScenePoolManager::PruneBusy() {
  std::erase_if(_busyObjectsDict, [](const auto& entry) { return !entry.second.copy; });
}

GameObject* ScenePoolManager::SpawnCopy(const std::string& itemTemplate, Transform* parent, Vector3 position,
                                        Quaternion rotation, Vector3 scale) {
  // The reference survives CreatePool, because std::map does not move its elements and the key is
  // already present.
  auto& queue = _availableObjectsDict[itemTemplate];
  GameObject* copy = TakeIdle(queue);
  if (!copy) {
    // An empty queue gets three copies at the default size: one is taken at once and two stay
    // idle. If the template cannot be made, the second take yields null and so does the spawn.
    CreatePool(itemTemplate, DefaultPoolSize);
    copy = TakeIdle(queue);
  }
  if (!copy) return nullptr;
  copy->transform()->SetParent(parent, false);
  copy->transform()->SetLocalPosition(position);
  copy->transform()->SetLocalRotation(rotation);
  copy->transform()->SetLocalScale(scale);
  PruneBusy();
  _busyObjectsDict[copy->GetInstanceID()] = Busy{Handle<GameObject>(copy), itemTemplate};
  return copy;
}

void ScenePoolManager::RecycleCopy(GameObject* copy) {
  if (!copy) return;
  copy->transform()->SetParent(transform(), true);
  copy->SetActive(false);
  auto it = _busyObjectsDict.find(copy->GetInstanceID());
  // A second recycle of the same copy finds no entry and stops here, so it is not queued twice. An
  // object the pool did not spawn is still moved under it and deactivated, but does not become
  // available.
  if (it == _busyObjectsDict.end() || it->second.copy.Get() != copy) return;
  // Copied out first, since erasing the entry destroys the string that the queue lookup needs.
  std::string itemTemplate = it->second.itemTemplate;
  _busyObjectsDict.erase(it);
  _availableObjectsDict[itemTemplate].push_back(Handle<GameObject>(copy));
}

int ScenePoolManager::AvailableCount(const std::string& itemTemplate) {
  auto it = _availableObjectsDict.find(itemTemplate);
  if (it == _availableObjectsDict.end()) return 0;
  std::erase_if(it->second, [](const Handle<GameObject>& h) { return !h || h->IsDestroyPending(); });
  return static_cast<int>(it->second.size());
}

int ScenePoolManager::BusyCount() {
  PruneBusy();
  return static_cast<int>(_busyObjectsDict.size());
}

GameObject* ScenePoolManager::Spawn(const std::string& t) {
  return Spawn(t, nullptr, Vector3{}, Quaternion::identity(), Vector3::one());
}
GameObject* ScenePoolManager::Spawn(const std::string& t, Transform* parent) {
  return Spawn(t, parent, Vector3{}, Quaternion::identity(), Vector3::one());
}
GameObject* ScenePoolManager::Spawn(const std::string& t, Vector3 position) {
  return Spawn(t, nullptr, position, Quaternion::identity(), Vector3::one());
}
GameObject* ScenePoolManager::Spawn(const std::string& t, Vector3 position, Vector3 scale) {
  return Spawn(t, nullptr, position, Quaternion::identity(), scale);
}
GameObject* ScenePoolManager::Spawn(const std::string& t, Transform* parent, Vector3 position) {
  return Spawn(t, parent, position, Quaternion::identity(), Vector3::one());
}
GameObject* ScenePoolManager::Spawn(const std::string& t, Vector3 position, Quaternion rotation) {
  return Spawn(t, nullptr, position, rotation, Vector3::one());
}
GameObject* ScenePoolManager::Spawn(const std::string& t, Transform* parent, Vector3 position, Quaternion rotation,
                                    Vector3 scale) {
  return Instance()->SpawnCopy(t, parent, position, rotation, scale);
}

void ScenePoolManager::Recycle(GameObject* copy) { Instance()->RecycleCopy(copy); }

void ScenePoolManager::Recycle(GameObject* copy, float delay) {
  // A handle lets the delayed call skip a copy destroyed in the meantime, where a raw pointer
  // would dangle.
  Handle<GameObject> handle(copy);
  RoutineManager::DoAfterGivenTime(delay, [handle] {
    if (GameObject* alive = handle.Get()) Instance()->RecycleCopy(alive);
  });
}

}  // namespace Vennik::PoolManager
