#pragma once
// Owner of the one live player record. Everyone reads and changes the record in place through
// Profile(), Progress() and Earning() and then calls Save(), which stores the whole record under
// "UserDataKey". The record is never saved on a timer, at pause or at quit.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/flag_container.h"
#include "game/data/formation_container.h"
#include "game/data/store_container.h"
#include "meta/user/user_data.h"

namespace Core::Data::User {

class UserDataController {
 public:
  static constexpr const char* UserDataKey = "UserDataKey";
  static constexpr const char* SelectedFlagKey = "SelectedFlagKey";

  // Seeds a first run from the default record and the device's language; later runs read the
  // stored record over a copy of the default. The default itself is never changed.
  UserDataController(const UserData& defaultUserData, const FlagContainer& flagContainer);
  UserDataController(const UserData& defaultUserData, const FlagContainer& flagContainer, std::string systemLanguage);

  ProfileInfo& Profile() { return _record.ProfileInfo; }
  UserProgress& Progress() { return _record.UserProgress; }
  UserEarning& Earning() { return _record.UserEarning; }
  const UserData& Record() const { return _record; }

  void Save();
  // Stores the default record under "UserDataKey".
  void Reset();

  // Says once, with an error line, which owned or chosen cups, skins and formations of the stored
  // record the catalogues do not have. They are kept: a later catalogue may have them again.
  // The names of the unknown ones ("UserEarning.OwnedCups 42"); empty when all are known.
  std::vector<std::string> ReportUnknownReferences(const StoreContainer& store, const FormationContainer& formations);

  // Where an unreadable stored record was kept at construction, if one was.
  const std::optional<std::string>& KeptAsideKey() const { return _keptAsideKey; }

 private:
  void ReadStoredRecord();
  // False when the copy could not be stored.
  bool KeepAside(const std::string& reason);
  void PickFirstRunFlag(const FlagContainer& flagContainer, const std::string& systemLanguage);

  UserData _default;
  UserData _record;
  std::optional<std::string> _keptAsideKey;
};

}  // namespace Core::Data::User
