/*
 * Keeps the live player record and its stored entry in PlayerPrefs in step. Construction stores
 * the default if there is no entry, reads the entry over a copy of the default, brings numbers
 * into range and picks a flag on a first run. Before a repair overwrites damaged data, KeepAside
 * copies the entry under another key; if that copy fails, the repair is not stored.
 */
#include "meta/user/user_data_controller.h"

#include <chrono>
#include <ctime>
#include <functional>

#include "engine/core/bounded_json.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "game/data/system_language.h"

namespace Core::Data::User {

namespace {

using Engine::PlayerPrefs;

// UTC with the largest unit first, so the keys sort by time as text. Two calls within one second
// give the same stamp.
std::string Timestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// The stored entry as text, or nothing when it holds a number.
std::optional<std::string> StoredText(const std::string& key) {
  // A number gives back whichever default it is handed, so two reads with different defaults tell
  // it from text. An entry that really is "\x01" fails the first test but reads the same again,
  // and is returned.
  std::string a = PlayerPrefs::GetString(key, "\x01");
  if (a != "\x01") return a;
  if (PlayerPrefs::GetString(key, "\x02") == "\x02") return std::nullopt;
  return a;
}

}  // namespace

UserDataController::UserDataController(const UserData& defaultUserData, const FlagContainer& flagContainer)
    : UserDataController(defaultUserData, flagContainer, DeviceSystemLanguage()) {}

UserDataController::UserDataController(const UserData& defaultUserData, const FlagContainer& flagContainer,
                                       std::string systemLanguage)
    : _default(defaultUserData), _record(defaultUserData) {
  // With the default stored first, a first run goes through ReadStoredRecord like any later start.
  if (!PlayerPrefs::HasKey(UserDataKey)) Reset();
  ReadStoredRecord();
  // Stored numbers feed loops, sums and indices: bring each into range before anyone reads it.
  std::vector<std::string> changed = BringIntoRange(_record, _default, flagContainer.Flags.size());
  if (!changed.empty()) {
    std::string names;
    for (const auto& c : changed) names += (names.empty() ? "" : ", ") + c;
    // Without a kept copy the corrected numbers stay in memory only, until something else calls
    // Save.
    if (KeepAside("stored numbers out of range: " + names)) Save();
  }
  // The presence of this key marks the first run as done. Its value is not read, so a flag chosen
  // later is not undone.
  if (PlayerPrefs::HasKey(SelectedFlagKey)) return;
  PickFirstRunFlag(flagContainer, systemLanguage);
}

// Each early return leaves _record as the copy of the default, and Reset stores that same default,
// so memory and store agree.
void UserDataController::ReadStoredRecord() {
  std::optional<std::string> text = StoredText(UserDataKey);
  if (!text) {
    if (KeepAside("it is not text")) Reset();
    return;
  }
  // A broken byte in the nickname must not cost the whole record.
  if (RepairUtf8(*text))
    Engine::Debug::LogWarning("The stored player record had text that is not UTF-8; it was repaired.");
  // The repair changed a local copy only. KeepAside reads the entry again, so a copy put aside
  // still has the original bytes.
  nlohmann::json stored;
  try {
    stored = Engine::Json::Parse(*text);
  } catch (const Engine::JsonError& e) {
    if (KeepAside(std::string("it is ") + e.what())) Reset();
    return;
  }
  if (!stored.is_object()) {
    if (KeepAside("it is not a JSON object")) Reset();
    return;
  }
  // "{}" would quietly start the player over.
  if (HoldsNoRecordMember(stored)) {
    if (KeepAside("it holds none of ProfileInfo, UserProgress and UserEarning")) Reset();
    return;
  }
  std::vector<std::string> problems = ReadOver(_record, stored);
  if (problems.empty()) return;
  std::string names;
  for (const auto& p : problems) names += (names.empty() ? "" : ", ") + p;
  // Keep the text before the unreadable members are lost, then store the repaired record at once so
  // the next start does not keep the same text aside again.
  if (KeepAside("members of the wrong kind keep their default values: " + names)) Save();
}

// Must run before Save or Reset overwrites the entry. True means that a copy exists, new or from
// an earlier start, and that the caller may overwrite.
bool UserDataController::KeepAside(const std::string& reason) {
  const std::string prefix = std::string(UserDataKey) + ".corrupt-";
  std::optional<std::string> text = StoredText(UserDataKey);
  // One copy of a given bad text is enough, however often it is met.
  if (text) {
    for (const auto& existing : PlayerPrefs::Store().Keys()) {
      // rfind from position 0 can match only at the start, so this is a prefix test. A kept number
      // gives no text and so never equals `text`.
      if (existing.rfind(prefix, 0) != 0 || StoredText(existing) != text) continue;
      _keptAsideKey = existing;
      Engine::Debug::LogError("The stored player record could not be read whole (" + reason +
                              "); the same text is already kept under \"" + existing + "\".");
      return true;
    }
  }
  std::string key = prefix + Timestamp();
  // Looks for a free name, so no earlier copy is overwritten: the second one within a second ends
  // in "-2", the next in "-3".
  for (int n = 2; PlayerPrefs::HasKey(key); ++n) key = prefix + Timestamp() + "-" + std::to_string(n);
  bool kept;
  if (text) {
    kept = PlayerPrefs::SetString(key, *text);
  } else {
    // A number: an int reads the same whatever the default, a float does not read as an int.
    int a = PlayerPrefs::GetInt(UserDataKey, 0), b = PlayerPrefs::GetInt(UserDataKey, 1);
    // A stored 42 reads as 42 twice and is copied as an int; a float reads as 0 and then 1, so it
    // is copied as a float.
    kept = a == b ? PlayerPrefs::SetInt(key, a) : PlayerPrefs::SetFloat(key, PlayerPrefs::GetFloat(UserDataKey));
  }
  if (!kept) {
    Engine::Debug::LogError("The stored player record could not be read whole (" + reason +
                            "), and keeping it aside failed; it is left as it is.");
    return false;
  }
  _keptAsideKey = key;
  Engine::Debug::LogError("The stored player record could not be read whole (" + reason + "); it was kept under \"" +
                          key + "\".");
  return true;
}

// An unknown id that is both chosen and owned is listed twice, once under each name. The order is
// formations, cups, skins, with the chosen id before its list.
std::vector<std::string> UserDataController::ReportUnknownReferences(const StoreContainer& store,
                                                                     const FormationContainer& formations) {
  const UserEarning& e = _record.UserEarning;
  auto formation = [&](int id) { return formations.GetFormation(id) != nullptr; };
  auto cup = [&](int id) { return store.FindCup(id) != nullptr; };
  auto skin = [&](int id) { return store.FindSkin(id) != nullptr; };
  std::vector<std::string> unknown;
  auto one = [&](const char* name, int id, const std::function<bool(int)>& exists) {
    if (!exists(id)) unknown.push_back(std::string("UserEarning.") + name + " " + std::to_string(id));
  };
  one("CurrentFormationLevelId", e.CurrentFormationLevelId, formation);
  for (int id : e.OwnedFormationLevels) one("OwnedFormationLevels", id, formation);
  one("CurrentCupId", e.CurrentCupId, cup);
  for (int id : e.OwnedCups) one("OwnedCups", id, cup);
  one("CurrentSkinId", e.CurrentSkinId, skin);
  for (int id : e.OwnedSkins) one("OwnedSkins", id, skin);
  if (!unknown.empty()) {
    std::string names;
    for (const auto& u : unknown) names += (names.empty() ? "" : ", ") + u;
    Engine::Debug::LogError("The stored player record names what the catalogues do not have: " + names +
                            "; they are kept but cannot be shown or used.");
  }
  return unknown;
}

// The key is written after the record, so a start cut off between the two picks the flag again
// next time.
void UserDataController::PickFirstRunFlag(const FlagContainer& flagContainer, const std::string& systemLanguage) {
  _record.UserEarning.FlagIndex = flagContainer.IndexOf(flagContainer.FlagForLanguage(systemLanguage));
  Save();
  PlayerPrefs::SetInt(SelectedFlagKey, _record.UserEarning.FlagIndex);
}

void UserDataController::Save() {
  // Keep what is shown equal to what is stored.
  if (RepairUtf8(_record.ProfileInfo.Nickname))
    Engine::Debug::LogWarning("The nickname had text that is not UTF-8; it was repaired before saving.");
  PlayerPrefs::SetString(UserDataKey, ToIndentedJson(_record));
}

// Changes the store only. _record keeps its values, and a later Save would write them over the
// default.
void UserDataController::Reset() { PlayerPrefs::SetString(UserDataKey, ToIndentedJson(_default)); }

}  // namespace Core::Data::User
