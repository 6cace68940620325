/*
 * Loads the room's looks from one asset and serves board meshes and environment templates by
 * index. Both colour theme lists go through ReadThemes, while both indexed getters go through At,
 * which holds their range check. The lists store only paths; a template or mesh is made from its
 * path on each request.
 */
#include "game/data/theme_container.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

namespace {

// An index outside the list gives a default ObjectTemplate: with 3 paths, 0 to 2 are valid, -1 and
// 3 are not. The negative test must come before the cast to size_t, which would turn -1 into a
// huge index.
ObjectTemplate At(const std::vector<std::string>& paths, int index) {
  if (index < 0 || index >= static_cast<int>(paths.size())) return {};
  return ObjectTemplate(paths[static_cast<size_t>(index)]);
}

std::vector<std::shared_ptr<ThemeData>> ReadThemes(AssetReader& r, const std::string& member, bool allowEmpty) {
  std::vector<std::shared_ptr<ThemeData>> out;
  for (const auto& n : r.Items(member, allowEmpty)) {
    AssetReader tr(n);
    auto theme = std::make_shared<ThemeData>();
    theme->TableColor01 = tr.Rgba("TableColor01");
    theme->TableColor02 = tr.Rgba("TableColor02");
    theme->WallMainColor = tr.Rgba("WallMainColor");
    theme->WallCornerColor = tr.Rgba("WallCornerColor");
    theme->FloorColor = tr.Rgba("FloorColor");
    tr.Finish();
    out.push_back(std::move(theme));
  }
  return out;
}

}  // namespace

// GetRootMesh is also called on the empty template that At returns for a bad index, so it must
// keep coping with one.
std::shared_ptr<Engine::Mesh> ThemeContainer::GetBoardMesh(int index) const {
  return At(BoardMeshDirs, index).GetRootMesh();
}

ObjectTemplate ThemeContainer::GetEnvironmentTemplate(int index) const { return At(EnvironmentDirs, index); }

std::shared_ptr<ThemeContainer> LoadThemeContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<ThemeContainer>();
  // The colour themes cycle per house, so there must be one.
  c->Themes = ReadThemes(r, "Themes", false);
  // Unlike Themes this list may be empty, so check its size before taking an index modulo it.
  c->BonusLevelThemes = ReadThemes(r, "BonusLevelThemes", true);
  c->Environments = ReadEnvironments(r, "Environments");
  c->BoardTemplateDir = r.Path("BoardTemplateDir");
  c->BoardMeshDirs = r.PathList("BoardMeshDirs");
  c->EnvironmentDirs = r.PathList("EnvironmentDirs");
  r.Finish();
  return c;
}

}  // namespace Core::Data
