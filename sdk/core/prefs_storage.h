#pragma once
// The SDK's access to the stored-preferences store. Every write is saved at once.

#include <string>

#include "sdk/core/auto_singleton.h"

namespace Orv::Internal::Storage {

class PrefsStorage : public Components::AutoSingleton<PrefsStorage> {
 public:
  bool HasKey(const std::string& key) const;
  void SetString(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  // The stored value, or `def` when the key is absent (or holds another type).
  std::string GetString(const std::string& key, const std::string& def) const;
  int GetInt(const std::string& key, int def) const;
  float GetFloat(const std::string& key, float def) const;
  void Delete(const std::string& key);

 private:
  friend class Components::AutoSingleton<PrefsStorage>;
  PrefsStorage() = default;
};

}  // namespace Orv::Internal::Storage
