/*
 * Turns the player record into JSON and back, and checks what comes in. Writing and reading walk
 * the same tables of names and member pointers, so a stored name and its field are paired in one
 * place. ReadOver collects problems and goes on, and the range pass then works on the values it
 * let through. The authored default takes a stricter way through AssetReader, where a bad member
 * ends the load.
 */
#include "meta/user/user_data.h"

#include <climits>
#include <functional>
#include <set>

#include "engine/core/utf8.h"
#include "game/data/asset_reader.h"
#include "game/data/game_assets.h"
#include "game/data/value_bounds.h"

namespace Core::Data::User {

namespace {

// Pairs a JSON name with a pointer to an int member of R, so one loop can reach every listed field
// as `record.*f.member`.
template <class R>
struct IntField {
  const char* name;
  int R::*member;
};
template <class R>
struct ListField {
  const char* name;
  std::vector<int> R::*member;
};

// A progress field left out of this table would be neither written, read, range checked nor loaded
// from the default.
const IntField<UserProgress> kProgressInts[] = {
    {"LastPlayedLevelIndex", &UserProgress::LastPlayedLevelIndex},
    {"TotalWinCountInCurrentHouse", &UserProgress::TotalWinCountInCurrentHouse},
    {"TotalMatchCountInCurrentHouse", &UserProgress::TotalMatchCountInCurrentHouse},
    {"LastPlayedHouseIndex", &UserProgress::LastPlayedHouseIndex},
    {"LastPlayedHouseLevelIndex", &UserProgress::LastPlayedHouseLevelIndex},
    {"TournamentRankIndex", &UserProgress::TournamentRankIndex},
    {"LastPlayedBonusLevelIndex", &UserProgress::LastPlayedBonusLevelIndex},
};
// BringIntoRange and LoadDefaultUserData name these fields one by one, because amounts have a
// lower limit and ids do not. A new entry here needs its own line there.
const IntField<UserEarning> kEarningInts[] = {
    {"CoinAmount", &UserEarning::CoinAmount},     {"TrophyAmount", &UserEarning::TrophyAmount},
    {"FlagIndex", &UserEarning::FlagIndex},       {"CurrentFormationLevelId", &UserEarning::CurrentFormationLevelId},
    {"CurrentCupId", &UserEarning::CurrentCupId}, {"CurrentSkinId", &UserEarning::CurrentSkinId},
};
const ListField<UserEarning> kEarningLists[] = {
    {"OwnedFormationLevels", &UserEarning::OwnedFormationLevels},
    {"OwnedCups", &UserEarning::OwnedCups},
    {"OwnedSkins", &UserEarning::OwnedSkins},
};

// get<int>() converts without a range check, so the range is tested first. 2147483648 is refused,
// and so are 2.5 and 1.0, which are held as floats.
bool IsInt32(const nlohmann::json& j) {
  if (!j.is_number_integer()) return false;
  // Unsigned values are compared as unsigned: read as int64_t, 18446744073709551615 would turn
  // into -1 and pass.
  if (j.is_number_unsigned()) return j.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX);
  int64_t v = j.get<int64_t>();
  return v >= INT_MIN && v <= INT_MAX;
}

// One bad item refuses the whole list, so no shortened list is ever taken over. An empty array
// passes and empties the field.
bool IsInt32List(const nlohmann::json& j) {
  if (!j.is_array()) return false;
  for (const auto& item : j)
    if (!IsInt32(item)) return false;
  return true;
}

}  // namespace

// ordered_json keeps insertion order where plain nlohmann::json sorts the names, so the order of
// the tables and of these statements is the stored order.
nlohmann::ordered_json ToJson(const UserData& record) {
  nlohmann::ordered_json profile;
  profile["Nickname"] = record.ProfileInfo.Nickname;
  nlohmann::ordered_json progress;
  for (const auto& f : kProgressInts) progress[f.name] = record.UserProgress.*f.member;
  nlohmann::ordered_json earning;
  for (const auto& f : kEarningInts) earning[f.name] = record.UserEarning.*f.member;
  for (const auto& f : kEarningLists) earning[f.name] = record.UserEarning.*f.member;
  nlohmann::ordered_json out;
  out["ProfileInfo"] = std::move(profile);
  out["UserProgress"] = std::move(progress);
  out["UserEarning"] = std::move(earning);
  return out;
}

std::string ToIndentedJson(const UserData& record) {
  // With the default strict handler, dump would throw on a broken byte in the nickname.
  return ToJson(record).dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> ReadOver(UserData& record, const nlohmann::json& stored) {
  std::vector<std::string> problems;
  // Null stands for both an absent section and one that is not an object, but only the second is a
  // problem. That lets a partial record read quietly.
  auto section = [&](const char* name) -> const nlohmann::json* {
    auto it = stored.find(name);
    if (it == stored.end()) return nullptr;
    if (!it->is_object()) {
      problems.push_back(name);
      return nullptr;
    }
    return &*it;
  };
  if (const auto* p = section("ProfileInfo")) {
    if (auto it = p->find("Nickname"); it != p->end()) {
      if (it->is_string())
        record.ProfileInfo.Nickname = it->get<std::string>();
      else
        problems.push_back("ProfileInfo.Nickname");
    }
  }
  if (const auto* p = section("UserProgress")) {
    for (const auto& f : kProgressInts) {
      auto it = p->find(f.name);
      if (it == p->end()) continue;
      if (IsInt32(*it))
        record.UserProgress.*f.member = it->get<int>();
      else
        problems.push_back(std::string("UserProgress.") + f.name);
    }
  }
  if (const auto* e = section("UserEarning")) {
    for (const auto& f : kEarningInts) {
      auto it = e->find(f.name);
      if (it == e->end()) continue;
      if (IsInt32(*it))
        record.UserEarning.*f.member = it->get<int>();
      else
        problems.push_back(std::string("UserEarning.") + f.name);
    }
    for (const auto& f : kEarningLists) {
      auto it = e->find(f.name);
      if (it == e->end()) continue;
      if (IsInt32List(*it))
        record.UserEarning.*f.member = it->get<std::vector<int>>();
      else
        problems.push_back(std::string("UserEarning.") + f.name);
    }
  }
  return problems;
}

// The chosen ids and owned lists are left alone here, since only the catalogues can tell whether
// an id exists.
std::vector<std::string> BringIntoRange(UserData& record, const UserData& defaults, size_t flagCount) {
  std::vector<std::string> changed;
  // The message takes the old value before it is overwritten: CoinAmount -5760 is listed with "now
  // 0".
  auto check = [&](const std::string& name, int& value, IntBounds bounds) {
    if (bounds.Contains(value)) return;
    int fixed = bounds.Clamp(value);
    changed.push_back(name + " " + std::to_string(value) + " (" + bounds.Rule() + "; now " + std::to_string(fixed) +
                      ")");
    value = fixed;
  };
  // The std::string makes == compare characters instead of pointers. A field without a rule of its
  // own falls back to StoredCount.
  auto boundsOf = [](const char* name) {
    std::string n = name;
    if (n == "LastPlayedHouseIndex") return Bounds::StoredHouseIndex;
    if (n == "LastPlayedHouseLevelIndex") return Bounds::StoredHouseLevelIndex;
    return Bounds::StoredCount;
  };
  for (const auto& f : kProgressInts)
    check(std::string("UserProgress.") + f.name, record.UserProgress.*f.member, boundsOf(f.name));
  check("UserEarning.CoinAmount", record.UserEarning.CoinAmount, Bounds::StoredCount);
  check("UserEarning.TrophyAmount", record.UserEarning.TrophyAmount, Bounds::StoredCount);
  int& flag = record.UserEarning.FlagIndex;
  // A flag outside the list takes the default's index, not the nearest end: with 3 flags, 99 does
  // not become 2. The default's index is not checked here, so it must fit the list already.
  if (flag < 0 || static_cast<size_t>(flag) >= flagCount) {
    changed.push_back("UserEarning.FlagIndex " + std::to_string(flag) + " (must point into the " +
                      std::to_string(flagCount) + " flags; now " + std::to_string(defaults.UserEarning.FlagIndex) +
                      ")");
    flag = defaults.UserEarning.FlagIndex;
  }
  return changed;
}

// One known name is enough, whatever its value: {"UserEarning": 5} returns false here and is left
// for ReadOver to report.
bool HoldsNoRecordMember(const nlohmann::json& stored) {
  for (const char* name : {"ProfileInfo", "UserProgress", "UserEarning"})
    if (stored.contains(name)) return false;
  return true;
}

bool RepairUtf8(std::string& text) {
  static const std::string kReplacement = "\xEF\xBF\xBD";
  std::string out;
  bool repaired = false;
  for (size_t i = 0; i < text.size();) {
    Engine::Utf8Sequence sequence = Engine::Utf8SequenceAt(text, i);
    if (sequence.whole()) {
      out.append(text, i, sequence.length);
      i += sequence.length;
    } else {
      // One replacement for the longest broken start of a sequence, or for one stray byte.
      out += kReplacement;
      repaired = true;
      // When `valid` is 0, a step of one byte keeps the loop from standing still. For "x\xE2\x82"
      // it is 2, so both bytes share one replacement.
      i += sequence.valid ? sequence.valid : 1;
    }
  }
  if (repaired) text = std::move(out);
  return repaired;
}

std::shared_ptr<UserData> LoadDefaultUserData(const std::string& path, const GameAssets* catalogues) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader root(asset.Root());
  auto record = std::make_shared<UserData>();

  AssetReader profile(root.Member("ProfileInfo"));
  record->ProfileInfo.Nickname = profile.NonEmptyText("Nickname");
  // Finish() refuses members that were not read, so it must follow the last read of its section.
  profile.Finish();

  AssetReader progress(root.Member("UserProgress"));
  for (const auto& f : kProgressInts) record->UserProgress.*f.member = progress.IntAtLeast(f.name, 0);
  progress.Finish();

  AssetReader earning(root.Member("UserEarning"));
  auto& e = record->UserEarning;
  e.CoinAmount = earning.IntAtLeast("CoinAmount", 0);
  e.TrophyAmount = earning.IntAtLeast("TrophyAmount", 0);
  e.FlagIndex = earning.IntAtLeast("FlagIndex", 0);
  e.CurrentFormationLevelId = earning.Int("CurrentFormationLevelId");
  e.CurrentCupId = earning.Int("CurrentCupId");
  e.CurrentSkinId = earning.Int("CurrentSkinId");
  for (const auto& f : kEarningLists) e.*f.member = earning.IntList(f.name);
  earning.Finish();
  root.Finish();

  if (catalogues) {
    // Goes back to the asset for the node, so that Fail can name the member by its path.
    auto node = [&](const std::string& member) { return asset.Root()["UserEarning"][member]; };
    // IntAtLeast has already ruled out negative values, so only the upper end is left to test.
    if (e.FlagIndex >= static_cast<int>(catalogues->Flags->Flags.size()))
      node("FlagIndex")
          .Fail("must be an index into FlagContainer.Flags (" + std::to_string(catalogues->Flags->Flags.size()) +
                " flags)");
    // Ties a chosen id to its owned list, so that all three kinds go through the same checks.
    struct Owned {
      const char* chosen;
      const char* list;
      const char* what;
      std::function<bool(int)> exists;
    };
    const Owned owned[] = {
        {"CurrentFormationLevelId", "OwnedFormationLevels", "formation",
         [&](int id) { return catalogues->Formations->GetFormation(id) != nullptr; }},
        {"CurrentCupId", "OwnedCups", "cup", [&](int id) { return catalogues->Store->FindCup(id) != nullptr; }},
        {"CurrentSkinId", "OwnedSkins", "skin", [&](int id) { return catalogues->Store->FindSkin(id) != nullptr; }},
    };
    for (const auto& o : owned) {
      auto listNode = node(o.list);
      std::set<int> ids;
      for (const auto& item : listNode.Items()) {
        int id = ReadInt(item);
        if (!o.exists(id))
          item.Fail("refers to " + std::string(o.what) + " " + std::to_string(id) +
                    ", which the catalogue does not have");
        // insert().second is false for an id already in the set, so [1, 1] fails at its second
        // item.
        if (!ids.insert(id).second) item.Fail("repeats the " + std::string(o.what) + " " + std::to_string(id));
      }
      auto chosenNode = node(o.chosen);
      int chosen = ReadInt(chosenNode);
      // Existence is tested before ownership, so an id unknown to the catalogue gets that message
      // and not "must be one of".
      if (!o.exists(chosen))
        chosenNode.Fail("refers to " + std::string(o.what) + " " + std::to_string(chosen) +
                        ", which the catalogue does not have");
      if (!ids.count(chosen)) chosenNode.Fail("must be one of " + std::string(o.list));
    }
  }
  return record;
}

}  // namespace Core::Data::User
