/*
 * Hands out opponent models by index or at random and loads their paths from an asset, with the
 * random pick going through the same bounds check as the indexed one.
 */
#include "game/data/enemy_visual_container.h"

#include "engine/core/random.h"
#include "game/data/asset_reader.h"

namespace Core::Data {

ObjectTemplate EnemyVisualContainer::GetEnemyVisual(int index) const {
  if (index < 0 || index >= static_cast<int>(_enemyDirs.size())) return {};
  return ObjectTemplate(_enemyDirs[static_cast<size_t>(index)]);
}

ObjectTemplate EnemyVisualContainer::GetRandomEnemy() const {
  // With an empty list no index passes the check in GetEnemyVisual, so any number drawn gives a
  // null template.
  return GetEnemyVisual(Engine::Random::Range(0, static_cast<int>(_enemyDirs.size())));
}

std::shared_ptr<EnemyVisualContainer> LoadEnemyVisualContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<EnemyVisualContainer>(r.PathList("EnemyDirs"));
  // Must follow the PathList read, because it reports members not yet asked for and would
  // otherwise refuse EnemyDirs itself.
  r.Finish();
  return c;
}

}  // namespace Core::Data
