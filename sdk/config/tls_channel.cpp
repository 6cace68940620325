#include "sdk/config/tls_channel.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <atomic>
#include <cstdlib>

#include "sdk/config/game_config_grpc_client.h"

namespace Orv::Internal::GameConfig {

namespace {
std::atomic<bool> g_toldOfMissingRoots{false};
}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  for (char c : host)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

std::string TlsEndpoint(const std::string& host, int port) {
  const bool bareIpv6 = host.find(':') != std::string::npos && host.front() != '[';
  return (bareIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::vector<std::string> SystemRootFiles() {
  std::vector<std::string> candidates;
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) candidates.emplace_back(file);
  candidates.emplace_back("/etc/ssl/certs/ca-certificates.crt");
  candidates.emplace_back("/etc/pki/tls/certs/ca-bundle.crt");
  candidates.emplace_back("/etc/ssl/cert.pem");
  return candidates;
}

std::shared_ptr<grpc::Channel> MakeTlsChannel(const std::string& host, int port, const std::string& extraRoots) {
  grpc::SslCredentialsOptions tls;  // no client certificate
  // Always the roots we read ourselves: gRPC's own search of the system store fails noisily when
  // the store is missing.
  tls.pem_root_certs = TrustedRootCertificates(extraRoots, SystemRootFiles(), g_toldOfMissingRoots);
  grpc::ChannelArguments args;
  // One channel per client: no subchannels shared with other channels of the process.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  if (IsLoopbackHost(host)) args.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
  return grpc::CreateCustomChannel(TlsEndpoint(host, port), grpc::SslCredentials(tls), args);
}

}  // namespace Orv::Internal::GameConfig
