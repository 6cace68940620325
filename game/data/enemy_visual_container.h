#pragma once
// Opponent models, as template paths.

#include <memory>
#include <string>
#include <vector>

#include "game/data/object_template.h"

namespace Core::Data {

class EnemyVisualContainer {
 public:
  EnemyVisualContainer() = default;
  explicit EnemyVisualContainer(std::vector<std::string> enemyDirs) : _enemyDirs(std::move(enemyDirs)) {}

  const std::vector<std::string>& EnemyDirs() const { return _enemyDirs; }
  // Null for an index below 0 or not below the list size.
  ObjectTemplate GetEnemyVisual(int index) const;
  // A uniformly random entry; null when the list is empty.
  ObjectTemplate GetRandomEnemy() const;

 private:
  std::vector<std::string> _enemyDirs;
};

std::shared_ptr<EnemyVisualContainer> LoadEnemyVisualContainer(const std::string& path);

}  // namespace Core::Data
