/*
 * Loads the formations and finds them by level id. The loader can check each id against an already
 * loaded level catalogue.
 */
#include "game/data/formation_container.h"

#include "game/data/asset_reader.h"
#include "game/data/level_container.h"

namespace Core::Data {

// A linear search that skips null entries. Loaded ids are unique, so the first match is then the
// only one; a list changed in code has no such guarantee.
std::shared_ptr<FormationData> FormationContainer::GetFormation(int levelId) const {
  for (const auto& f : Formations)
    if (f && f->LevelId == levelId) return f;
  return nullptr;
}

std::shared_ptr<FormationContainer> LoadFormationContainer(const std::string& path, const LevelContainer* levels) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<FormationContainer>();
  std::vector<Engine::DataNode> ids;
  for (const auto& n : r.Items("Formations")) {
    AssetReader fr(n);
    auto f = std::make_shared<FormationData>();
    // The node is kept, not just its value, so that both the level check and the uniqueness check
    // work on this exact member.
    auto idNode = fr.Member("LevelId");
    f->LevelId = ReadInt(idNode);
    // Without a catalogue the reference goes unchecked.
    if (levels && !levels->FindLevel(f->LevelId))
      idNode.Fail("refers to level " + std::to_string(f->LevelId) + ", which LevelContainer.Levels does not have");
    f->Icon = fr.Picture("Icon");
    f->Price = fr.IntAtLeast("Price", 0);
    fr.Finish();
    ids.push_back(idNode);
    c->Formations.push_back(std::move(f));
  }
  RequireUniqueIds(ids, "formation level id");
  r.Finish();
  return c;
}

}  // namespace Core::Data
