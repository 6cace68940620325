#include "game/scene/game_scene_parts.h"

#include "engine/core/log.h"

namespace Core {

bool GameSceneParts::Add(const std::string& name, GameScenePart part) {
  if (!part) {
    Engine::Debug::LogError("Game scene part \"" + name + "\" refused: it builds nothing");
    return false;
  }
  for (const Entry& e : _parts) {
    if (e.name == name) {
      Engine::Debug::LogError("Game scene part \"" + name + "\" refused: the name is taken");
      return false;
    }
  }
  _parts.push_back({name, std::move(part)});
  return true;
}

std::vector<std::string> GameSceneParts::Names() const {
  std::vector<std::string> out;
  for (const Entry& e : _parts) out.push_back(e.name);
  return out;
}

void GameSceneParts::BuildAll(GameSceneBuild& build) const {
  // A copy: a part may add parts for a later build, never for this one.
  auto parts = _parts;
  for (const Entry& e : parts) e.part(build);
}

}  // namespace Core
