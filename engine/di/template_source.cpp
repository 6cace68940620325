/*
 * Builds an object tree from a template path or, when the path is empty, from a factory; with
 * neither it logs an error and returns null.
 */
#include "engine/di/template_source.h"

#include "engine/core/runtime.h"

namespace Engine {

GameObject* TemplateSource::Build(Transform* parent) const {
  if (!_path.empty()) return Runtime::Current().Templates().Instantiate(_path, parent);
  if (!_factory) {
    Debug::LogError("No template given to instantiate.");
    return nullptr;
  }
  // Stays null if the guarded factory throws.
  GameObject* made = nullptr;
  Runtime::Guard(nullptr, "instantiating a template factory", [&] { made = _factory(parent); });
  return made;
}

std::string TemplateSource::Describe() const {
  return _path.empty() ? std::string("from a factory") : "'" + _path + "'";
}

}  // namespace Engine
