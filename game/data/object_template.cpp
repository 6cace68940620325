/*
 * Resolves a stored template path through the engine each time it is used, to test for it, build
 * it or borrow its mesh.
 */
#include "game/data/object_template.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/templates.h"
#include "engine/rendering/mesh_renderer.h"

namespace Core::Data {

// Gives false, not an error, when no runtime is current.
bool ObjectTemplate::IsRegistered() const {
  auto* runtime = Engine::Runtime::TryCurrent();
  return !IsNull() && runtime && runtime->Templates().Has(_path);
}

Engine::GameObject* ObjectTemplate::Instantiate(Engine::Transform* parent) const {
  if (IsNull()) return nullptr;
  return Engine::Instantiate(_path, parent);
}

std::shared_ptr<Engine::Mesh> ObjectTemplate::GetRootMesh() const {
  Engine::GameObject* made = Instantiate();
  if (!made) return nullptr;
  // Shared ownership keeps the mesh alive after the temporary object is destroyed below.
  std::shared_ptr<Engine::Mesh> mesh;
  if (auto* filter = made->GetComponent<Engine::MeshFilter>())
    mesh = filter->sharedMesh();
  else
    Engine::Debug::LogError("The object '" + _path + "' has no mesh filter on its root.");
  Engine::DestroyImmediate(made);
  return mesh;
}

}  // namespace Core::Data
