#pragma once
// The level catalogue: every rack of the game, the houses that order them, and the bonus and
// tournament level lists.

#include <memory>
#include <string>
#include <vector>

#include "game/data/object_template.h"

namespace Core::Data {

// One level: its rack template. Id / 100 is the number of cups of the rack.
struct LevelData {
  int Id = 0;
  std::string TemplateDir;

  int CupCount() const { return Id / 100; }
  ObjectTemplate GetTemplate() const { return ObjectTemplate(TemplateDir); }
};

struct HouseData {
  int Id = 0;
  std::vector<int> Levels;
  int TotalMatchCount = 0;
  int TotalWinCount = 0;
  int TotalThrowCount = 0;
};

class LevelContainer {
 public:
  std::vector<std::shared_ptr<LevelData>> Levels;
  // Index 0 is the training house; remote configuration may replace the whole list.
  std::vector<std::shared_ptr<HouseData>> Houses;
  std::vector<int> BonusLevels;
  std::vector<int> TournamentLevels;

  // First level with the id, or null.
  std::shared_ptr<LevelData> FindLevel(int id) const;
  std::shared_ptr<HouseData> FindHouse(int id) const;
  // The largest rack of the catalogue (0 when there are no levels).
  int MaxCupCount() const;
};

std::shared_ptr<LevelContainer> LoadLevelContainer(const std::string& path);

}  // namespace Core::Data
