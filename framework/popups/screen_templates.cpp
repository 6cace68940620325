/*
 * Keeps the screens in the order added and replays them onto a template registry and a popup
 * manager.
 */
#include "framework/popups/screen_templates.h"

#include "engine/core/log.h"

namespace Vennik::PopupSystem::Scripts {

bool ScreenTemplates::AddEntry(std::type_index type, std::string typeName, const std::string& path,
                               Engine::TemplateFactory factory, std::function<void(PopupManager&)> map) {
  for (const Entry& e : _entries) {
    // Either match refuses: a known type under a new path fails just like a new type under a used
    // path.
    if (e.type == type || e.path == path) {
      Engine::Debug::LogError("ScreenTemplates: " + typeName + " at \"" + path + "\" refused; \"" + e.path +
                              "\" already holds " + e.typeName);
      return false;
    }
  }
  if (!factory) {
    Engine::Debug::LogError("ScreenTemplates: " + typeName + " at \"" + path + "\" has no factory");
    return false;
  }
  _entries.push_back({type, std::move(typeName), path, std::move(factory), std::move(map)});
  return true;
}

void ScreenTemplates::RegisterWith(Engine::TemplateRegistry& templates, PopupManager& manager) const {
  for (const Entry& e : _entries) {
    // Only the factory is skipped for a known path; the type is still mapped, so a second manager
    // sharing the registry gets its screens too.
    if (!templates.Has(e.path)) templates.Register(e.path, e.factory);
    e.map(manager);
  }
}

std::vector<std::string> ScreenTemplates::Paths() const {
  std::vector<std::string> out;
  for (const Entry& e : _entries) out.push_back(e.path);
  return out;
}

}  // namespace Vennik::PopupSystem::Scripts
