/*
 * Maps paths to factories that build object trees; registering a path again replaces its factory.
 */
#include "engine/core/templates.h"

#include "engine/core/runtime.h"

namespace Engine {

void TemplateRegistry::Register(const std::string& path, TemplateFactory factory) {
  _factories[path] = std::move(factory);
}

bool TemplateRegistry::Has(const std::string& path) const { return _factories.count(path) > 0; }

GameObject* TemplateRegistry::Instantiate(const std::string& path, Transform* parent) const {
  auto it = _factories.find(path);
  if (it == _factories.end()) {
    Debug::LogError("The template '" + path + "' is not registered.");
    return nullptr;
  }
  // Stays null when the factory throws, since the guard logs the exception and returns, so callers
  // must expect null for registered paths too.
  GameObject* made = nullptr;
  Runtime::Guard(nullptr, ("instantiating " + path).c_str(), [&] { made = it->second(parent); });
  return made;
}

GameObject* Instantiate(const std::string& path, Transform* parent) {
  return Runtime::Current().Templates().Instantiate(path, parent);
}

}  // namespace Engine
