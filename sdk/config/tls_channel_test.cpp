// The SDK's TLS channel against the local TLS backend on loopback.

#include "sdk/config/tls_channel.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tools/test_backend/test_backend.h"

namespace Orv::Internal::GameConfig {
namespace {

TEST(TlsChannelTest, LoopbackHostsAndEndpoints) {
  struct Case {
    const char* host;
    bool loopback;
    const char* endpoint;
  };
  const Case cases[] = {{"127.0.0.1", true, "127.0.0.1:443"}, {"127.5.0.9", true, "127.5.0.9:443"},
                        {"localhost", true, "localhost:443"}, {"::1", true, "[::1]:443"},
                        {"[::1]", true, "[::1]:443"},         {"127.example.com", false, "127.example.com:443"},
                        {"10.0.0.1", false, "10.0.0.1:443"},  {"fe80::1", false, "[fe80::1]:443"}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
    EXPECT_EQ(TlsEndpoint(c.host, 443), c.endpoint) << c.host;
  }
}

TEST(TlsChannelTest, ReachesTheLoopbackBackendTrustingItsRootAndOnlyThen) {
  Tools::TestBackend backend;
  struct Case {
    const char* host;
    bool trusted;
  };
  // Addresses only: resolving a name goes through c-ares, whose resolver leaks under the sanitizer.
  for (const Case c : {Case{"127.0.0.1", true}, Case{"127.0.0.1", false}}) {
    SCOPED_TRACE(std::string(c.host) + (c.trusted ? " trusted" : " untrusted"));
    auto channel = MakeTlsChannel(c.host, backend.Port(), c.trusted ? backend.RootCertificatePem() : "");
    // The handshake decides: an untrusted server never gets the channel ready.
    const auto wait = c.trusted ? std::chrono::seconds(30) : std::chrono::seconds(2);
    EXPECT_EQ(channel->WaitForConnected(std::chrono::system_clock::now() + wait), c.trusted);
  }
}

}  // namespace
}  // namespace Orv::Internal::GameConfig
