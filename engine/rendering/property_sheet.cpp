/*
 * Keeps each kind of value in its own map, so one id may hold a colour and a float at the same
 * time. Lookups fall back to a neutral value without inserting it, which leaves the Has checks
 * truthful. Each accepted write raises the version, even when the new value equals the old.
 */
#include "engine/rendering/property_sheet.h"

#include "engine/core/log.h"

namespace Engine {

void PropertySheet::SetColor(int id, Color value) {
  _colors[id] = value;
  ++_version;
}

Color PropertySheet::GetColor(int id) const {
  auto it = _colors.find(id);
  return it == _colors.end() ? Color::clear() : it->second;
}

void PropertySheet::SetFloat(int id, float value) {
  _floats[id] = value;
  ++_version;
}

float PropertySheet::GetFloat(int id) const {
  auto it = _floats.find(id);
  return it == _floats.end() ? 0.0f : it->second;
}

void PropertySheet::SetVector(int id, Vector4 value) {
  _vectors[id] = value;
  ++_version;
}

Vector4 PropertySheet::GetVector(int id) const {
  auto it = _vectors.find(id);
  return it == _vectors.end() ? Vector4{} : it->second;
}

void PropertySheet::SetTexture(int id, std::shared_ptr<Texture> value) {
  // Returns before the version is raised, so a refused call looks like no change and an earlier
  // texture stays.
  if (!value) {
    Debug::LogError("SetTexture refused a null texture for '" + Shader::PropertyName(id) + "'");
    return;
  }
  _textures[id] = std::move(value);
  ++_version;
}

std::shared_ptr<Texture> PropertySheet::GetTexture(int id) const {
  auto it = _textures.find(id);
  return it == _textures.end() ? nullptr : it->second;
}

void PropertySheet::ClearValues() {
  _colors.clear();
  _floats.clear();
  _vectors.clear();
  _textures.clear();
  ++_version;
}

void PropertySheet::CopyValuesFrom(const PropertySheet& other) {
  _colors = other._colors;
  _floats = other._floats;
  _vectors = other._vectors;
  _textures = other._textures;
  // Counts on from this sheet's own number instead of taking the other's, so a reader that
  // remembers the old one still sees a change.
  ++_version;
}

}  // namespace Engine
