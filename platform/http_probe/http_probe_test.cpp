#include "platform/http_probe/http_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/tasks/task_executor.h"
#include "platform/http_probe/loopback_http_server.h"

namespace Platform {
namespace {

using namespace std::chrono_literals;

// Guards against a hang only; no test depends on how fast anything is.
constexpr auto HangGuard = 20s;
// Becomes the limit for a whole request in Settings, so each check against a silent server takes
// about this long before it answers false.
constexpr auto ShortTimeout = 300ms;

using LoopbackServer = Testing::LoopbackHttpServer;
int LoopbackSocket(uint16_t& port) { return LoopbackServer::BoundSocket(port); }
std::string LoopbackUrl(uint16_t port) { return LoopbackServer::UrlFor(port); }

class HttpProbeTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The variables are removed for the whole process
  // and are not put back afterwards.
  static void SetUpTestSuite() {
    // A proxy from the environment must not see loopback test traffic.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }

  static HttpProbeSettings Settings(std::string url) { return HttpProbeSettings{std::move(url), ShortTimeout}; }

  // Runs CheckAsync and returns what the callback got, and whether it ran on another thread.
  static std::pair<bool, bool> CheckOnWorker(HttpProbe& probe) {
    // The callback writes to this local by reference, so the function has to wait for the answer
    // before it returns. A second call of the callback would make set_value throw, as a promise
    // takes one value.
    std::promise<std::pair<bool, std::thread::id>> answer;
    auto future = answer.get_future();
    probe.CheckAsync([&answer](bool connected) { answer.set_value({connected, std::this_thread::get_id()}); });
    if (future.wait_for(HangGuard) != std::future_status::ready) {
      // ADD_FAILURE rather than a fatal assertion, because those need a function that returns
      // void.
      ADD_FAILURE() << "no answer";
      return {false, false};
    }
    // The callback recorded its own thread id. Comparing it with the caller's shows whether the
    // answer came from a worker.
    const auto [connected, thread] = future.get();
    return {connected, thread != std::this_thread::get_id()};
  }
};

TEST_F(HttpProbeTest, DefaultsAreFiveSecondsAndNoAddress) {
  const HttpProbeSettings defaults;
  EXPECT_TRUE(defaults.url.empty());
  EXPECT_EQ(defaults.timeout, 5s);
  // No settings at all, so the address is empty: Check answers false and the request counter stays
  // at 0.
  HttpProbe probe;
  EXPECT_FALSE(probe.Check());
  EXPECT_EQ(probe.RequestsStarted(), 0u);
}

TEST_F(HttpProbeTest, OnlySuccessStatusesMeanConnected) {
  // The edges of the 2xx range matter here: 200 and 299 count as connected, while 301 does not,
  // even though the answer names a redirect target.
  const struct {
    int status;
    bool connected;
  } cases[] = {{200, true}, {204, true}, {299, true}, {301, false}, {404, false}, {500, false}, {503, false}};
  for (const auto& c : cases) {
    LoopbackServer server = LoopbackServer::WithStatus(c.status);
    HttpProbe probe(Settings(server.Url()));
    EXPECT_EQ(probe.Check(), c.connected) << c.status;
    // One HEAD request, redirects not followed.
    EXPECT_EQ(server.Connections(), 1u) << c.status;
    const auto heads = server.RequestHeads();
    ASSERT_EQ(heads.size(), 1u) << c.status;
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // head begins with this request line.
    EXPECT_EQ(heads[0].rfind("HEAD / HTTP/1.1\r\n", 0), 0u) << heads[0];
  }
}

TEST_F(HttpProbeTest, EachCheckSendsANewRequest) {
  LoopbackServer server = LoopbackServer::WithStatus(200);
  HttpProbe probe(Settings(server.Url()));
  EXPECT_TRUE(probe.Check());
  EXPECT_TRUE(probe.Check());
  // Both sides count two, so the second answer was not reused from the first.
  EXPECT_EQ(server.Connections(), 2u);
  EXPECT_EQ(probe.RequestsStarted(), 2u);
}

TEST_F(HttpProbeTest, FailuresMeanNotConnected) {
  {
    // Bound but not listening: the connection is refused.
    uint16_t port = 0;
    // The descriptor stays open during the check so that no other process can take the port and
    // start listening on it.
    const int fd = LoopbackSocket(port);
    HttpProbe probe(Settings(LoopbackUrl(port)));
    EXPECT_FALSE(probe.Check());
    // A refused connection still counts as a started request, unlike a check with an empty
    // address.
    EXPECT_EQ(probe.RequestsStarted(), 1u);
    ::close(fd);
  }
  {
    LoopbackServer server = LoopbackServer::Silent();
    HttpProbe probe(Settings(server.Url()));
    EXPECT_FALSE(probe.Check());
    EXPECT_EQ(server.Connections(), 1u) << "the request reached the server and timed out there";
  }
  {
    // The blank line ends the bytes like a real head would, but there is no status line to read a
    // 2xx from.
    LoopbackServer server("not an HTTP answer\r\n\r\n");
    HttpProbe probe(Settings(server.Url()));
    EXPECT_FALSE(probe.Check());
  }
}

TEST_F(HttpProbeTest, OnlyHttpAddressesAreRequested) {
  LoopbackServer server = LoopbackServer::WithStatus(200);
  // The ftp address names the running server, so a request sent by mistake would show up in its
  // connection count. The other two have no host and a port above 65535.
  const std::string urls[] = {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", "http://",
                              "http://127.0.0.1:99999/"};
  for (const std::string& url : urls) {
    HttpProbe probe(Settings(url));
    EXPECT_FALSE(probe.Check()) << url;
  }
  EXPECT_EQ(server.Connections(), 0u);
}

TEST_F(HttpProbeTest, AsyncCheckAnswersOnAWorkerThread) {
  const struct {
    int status;
    bool connected;
  } cases[] = {{204, true}, {404, false}};
  for (const auto& c : cases) {
    LoopbackServer server = LoopbackServer::WithStatus(c.status);
    HttpProbe probe(Settings(server.Url()));
    const auto [connected, onWorker] = CheckOnWorker(probe);
    EXPECT_EQ(connected, c.connected) << c.status;
    EXPECT_TRUE(onWorker);
  }
  {
    // A timeout has to reach the callback as false too; CheckOnWorker would otherwise report a
    // missing answer after HangGuard.
    LoopbackServer server = LoopbackServer::Silent();
    HttpProbe probe(Settings(server.Url()));
    EXPECT_FALSE(CheckOnWorker(probe).first);
  }
}

TEST_F(HttpProbeTest, EmptyAddressAnswersNotConnectedWithoutARequest) {
  HttpProbe probe(Settings(""));
  EXPECT_FALSE(probe.Check());
  // Even with nothing to send, the asynchronous answer arrives on a worker and not inside the
  // CheckAsync call.
  const auto [connected, onWorker] = CheckOnWorker(probe);
  EXPECT_FALSE(connected);
  EXPECT_TRUE(onWorker);
  EXPECT_EQ(probe.RequestsStarted(), 0u);
}

TEST_F(HttpProbeTest, DestroyingTheProbeWaitsForRunningChecks) {
  // The silent server keeps both checks busy until their timeout, so they are normally still
  // running when the probe's scope ends. Reading 2 right after it shows that the destructor waited
  // for both callbacks.
  LoopbackServer server = LoopbackServer::Silent();
  std::atomic<int> calls{0};
  {
    HttpProbe probe(Settings(server.Url()));
    probe.CheckAsync([&calls](bool connected) {
      EXPECT_FALSE(connected);
      ++calls;
    });
    probe.CheckAsync([&calls](bool) { ++calls; });
  }
  EXPECT_EQ(calls.load(), 2);
}

TEST_F(HttpProbeTest, ACallbackThatThrowsIsLogged) {
  // Declared outside the probe's scope so that it is still capturing when the callback throws on
  // the worker. The probe's destructor waits for that check, so the message can be looked up
  // straight after the scope.
  Engine::LogCapture capture;
  {
    HttpProbe probe(Settings(""));
    probe.CheckAsync([](bool) { throw std::runtime_error("boom"); });
  }
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "boom"));
}

// In a simulated run the check runs on the engine's executor and its answer, handed to the main
// thread, arrives in the frame after the request however long the check takes.
TEST_F(HttpProbeTest, InASimulatedRunTheAnswerArrivesInTheNextFrame) {
  struct Case {
    const char* name;
    bool silent;
    bool connected;
  };
  for (Case c : {Case{"answering", false, true}, Case{"silent until its timeout", true, false}}) {
    SCOPED_TRACE(c.name);
    LoopbackServer server = c.silent ? LoopbackServer::Silent() : LoopbackServer::WithStatus(204);
    auto clock = std::make_shared<Engine::FakeClock>();
    Engine::Runtime runtime{Engine::RuntimeOptions{clock}};
    // Set before the probe starts anything, since the probe is given no executor and uses the
    // running engine's.
    runtime.Service<Engine::TaskExecutor>().SetSimulated(true);
    HttpProbe probe(Settings(server.Url()));
    std::optional<bool> answer;
    auto dispatcher = runtime.Dispatcher();
    // The callback only posts to the dispatcher; the optional is written when the main thread runs
    // the posted function, so it needs no lock.
    probe.CheckAsync(
        [dispatcher, &answer](bool connected) { dispatcher->Post([&answer, connected] { answer = connected; }); });
    EXPECT_FALSE(answer.has_value());
    clock->Advance(1.0 / 60.0);
    runtime.Frame();
    // One frame is enough in both cases, although the silent server makes the check last its full
    // real timeout while the fake clock moves by only a sixtieth of a second.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.connected);
    EXPECT_EQ(probe.RequestsStarted(), 1u);
  }
}

}  // namespace
}  // namespace Platform
