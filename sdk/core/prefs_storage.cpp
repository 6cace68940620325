/*
 * Forwards typed reads and writes to the static PlayerPrefs, so the object holds no values of its
 * own. Setters and Delete change the store first and then save it; the reads never save.
 */
#include "sdk/core/prefs_storage.h"

#include "engine/prefs/preferences_store.h"

namespace Orv::Internal::Storage {

using Engine::PlayerPrefs;

bool PrefsStorage::HasKey(const std::string& key) const { return PlayerPrefs::HasKey(key); }

void PrefsStorage::SetString(const std::string& key, const std::string& value) {
  PlayerPrefs::SetString(key, value);
  // Saving must follow the change, or the new value would miss this save. Three setter calls in a
  // row cost three saves.
  PlayerPrefs::Save();
}

void PrefsStorage::SetInt(const std::string& key, int value) {
  PlayerPrefs::SetInt(key, value);
  PlayerPrefs::Save();
}

void PrefsStorage::SetFloat(const std::string& key, float value) {
  PlayerPrefs::SetFloat(key, value);
  PlayerPrefs::Save();
}

std::string PrefsStorage::GetString(const std::string& key, const std::string& def) const {
  return PlayerPrefs::GetString(key, def);
}

int PrefsStorage::GetInt(const std::string& key, int def) const { return PlayerPrefs::GetInt(key, def); }

float PrefsStorage::GetFloat(const std::string& key, float def) const { return PlayerPrefs::GetFloat(key, def); }

void PrefsStorage::Delete(const std::string& key) {
  PlayerPrefs::DeleteKey(key);
  PlayerPrefs::Save();
}

}  // namespace Orv::Internal::Storage
