#pragma once
// The SDK's one way to a TLS gRPC channel: the configuration client and the analytics transport
// both use it, so they trust the same roots and reach loopback hosts the same way.

#include <grpcpp/channel.h>

#include <memory>
#include <string>
#include <vector>

namespace Orv::Internal::GameConfig {

// 127.x.x.x, localhost and ::1 (bracketed or not).
bool IsLoopbackHost(const std::string& host);
// "host:port", with an IPv6 address in brackets ("[::1]:443").
std::string TlsEndpoint(const std::string& host, int port);
// Where the system's trusted roots are looked for, in order ($SSL_CERT_FILE first).
std::vector<std::string> SystemRootFiles();

// A channel to host:port over TLS (no client certificate) trusting the system's roots and then
// the PEM certificates in extraRoots. It has subchannels of its own, and a loopback host is
// reached without any HTTP proxy.
std::shared_ptr<grpc::Channel> MakeTlsChannel(const std::string& host, int port, const std::string& extraRoots);

}  // namespace Orv::Internal::GameConfig
