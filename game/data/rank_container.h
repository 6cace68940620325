#pragma once
// Rank ladders: the tournament ranks (fee and prize) and the names shown per house.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace Core::Data {

struct RankData {
  std::string Name;
  Engine::Color Color;
  int TournamentEnterFee = 0;
  int TournamentPrize = 0;
};

class RankContainer {
 public:
  std::vector<std::shared_ptr<RankData>> TournamentRanks;
  std::vector<std::shared_ptr<RankData>> HouseRanks;
};

std::shared_ptr<RankContainer> LoadRankContainer(const std::string& path);

}  // namespace Core::Data
