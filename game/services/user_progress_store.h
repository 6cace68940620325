#pragma once
// What the match's logic needs of the player record. The game declares it; the meta layer
// implements it over UserDataController and the composition root binds it.

#include <string>

namespace Core::Services {

enum class ProgressField {
  LastPlayedHouseIndex,
  LastPlayedHouseLevelIndex,
  TotalWinCountInCurrentHouse,
  TotalMatchCountInCurrentHouse,
  TournamentRankIndex,
  LastPlayedBonusLevelIndex,
};

class IUserProgressStore {
 public:
  virtual ~IUserProgressStore() = default;
  // Reads and writes the live record in memory; Save stores the whole record.
  virtual int GetProgress(ProgressField field) const = 0;
  virtual void SetProgress(ProgressField field, int value) = 0;
  virtual int CurrentFormationLevelId() const = 0;
  virtual std::string Nickname() const = 0;
  virtual void Save() = 0;
};

}  // namespace Core::Services
