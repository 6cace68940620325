#pragma once
// The store's catalogue of cup designs and character skins.

#include <memory>
#include <string>
#include <vector>

#include "game/data/object_template.h"
#include "game/data/sellable.h"

namespace Core::Data {

struct CupData : ISellable {
  int Id = 0;
  int Price = 0;
  Sprite Icon;
  std::string MeshDir;

  int GetPrice() const override { return Price; }
  Sprite GetIcon() const override { return Icon; }
  // The object whose root carries the cup mesh.
  ObjectTemplate GetTemplate() const { return ObjectTemplate(MeshDir); }
  // The cup design's mesh, for the cups of a rack.
  std::shared_ptr<Engine::Mesh> GetMesh() const { return GetTemplate().GetRootMesh(); }
};

struct SkinData : ISellable {
  int Id = 0;
  int Price = 0;
  Sprite Icon;
  std::string TemplateDir;

  int GetPrice() const override { return Price; }
  Sprite GetIcon() const override { return Icon; }
  ObjectTemplate GetTemplate() const { return ObjectTemplate(TemplateDir); }
};

class StoreContainer {
 public:
  // The store's random picks answer this id when nothing is left to buy, so no item may have it.
  static constexpr int ReservedNoItemId = 101;

  std::vector<std::shared_ptr<CupData>> Cups;
  std::vector<std::shared_ptr<SkinData>> Skins;

  std::shared_ptr<CupData> FindCup(int id) const;
  std::shared_ptr<SkinData> FindSkin(int id) const;
};

std::shared_ptr<StoreContainer> LoadStoreContainer(const std::string& path);

}  // namespace Core::Data
