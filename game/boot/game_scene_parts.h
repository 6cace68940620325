#pragma once
// The "Game" scene as a list of parts. Each module contributes the objects it needs through one
// registered part; the scene builder runs the parts in the order they were added and then makes
// the scene context whose installer binds what the parts referenced.

#include <functional>
#include <string>
#include <vector>

#include "game/boot/installers.h"

namespace Engine {
class GameObject;
class Runtime;
}  // namespace Engine

namespace Core::Boot {

class BootState;

// What a part builds into: the installer's references and the objects later parts hang their
// own under (null until the part that makes them has run).
struct GameSceneBuild {
  Engine::Runtime& runtime;
  BootState& state;
  GameInstaller::References refs;
  Engine::GameObject* playerRackContainer = nullptr;  // the rack the player throws at goes under it
  Engine::GameObject* enemyRackContainer = nullptr;   // the player's own formation goes under it
  Engine::GameObject* canvas = nullptr;
  Engine::GameObject* playerSide = nullptr;  // each side's object carries its health and figure
  Engine::GameObject* enemySide = nullptr;
};

using GameScenePart = std::function<void(GameSceneBuild&)>;

// The runtime's parts of the "Game" scene: runtime.Service<GameSceneParts>().
class GameSceneParts {
 public:
  GameSceneParts() = default;
  explicit GameSceneParts(Engine::Runtime&) {}

  // A name added twice, or an empty part, is refused with an error line.
  bool Add(const std::string& name, GameScenePart part);
  std::vector<std::string> Names() const;
  void BuildAll(GameSceneBuild& build) const;

 private:
  struct Entry {
    std::string name;
    GameScenePart part;
  };
  std::vector<Entry> _parts;
};

}  // namespace Core::Boot
