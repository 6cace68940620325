#pragma once
// The player record: everything about the player that survives a restart. It is stored whole as
// indented JSON whose members are the fields below, under their names, in this order.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Core::Data {
struct GameAssets;
}

namespace Core::Data::User {

struct ProfileInfo {
  std::string Nickname;
  bool operator==(const ProfileInfo&) const = default;
};

struct UserProgress {
  int LastPlayedLevelIndex = 0;
  int TotalWinCountInCurrentHouse = 0;
  int TotalMatchCountInCurrentHouse = 0;
  int LastPlayedHouseIndex = 0;
  int LastPlayedHouseLevelIndex = 0;
  int TournamentRankIndex = 0;
  int LastPlayedBonusLevelIndex = 0;
  bool operator==(const UserProgress&) const = default;
};

struct UserEarning {
  int CoinAmount = 0;
  int TrophyAmount = 0;
  int FlagIndex = 0;
  int CurrentFormationLevelId = 0;
  int CurrentCupId = 0;
  int CurrentSkinId = 0;
  std::vector<int> OwnedFormationLevels;
  std::vector<int> OwnedCups;
  std::vector<int> OwnedSkins;
  bool operator==(const UserEarning&) const = default;
};

struct UserData {
  User::ProfileInfo ProfileInfo;
  User::UserProgress UserProgress;
  User::UserEarning UserEarning;
  bool operator==(const UserData&) const = default;
};

// The stored form, members in declaration order.
nlohmann::ordered_json ToJson(const UserData& record);
// Indented by four spaces. Text that is not valid UTF-8 is written repaired.
std::string ToIndentedJson(const UserData& record);

// Reads a stored record over `record`: each member present replaces the value, an absent member
// (or a whole absent sub-record) keeps it. A member of the wrong kind also keeps it; the returned
// list names every such member ("UserEarning.CoinAmount"). `stored` must be an object.
std::vector<std::string> ReadOver(UserData& record, const nlohmann::json& stored);

// Brings every stored number into the range the game keeps for it (indices and counts are never
// negative, the house index has an upper limit, the flag index points into `flagCount` flags);
// each member changed is named with its old value, in record order. A replaced flag index takes
// the value of `defaults`.
std::vector<std::string> BringIntoRange(UserData& record, const UserData& defaults, size_t flagCount);

// True when `stored` holds none of the record's members: an empty object is no record at all.
bool HoldsNoRecordMember(const nlohmann::json& stored);

// Replaces every byte sequence that is not UTF-8 with U+FFFD; true when something was replaced.
bool RepairUtf8(std::string& text);

// The authored default record. Every member is required. With `catalogues`, the chosen and owned
// cups, skins and formations must exist, the chosen ones must be owned, and the flag index must
// point into the flag list.
std::shared_ptr<UserData> LoadDefaultUserData(const std::string& path, const GameAssets* catalogues = nullptr);

inline constexpr const char* DefaultUserDataPath = "User/DefaultUserData";

}  // namespace Core::Data::User
