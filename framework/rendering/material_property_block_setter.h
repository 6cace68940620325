#pragma once
// Gives the renderer on its object the values of a PropertyBlockData through the renderer's
// override block, once when the component wakes. The data comes with the component and the
// renderer must be on the object by then (add it first, or build the object inactive).

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/rendering/material_property_block.h"
#include "engine/rendering/renderer.h"
#include "framework/rendering/property_block_data.h"

namespace Vennik::Optimization::MaterialPropertyBlock {

class MaterialPropertyBlockSetter : public Engine::Component {
 public:
  MaterialPropertyBlockSetter() = default;
  explicit MaterialPropertyBlockSetter(std::shared_ptr<const PropertyBlockData> propertyBlock)
      : _propertyBlock(std::move(propertyBlock)) {}

  // Reads the renderer's current overrides (values set by others survive), applies the entries
  // in order and writes the block back. Without data or renderer it logs an error and leaves
  // the renderer alone.
  void SetBlock();

  // The renderer on this object, looked up on first use.
  Engine::Renderer* Renderer();
  const std::shared_ptr<const PropertyBlockData>& propertyBlock() const { return _propertyBlock; }
  void SetPropertyBlock(std::shared_ptr<const PropertyBlockData> data) { _propertyBlock = std::move(data); }

  void Awake() override { SetBlock(); }

 private:
  std::shared_ptr<const PropertyBlockData> _propertyBlock;
  Engine::Handle<Engine::Renderer> _renderer;
  Engine::MaterialPropertyBlock _materialPropertyBlock;
};

}  // namespace Vennik::Optimization::MaterialPropertyBlock
