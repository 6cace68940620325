#pragma once
// Meshes on objects: MeshFilter holds the mesh, MeshRenderer draws it with its materials.

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/rendering/mesh.h"
#include "engine/rendering/renderer.h"

namespace Engine {

class GameObject;
class Transform;

class MeshFilter : public Component {
 public:
  std::shared_ptr<Mesh> sharedMesh() const { return _mesh; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }
  // This filter's own copy ("<name> Instance"), made on first access; null without a mesh.
  std::shared_ptr<Mesh> mesh();
  void SetMesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }

 private:
  std::shared_ptr<Mesh> _mesh;
};

class MeshRenderer : public Renderer {};

// An object named after the primitive with a MeshFilter holding the runtime's shared primitive
// mesh and a MeshRenderer drawing the default material. Colliders are the physics module's.
GameObject* CreatePrimitive(PrimitiveType type, Transform* parent = nullptr);

}  // namespace Engine
