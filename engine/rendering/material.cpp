/*
 * Sets up new and copied materials, and looks up the main property ids once, on first use.
 */
#include "engine/rendering/material.h"

namespace Engine {

int Material::MainColorId() {
  static const int id = Shader::PropertyToID("_Color");
  return id;
}

int Material::MainTextureId() {
  static const int id = Shader::PropertyToID("_MainTex");
  return id;
}

Material::Material(std::string shader, std::string name) : _shader(std::move(shader)), _name(std::move(name)) {
  SetColor(MainColorId(), Color::white());
}

// _ownerRenderer is not copied, so it keeps its default 0.
Material::Material(const Material& other) : PropertySheet(other), _shader(other._shader), _name(other._name) {}

}  // namespace Engine
