/*
 * Turns each authored value into one write on an override block, under a shader property id that
 * is looked up by name on first use and kept in a function-local static. Nothing here touches a
 * renderer: the caller supplies the block and writes it back.
 */
#include "framework/rendering/base_property_data.h"

#include "engine/rendering/shader.h"

namespace Vennik::Optimization::MaterialPropertyBlock {

int MainColorData::PropertyId() {
  static const int id = Engine::Shader::PropertyToID("_Color");
  return id;
}

void MainColorData::Apply(Engine::MaterialPropertyBlock& block) const { block.SetColor(PropertyId(), _color); }

int EmissionColorData::PropertyId() {
  static const int id = Engine::Shader::PropertyToID("_EmissionColor");
  return id;
}

void EmissionColorData::Apply(Engine::MaterialPropertyBlock& block) const { block.SetColor(PropertyId(), _color); }

int MainTextureData::PropertyId() {
  static const int id = Engine::Shader::PropertyToID("_MainTex");
  return id;
}

void MainTextureData::Apply(Engine::MaterialPropertyBlock& block) const {
  if (_texture) block.SetTexture(PropertyId(), _texture);
}

}  // namespace Vennik::Optimization::MaterialPropertyBlock
