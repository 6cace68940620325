#include "meta/user/user_data_controller.h"

#include <chrono>
#include <ctime>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"
#include "game/data/system_language.h"

namespace Core::Data::User {

namespace {

using Engine::PlayerPrefs;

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
  if (!PlayerPrefs::HasKey(UserDataKey)) Reset();
  ReadStoredRecord();
  if (PlayerPrefs::HasKey(SelectedFlagKey)) return;
  PickFirstRunFlag(flagContainer, systemLanguage);
}

void UserDataController::ReadStoredRecord() {
  std::optional<std::string> text = StoredText(UserDataKey);
  if (!text) {
    KeepAside("it is not text");
    Reset();
    return;
  }
  // A broken byte in the nickname must not cost the whole record.
  if (RepairUtf8(*text)) Engine::Debug::LogWarning("The stored player record had text that is not UTF-8; it was repaired.");
  nlohmann::json stored = nlohmann::json::parse(*text, nullptr, false);
  if (stored.is_discarded() || !stored.is_object()) {
    KeepAside(stored.is_discarded() ? "it is not valid JSON" : "it is not a JSON object");
    Reset();
    return;
  }
  std::vector<std::string> problems = ReadOver(_record, stored);
  if (problems.empty()) return;
  std::string names;
  for (const auto& p : problems) names += (names.empty() ? "" : ", ") + p;
  // The next save replaces the text, so keep it before the unreadable members are lost.
  KeepAside("members of the wrong kind keep their default values: " + names);
}

void UserDataController::KeepAside(const std::string& reason) {
  std::string key = std::string(UserDataKey) + ".corrupt-" + Timestamp();
  for (int n = 2; PlayerPrefs::HasKey(key); ++n)
    key = std::string(UserDataKey) + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  if (auto text = StoredText(UserDataKey)) {
    PlayerPrefs::SetString(key, *text);
  } else {
    // A number: an int reads the same whatever the default, a float does not read as an int.
    int a = PlayerPrefs::GetInt(UserDataKey, 0), b = PlayerPrefs::GetInt(UserDataKey, 1);
    if (a == b) PlayerPrefs::SetInt(key, a);
    else PlayerPrefs::SetFloat(key, PlayerPrefs::GetFloat(UserDataKey));
  }
  _keptAsideKey = key;
  Engine::Debug::LogError("The stored player record could not be read whole (" + reason + "); it was kept under \"" +
                          key + "\".");
}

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

void UserDataController::Reset() { PlayerPrefs::SetString(UserDataKey, ToIndentedJson(_default)); }

}  // namespace Core::Data::User
