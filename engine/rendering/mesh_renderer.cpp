/*
 * Gives a mesh filter its own copy of a mesh on demand, and builds primitive objects from the
 * runtime's shared mesh and material.
 */
#include "engine/rendering/mesh_renderer.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/rendering/rendering_system.h"

namespace Engine {

std::shared_ptr<Mesh> MeshFilter::mesh() {
  // Any mesh not marked with this filter's id is copied, even another filter's own copy.
  if (!_mesh || _mesh->_ownerFilter == GetInstanceID()) return _mesh;
  auto copy = std::make_shared<Mesh>(*_mesh);
  copy->SetName(_mesh->name() + " Instance");
  copy->_ownerFilter = GetInstanceID();
  _mesh = std::move(copy);
  return _mesh;
}

GameObject* CreatePrimitive(PrimitiveType type, Transform* parent) {
  auto& rendering = Runtime::Current().Service<RenderingSystem>();
  GameObject* go = GameObject::Create(PrimitiveTypeName(type), parent);
  go->AddComponent<MeshFilter>()->SetSharedMesh(rendering.PrimitiveMesh(type));
  go->AddComponent<MeshRenderer>()->SetSharedMaterial(rendering.DefaultMaterial());
  return go;
}

}  // namespace Engine
