#pragma once
// Static batching: the meshes of objects that never move are combined, per shared material, into
// one mesh in the space of a root object, so a renderer draws each material once. The combined
// batches live on the root's StaticBatchRoot component.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh.h"
#include "engine/rendering/mesh_renderer.h"

namespace Engine {
class GameObject;
}

namespace Core::Rendering {

class StaticBatchRoot : public Engine::Component {
 public:
  struct Batch {
    std::shared_ptr<Engine::Material> material;
    std::shared_ptr<Engine::Mesh> mesh;  // in the root's local space
    std::vector<Engine::Handle<Engine::MeshRenderer>> members;
  };
  const std::vector<Batch>& Batches() const { return _batches; }
  // Whether the renderer is drawn through one of this root's batches.
  bool Contains(const Engine::MeshRenderer* renderer) const;

 private:
  friend struct StaticBatching;
  std::vector<Batch> _batches;
};

struct StaticBatching {
  // Combines every object that has a mesh filter with a mesh and a mesh renderer with a material;
  // others, and an object given twice or already batched under this root, are skipped. Each call
  // adds its own batches to the root's and drops those whose objects are all gone.
  static StaticBatchRoot* Combine(const std::vector<Engine::GameObject*>& objects, Engine::GameObject* root);
};

}  // namespace Core::Rendering
