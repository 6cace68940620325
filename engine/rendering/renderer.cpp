/*
 * Manages the material slots and answers what value a slot would draw with. Shared materials go
 * into the slots as given; material() and materials() swap them for private copies through
 * OwnCopy. The Resolve methods look in the override block first, then in the slot's material.
 */
#include "engine/rendering/renderer.h"

#include "engine/core/runtime.h"
#include "engine/rendering/rendering_system.h"

namespace Engine {

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  if (_materials.empty())
    _materials.push_back(std::move(material));
  else
    _materials[0] = std::move(material);
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  _materials = std::move(materials);
}

// The slot must exist, as it is not checked here. The reference m lets the copy replace the slot's
// entry in place. An empty slot, or a material already marked with this renderer's id, is returned
// as it is.
std::shared_ptr<Material> Renderer::OwnCopy(size_t slot) {
  auto& m = _materials[slot];
  if (!m || m->_ownerRenderer == GetInstanceID()) return m;
  auto copy = std::make_shared<Material>(*m);
  copy->SetName(m->name() + " (Instance)");
  // Without this mark the next access would copy again.
  copy->_ownerRenderer = GetInstanceID();
  m = std::move(copy);
  return m;
}

std::shared_ptr<Material> Renderer::material() { return _materials.empty() ? nullptr : OwnCopy(0); }

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  for (size_t i = 0; i < _materials.size(); ++i) OwnCopy(i);
  return _materials;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& block) const { block.CopyFrom(_block); }

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) { _block.CopyFrom(block); }

Color Renderer::ResolveColor(int id, size_t slot) const {
  // Presence decides, not value: an override of clear still hides the material's colour.
  if (_block.HasColor(id)) return _block.GetColor(id);
  const Material* m = Slot(slot);
  return m ? m->GetColor(id) : Color::clear();
}

float Renderer::ResolveFloat(int id, size_t slot) const {
  if (_block.HasFloat(id)) return _block.GetFloat(id);
  const Material* m = Slot(slot);
  return m ? m->GetFloat(id) : 0.0f;
}

Vector4 Renderer::ResolveVector(int id, size_t slot) const {
  if (_block.HasVector(id)) return _block.GetVector(id);
  const Material* m = Slot(slot);
  return m ? m->GetVector(id) : Vector4{};
}

std::shared_ptr<Texture> Renderer::ResolveTexture(int id, size_t slot) const {
  if (_block.HasTexture(id)) return _block.GetTexture(id);
  const Material* m = Slot(slot);
  return m ? m->GetTexture(id) : nullptr;
}

void Renderer::Awake() { Runtime::Current().Service<RenderingSystem>().Register(this); }

}  // namespace Engine
