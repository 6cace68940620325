#include "meta/progression/house_index.h"

namespace Core::Controller::Game {

int NormalizedHouseIndex(int houseIndex, int houseCount) {
  if (houseIndex <= 0 || houseCount <= 1) return 0;
  return 1 + (houseIndex - 1) % (houseCount - 1);
}

std::shared_ptr<Data::HouseData> CatalogueHouse(const Data::LevelContainer& levels, int houseIndex) {
  if (levels.Houses.empty()) return nullptr;
  int count = static_cast<int>(levels.Houses.size());
  return levels.Houses[static_cast<size_t>(NormalizedHouseIndex(houseIndex, count))];
}

int LevelCountOfHouse(const Data::LevelContainer& levels, int houseIndex) {
  auto house = CatalogueHouse(levels, houseIndex);
  return house ? static_cast<int>(house->Levels.size()) : 0;
}

}  // namespace Core::Controller::Game
