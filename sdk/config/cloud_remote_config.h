#pragma once
// The game's cloud remote-config service as the SDK reads it: the current value of a key, as
// text. The game fetches and activates the values; the SDK only reads them under its override
// keys.

#include <functional>
#include <optional>
#include <string>

namespace Orv::Internal::GameConfig {

class ICloudRemoteConfig {
 public:
  virtual ~ICloudRemoteConfig() = default;
  // The value under `key`, absent when the service has none. May throw while the service is not
  // ready.
  virtual std::optional<std::string> GetValue(const std::string& key) = 0;
};

}  // namespace Orv::Internal::GameConfig
