/*
 * Answers override lookups from the platform service, asking the provider again on each lookup, so
 * a service that starts or stops later is noticed.
 */
#include "sdk/config/remote_config_cloud_source.h"

#include <memory>

#include "platform/remote_config/remote_config_service.h"

namespace Orv::Internal::GameConfig {

std::optional<std::string> RemoteConfigCloudSource::GetValue(const std::string& key) {
  Platform::RemoteConfigService* service = _service ? _service() : nullptr;
  if (!service) return std::nullopt;
  Platform::ConfigValue value = service->GetValue(key);
  if (!value.Exists()) return std::nullopt;
  return value.StringValue();
}

void RemoteConfigCloudSource::UseFor(OrvGameConfig& config, ServiceProvider service) {
  // The lambda shares ownership, so the source lives as long as any copy of the lambda.
  auto source = std::make_shared<RemoteConfigCloudSource>(std::move(service));
  config.SetCloudRemoteConfig([source]() -> ICloudRemoteConfig* { return source.get(); });
}

}  // namespace Orv::Internal::GameConfig
