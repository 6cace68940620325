/*
 * Runs the connectivity probe against small loopback HTTP servers and checks which outcomes count
 * as connected. CheckOnce drives one probe to its end by pumping frames and returns the status, so
 * most tests only set up a server, a provider and the expected answer. The last test goes through
 * the consent manager instead, with the probe address and timeout written into the settings.
 */
#include "sdk_prompts/consent/network_status_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sdk_prompts/consent/consent_test_support.h"

namespace Quillon::UserConsent::Testing {
namespace {

using namespace std::chrono_literals;

// Used against the server that never answers, where the check lasts for the whole timeout; this
// value sets how long that case takes.
constexpr auto kShortTimeout = 300ms;

class NetworkStatusProviderTest : public ConsentTest {
 protected:
  // One check, pumped frame by frame until its answer is in.
  InternetConnectionStatus CheckOnce(NetworkStatusProvider& provider) {
    // A list and not a single value, so that a second call of the handler shows up as a second
    // entry.
    std::vector<InternetConnectionStatus> handed;
    auto check = provider.CheckConnection([&handed](InternetConnectionStatus s) { handed.push_back(s); });
    EXPECT_FALSE(check->Done()) << "the answer never comes inside the call";
    EXPECT_TRUE(FramesUntil([&] { return check->Done(); })) << "no answer";
    // Two more frames after the answer give an unwanted second call the chance to arrive before
    // the list is compared.
    Frames(2);
    EXPECT_EQ(handed, (std::vector<InternetConnectionStatus>{check->Status()})) << "handed over once";
    EXPECT_EQ(provider.ConnectionStatus(), check->Status());
    return check->Status();
  }
};

TEST_F(NetworkStatusProviderTest, OnlySuccessAnswersMeanConnected) {
  const struct {
    int status;
    InternetConnectionStatus expected;
  } cases[] = {{200, InternetConnectionStatus::Connected},
               {204, InternetConnectionStatus::Connected},
               {301, InternetConnectionStatus::NotConnected},
               {404, InternetConnectionStatus::NotConnected},
               {503, InternetConnectionStatus::NotConnected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    LoopbackHttpServer server(LoopbackHttpServer::StatusAnswer(c.status));
    NetworkStatusProvider provider(server.Url(), 2s);
    EXPECT_EQ(provider.ConnectionStatus(), InternetConnectionStatus::Unknown);
    EXPECT_EQ(CheckOnce(provider), c.expected);
    // One request per check, also for 404 and 503: an unsuccessful answer is not tried again.
    EXPECT_EQ(server.Requests(), 1u);
  }
}

TEST_F(NetworkStatusProviderTest, FailuresMeanNotConnected) {
  {
    SCOPED_TRACE("refused");
    // The bound socket keeps the port taken during the check, so no other program can listen there
    // and answer. It is closed only after the check has ended.
    uint16_t port = 0;
    const int fd = LoopbackHttpServer::BoundSocket(port);  // bound, not listening
    NetworkStatusProvider provider(LoopbackHttpServer::UrlFor(port), 2s);
    EXPECT_EQ(CheckOnce(provider), InternetConnectionStatus::NotConnected);
    ::close(fd);
  }
  {
    SCOPED_TRACE("never answers");
    LoopbackHttpServer server("");
    NetworkStatusProvider provider(server.Url(), kShortTimeout);
    EXPECT_EQ(CheckOnce(provider), InternetConnectionStatus::NotConnected);
    // A failed connection would give the same status, so only the request count shows that the
    // timeout was reached.
    EXPECT_EQ(server.Requests(), 1u) << "the request reached the server and timed out";
  }
  {
    SCOPED_TRACE("no address");
    NetworkStatusProvider provider;
    // Without an address the provider still answers through the handler in a later frame, as
    // CheckOnce demands.
    EXPECT_EQ(provider.Settings().timeout, 5000ms);
    EXPECT_EQ(CheckOnce(provider), InternetConnectionStatus::NotConnected);
  }
}

TEST_F(NetworkStatusProviderTest, EachCheckSendsANewRequest) {
  LoopbackHttpServer server(LoopbackHttpServer::StatusAnswer(200));
  NetworkStatusProvider provider(server.Url(), 2s);
  EXPECT_EQ(CheckOnce(provider), InternetConnectionStatus::Connected);
  EXPECT_EQ(CheckOnce(provider), InternetConnectionStatus::Connected);
  // The second check must not be served from the remembered status of the first.
  EXPECT_EQ(server.Requests(), 2u);
}

TEST_F(NetworkStatusProviderTest, ManagerUsesTheProbeAddressOfTheSettings) {
  // The repository's settings: no address, so the platform step is skipped as offline.
  EXPECT_EQ(Manager().NetworkStatus().Settings().url, "");
  EXPECT_EQ(Manager().NetworkStatus().Settings().timeout, 5000ms);
  // The manager used above holds the repository's settings, so it is dropped before the new ones
  // are written.
  UserConsentManager::ResetInstance();
  LoopbackHttpServer server(LoopbackHttpServer::StatusAnswer(404));
  WriteConsentSettings({{"connectivityProbeUrl", server.Url()}, {"connectivityProbeTimeoutSeconds", 1.5}});
  Engine::PlayerPrefs::SetInt("cons", 1);
  int failed = 0;
  Platform::ConsentPlatform::Current().SetStoredStatus(Platform::ConsentStatus::Obtained);
  Manager().ShowCMPFromSettings(nullptr, [&] { ++failed; });
  Until([&] { return failed > 0; }, "the internet failure");
  EXPECT_EQ(server.Requests(), 1u);
  EXPECT_EQ(Manager().NetworkStatus().ConnectionStatus(), InternetConnectionStatus::NotConnected);
  // 1.5 seconds in the settings become 1500 ms, so fractions of a second are kept.
  EXPECT_EQ(Manager().NetworkStatus().Settings().timeout, 1500ms);
  EXPECT_STREQ(InternetConnectionStatusName(InternetConnectionStatus::NotConnected), "NotConnected");
}

}  // namespace
}  // namespace Quillon::UserConsent::Testing
