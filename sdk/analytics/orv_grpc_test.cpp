// The analytics transport against the local TLS backend: offline buffering, the batch-then-single
// order, acknowledgement, retries behind the breaker, permanent rejections, split chunks, restarts.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/log.h"
#include "engine/resources/resources.h"
#include "platform/http_probe/loopback_http_server.h"
#include "platform/reachability/reachability.h"
#include "sdk/analytics/analytics_test_support.h"
#include "sdk/analytics/event_codec.h"
#include "sdk/analytics/event_store.h"
#include "sdk/core/constants.h"

namespace Orv::Analytics {
namespace {

using Testing::AnalyticsBackendTest;
using Tools::Rpc;
using Ids = std::vector<std::string>;

class TransportTest : public AnalyticsBackendTest {};

TEST_F(TransportTest, EventsRaisedOfflineGoOutOnceInOrderAsBatchesThenTheNewEventAlone) {
  struct Case {
    const char* name;
    int offline;
    size_t maxBatch;
    std::vector<size_t> chunks;
  };
  const Case cases[] = {{"one batch", 3, 500, {3}}, {"chunked", 5, 2, {2, 2, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.ClearCalls();
    auto connection = OrvGRPC::Connection();
    connection.maxBatchEvents = c.maxBatch;
    OrvGRPC::SetConnection(connection);
    Restart();
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    ConfigDone();
    Platform::Reachability::ForceOffline();
    Ids raised;
    for (int i = 0; i < c.offline; ++i) {
      auto ev = Generic("offline_" + std::to_string(i));
      raised.push_back(ev->Id());
      transport.Send(ev);
      EXPECT_EQ(CountLines(log, "[DEBUG]Orv/SendRoutine: Found " + std::to_string(i + 1) + " failed events. Saving..."), 1u);
    }
    EXPECT_EQ(transport.StoredCount(), raised.size());
    Frames(3);
    EXPECT_EQ(backend.Calls().size(), 0u);

    Platform::Reachability::ForceOnline();
    auto online = Generic("online");
    transport.Send(online);
    Frame();
    EXPECT_TRUE(log.Contains("[DEBUG]Orv/SendRoutine: Sending " + std::to_string(c.offline) + " events"));
    EXPECT_FALSE(log.Contains("[DEBUG]Orv/SendRoutine: Sent online"));
    Frame();
    EXPECT_TRUE(log.Contains("[DEBUG]Orv/SendRoutine: Sent " + std::to_string(c.offline) + " events!"));
    Frame();
    EXPECT_TRUE(log.Contains("[DEBUG]Orv/SendRoutine: Sent online"));
    Frames(3);

    auto batches = IdsOf(Rpc::TrackAll);
    Ids received;
    std::vector<size_t> sizes;
    for (const auto& batch : batches) {
      sizes.push_back(batch.size());
      received.insert(received.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(sizes, c.chunks);
    EXPECT_EQ(received, raised);
    EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{online->Id()}});
    // A lone batch reaches the service before the single event started a frame later.
    auto calls = backend.Calls();
    ASSERT_FALSE(calls.empty());
    if (c.chunks.size() == 1) { EXPECT_EQ(calls.back().rpc, Rpc::Track); }
    EXPECT_EQ(transport.StoredCount(), 0u);
    EXPECT_TRUE(transport.FailedEvents().empty());
  }
}

TEST_F(TransportTest, NothingIsSentBeforeTheConfigurationFetchHasEnded) {
  auto& transport = MakeTransport();
  auto a = Generic("a"), b = Generic("b");
  transport.Send(a);
  transport.Send(b);
  transport.Send(a);  // the same id again: dropped
  Frames(20, 0.5);
  EXPECT_EQ(backend.Calls().size(), 0u);
  EXPECT_EQ(transport.StoredCount(), 2u);
  ConfigDone();
  Frames(3);
  // Both resume in the same frame; their calls run side by side.
  auto singles = IdsOf(Rpc::Track);
  std::sort(singles.begin(), singles.end());
  auto expected = std::vector<Ids>{{a->Id()}, {b->Id()}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(singles, expected);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(TransportTest, StoredEventsOfAnEarlierRunAreLoadedAndDeliveredAndTheirIdsStayTaken) {
  {
    auto& transport = MakeTransport();
    Platform::Reachability::ForceOffline();
    transport.Send(Generic("first"));
    transport.Send(Generic("second"));
  }
  auto stored = EventStore::Open(prefsPath)->LoadAll();
  ASSERT_EQ(stored.size(), 2u);
  Restart();
  Platform::Reachability::ForceOnline();
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  EXPECT_TRUE(log.Contains("[INFO]Orv/LoadFailedEventsFromPreviousSession: Loaded 2 in failed requests from offline buffer"));
  // Loading deletes nothing.
  EXPECT_EQ(transport.StoredCount(), 2u);
  // An event of the earlier run handed in again is a duplicate.
  transport.Send(FromStoredJson(stored[0].body));
  ConfigDone();
  auto now = Generic("now");
  transport.Send(now);
  Frames(3);
  EXPECT_EQ(IdsOf(Rpc::TrackAll), (std::vector<Ids>{{stored[0].id, stored[1].id}}));
  EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{now->Id()}});
  auto batch = backend.Calls(Rpc::TrackAll).front().Request<analyticspb::Events>();
  EXPECT_EQ(batch.events(0).type(), "first");
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(TransportTest, AnEventStoredByAKilledProcessIsDeliveredOnceAfterTheRestart) {
  // The helper stores events offline, then kills itself with SIGKILL.
  std::string command = std::string(KILL_HELPER_PROGRAM) + " '" + prefsPath + "' 4";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + 9)) << status;
  auto stored = EventStore::Open(prefsPath)->LoadAll();
  ASSERT_EQ(stored.size(), 4u);
  Restart();
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  ConfigDone();
  transport.Send(Generic("after_restart"));
  Frames(3);
  Ids received;
  for (const auto& batch : IdsOf(Rpc::TrackAll)) received.insert(received.end(), batch.begin(), batch.end());
  Ids expected;
  for (const auto& row : stored) expected.push_back(row.id);
  EXPECT_EQ(received, expected);
  EXPECT_EQ(transport.StoredCount(), 0u);
  // A second restart sends nothing again.
  backend.ClearCalls();
  Restart();
  auto& again = MakeTransport();
  again.InitFromProtocol();
  ConfigDone();
  Frames(3);
  EXPECT_EQ(backend.Calls().size(), 0u);
}

TEST_F(TransportTest, TheBreakerOpensAfterThreeFailuresRefusesThenLetsOneTrialThroughAndCloses) {
  backend.Fail(Rpc::Track, grpc::StatusCode::UNAVAILABLE, "down");
  std::vector<double> arrivals;
  std::mutex mutex;
  backend.SetCallObserver([&](const Tools::RecordedCall&) {
    std::lock_guard lock(mutex);
    arrivals.push_back(clock->Now());
  });
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  ConfigDone();
  double start = clock->Now();
  auto ev = Generic("through_the_breaker");
  transport.Send(ev);
  // Up to 11.5 s every attempt fails; the backend is back for the trial at 12 s.
  while (clock->Now() - start < 11.5) Frame(0.5);
  Accept(true);
  while (clock->Now() - start < 13) Frame(0.5);
  backend.SetCallObserver({});
  std::vector<double> offsets;
  for (double t : arrivals) offsets.push_back(t - start);
  // Attempts at 0, 3 and 6 s fail; the one at 9 s is refused without a call; 12 s is the trial.
  ASSERT_EQ(offsets.size(), 4u);
  EXPECT_NEAR(offsets[0], 0, 0.6);
  EXPECT_NEAR(offsets[1], 3, 0.6);
  EXPECT_NEAR(offsets[2], 6, 0.6);
  EXPECT_NEAR(offsets[3], 12, 0.6);
  size_t rpcWarnings = 0, refusals = 0;
  for (const auto& line : log.Lines()) {
    if (line.find("RPC: Exception: UNAVAILABLE - down - ") != std::string::npos) ++rpcWarnings;
    if (line.find("RPC: Exception: The circuit is open") != std::string::npos) ++refusals;
  }
  EXPECT_EQ(rpcWarnings, 3u);
  EXPECT_EQ(refusals, 1u);
  for (const char* retry : {" - Retrying 1", " - Retrying 2", " - Retrying 3", "Exception: The circuit is open"}) {
    bool found = false;
    for (const auto& line : log.Lines(Engine::LogLevel::Warning))
      if (line.rfind("[WARN]Orv/SendAsync: [", 0) == 0 && line.find(retry) != std::string::npos) found = true;
    EXPECT_TRUE(found) << retry;
  }
  EXPECT_EQ(CountLines(log, "[WARN]Orv/Awake: RPC: Half-open: Next call decides if we continue"), 1u);
  EXPECT_EQ(CountLines(log, "[WARN]Orv/Awake: RPC: Closing the circuit"), 1u);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(TransportTest, OnlyAnAcceptedReplyRemovesTheEvents) {
  backend.QueueAnswer(Rpc::Track, Accepted(false));
  auto& transport = MakeTransport();
  ConfigDone();
  auto ev = Generic("needs_acceptance");
  transport.Send(ev);
  Frames(2);
  EXPECT_EQ(transport.StoredCount(), 1u);
  Frames(4, 1.0);
  EXPECT_EQ(IdsOf(Rpc::Track), (std::vector<Ids>{{ev->Id()}, {ev->Id()}}));
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(TransportTest, RejectionsThatCanNeverSucceedDropTheirEventsAndOthersAreRetried) {
  struct Case {
    grpc::StatusCode code;
    bool dropped;
  };
  const Case cases[] = {{grpc::StatusCode::INVALID_ARGUMENT, true},
                        {grpc::StatusCode::OUT_OF_RANGE, true},
                        {grpc::StatusCode::UNIMPLEMENTED, true},
                        {grpc::StatusCode::INTERNAL, false},
                        {grpc::StatusCode::PERMISSION_DENIED, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    backend.ClearCalls();
    backend.ResetScripts();
    Accept(true);
    Restart();
    backend.QueueAnswer(Rpc::TrackAll, Tools::Answer::Error(c.code, "no"));
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    ConfigDone();
    Platform::Reachability::ForceOffline();
    auto a = Generic("a"), b = Generic("b");
    transport.Send(a);
    transport.Send(b);
    Platform::Reachability::ForceOnline();
    auto online = Generic("online");
    transport.Send(online);
    Frames(3);
    Frames(4, 1.0);
    EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{online->Id()}});
    bool errorLine = false;
    for (const auto& line : log.Lines(Engine::LogLevel::Error))
      if (line.find(a->Id()) != std::string::npos && line.find(b->Id()) != std::string::npos) errorLine = true;
    EXPECT_EQ(errorLine, c.dropped);
    EXPECT_EQ(IdsOf(Rpc::TrackAll).size(), c.dropped ? 1u : 2u);
    EXPECT_EQ(transport.StoredCount(), 0u);
  }
}

TEST_F(TransportTest, AChunkTheServiceFindsTooLargeIsSplitAndDelivered) {
  backend.QueueAnswer(Rpc::TrackAll, Tools::Answer::Error(grpc::StatusCode::RESOURCE_EXHAUSTED, "too large"));
  auto& transport = MakeTransport();
  ConfigDone();
  Platform::Reachability::ForceOffline();
  Ids raised;
  for (int i = 0; i < 5; ++i) {
    auto ev = Generic("e" + std::to_string(i));
    raised.push_back(ev->Id());
    transport.Send(ev);
  }
  Platform::Reachability::ForceOnline();
  transport.Send(Generic("online"));
  Frames(5);
  auto batches = IdsOf(Rpc::TrackAll);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], raised);
  Ids delivered = batches[1];
  delivered.insert(delivered.end(), batches[2].begin(), batches[2].end());
  std::sort(delivered.begin(), delivered.end());
  Ids expected = raised;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(TransportTest, TheStoreIsBoundedAndUnreadableRowsAreSkippedAlone) {
  auto connection = OrvGRPC::Connection();
  connection.maxStoredEvents = 3;
  OrvGRPC::SetConnection(connection);
  Restart();
  Engine::LogCapture log;
  {
    auto& transport = MakeTransport();
    Platform::Reachability::ForceOffline();
    Ids raised;
    for (int i = 0; i < 5; ++i) {
      auto ev = Generic("e" + std::to_string(i));
      raised.push_back(ev->Id());
      transport.Send(ev);
    }
    EXPECT_EQ(transport.StoredCount(), 3u);
    EXPECT_EQ(CountLines(log, "[WARN]Orv/Send: Dropped the 1 oldest stored events: at most 3 are kept"), 2u);
    Ids failed;
    for (const auto& ev : transport.FailedEvents()) failed.push_back(ev->Id());
    EXPECT_EQ(failed, Ids(raised.begin() + 2, raised.end()));
  }
  {
    auto store = EventStore::Open(prefsPath);
    store->Put("broken", "{not json");
    store->Put("stranger", R"({"$type":"SomethingElse","event_id":"stranger"})");
  }
  Restart();
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  EXPECT_EQ(transport.FailedEvents().size(), 3u);
  EXPECT_TRUE(log.Contains("Skipped stored event broken: "));
  EXPECT_TRUE(log.Contains("Skipped stored event stranger: "));
  EXPECT_TRUE(log.Contains("Loaded 3 in failed requests from offline buffer"));
}

TEST_F(TransportTest, AnEventFromAnotherThreadIsHandedToTheMainThreadAndSent) {
  auto& transport = MakeTransport();
  ConfigDone();
  auto ev = Generic("from_worker");
  std::thread worker([&] { transport.Send(ev); });
  worker.join();
  EXPECT_EQ(transport.StoredCount(), 0u);  // nothing done off the main thread
  Frames(3);
  EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{ev->Id()}});
}

TEST_F(TransportTest, TheWireEventCarriesTheRecordWithValidTextAndNoUnsetBlocks) {
  bridge->carrier = "";
  auto& transport = MakeTransport();
  ConfigDone();
  ExtraParameters extras = {{"bad", std::string("ok\xff\xfe")}, {"none", std::monostate{}}};
  auto ev = std::make_shared<Events::GenericEventWithParams>("wire", &extras);
  transport.Send(ev);
  Frames(3);
  ASSERT_EQ(backend.CallCount(Rpc::Track), 1u);
  auto wire = backend.Calls(Rpc::Track).front().Request<analyticspb::Event>();
  EXPECT_EQ(wire.id(), ev->Id());
  EXPECT_EQ(wire.type(), "wire");
  EXPECT_EQ(wire.timestamp(), ev->Time());
  EXPECT_EQ(wire.platform(), "android");
  EXPECT_EQ(wire.eventdata().at("bad"), "ok\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(wire.eventdata().at("none"), "");
  ASSERT_TRUE(wire.has_device());
  EXPECT_EQ(wire.device().carrier(), "");
  EXPECT_EQ(wire.device().model(), "Test Model");
  EXPECT_TRUE(wire.device().wifistate().empty());
  EXPECT_TRUE(wire.device().ipaddress().empty());
  ASSERT_TRUE(wire.has_appinfo());
  EXPECT_EQ(wire.appinfo().sdkversion(), "6.0.0");
  EXPECT_FALSE(wire.has_attribution());
  EXPECT_FALSE(wire.has_location());
}

TEST_F(TransportTest, AtQuitTheCallInFlightIsCancelledAndItsEventStaysStored) {
  backend.Hang(Rpc::Track);
  runtime->Service<Engine::TaskExecutor>().SetSettleTimeout(0.2);
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  ConfigDone();
  transport.Send(Generic("in_flight"));
  Frames(2);
  ASSERT_TRUE(backend.WaitForCalls(Rpc::Track, 1, std::chrono::seconds(5)));
  EXPECT_EQ(transport.CallsInFlight(), 1u);
  transport.OnApplicationQuit();
  EXPECT_TRUE(log.Contains("[DEBUG]Orv/DisconnectFromTracker: Disconnecting from Tracker"));
  EXPECT_TRUE(log.Contains("[DEBUG]Orv/DisconnectFromTracker: Done"));
  runtime->Service<Engine::TaskExecutor>().Flush(5.0);
  Frames(10, 1.0);
  EXPECT_EQ(backend.CallCount(Rpc::Track), 1u);  // no retry after quit
  auto rows = EventStore::Open(prefsPath)->LoadAll();
  ASSERT_EQ(rows.size(), 1u);
}


TEST_F(TransportTest, AnOfflineBufferOfAnEarlierVersionMovesIntoTheStoreElementByElement) {
  using Internal::Utils::Constants;
  ExtraParameters extras = {{"zeta", int32_t{1}}, {"alpha", std::string("two")}};
  auto first = std::make_shared<Events::GenericEventWithParams>("old_first", &extras);
  auto second = Generic("old_second");
  const std::string list = "[" + ToStoredJson(*first) + R"(,7,{"$type":"NoSuchEvent","event_id":"x"},)" +
                           ToStoredJson(*second) + "]";
  struct Case {
    const char* name;
    std::string stored;
    Ids loaded;
    bool keyStays;
  };
  const Case cases[] = {{"a list", list, {first->Id(), second->Id()}, false},
                        {"an empty list", "[]", {}, false},
                        {"not JSON", "[{broken", {}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(prefsPath);
    Restart();
    Engine::PlayerPrefs::SetString(Constants::EventDatagRPC, c.stored);
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    transport.InitFromProtocol();
    Ids failed;
    for (const auto& ev : transport.FailedEvents()) failed.push_back(ev->Id());
    EXPECT_EQ(failed, c.loaded);
    EXPECT_EQ(transport.StoredCount(), c.loaded.size());
    EXPECT_EQ(Engine::PlayerPrefs::HasKey(Constants::EventDatagRPC), c.keyStays);
    if (c.keyStays) {
      EXPECT_EQ(Engine::PlayerPrefs::GetString(Constants::EventDatagRPC), c.stored);
    }
    if (!c.loaded.empty()) {
      size_t skipped = 0;
      for (const auto& line : log.Lines(Engine::LogLevel::Warning))
        if (line.find("Skipped an unreadable element of the old offline buffer") != std::string::npos) ++skipped;
      EXPECT_EQ(skipped, 2u);
      // The parameters keep their order.
      const auto& data = transport.FailedEvents().front()->EventData();
      std::vector<std::string> keys;
      for (const auto& [key, value] : data) keys.push_back(key);
      EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha"}));
    }
  }
}


TEST_F(TransportTest, AtQuitWhileTheChannelIsStillConnectingItsStateIsNamedAndTheEventStaysStored) {
  // A peer that takes the connection and never answers the TLS handshake.
  auto silent = Platform::Testing::LoopbackHttpServer::Silent();
  auto connection = OrvGRPC::Connection();
  connection.port = silent.Port();
  OrvGRPC::SetConnection(connection);
  Restart();
  runtime->Service<Engine::TaskExecutor>().SetSettleTimeout(0.2);
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  ConfigDone();
  transport.Send(Generic("never_connected"));
  Frames(2);
  for (int i = 0; i < 500 && silent.Connections() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(silent.Connections(), 0u);
  transport.OnApplicationQuit();
  EXPECT_TRUE(log.Contains("[WARN]Orv/DisconnectFromTracker: Couldnt disconnect because channel state was Connecting"));
  EXPECT_FALSE(log.Contains("Disconnecting from Tracker"));
  runtime->Service<Engine::TaskExecutor>().Flush(5.0);
  EXPECT_EQ(EventStore::Open(prefsPath)->LoadAll().size(), 1u);
}


TEST_F(TransportTest, AnEventTheServiceFindsTooLargeAloneHoldsNothingBackAndGoesInTheNextRun) {
  auto connection = OrvGRPC::Connection();
  connection.maxBatchEvents = 1;
  OrvGRPC::SetConnection(connection);
  Restart();
  // The second chunk is refused as too large once; any retry of it would be accepted.
  backend.QueueAnswer(Rpc::TrackAll, Accepted(true));
  backend.QueueAnswer(Rpc::TrackAll, Tools::Answer::Error(grpc::StatusCode::RESOURCE_EXHAUSTED, "too large"));
  Engine::LogCapture log;
  Ids raised;
  {
    auto& transport = MakeTransport();
    ConfigDone();
    Platform::Reachability::ForceOffline();
    for (const char* name : {"a", "big", "c"}) {
      auto ev = Generic(name);
      raised.push_back(ev->Id());
      transport.Send(ev);
    }
    Platform::Reachability::ForceOnline();
    transport.Send(Generic("online"));
    Frames(4);
    Frames(6, 1.0);
    EXPECT_EQ(IdsOf(Rpc::TrackAll), (std::vector<Ids>{{raised[0]}, {raised[1]}, {raised[2]}}));
    EXPECT_TRUE(log.Contains("[WARN]Orv/SendAllAsync: The tracking service found event " + raised[1] +
                             " too large or over its quota; it stays stored for the next run"));
    EXPECT_EQ(transport.StoredCount(), 1u);
  }
  backend.ClearCalls();
  Restart();
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  ConfigDone();
  auto later = Generic("later");
  transport.Send(later);
  Frames(4);
  EXPECT_EQ(IdsOf(Rpc::TrackAll), std::vector<Ids>{{raised[1]}});
  EXPECT_EQ(transport.StoredCount(), 0u);
}


TEST_F(TransportTest, TheBoundsAreSettingsOfTheTransportsDataAsset) {
  // The repository's asset holds the built-in values.
  auto repository = nlohmann::json::parse(
      std::ifstream(std::string(CUPDUEL_SOURCE_DIR) + "/data/" + OrvGRPC::kTransportSettingsAsset + ".json"));
  TrackerConnection defaults, fromRepository;
  OrvGRPC::ApplyTransportSettings(Engine::DataNode(repository, "repository", ""), fromRepository);
  EXPECT_EQ(fromRepository.maxBatchEvents, defaults.maxBatchEvents);
  EXPECT_EQ(fromRepository.maxBatchBytes, defaults.maxBatchBytes);
  EXPECT_EQ(fromRepository.maxStoredEvents, defaults.maxStoredEvents);

  struct Case {
    const char* text;
    const char* error;  // null: read
  };
  const Case cases[] = {{R"({"maxStoredEvents":2})", nullptr},
                        {R"({})", nullptr},
                        {R"({"maxStoredEvents":0})", "maxStoredEvents"},
                        {R"({"maxBatchEvents":-5})", "maxBatchEvents"},
                        {R"({"maxBatchBytes":1.5})", "maxBatchBytes"},
                        {R"({"maxBatchBytes":"big"})", "maxBatchBytes"},
                        {R"({"maxStored":2})", "maxStored"},
                        {R"([1])", "is not an object"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto json = nlohmann::json::parse(c.text);
    TrackerConnection connection;
    if (!c.error) {
      OrvGRPC::ApplyTransportSettings(Engine::DataNode(json, "asset", ""), connection);
      EXPECT_EQ(connection.maxStoredEvents, json.contains("maxStoredEvents") ? 2u : defaults.maxStoredEvents);
      continue;
    }
    try {
      OrvGRPC::ApplyTransportSettings(Engine::DataNode(json, "asset", ""), connection);
      ADD_FAILURE() << "accepted";
    } catch (const Engine::DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(connection.maxStoredEvents, defaults.maxStoredEvents);
  }

  // The asset of the running program bounds its store.
  std::filesystem::create_directories(assetDir / "Analytics");
  std::ofstream(assetDir / "Analytics" / "AnalyticsTransportSettings.json") << R"({"maxStoredEvents":2})";
  Restart();
  auto& transport = MakeTransport();
  Platform::Reachability::ForceOffline();
  for (int i = 0; i < 3; ++i) transport.Send(Generic("e" + std::to_string(i)));
  EXPECT_EQ(transport.StoredCount(), 2u);
}


TEST(EventStoreTest, AnEventPastTheBoundGoesInWithTheOldestDroppedInOneStep) {
  auto store = EventStore::Open(":memory:");
  struct Step {
    const char* id;
    size_t keep;
    Ids dropped;
    Ids left;
  };
  const Step steps[] = {{"a", 3, {}, {"a"}},
                        {"b", 3, {}, {"a", "b"}},
                        {"c", 3, {}, {"a", "b", "c"}},
                        {"d", 3, {"a"}, {"b", "c", "d"}},
                        {"d", 3, {}, {"b", "c", "d"}},  // a stored id: nothing changes
                        {"e", 1, {"b", "c", "d"}, {"e"}}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(store->PutKeepingAtMost(s.id, std::string("{}") + s.id, s.keep), s.dropped);
    Ids left;
    for (const auto& row : store->LoadAll()) left.push_back(row.id);
    EXPECT_EQ(left, s.left);
    EXPECT_EQ(store->Count(), s.left.size());
  }
}

}  // namespace
}  // namespace Orv::Analytics
