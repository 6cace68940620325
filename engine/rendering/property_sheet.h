#pragma once
// Named shader values (colours, floats, vectors, textures) keyed by shader property id: the store
// behind materials and per-renderer override blocks.

#include <map>
#include <memory>
#include <string_view>

#include "engine/core/math.h"
#include "engine/rendering/shader.h"
#include "engine/rendering/texture.h"

namespace Engine {

class PropertySheet {
 public:
  void SetColor(std::string_view name, Color value) { SetColor(Shader::PropertyToID(name), value); }
  void SetColor(int id, Color value);
  // Clear (0, 0, 0, 0) when absent.
  Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
  Color GetColor(int id) const;
  bool HasColor(std::string_view name) const { return HasColor(Shader::PropertyToID(name)); }
  bool HasColor(int id) const { return _colors.count(id) != 0; }

  void SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
  void SetFloat(int id, float value);
  float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
  float GetFloat(int id) const;  // 0 when absent
  bool HasFloat(std::string_view name) const { return HasFloat(Shader::PropertyToID(name)); }
  bool HasFloat(int id) const { return _floats.count(id) != 0; }
  // Integers live as floats, as shaders see them.
  void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
  void SetInt(int id, int value) { SetFloat(id, static_cast<float>(value)); }
  int GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
  int GetInt(int id) const { return static_cast<int>(GetFloat(id)); }

  void SetVector(std::string_view name, Vector4 value) { SetVector(Shader::PropertyToID(name), value); }
  void SetVector(int id, Vector4 value);
  Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
  Vector4 GetVector(int id) const;  // zero when absent
  bool HasVector(std::string_view name) const { return HasVector(Shader::PropertyToID(name)); }
  bool HasVector(int id) const { return _vectors.count(id) != 0; }

  // A null texture is refused with an error line; nothing changes.
  void SetTexture(std::string_view name, std::shared_ptr<Texture> value) {
    SetTexture(Shader::PropertyToID(name), std::move(value));
  }
  void SetTexture(int id, std::shared_ptr<Texture> value);
  std::shared_ptr<Texture> GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }
  std::shared_ptr<Texture> GetTexture(int id) const;  // null when absent
  bool HasTexture(std::string_view name) const { return HasTexture(Shader::PropertyToID(name)); }
  bool HasTexture(int id) const { return _textures.count(id) != 0; }

  // Any kind of value under the id.
  bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }
  bool HasProperty(int id) const { return HasColor(id) || HasFloat(id) || HasVector(id) || HasTexture(id); }

  bool isEmpty() const { return _colors.empty() && _floats.empty() && _vectors.empty() && _textures.empty(); }
  // Bumped on every change, so a front end can upload lazily.
  uint64_t version() const { return _version; }

  const std::map<int, Color>& colors() const { return _colors; }
  const std::map<int, float>& floats() const { return _floats; }
  const std::map<int, Vector4>& vectors() const { return _vectors; }
  const std::map<int, std::shared_ptr<Texture>>& textures() const { return _textures; }

 protected:
  void ClearValues();
  void CopyValuesFrom(const PropertySheet& other);

 private:
  std::map<int, Color> _colors;
  std::map<int, float> _floats;
  std::map<int, Vector4> _vectors;
  std::map<int, std::shared_ptr<Texture>> _textures;
  uint64_t _version = 0;
};

}  // namespace Engine
