/*
 * Turns the environment and city assets into typed lists. Each loader opens its asset, walks the
 * records through an AssetReader of their own and calls Finish on every reader once its members
 * have been read.
 */
#include "game/data/environment_container.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

// The id nodes are gathered beside the parsed records because the uniqueness check works on nodes,
// not ints, and can run only when the whole list is known.
std::vector<EnvironmentData> ReadEnvironments(AssetReader& reader, const std::string& member) {
  std::vector<EnvironmentData> out;
  std::vector<Engine::DataNode> ids;
  for (const auto& n : reader.Items(member, true)) {
    AssetReader er(n);
    EnvironmentData e;
    e.Id = er.Int("Id");
    e.Template = ObjectTemplate(er.Path("Template"));
    er.Finish();
    ids.push_back(n["Id"]);
    out.push_back(std::move(e));
  }
  RequireUniqueIds(ids, "environment id");
  return out;
}

std::shared_ptr<EnvironmentContainer> LoadEnvironmentContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<EnvironmentContainer>();
  c->Environments = ReadEnvironments(r, "Environments");
  r.Finish();
  return c;
}

std::shared_ptr<CityContainer> LoadCityContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<CityContainer>();
  // The records carry nothing, so the length of Cities is all that the asset contributes.
  for (const auto& n : r.Items("Cities", true)) {
    AssetReader(n).Finish();  // a city record has no fields
    c->Cities.push_back(CityData{});
  }
  r.Finish();
  return c;
}

}  // namespace Core::Data
