// The gRPC client and the smaller calls against the local test backend over TLS: deadlines,
// trust, channel state, post-init's retries behind the circuit breaker on a fake clock, the
// consent report, currency exchange and the country lookup.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "sdk/config/game_config_test_support.h"
#include "tools/test_backend/test_certificates.h"

namespace {

using namespace std::chrono_literals;
using Orv::Components::Log;
using Orv::Components::LogLevel;
using Orv::Internal::GameConfig::AnalyticsUserFacts;
using Orv::Internal::GameConfig::CallDeadlines;
using Orv::Internal::GameConfig::GameConfigConnection;
using Orv::Internal::GameConfig::GameConfigGRPCClient;
using Orv::Internal::GameConfig::OrvGameConfig;
using Orv::Internal::GameConfig::RpcException;
using Platform::Resilience::CircuitState;
using Platform::Resilience::ManualPolicyClock;
using Tools::Rpc;
namespace postinit = gameconfig::v2::postinit::services;
namespace gdpr = gameconfig::v1::gdpr::services;
namespace exchange = gameconfig::v1::exchange::services;
namespace country = gameconfig::v1::country::services;
namespace cfg = gameconfig::v6::config;

// The advertising id the requests must carry when there is no user record, or when the record's
// advertising id is missing or empty. PostInitRequest checks all three cases, ConsentReport the
// missing one.
constexpr const char* kEmptyGuid = "00000000-0000-0000-0000-000000000000";

class CallsTest : public Orv::Testing::GameConfigBackendTest {
 protected:
  GameConfigGRPCClient& client() { return config().Client(); }

  // The status code a call's failure handler received; empty while none has.
  struct Outcome {
    // Set last in Fail, after code and what, so a test that polls done from its frame loop and
    // finds it true can also read the other two. It says only that the call ended, not how.
    std::atomic<bool> done{false};
    // Filled only when the exception is an RpcException. It stays empty after a success and also
    // after a failure without a status, such as the missing host, so an empty code alone does not
    // prove success.
    std::optional<grpc::StatusCode> code;
    std::string what;
    void Fail(const std::exception& e) {
      if (auto* rpc = dynamic_cast<const RpcException*>(&e)) code = rpc->StatusCode();
      what = e.what();
      done = true;
    }
    void Succeed() { done = true; }
  };
  // Frames for a short real time, for answers that must not change anything.
  void FramesFor(std::chrono::milliseconds duration) {
    // There is no condition to wait for when the right result is that nothing happens. The
    // duration is simply how long a wrong callback or log line gets to show up.
    auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      std::this_thread::sleep_for(1ms);
    }
  }
  // The handler keeps a reference to the outcome, so the outcome has to outlive the call. The
  // tests therefore wait for done before the outcome leaves its scope.
  GameConfigGRPCClient::FailureHandler Failing(Outcome& outcome) {
    return [&outcome](const std::exception& e) { outcome.Fail(e); };
  }
};

// ---- deadlines -----------------------------------------------------------------------------------

TEST_F(CallsTest, EveryCallCarriesItsDeadline) {
  StartSdk();
  cloud.values["enable_cvt"] = "1";
  config().Fetch();
  config().PostInit();
  config().GDPRSetConsent(true);
  config().ConvertCurrency("EUR", 1.5, {});
  config().FindMe();
  config().GetAndSetConversionValue();
  const std::pair<Rpc, std::chrono::seconds> cases[] = {
      {Rpc::ConfigGet, 7s}, {Rpc::PostInit, 10s}, {Rpc::GiveConsent, 10s},
      {Rpc::Convert, 10s},  {Rpc::FindMe, 5s},    {Rpc::GetConversionValue, 10s},
  };
  // The init capture in the lambda below copies rpc because a lambda cannot capture a structured
  // binding by name before C++20.
  for (const auto& [rpc, deadline] : cases) {
    ASSERT_TRUE(FramesUntil([&, rpc = rpc] { return backend.CallCount(rpc) > 0; })) << Tools::RpcName(rpc);
    auto call = backend.Calls(rpc).front();
    ASSERT_TRUE(call.deadline.has_value()) << Tools::RpcName(rpc);
    // The backend sees the time left, not the configured value, so the check is a window. For
    // ConfigGet anything above 5 s and up to 7 s passes, which leaves 2 s for delays on the way.
    EXPECT_LE(*call.deadline, deadline) << Tools::RpcName(rpc);
    EXPECT_GT(*call.deadline, deadline - 2s) << Tools::RpcName(rpc);
    // No call carries headers of its own.
    for (const auto& [key, value] : call.metadata) EXPECT_NE(key.rfind("x-", 0), 0u) << key;
  }
  EXPECT_EQ(backend.CallCount(Rpc::GetAd), 0u);  // the cross-promotion client is never called
}

TEST_F(CallsTest, LateAnswersEndInTheDeadlineError_Slow) {
  // 300 ms is well below the 1 s of the late answer, so both variants have to end by the deadline
  // and the real reply comes too late to count.
  ShortDeadlines(300ms);
  StartSdk();
  const Rpc rpcs[] = {Rpc::ConfigGet, Rpc::PostInit, Rpc::GiveConsent,
                      Rpc::Convert,   Rpc::FindMe,   Rpc::GetConversionValue};
  struct Variant {
    const char* name;
    Tools::Answer answer;
  };
  // The default answer is an empty reply of the rpc's own type.
  const Variant variants[] = {{"never answers", Tools::Answer::Never()},
                              {"answers after 1 s", Tools::Answer().After(1s)}};
  for (const auto& variant : variants) {
    for (Rpc rpc : rpcs) backend.SetAnswer(rpc, variant.answer);
    Outcome fetch, convert, find, conversion;
    int fetchSuccesses = 0;
    Engine::LogCapture capture;
    // The last callback runs although the request fails, so it serves as the sign that the fetch
    // has ended. The success callback must stay silent, which fetchSuccesses checks separately.
    client().RequestGameConfigAsync(
        {}, [&](const cfg::resources::Config&) { ++fetchSuccesses; }, [&] { fetch.Succeed(); });
    // This call takes no handlers, so its debug line is the only sign that it ended. The wait
    // below looks for that line in place of an outcome.
    client().GiveConsent({});
    client().ConvertCurrency(
        {}, [&](const auto&) { convert.Succeed(); }, Failing(convert));
    client().FindMe([&](const auto&) { find.Succeed(); }, Failing(find));
    client().GetConversionValue(
        {}, [&](const auto&) { conversion.Succeed(); }, Failing(conversion));
    std::optional<grpc::StatusCode> postInitCode;
    // PostInit blocks until it has an answer and reports failure by throwing, unlike the other
    // calls. It gets its own thread so that this one can keep running the frames that deliver the
    // other callbacks.
    std::thread worker([&] {
      try {
        client().PostInit({}, std::nullopt, client().Deadlines().postInit);
      } catch (const RpcException& e) {
        postInitCode = e.StatusCode();
      }
    });
    ASSERT_TRUE(FramesUntil([&] {
      return fetch.done && convert.done && find.done && conversion.done && capture.Contains("[DEBUG]Orv/GiveConsent: ");
    })) << variant.name;
    // The join also orders the worker's write to postInitCode before the read below; the variable
    // has no other protection.
    worker.join();
    EXPECT_EQ(fetchSuccesses, 0) << variant.name;
    // The expected text stops after the status code, so the wording of the detail that follows is
    // left open.
    EXPECT_TRUE(capture.Contains(
        "[DEBUG]Orv/RequestGameConfigAsync: GameConfig request failed with Status(StatusCode=\"DEADLINE_EXCEEDED\""))
        << variant.name;
    EXPECT_TRUE(capture.Contains("[DEBUG]Orv/GiveConsent: Status(StatusCode=\"DEADLINE_EXCEEDED\"")) << variant.name;
    // Comparing an optional with a plain value is false when the optional is empty. A call that
    // failed without a status, or succeeded, therefore fails here too.
    for (Outcome* outcome : {&convert, &find, &conversion})
      EXPECT_EQ(outcome->code, grpc::StatusCode::DEADLINE_EXCEEDED) << variant.name << ": " << outcome->what;
    EXPECT_EQ(postInitCode, grpc::StatusCode::DEADLINE_EXCEEDED) << variant.name;
  }
}

// ---- trust and the channel -------------------------------------------------------------------------

TEST_F(CallsTest, OnlyTheTrustedRootIsAccepted) {
  StartSdk();
  struct Case {
    const char* name;
    std::string roots;
    bool accepted;
  };
  const Case cases[] = {
      {"the backend's own root", backend.RootCertificatePem(), true},
      {"an untrusted root", Tools::TestCertificates::GenerateUntrustedRoot().certificatePem, false},
      {"the system's roots only", "", false},
  };
  for (const auto& c : cases) {
    // Each case builds a fresh connection that differs only in its roots. Init has to follow
    // Configure so that the client connects with the new roots and not over the channel of the
    // previous case. Clearing the calls afterwards makes the counts below belong to this case
    // alone.
    GameConfigConnection connection;
    connection.port = backend.Port();
    connection.additionalRootCertificates = c.roots;
    Configure(connection);
    client().Init();
    backend.ClearCalls();
    Outcome outcome;
    client().FindMe([&](const auto&) { outcome.Succeed(); }, Failing(outcome));
    ASSERT_TRUE(FramesUntil([&] { return outcome.done.load(); })) << c.name;
    if (c.accepted) {
      // An empty code would also fit a failure without a status. The one call counted at the
      // backend and the ready channel rule that out.
      EXPECT_FALSE(outcome.code.has_value()) << c.name << ": " << outcome.what;
      EXPECT_EQ(backend.CallCount(Rpc::FindMe), 1u) << c.name;
      EXPECT_EQ(client().ChannelState(), GRPC_CHANNEL_READY) << c.name;
    } else {
      // gRPC reports a failed TLS handshake as a connection that could not be made, hence
      // UNAVAILABLE and not a status about authentication.
      EXPECT_EQ(outcome.code, grpc::StatusCode::UNAVAILABLE) << c.name << ": " << outcome.what;
      EXPECT_EQ(backend.CallCount(Rpc::FindMe), 0u) << c.name;  // the handshake never became a call
    }
  }
}

TEST_F(CallsTest, AMissingSystemRootStoreIsSaidOnceAndTheExtraRootsServe) {
  const std::string dir = ::testing::TempDir();
  const std::string store = dir + "/cupduel-roots.pem";
  { std::ofstream(store) << "SYSTEM ROOT"; }
  const std::string missing = dir + "/cupduel-no-such-roots.pem";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string extra;
    std::string roots;
    bool told;
  };
  // The files are candidates in order, and a missing one is passed over without a warning if a
  // later one can be read. With the missing file, the store and "EXTRA ROOT", the result is
  // "SYSTEM ROOT", a newline, then "EXTRA ROOT". The newline keeps the two PEM texts apart.
  const Case cases[] = {
      {"the store and extra roots", {missing, store}, "EXTRA ROOT", "SYSTEM ROOT\nEXTRA ROOT", false},
      {"the store alone", {store}, "", "SYSTEM ROOT", false},
      {"no store: the extra roots alone", {missing}, "EXTRA ROOT", "EXTRA ROOT", true},
      {"no store and no extra roots", {missing}, "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller owns the memory of having warned. A fresh flag for each case keeps the warning of
    // one case from silencing the next.
    std::atomic<bool> told{false};
    Engine::LogCapture capture;
    // The same call is made twice on purpose: the second must return the same roots, while the
    // count below still allows one warning for the pair.
    EXPECT_EQ(Orv::Internal::GameConfig::TrustedRootCertificates(c.extra, c.files, told), c.roots);
    EXPECT_EQ(Orv::Internal::GameConfig::TrustedRootCertificates(c.extra, c.files, told), c.roots);
    EXPECT_EQ(capture.Count(Engine::LogLevel::Warning), c.told ? 1u : 0u) << "said once";
    if (c.told) {
      EXPECT_TRUE(capture.Contains(missing));
    }
  }
  std::remove(store.c_str());
}

TEST_F(CallsTest, EndpointIsTheHostAndPortOfTheSettings) {
  // Before the SDK starts there is no channel, and the state then reads as shut down instead of
  // failing.
  EXPECT_FALSE(client().HasChannel());
  EXPECT_EQ(client().ChannelState(), GRPC_CHANNEL_SHUTDOWN);
  StartSdk();
  EXPECT_EQ(client().Endpoint(), "127.0.0.1:" + std::to_string(backend.Port()));
  EXPECT_EQ(GameConfigConnection{}.port, 443);

  // An empty host: no channel, and calls fail at once without reaching anything.
  WriteSettings({{"GameConfigHost", ""}});
  // Init reads the settings again and gives up the existing channel. Without this step the client
  // would still hold the one StartSdk made.
  client().Init();
  EXPECT_FALSE(client().HasChannel());
  EXPECT_EQ(client().Endpoint(), "");
  Outcome outcome;
  client().FindMe([&](const auto&) { outcome.Succeed(); }, Failing(outcome));
  EXPECT_FALSE(outcome.done);  // never inside the call
  ASSERT_TRUE(FramesUntil([&] { return outcome.done.load(); }));
  EXPECT_EQ(outcome.what, "no game-configuration host is set");
  // The blocking call has no failure handler, so the same condition reaches its caller as an
  // exception.
  EXPECT_THROW(client().PostInit({}, std::nullopt, 1s), std::runtime_error);
  EXPECT_EQ(backend.Calls().size(), 0u);
}

// This is a plain TEST, so the fixture and its backend are not set up here and cannot bring up
// gRPC before the client is looked at.
TEST(GameConfigClientWithoutHost, StartsNoGrpc) {
  // Each test runs in a process of its own under ctest; run together, others may have started it.
  if (grpc_is_initialized()) GTEST_SKIP() << "gRPC is already up in this process";
  // The runtime sits outside the inner block so that it outlives the client. The last check then
  // runs after the client's destructor and covers its shutdown as well.
  Engine::Runtime runtime;
  {
    GameConfigGRPCClient client;
    std::string failure;
    client.FindMe([](const auto&) {}, [&](const std::exception& e) { failure = e.what(); });
    // The failure is delivered by a frame. Three frames are the limit, so a message that never
    // comes ends in a failed comparison and not in an endless loop.
    for (int i = 0; i < 3 && failure.empty(); ++i) runtime.Frame();
    EXPECT_EQ(failure, "no game-configuration host is set");
    // No completion queue, no channel: none of gRPC's threads at start or shutdown at exit.
    EXPECT_FALSE(grpc_is_initialized());
  }
  EXPECT_FALSE(grpc_is_initialized());
}

TEST_F(CallsTest, QuitKeepsTheChannel) {
  auto& orv = StartSdk();
  country::FindMeResponse reply;
  reply.set_country("DE");
  backend.Reply(Rpc::FindMe, reply);
  // Quitting cancels the retries of post-init, as QuitEndsThePostInitRetries shows, but a lookup
  // started afterwards must still reach the backend and have its answer applied.
  config().OnQuit();
  config().FindMe();
  ASSERT_TRUE(FramesUntil([&] { return orv.UserCountryCode.has_value(); }));
  EXPECT_EQ(orv.UserCountryCode, std::optional<std::string>("DE"));
}

// ---- post-init -----------------------------------------------------------------------------------

TEST_F(CallsTest, PostInitRetriesEvery3sBehindTheBreaker) {
  // In Block mode a sleeping worker stays asleep until the test advances the clock, so the 12 s of
  // retries cost no real waiting and happen in a fixed order.
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::Block);
  config().SetPolicyClock(clock);
  StartSdk();
  // Three failures are enough to open the breaker. The fourth call that reaches the backend gets
  // the default answer and succeeds.
  backend.FailTimes(Rpc::PostInit, 3, grpc::StatusCode::UNAVAILABLE, "backend down");
  Engine::LogCapture capture;
  config().PostInit();

  // Time on the fake clock, and the calls that reached the backend by then.
  const std::pair<std::chrono::seconds, size_t> timeline[] = {{0s, 1}, {3s, 2}, {6s, 3}, {9s, 3}};
  for (const auto& [at, calls] : timeline) {
    if (at > 0s) clock->Advance(3s);
    // The worker must be asleep again before the calls are counted and before the next Advance.
    // Otherwise the attempt might still be running, or the time might move before its sleep has
    // begun.
    ASSERT_TRUE(clock->WaitForSleepers(1, 5s)) << at.count();
    EXPECT_EQ(backend.CallCount(Rpc::PostInit), calls) << at.count();
  }
  // Still 3 after four attempts: the refusal by the open breaker does not count as another
  // failure.
  EXPECT_EQ(config().CircuitBreaker()->ConsecutiveFailures(), 3);
  clock->Advance(3s);  // 12 s: the breaker lets one trial through, and it succeeds
  ASSERT_TRUE(config().PostInitTask().WaitFor(5s));
  EXPECT_TRUE(config().PostInitTask().Result().IsSuccess());
  EXPECT_EQ(backend.CallCount(Rpc::PostInit), 4u);
  EXPECT_EQ(clock->Elapsed(), 12s);
  // Four equal sleeps add up to the 12 s above. The wait does not grow, and the refused attempt is
  // followed by the same 3 s as a failed call.
  EXPECT_EQ(clock->SleepLog(), (std::vector<Platform::Resilience::Duration>{3s, 3s, 3s, 3s}));
  EXPECT_EQ(config().CircuitBreaker()->State(), CircuitState::Closed);

  auto warnings = capture.Lines(Engine::LogLevel::Warning);
  // Three failed calls, one refused attempt and two state changes of the breaker make six. The
  // successful trial adds no warning of its own.
  ASSERT_EQ(warnings.size(), 6u);
  // The retry lines name the worker thread: one number, the same for every line.
  const std::string prefix = "[WARN]Orv/PostInitWithRetry: [";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // is an ASSERT because the next line cuts the thread number out at a position that relies on it.
  ASSERT_EQ(warnings[0].rfind(prefix, 0), 0u) << warnings[0];
  const std::string thread = warnings[0].substr(prefix.size(), warnings[0].find(']', prefix.size()) - prefix.size());
  const std::string rpc = prefix + thread + "] RPC: Exception: ";
  const std::string failure =
      "UNAVAILABLE - backend down - Status(StatusCode=\"UNAVAILABLE\", Detail=\"backend down\") - Retrying ";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          rpc + failure + "1",
                          rpc + failure + "2",
                          rpc + failure + "3",
                          rpc + "The circuit is open and is not allowing calls.",
                          "[WARN]Orv/Init: RPC: Half-open: Next call decides if we continue",
                          "[WARN]Orv/Init: RPC: Closing the circuit",
                      }));
  EXPECT_NE(thread, std::to_string(Platform::Resilience::CurrentThreadNumber()));  // not the main thread
}

TEST_F(CallsTest, QuitEndsThePostInitRetries) {
  auto clock = std::make_shared<ManualPolicyClock>(ManualPolicyClock::SleepMode::Block);
  config().SetPolicyClock(clock);
  StartSdk();
  // Every attempt would fail, so the task cannot end by succeeding and its end has to come from
  // the quit.
  backend.Fail(Rpc::PostInit, grpc::StatusCode::UNAVAILABLE, "offline");
  config().PostInit();
  // Waiting for the sleeper makes the quit hit the pause after the first failure. The clock is
  // never advanced, so the cancellation itself has to wake the worker.
  ASSERT_TRUE(clock->WaitForSleepers(1, 5s));
  config().OnQuit();
  ASSERT_TRUE(config().PostInitTask().WaitFor(5s));
  EXPECT_TRUE(config().PostInitTask().Result().IsCancelled());
  EXPECT_EQ(backend.CallCount(Rpc::PostInit), 1u);
}

TEST_F(CallsTest, PostInitRequest) {
  StartSdk();
  struct Case {
    const char* name;
    std::optional<AnalyticsUserFacts> user;
    std::string advertisingId;
    std::string userId;
    int64_t firstEvent;
  };
  // The first timestamp does not fit in 32 bits, so it would arrive changed if any step on the way
  // narrowed it.
  const Case cases[] = {
      {"no user record", std::nullopt, kEmptyGuid, "", 0},
      {"user without an advertising id", AnalyticsUserFacts{"user-2", 3, std::nullopt, 1700000000123}, kEmptyGuid,
       "user-2", 1700000000123},
      {"user with an empty advertising id", AnalyticsUserFacts{"user-3", 3, "", 5}, kEmptyGuid, "user-3", 5},
      {"user with an advertising id", AnalyticsUserFacts{"user-4", 3, "ad-4", 7}, "ad-4", "user-4", 7},
  };
  for (const auto& c : cases) {
    // The record is replaced between calls without restarting the SDK, so PostInit has to read it
    // anew each time.
    analytics.user = c.user;
    backend.ClearCalls();
    Engine::LogCapture capture;
    config().PostInit();
    ASSERT_TRUE(config().PostInitTask().WaitFor(5s)) << c.name;
    EXPECT_TRUE(config().PostInitTask().Result().IsSuccess()) << c.name;
    EXPECT_TRUE(capture.Contains("[DEBUG]Orv/PostInit: <--")) << c.name;
    ASSERT_EQ(backend.CallCount(Rpc::PostInit), 1u) << c.name;
    const auto& sent = backend.Calls(Rpc::PostInit).front().Request<postinit::PostInitRequest>();
    EXPECT_EQ(sent.advertising_id(), c.advertisingId) << c.name;
    EXPECT_EQ(sent.user_id(), c.userId) << c.name;
    EXPECT_EQ(sent.first_event_timestamp(), c.firstEvent) << c.name;
    // The user records above hold 3, yet the request carries 0 in every case.
    EXPECT_EQ(sent.session_number(), 0) << c.name;
    EXPECT_EQ(sent.app_bundle_id(), "com.cupduel.game") << c.name;
    EXPECT_EQ(sent.os(), "android") << c.name;
    EXPECT_EQ(sent.build_number(), "42") << c.name;
    EXPECT_EQ(sent.app_bundle_version(), "1.2.3") << c.name;
    EXPECT_EQ(sent.sdk_version(), "6.0.0") << c.name;
    EXPECT_EQ(sent.device_id(), "device-1") << c.name;
    EXPECT_EQ(sent.game_id(), "cupduel") << c.name;
    EXPECT_EQ(sent.language(), "English") << c.name;
    EXPECT_TRUE(sent.is_tablet()) << c.name;
    EXPECT_EQ(sent.isp(), "Test Carrier") << c.name;
    EXPECT_EQ(sent.locale(), "en_US") << c.name;
    EXPECT_EQ(sent.device_model(), "Test Model") << c.name;
    EXPECT_EQ(sent.device_os_version(), "Android 12") << c.name;
    // The offset depends on the machine that runs the test, so only its presence is checked.
    EXPECT_FALSE(sent.timezone_offset().empty()) << c.name;
    EXPECT_EQ(sent.free_diskpace(), "-1") << c.name;
    EXPECT_EQ(sent.total_diskspace(), "-1") << c.name;
    EXPECT_EQ(sent.att_status(), 0) << c.name;
  }
}

// ---- consent, exchange, country -------------------------------------------------------------------

TEST_F(CallsTest, ConsentReport) {
  StartSdk();
  analytics.user = AnalyticsUserFacts{"user-1", 1, std::nullopt, 1};  // the advertising id is not known yet
  config().GDPRSetConsent(true);
  ASSERT_TRUE(backend.WaitForCalls(Rpc::GiveConsent, 1, 5s));
  const auto& sent = backend.Calls(Rpc::GiveConsent).front().Request<gdpr::GiveConsentRequest>();
  EXPECT_EQ(sent.advertising_id(), kEmptyGuid);
  EXPECT_TRUE(sent.ads_consent());
  EXPECT_EQ(sent.app_bundle_id(), "com.cupduel.game");

  backend.Fail(Rpc::GiveConsent, grpc::StatusCode::INTERNAL, "consent store down");
  // Opened after the first report, so the exact comparison below sees only what the failing one
  // logs.
  Engine::LogCapture capture;
  config().GDPRSetConsent(false);
  ASSERT_TRUE(FramesUntil([&] { return !capture.Lines().empty(); }));
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"[DEBUG]Orv/GiveConsent: Status(StatusCode=\"INTERNAL\", "
                                                       "Detail=\"consent store down\")"}));
  // A few more frames give a retry the chance to appear. The count of 2 is the accepted report
  // plus the failed one.
  MoreFrames();
  EXPECT_EQ(backend.CallCount(Rpc::GiveConsent), 2u);  // no retry
}

TEST_F(CallsTest, CurrencyExchange_Slow) {
  StartSdk();
  struct Case {
    const char* name;
    std::optional<std::string> converted;  // empty: the call fails
    std::optional<double> amount;          // what the callback gets
    const char* line;
  };
  // Text that is not a number as a whole gives no callback at all. "1,08" is the telling case: a
  // parser that stopped at the comma would report 1.
  const Case cases[] = {
      {"a number", "1.08", 1.08, "[DEBUG]Orv/ConvertCurrency: Converted: 1.08"},
      {"no number", "about one", std::nullopt, nullptr},
      {"decimal comma", "1,08", std::nullopt, nullptr},
      {"failed call", std::nullopt, std::nullopt, "RpcException: Status(StatusCode=\"UNAVAILABLE\", Detail=\"down\")"},
  };
  for (const auto& c : cases) {
    if (c.converted) {
      exchange::ConvertResponse reply;
      reply.set_converted_revenue(*c.converted);
      backend.Reply(Rpc::Convert, reply);
    } else {
      backend.Fail(Rpc::Convert, grpc::StatusCode::UNAVAILABLE, "down");
    }
    backend.ClearCalls();
    std::optional<double> received;
    Engine::LogCapture capture;
    config().ConvertCurrency("EUR", 1.5, [&](double amount) { received = amount; });
    ASSERT_TRUE(backend.WaitForCalls(Rpc::Convert, 1, 5s)) << c.name;
    // The line announcing the conversion is logged in each case. A second one follows for a
    // converted amount or a failed call, but not for a reply that cannot be read as a number.
    const size_t lineCount = c.line ? 2 : 1;
    if (c.amount || c.line) {
      ASSERT_TRUE(FramesUntil([&] { return capture.Lines().size() >= lineCount; })) << c.name;
    } else {
      // Nothing marks the end of an unreadable reply, so the frames run for a while to let a wrong
      // callback or line appear.
      FramesFor(200ms);
    }
    const auto& sent = backend.Calls(Rpc::Convert).front().Request<exchange::ConvertRequest>();
    EXPECT_EQ(sent.currency(), "EUR") << c.name;
    EXPECT_EQ(sent.revenue(), "1.5") << c.name;
    // An exact comparison of doubles works here because "1.08" and the literal 1.08 both become
    // the nearest double. Two empty optionals are equal too, which covers the cases without a
    // callback.
    EXPECT_EQ(received, c.amount) << c.name;
    auto lines = capture.Lines();
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0], "[DEBUG]Orv/ConvertCurrency: Converting currency from EUR to USD rev: $1.5") << c.name;
    EXPECT_EQ(lines.size(), lineCount) << c.name;
    // The size check above does not stop the test, so the second line is read only if it exists.
    if (c.line && lines.size() == 2) {
      EXPECT_EQ(lines[1], c.line) << c.name;
    }
  }
}

TEST_F(CallsTest, CountryLookup_Slow) {
  auto& orv = StartSdk();
  struct Case {
    const char* name;
    std::optional<std::string> country;  // empty: the call fails
    std::optional<std::string> expected;
  };
  // The order matters, as the country carries over from case to case. The first sets "DE", the
  // failure has to leave it there, and the empty answer then replaces it, since an empty country
  // still counts as an answer.
  const Case cases[] = {
      {"a country", "DE", "DE"},
      {"a failure keeps it", std::nullopt, "DE"},
      {"an empty country", "", ""},
  };
  for (const auto& c : cases) {
    if (c.country) {
      country::FindMeResponse reply;
      reply.set_country(*c.country);
      backend.Reply(Rpc::FindMe, reply);
    } else {
      backend.Fail(Rpc::FindMe, grpc::StatusCode::UNAVAILABLE, "down");
    }
    backend.ClearCalls();
    Engine::LogCapture capture;
    config().FindMe();
    ASSERT_TRUE(backend.WaitForCalls(Rpc::FindMe, 1, 5s)) << c.name;
    if (c.country) {
      ASSERT_TRUE(FramesUntil([&] { return !capture.Lines().empty(); })) << c.name;
    } else {
      // A failed lookup logs nothing and changes nothing, so there is only time to wait for.
      FramesFor(200ms);
    }
    EXPECT_EQ(orv.UserCountryCode, c.expected) << c.name;
    if (c.country) {
      EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"[DEBUG]Orv/FindMe: Set user country to " + *c.country}))
          << c.name;
    } else {
      EXPECT_TRUE(capture.Lines().empty()) << c.name;
    }
  }
}

}  // namespace
