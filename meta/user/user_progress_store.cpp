/*
 * Maps each progress key to an int inside the controller's live UserProgress, and both accessors
 * go through that one mapping. A write therefore changes the record in memory at once, but
 * SetProgress does not save it; the caller follows with Save.
 */
#include "meta/user/user_progress_store.h"

namespace Core::Data::User {

using Services::ProgressField;

// Can hand out a mutable reference from a const method because _controller is a reference member,
// whose target does not become const.
int& UserProgressStore::Field(ProgressField field) const {
  UserProgress& p = _controller.Progress();
  switch (field) {
    case ProgressField::LastPlayedHouseIndex: return p.LastPlayedHouseIndex;
    case ProgressField::LastPlayedHouseLevelIndex: return p.LastPlayedHouseLevelIndex;
    case ProgressField::TotalWinCountInCurrentHouse: return p.TotalWinCountInCurrentHouse;
    case ProgressField::TotalMatchCountInCurrentHouse: return p.TotalMatchCountInCurrentHouse;
    case ProgressField::TournamentRankIndex: return p.TournamentRankIndex;
    case ProgressField::LastPlayedBonusLevelIndex: return p.LastPlayedBonusLevelIndex;
  }
  return p.LastPlayedLevelIndex;  // unreachable: every field is listed
}

int UserProgressStore::GetProgress(ProgressField field) const { return Field(field); }
void UserProgressStore::SetProgress(ProgressField field, int value) { Field(field) = value; }

}  // namespace Core::Data::User
