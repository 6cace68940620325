#pragma once
// Base of everything drawn with materials: mesh, line and trail renderers. Holds the material
// slots and the per-renderer override block; a window front end reads them, headless code sets
// them.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/rendering/material.h"
#include "engine/rendering/material_property_block.h"

namespace Engine {

class Renderer : public Component {
 public:
  // The first slot's material as assigned: shared with whoever else draws it.
  std::shared_ptr<Material> sharedMaterial() const { return _materials.empty() ? nullptr : _materials[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return _materials; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);

  // This renderer's own copy of the first slot's material, made on first access ("<name>
  // (Instance)") and kept in the slot, so changes to it show on this renderer only. Null when the
  // slot is empty.
  std::shared_ptr<Material> material();
  // Puts a material in the first slot, like SetSharedMaterial; a later material() copies it
  // unless this renderer made it.
  void SetMaterial(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }
  // Own copies of every slot.
  std::vector<std::shared_ptr<Material>> materials();

  // Copies the override block into `block` (replacing what it held).
  void GetPropertyBlock(MaterialPropertyBlock& block) const;
  // Copies `block` in; an empty block removes the overrides.
  void SetPropertyBlock(const MaterialPropertyBlock& block);
  bool HasPropertyBlock() const { return !_block.isEmpty(); }
  const MaterialPropertyBlock& propertyBlock() const { return _block; }

  // What would be drawn for a property of a slot: the override, else the material's value.
  Color ResolveColor(int id, size_t slot = 0) const;
  float ResolveFloat(int id, size_t slot = 0) const;
  Vector4 ResolveVector(int id, size_t slot = 0) const;
  std::shared_ptr<Texture> ResolveTexture(int id, size_t slot = 0) const;

  void Awake() override;

 private:
  std::shared_ptr<Material> OwnCopy(size_t slot);
  const Material* Slot(size_t slot) const { return slot < _materials.size() ? _materials[slot].get() : nullptr; }
  std::vector<std::shared_ptr<Material>> _materials;
  MaterialPropertyBlock _block;
};

}  // namespace Engine
