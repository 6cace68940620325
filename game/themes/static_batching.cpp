/*
 * Merges the meshes of unmoving objects into one mesh per material and keeps the results on a
 * component of the root. Combine drops the dead batches, groups the new objects by material in a
 * temporary list, and then turns each group into a batch. It asks Contains about each renderer, so
 * repeated calls with overlapping lists add an object once.
 */
#include "game/themes/static_batching.h"

#include <algorithm>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace Core::Rendering {

bool StaticBatchRoot::Contains(const Engine::MeshRenderer* renderer) const {
  // The handle of a destroyed renderer gives null too, so a null argument would match it.
  if (!renderer) return false;
  for (const Batch& b : _batches)
    for (const auto& m : b.members)
      if (m.Get() == renderer) return true;
  return false;
}

StaticBatchRoot* StaticBatching::Combine(const std::vector<Engine::GameObject*>& objects, Engine::GameObject* root) {
  if (!root) return nullptr;
  StaticBatchRoot* batchRoot = root->GetComponent<StaticBatchRoot>();
  if (!batchRoot) batchRoot = root->AddComponent<StaticBatchRoot>();
  Engine::Transform* space = root->transform();
  // Batches whose objects are all gone (an environment replaced) are dropped.
  std::erase_if(batchRoot->_batches, [](const StaticBatchRoot::Batch& b) {
    // One living member is enough to keep the whole batch.
    return std::none_of(b.members.begin(), b.members.end(), [](const auto& m) { return m.Get() != nullptr; });
  });

  struct Pending {
    std::shared_ptr<Engine::Material> material;
    std::vector<Engine::Vector3> vertices;
    std::vector<int> triangles;
    std::vector<Engine::Handle<Engine::MeshRenderer>> members;
  };
  std::vector<Pending> pending;
  std::vector<const Engine::GameObject*> seen;
  for (Engine::GameObject* object : objects) {
    if (!object || std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
    seen.push_back(object);
    auto* filter = object->GetComponent<Engine::MeshFilter>();
    auto* renderer = object->GetComponent<Engine::MeshRenderer>();
    if (!filter || !renderer || !filter->sharedMesh() || !renderer->sharedMaterial()) continue;
    if (batchRoot->Contains(renderer)) continue;
    const auto& mesh = *filter->sharedMesh();
    // Materials are compared by pointer, so two with equal settings still make two batches.
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const Pending& p) { return p.material == renderer->sharedMaterial(); });
    if (it == pending.end()) {
      pending.push_back({renderer->sharedMaterial(), {}, {}, {}});
      it = pending.end() - 1;
    }
    // Taken before this mesh's vertices are added, because its indices count from 0: after a mesh
    // of 24 vertices, index 0 becomes 24.
    int base = static_cast<int>(it->vertices.size());
    Engine::Transform* t = object->transform();
    // Through world space into the root's space, which fixes the object's placement as it is at
    // this call.
    for (const Engine::Vector3& v : mesh.vertices())
      it->vertices.push_back(space->InverseTransformPoint(t->TransformPoint(v)));
    for (int index : mesh.triangles()) it->triangles.push_back(base + index);
    it->members.push_back(Engine::Handle<Engine::MeshRenderer>(renderer));
  }
  for (Pending& p : pending) {
    auto mesh = std::make_shared<Engine::Mesh>("Combined Mesh (root: " + root->name() + ")");
    mesh->SetVertices(std::move(p.vertices));
    mesh->SetTriangles(std::move(p.triangles));
    batchRoot->_batches.push_back({p.material, std::move(mesh), std::move(p.members)});
  }
  return batchRoot;
}

}  // namespace Core::Rendering
