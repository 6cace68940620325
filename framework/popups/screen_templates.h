#pragma once
// The one place where screens say how they are built: each screen type with its template path
// and factory. Whoever makes a popup manager registers them all with it at once, so a screen is
// added by one Add and never wired by hand in a scene builder.

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/templates.h"
#include "framework/popups/popup_manager.h"

namespace Engine {
class Runtime;
}

namespace Vennik::PopupSystem::Scripts {

class ScreenTemplates {
 public:
  ScreenTemplates() = default;
  explicit ScreenTemplates(Engine::Runtime&) {}  // the runtime's catalogue: runtime.Service<ScreenTemplates>()

  // Adds screen type T built by `factory` under `path`. A type or a path added twice is refused
  // with an error line (the first stays).
  template <class T>
  bool Add(const std::string& path, Engine::TemplateFactory factory) {
    return AddEntry(std::type_index(typeid(T)), Engine::TypeName<T>(), path, std::move(factory),
                    [path](PopupManager& manager) { manager.RegisterTemplate<T>(path); });
  }

  // Registers each factory with `templates` (a path already there is kept: another runtime part
  // made it) and maps each type on `manager`, in the order added.
  void RegisterWith(Engine::TemplateRegistry& templates, PopupManager& manager) const;

  std::vector<std::string> Paths() const;

 private:
  struct Entry {
    std::type_index type;
    std::string typeName;
    std::string path;
    Engine::TemplateFactory factory;
    std::function<void(PopupManager&)> map;
  };
  bool AddEntry(std::type_index type, std::string typeName, const std::string& path, Engine::TemplateFactory factory,
                std::function<void(PopupManager&)> map);

  std::vector<Entry> _entries;
};

}  // namespace Vennik::PopupSystem::Scripts
