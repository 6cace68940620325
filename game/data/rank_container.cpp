/*
 * Loads the two rank ladders, both through ReadRanks, keeping the order of the asset.
 */
#include "game/data/rank_container.h"

#include "game/data/asset_reader.h"

namespace Core::Data {

namespace {

// Both ladders use one record shape, so house ranks are read with a fee and prize too; either may
// be 0. Names are not checked for repeats, so a rank is best identified by its position in the
// list.
std::vector<std::shared_ptr<RankData>> ReadRanks(AssetReader& r, const std::string& member) {
  std::vector<std::shared_ptr<RankData>> out;
  for (const auto& n : r.Items(member)) {
    AssetReader rr(n);
    auto rank = std::make_shared<RankData>();
    rank->Name = rr.NonEmptyText("Name");
    rank->Color = rr.Rgba("Color");
    rank->TournamentEnterFee = rr.IntAtLeast("TournamentEnterFee", 0);
    rank->TournamentPrize = rr.IntAtLeast("TournamentPrize", 0);
    rr.Finish();
    out.push_back(std::move(rank));
  }
  return out;
}

}  // namespace

std::shared_ptr<RankContainer> LoadRankContainer(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  auto c = std::make_shared<RankContainer>();
  c->TournamentRanks = ReadRanks(r, "TournamentRanks");
  c->HouseRanks = ReadRanks(r, "HouseRanks");
  r.Finish();
  return c;
}

}  // namespace Core::Data
