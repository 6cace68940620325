/*
 * Loads the level catalogue and answers lookups on it. Levels are read first because houses, bonus
 * levels and tournament levels store only level ids, each of which is looked up in the finished
 * list before it is stored. The first broken rule ends the load, so a returned catalogue has no
 * dangling level ids.
 */
#include "game/data/level_container.h"

#include <algorithm>

#include "game/data/asset_reader.h"

namespace Core::Data {

std::shared_ptr<LevelData> LevelContainer::FindLevel(int id) const {
  for (const auto& level : Levels)
    if (level && level->Id == id) return level;
  return nullptr;
}

std::shared_ptr<HouseData> LevelContainer::FindHouse(int id) const {
  for (const auto& house : Houses)
    if (house && house->Id == id) return house;
  return nullptr;
}

// Cup counts come from integer division of the id: levels 305 and 612 hold 3 and 6 cups, so the
// result is 6. Null entries are skipped.
int LevelContainer::MaxCupCount() const {
  int most = 0;
  for (const auto& level : Levels)
    if (level) most = std::max(most, level->CupCount());
  return most;
}

namespace {

// Fails on the id's own node, so the error points at the list entry that holds the unknown level.
// It works only once c.Levels is filled.
void RequireLevel(const LevelContainer& c, const Engine::DataNode& idNode) {
  int id = ReadInt(idNode);
  if (!c.FindLevel(id)) idNode.Fail("refers to level " + std::to_string(id) + ", which Levels does not have");
}

}  // namespace

std::shared_ptr<LevelContainer> LoadLevelContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<LevelContainer>();

  std::vector<Engine::DataNode> levelIds;
  for (const auto& n : r.Items("Levels")) {
    AssetReader lr(n);
    // The minimum id of 100 gives 100 / 100 = 1 cup; 99 would give 0.
    auto level = std::make_shared<LevelData>();
    // A rack holds at least one cup, and the cup count is read off the id.
    level->Id = lr.IntAtLeast("Id", 100);
    level->TemplateDir = lr.Path("TemplateDir");
    lr.Finish();
    levelIds.push_back(n["Id"]);
    c->Levels.push_back(std::move(level));
  }
  // Checked before any house is read, so every later reference has exactly one possible target.
  RequireUniqueIds(levelIds, "level id");

  auto houseNodes = r.Items("Houses");
  // The training house is played once; the houses after it repeat, so there must be one.
  if (houseNodes.size() < 2) r.Member("Houses").Fail("must hold the training house and at least one more");
  std::vector<Engine::DataNode> houseIds;
  for (const auto& n : houseNodes) {
    AssetReader hr(n);
    auto house = std::make_shared<HouseData>();
    house->Id = hr.Int("Id");
    auto levelNodes = hr.Items("Levels");
    // Violation yields a rule text only when the count is out of bounds; that text completes the
    // message.
    if (auto rule = Bounds::HouseLevelCount.Violation(static_cast<long long>(levelNodes.size())))
      n["Levels"].Fail("holds " + std::to_string(levelNodes.size()) + " levels; the count " + *rule);
    for (const auto& idNode : levelNodes) {
      // Only existence is checked: a house may list the same level more than once, and the order
      // of the asset is kept.
      RequireLevel(*c, idNode);
      house->Levels.push_back(ReadInt(idNode));
    }
    house->TotalMatchCount = hr.IntIn("TotalMatchCount", Bounds::HouseTotalMatchCount);
    // League mode completes the house at this many wins, within the matches it allows.
    house->TotalWinCount = hr.IntIn("TotalWinCount", Bounds::HouseTotalWinCount);
    // Each number can be within its own bounds and the pair still be impossible: 5 wins in 5
    // matches pass, 6 wins in 5 do not.
    if (house->TotalWinCount > house->TotalMatchCount)
      n["TotalWinCount"].Fail("must not exceed TotalMatchCount (" + std::to_string(house->TotalMatchCount) + ")");
    house->TotalThrowCount = hr.IntIn("TotalThrowCount", Bounds::HouseTotalThrowCount);
    hr.Finish();
    houseIds.push_back(n["Id"]);
    c->Houses.push_back(std::move(house));
  }
  RequireUniqueIds(houseIds, "house id");

  // As with houses, entries must name known levels, and repeats are not refused.
  for (const auto& idNode : r.Items("BonusLevels")) {
    RequireLevel(*c, idNode);
    c->BonusLevels.push_back(ReadInt(idNode));
  }
  for (const auto& idNode : r.Items("TournamentLevels")) {
    RequireLevel(*c, idNode);
    c->TournamentLevels.push_back(ReadInt(idNode));
  }
  r.Finish();
  return c;
}

}  // namespace Core::Data
