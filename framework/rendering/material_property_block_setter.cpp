/*
 * Puts a list of property values on a renderer by reading its override block into a member,
 * applying the entries and writing the result back.
 */
#include "framework/rendering/material_property_block_setter.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace Vennik::Optimization::MaterialPropertyBlock {

Engine::Renderer* MaterialPropertyBlockSetter::Renderer() {
  // A failed lookup leaves the handle empty, so the next call searches again and can find a
  // renderer added since.
  if (!_renderer) _renderer = Engine::Handle<Engine::Renderer>(GetComponent<Engine::Renderer>());
  return _renderer.Get();
}

void MaterialPropertyBlockSetter::SetBlock() {
  Engine::Renderer* renderer = Renderer();
  if (!renderer) {
    Engine::Debug::LogError("MaterialPropertyBlockSetter on '" + name() + "' found no renderer on its object");
    return;
  }
  if (!_propertyBlock) {
    Engine::Debug::LogError("MaterialPropertyBlockSetter on '" + name() + "' has no property block data");
    return;
  }
  renderer->GetPropertyBlock(_materialPropertyBlock);
  for (const auto& property : _propertyBlock->Properties)
    if (property) property->Apply(_materialPropertyBlock);
  renderer->SetPropertyBlock(_materialPropertyBlock);
}

}  // namespace Vennik::Optimization::MaterialPropertyBlock
