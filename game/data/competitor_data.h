#pragma once
// Run-time records of opponents, bracket entrants and leaderboard entries.

#include <memory>
#include <string>

#include "game/data/sprite.h"

namespace Core::Data {

struct CompetitorData {
  std::string Nickname;
  Sprite ProfilePicture;  // may be null
  int TrophyCount = 0;

  explicit CompetitorData(std::string nickname) : Nickname(std::move(nickname)) {}
  CompetitorData(std::string nickname, Sprite profilePicture, int trophyCount)
      : Nickname(std::move(nickname)), ProfilePicture(std::move(profilePicture)), TrophyCount(trophyCount) {}
};

// One bracket pairing; who won is decided (and written here) when the next round is built.
struct MatchUpData {
  bool IsFirstWon = false;
  std::shared_ptr<CompetitorData> FirstCompetitor;
  std::shared_ptr<CompetitorData> SecondCompetitor;

  MatchUpData(std::shared_ptr<CompetitorData> firstCompetitor, std::shared_ptr<CompetitorData> secondCompetitor)
      : FirstCompetitor(std::move(firstCompetitor)), SecondCompetitor(std::move(secondCompetitor)) {}
};

struct TournamentData {
  int TeamCount = 0;
};

}  // namespace Core::Data
