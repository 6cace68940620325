#pragma once
// The SDK's client of the maker's game-configuration service (gRPC over TLS on port 443, the host
// from the settings). This client opens no channel: every call fails at once, the way a failed
// call ends, and the SDK carries on with its defaults and the cloud overrides. An empty host (the
// shipped setting) means the service is unavailable.

#include <functional>
#include <string>

namespace Orv::Internal::GameConfig {

class GameConfigGRPCClient {
 public:
  // Reads the endpoint: the settings' GameConfigHost and port 443, or nothing for an empty host.
  void Init();
  // "host:443", or empty.
  const std::string& Endpoint() const { return _endpoint; }

  // The configuration fetch; never throws, a failure ends in onFailure (with a debug line).
  void RequestGameConfigAsync(const std::function<void()>& onFailure);
  // The country lookup; the reply's country, or the failure's text.
  void FindMe(const std::function<void(const std::string& country)>& onReply,
              const std::function<void(const std::string& error)>& onFailure);
  // Cancels nothing.
  void Quit() {}

 private:
  std::string FailureReason() const;
  std::string _endpoint;
};

}  // namespace Orv::Internal::GameConfig
