#pragma once
// The platform remote-config service as the SDK's cloud source: the SDK's override keys read the
// game's fetched and activated values.

#include <functional>
#include <optional>
#include <string>

#include "sdk/config/cloud_remote_config.h"
#include "sdk/config/orv_game_config.h"

namespace Platform {
class RemoteConfigService;
}

namespace Orv::Internal::GameConfig {

class RemoteConfigCloudSource final : public ICloudRemoteConfig {
 public:
  // The service of the running game, or null while there is none.
  using ServiceProvider = std::function<Platform::RemoteConfigService*()>;

  explicit RemoteConfigCloudSource(ServiceProvider service) : _service(std::move(service)) {}
  // Absent when there is no service or the key has no value there.
  std::optional<std::string> GetValue(const std::string& key) override;

  // Makes the service the game configuration's cloud source.
  static void UseFor(OrvGameConfig& config, ServiceProvider service);

 private:
  ServiceProvider _service;
};

}  // namespace Orv::Internal::GameConfig
