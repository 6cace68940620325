#pragma once
// Per-object material values written into a renderer's override block instead of a material
// copy, so that many objects keep sharing one material.

#include <memory>

#include "engine/core/math.h"
#include "engine/rendering/material_property_block.h"
#include "engine/rendering/texture.h"

namespace Vennik::Optimization::MaterialPropertyBlock {

// One property value as authored data.
class BasePropertyData {
 public:
  virtual ~BasePropertyData() = default;
  virtual void Apply(Engine::MaterialPropertyBlock& block) const = 0;
};

// "_Color".
class MainColorData : public BasePropertyData {
 public:
  explicit MainColorData(Engine::Color color = Engine::Color::white()) : _color(color) {}
  static int PropertyId();
  Engine::Color color() const { return _color; }
  void Apply(Engine::MaterialPropertyBlock& block) const override;

 private:
  Engine::Color _color;
};

// "_EmissionColor".
class EmissionColorData : public BasePropertyData {
 public:
  explicit EmissionColorData(Engine::Color color = Engine::Color::black()) : _color(color) {}
  static int PropertyId();
  Engine::Color color() const { return _color; }
  void Apply(Engine::MaterialPropertyBlock& block) const override;

 private:
  Engine::Color _color;
};

// "_MainTex"; without a texture it leaves the property alone.
class MainTextureData : public BasePropertyData {
 public:
  explicit MainTextureData(std::shared_ptr<Engine::Texture> texture = nullptr) : _texture(std::move(texture)) {}
  static int PropertyId();
  const std::shared_ptr<Engine::Texture>& texture() const { return _texture; }
  void Apply(Engine::MaterialPropertyBlock& block) const override;

 private:
  std::shared_ptr<Engine::Texture> _texture;
};

}  // namespace Vennik::Optimization::MaterialPropertyBlock
