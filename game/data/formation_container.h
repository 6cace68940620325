#pragma once
// Formations: layouts of the player's own cups, each the rack of a level of the catalogue.

#include <memory>
#include <string>
#include <vector>

#include "game/data/sprite.h"

namespace Core::Data {

class LevelContainer;

struct FormationData {
  int LevelId = 0;
  Sprite Icon;
  int Price = 0;
};

class FormationContainer {
 public:
  std::vector<std::shared_ptr<FormationData>> Formations;

  // First formation with that level id, or null.
  std::shared_ptr<FormationData> GetFormation(int levelId) const;
};

// With `levels`, every formation's level id must be a level of that catalogue.
std::shared_ptr<FormationContainer> LoadFormationContainer(const std::string& path,
                                                           const LevelContainer* levels = nullptr);

}  // namespace Core::Data
