#include "sdk/config/game_config_grpc_client.h"

#include "sdk/core/log.h"
#include "sdk/core/settings.h"

namespace Orv::Internal::GameConfig {

void GameConfigGRPCClient::Init() {
  const std::string& host = Data::Settings::Instance().GameConfigHost;
  _endpoint = host.empty() ? std::string() : host + ":443";
}

std::string GameConfigGRPCClient::FailureReason() const {
  if (_endpoint.empty()) return "no game-configuration host is set";
  return "no channel to " + _endpoint;
}

void GameConfigGRPCClient::RequestGameConfigAsync(const std::function<void()>& onFailure) {
  Components::Log::Instance().Debug("GameConfig request failed with " + FailureReason(), "RequestGameConfigAsync");
  if (onFailure) onFailure();
}

void GameConfigGRPCClient::FindMe(const std::function<void(const std::string&)>&,
                                  const std::function<void(const std::string&)>& onFailure) {
  if (onFailure) onFailure(FailureReason());
}

}  // namespace Orv::Internal::GameConfig
