/*
 * Loads the cups and skins of the store from one asset and looks them up by id. The loader gives
 * each list item its own AssetReader, passes its id through ReadItemId, and gathers the id nodes
 * of a list for one uniqueness check at its end. The lookups then return shared pointers to the
 * loaded items, not copies.
 */
#include "game/data/store_container.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

// A linear scan that skips null entries and gives nullptr for an unknown id. If the list held
// duplicates the first would win; the loader's uniqueness check rules that out for loaded cups.
std::shared_ptr<CupData> StoreContainer::FindCup(int id) const {
  for (const auto& cup : Cups)
    if (cup && cup->Id == id) return cup;
  return nullptr;
}

std::shared_ptr<SkinData> StoreContainer::FindSkin(int id) const {
  for (const auto& skin : Skins)
    if (skin && skin->Id == id) return skin;
  return nullptr;
}

namespace {

int ReadItemId(AssetReader& r) {
  auto n = r.Member("Id");
  int id = ReadInt(n);
  if (id == StoreContainer::ReservedNoItemId)
    n.Fail("must not be " + std::to_string(StoreContainer::ReservedNoItemId) +
           " (the store's answer for \"nothing left to buy\")");
  return id;
}

}  // namespace

std::shared_ptr<StoreContainer> LoadStoreContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<StoreContainer>();
  std::vector<Engine::DataNode> ids;
  for (const auto& n : r.Items("Cups")) {
    AssetReader ir(n);
    auto cup = std::make_shared<CupData>();
    cup->Id = ReadItemId(ir);
    cup->Price = ir.IntAtLeast("Price", 0);
    cup->Icon = ir.Picture("Icon");
    cup->MeshDir = ir.Path("MeshDir");
    ir.Finish();
    ids.push_back(n["Id"]);
    c->Cups.push_back(std::move(cup));
  }
  RequireUniqueIds(ids, "cup id");
  // Emptied so that skins are compared only with skins: a cup and a skin may both have id 3.
  ids.clear();
  for (const auto& n : r.Items("Skins")) {
    AssetReader ir(n);
    auto skin = std::make_shared<SkinData>();
    skin->Id = ReadItemId(ir);
    skin->Price = ir.IntAtLeast("Price", 0);
    skin->Icon = ir.Picture("Icon");
    skin->TemplateDir = ir.Path("TemplateDir");
    ir.Finish();
    ids.push_back(n["Id"]);
    c->Skins.push_back(std::move(skin));
  }
  RequireUniqueIds(ids, "skin id");
  r.Finish();
  return c;
}

}  // namespace Core::Data
