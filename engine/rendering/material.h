#pragma once
// Materials: a shader name and its values by property name. Materials are shared assets: a
// change to one shows on every renderer that draws it (see Renderer::material for an own copy).

#include <memory>
#include <string>

#include "engine/rendering/property_sheet.h"

namespace Engine {

class Renderer;

class Material : public PropertySheet {
 public:
  // A new material starts with the main colour "_Color" white, as the standard shader does.
  explicit Material(std::string shader = "Standard", std::string name = "New Material");
  // Same shader and values; the copy belongs to no renderer.
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

  const std::string& name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& shader() const { return _shader; }
  void SetShader(std::string shader) { _shader = std::move(shader); }

  using PropertySheet::SetColor;
  // The main colour "_Color".
  Color color() const { return GetColor(MainColorId()); }
  void SetColor(Color value) { SetColor(MainColorId(), value); }
  // The main texture "_MainTex".
  std::shared_ptr<Texture> mainTexture() const { return GetTexture(MainTextureId()); }
  void SetMainTexture(std::shared_ptr<Texture> texture) { SetTexture(MainTextureId(), std::move(texture)); }

  // Replaces every value with the other material's; the shader stays.
  void CopyPropertiesFromMaterial(const Material& other) { CopyValuesFrom(other); }

  static int MainColorId();
  static int MainTextureId();

 private:
  friend class Renderer;
  std::string _shader;
  std::string _name;
  int64_t _ownerRenderer = 0;  // instance id of the renderer that made this copy, 0 for assets
};

}  // namespace Engine
