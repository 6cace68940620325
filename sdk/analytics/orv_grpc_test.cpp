// The analytics transport against the local TLS backend: offline buffering, the batch-then-single
// order, acknowledgement, retries behind the breaker, permanent rejections, split chunks, restarts.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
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

// Adds nothing of its own: `backend`, `clock`, `bridge`, `prefsPath`, `Restart`, `MakeTransport`,
// `Frame` and the rest come from the shared fixture. The class gives these tests a suite name.
class TransportTest : public AnalyticsBackendTest {};

// Follows the routine frame by frame once the device is online. The first frame announces the
// buffered events, the second has the answer to the first chunk, and only the third reports the
// new event, so a change in the number of frames the transport takes will show here.
TEST_F(TransportTest, EventsRaisedOfflineGoOutOnceInOrderAsBatchesThenTheNewEventAlone) {
  struct Case {
    const char* name;
    int offline;
    size_t maxBatch;
    // Expected event count of each TrackAll call, in order: 5 offline events with at most 2 per
    // call give 2, 2 and 1.
    std::vector<size_t> chunks;
  };
  const Case cases[] = {{"one batch", 3, 500, {3}}, {"chunked", 5, 2, {2, 2, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.ClearCalls();
    // The connection is process-wide and read when the transport is created, so it is changed
    // before Restart and MakeTransport. A later change would not reach this case's transport.
    auto connection = OrvGRPC::Connection();
    connection.maxBatchEvents = c.maxBatch;
    OrvGRPC::SetConnection(connection);
    Restart();
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    ConfigDone();
    // Going offline after the configuration has ended leaves the missing network as the one reason
    // these events are held back.
    Platform::Reachability::ForceOffline();
    Ids raised;
    for (int i = 0; i < c.offline; ++i) {
      raised.push_back(SendGeneric(transport, "offline_" + std::to_string(i)));
      EXPECT_EQ(CountLines(log, "[DEBUG]Orv/SendRoutine: Found " + std::to_string(i + 1) + " failed events. Saving..."),
                1u);
    }
    // Checked before a frame has run: Send writes the event to the store itself and does not leave
    // that to the routine it starts.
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
    // Written once the service has answered a chunk.
    EXPECT_TRUE(log.Contains("[DEBUG]Orv/SendRoutine: Sent " + std::to_string(c.chunks.front()) + " events!"));
    Frame();
    EXPECT_TRUE(log.Contains("[DEBUG]Orv/SendRoutine: Sent online"));
    Frames(3);

    auto batches = IdsOf(Rpc::TrackAll);
    Ids received;
    std::vector<size_t> sizes;
    // Sizes and ids are compared apart: the sizes show where the list was cut, the joined ids show
    // that cutting neither reordered, lost nor repeated an event.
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
    // With several chunks the single event may reach the service before the later ones, so being
    // last is asserted for the one-chunk case alone.
    if (c.chunks.size() == 1) {
      EXPECT_EQ(calls.back().rpc, Rpc::Track);
    }
    EXPECT_EQ(transport.StoredCount(), 0u);
    EXPECT_TRUE(transport.FailedEvents().empty());
  }
}

// The device stays online throughout, so the unfinished configuration fetch is what holds the
// events. They must be stored meanwhile, and go out as single Track calls, not as a batch, because
// they never entered the failed list.
TEST_F(TransportTest, NothingIsSentBeforeTheConfigurationFetchHasEnded) {
  auto& transport = MakeTransport();
  auto a = Generic("a"), b = Generic("b");
  transport.Send(a);
  transport.Send(b);
  transport.Send(a);  // the same id again: dropped
  // Twenty frames of half a game second make 10 s, longer than three retry waits of 3 s, so a
  // routine that merely waited a while would have called by now.
  Frames(20, 0.5);
  EXPECT_EQ(backend.Calls().size(), 0u);
  EXPECT_EQ(transport.StoredCount(), 2u);
  ConfigDone();
  Frames(3);
  // Both resume in the same frame; their calls run side by side.
  auto singles = IdsOf(Rpc::Track);
  // The arrival order of parallel calls is open, so both sides are sorted. A second delivery of
  // `a` would still show as a third entry.
  std::sort(singles.begin(), singles.end());
  auto expected = std::vector<Ids>{{a->Id()}, {b->Id()}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(singles, expected);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

// Two runs share the database at `prefsPath`: the first stores two events offline, the second
// takes them over as its backlog. Restart ends the first run; the inner braces just keep its
// transport reference from being used afterwards.
TEST_F(TransportTest, StoredEventsOfAnEarlierRunAreLoadedAndDeliveredAndTheirIdsStayTaken) {
  {
    auto& transport = MakeTransport();
    Platform::Reachability::ForceOffline();
    transport.Send(Generic("first"));
    transport.Send(Generic("second"));
  }
  // Read through a connection of its own, so the rows are seen as the database holds them and not
  // through the transport's counters.
  auto stored = EventStore::Open(prefsPath)->LoadAll();
  ASSERT_EQ(stored.size(), 2u);
  Restart();
  Platform::Reachability::ForceOnline();
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  EXPECT_TRUE(
      log.Contains("[INFO]Orv/LoadFailedEventsFromPreviousSession: Loaded 2 in failed requests from offline buffer"));
  // Loading deletes nothing.
  EXPECT_EQ(transport.StoredCount(), 2u);
  // An event of the earlier run handed in again is a duplicate.
  transport.Send(FromStoredJson(stored[0].body));
  ConfigDone();
  auto now = Generic("now");
  transport.Send(now);
  Frames(3);
  // The earlier rows leave in stored order in one batch, ahead of the new event. The duplicate
  // handed in above adds neither a second batch entry nor a Track call of its own.
  EXPECT_EQ(IdsOf(Rpc::TrackAll), (std::vector<Ids>{{stored[0].id, stored[1].id}}));
  EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{now->Id()}});
  // The type travelled from the stored JSON through the wire conversion, so this also checks that
  // a stored body can be read back into an event.
  auto batch = backend.Calls(Rpc::TrackAll).front().Request<analyticspb::Events>();
  EXPECT_EQ(batch.events(0).type(), "first");
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(TransportTest, AnEventStoredByAKilledProcessIsDeliveredOnceAfterTheRestart) {
  // The helper stores events offline, then kills itself with SIGKILL.
  std::string command = std::string(KILL_HELPER_PROGRAM) + " '" + prefsPath + "' 4";
  int status = std::system(command.c_str());
  // `std::system` runs the helper through a shell. If the shell replaced itself with the helper,
  // the status shows the signal directly; if it stayed as the parent, it exits with 128 plus the
  // signal number, 137 for SIGKILL. Both mean the helper died as intended.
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
  // The accepted rows were deleted from the store, so the third run finds no backlog in the same
  // database and has nothing to send.
  Restart();
  auto& again = MakeTransport();
  again.InitFromProtocol();
  ConfigDone();
  Frames(3);
  EXPECT_EQ(backend.Calls().size(), 0u);
}

// Uses the fixture's game clock to place each arrival at the backend in time. The timeline follows
// from the constants: retries every 3 s, a threshold of 3 failures, and a break of 5 s.
TEST_F(TransportTest, TheBreakerOpensAfterThreeFailuresRefusesThenLetsOneTrialThroughAndCloses) {
  backend.Fail(Rpc::Track, grpc::StatusCode::UNAVAILABLE, "down");
  std::vector<double> arrivals;
  std::mutex mutex;
  // The observer belongs to the backend and may be called from one of its threads while the test
  // steps frames, hence the lock around `arrivals`.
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
  // The observer holds references to `arrivals`, `mutex` and `clock`. Taking it away here lets the
  // list be read without the lock and keeps a late call from touching locals that are gone.
  backend.SetCallObserver({});
  std::vector<double> offsets;
  for (double t : arrivals) offsets.push_back(t - start);
  // Attempts at 0, 3 and 6 s fail; the one at 9 s is refused without a call; 12 s is the trial.
  ASSERT_EQ(offsets.size(), 4u);
  // The tolerance of 0.6 s is a little more than one frame step of 0.5 s, so an attempt may land
  // one frame late but never be mistaken for a neighbour 3 s away.
  EXPECT_NEAR(offsets[0], 0, 0.6);
  EXPECT_NEAR(offsets[1], 3, 0.6);
  EXPECT_NEAR(offsets[2], 6, 0.6);
  // The third failure at 6 s opens the breaker until 11 s. The retry due at 9 s falls inside the
  // break, so the next one, at 12 s, is the first that can become the trial.
  EXPECT_NEAR(offsets[3], 12, 0.6);
  // The same failure is written once, and its count when calls succeed again; nothing was
  // refused by the open circuit, as nothing called through it.
  size_t rpcWarnings = 0, refusals = 0;
  for (const auto& line : log.Lines()) {
    if (line.find("RPC: Exception: UNAVAILABLE - down - ") != std::string::npos) ++rpcWarnings;
    if (line.find("The circuit is open") != std::string::npos) ++refusals;
  }
  // Three calls fail with the same error but leave two lines: the first failure in full, and one
  // summary that counts the other two as repeated. The loop below tells the two forms apart.
  EXPECT_EQ(rpcWarnings, 2u);
  EXPECT_EQ(refusals, 0u);
  bool first = false, repeated = false;
  for (const auto& line : log.Lines(Engine::LogLevel::Warning)) {
    if (line.rfind("[WARN]Orv/SendAsync: [", 0) == 0 && line.find("UNAVAILABLE - down - ") != std::string::npos &&
        line.find(" - Retrying 1") != std::string::npos)
      first = true;
    if (line.rfind("[WARN]Orv/SendAsync: RPC: Exception: UNAVAILABLE - down - ", 0) == 0 &&
        line.find(" - repeated 2 times") != std::string::npos)
      repeated = true;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(repeated);
  EXPECT_EQ(CountLines(log, "[WARN]Orv/SendAsync: The tracking service at " + transport.Endpoint() + " answers again"),
            1u);
  // The breaker passes through half-open once, and the accepted trial closes it. A failed trial
  // would have opened it again and produced a second half-open line.
  EXPECT_EQ(CountLines(log, "[WARN]Orv/Awake: RPC: Half-open: Next call decides if we continue"), 1u);
  EXPECT_EQ(CountLines(log, "[WARN]Orv/Awake: RPC: Closing the circuit"), 1u);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

// The status OK is not enough to let an event go. The queued answer refuses acceptance for the
// first call alone; later calls get the fixture's accepting answer.
TEST_F(TransportTest, OnlyAnAcceptedReplyRemovesTheEvents) {
  backend.QueueAnswer(Rpc::Track, Accepted(false));
  auto& transport = MakeTransport();
  ConfigDone();
  auto ev = Generic("needs_acceptance");
  transport.Send(ev);
  Frames(2);
  // The call has ended without acceptance, and the row must still be there for the retry.
  EXPECT_EQ(transport.StoredCount(), 1u);
  // Four frames of one game second pass the 3 s retry wait, so the second attempt with the same id
  // falls within them.
  Frames(4, 1.0);
  EXPECT_EQ(IdsOf(Rpc::Track), (std::vector<Ids>{{ev->Id()}, {ev->Id()}}));
  EXPECT_EQ(transport.StoredCount(), 0u);
}

// Each code answers the first TrackAll call of its case, which carries two events at once. A
// permanent code ends them after one call; the others lead to a second call that is accepted.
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
    // Clears answers scripted by the previous case, so a leftover one cannot meet this case's
    // batch in place of the error queued below.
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
    // The single event is delivered exactly once whatever happens to the batch: a rejected or
    // waiting batch must not hold it back.
    EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{online->Id()}});
    // Both ids must stand in the same error line, since that line is the remaining trace of events
    // that are dropped.
    bool errorLine = false;
    for (const auto& line : log.Lines(Engine::LogLevel::Error))
      if (line.find(a->Id()) != std::string::npos && line.find(b->Id()) != std::string::npos) errorLine = true;
    EXPECT_EQ(errorLine, c.dropped);
    // One call when the rejection is permanent; otherwise two, the refused one and the retry that
    // comes 3 s later.
    EXPECT_EQ(IdsOf(Rpc::TrackAll).size(), c.dropped ? 1u : 2u);
    // Zero in every case, for two reasons: delivered events are removed on acceptance, and dropped
    // ones are removed with their error line so that a later run does not try them again.
    EXPECT_EQ(transport.StoredCount(), 0u);
  }
}

// One refusal of a batch of five must lead to two smaller calls, not to a repeat of the same
// batch. That makes three calls: the refused whole and its two parts.
TEST_F(TransportTest, AChunkTheServiceFindsTooLargeIsSplitAndDelivered) {
  backend.QueueAnswer(Rpc::TrackAll, Tools::Answer::Error(grpc::StatusCode::RESOURCE_EXHAUSTED, "too large"));
  auto& transport = MakeTransport();
  ConfigDone();
  Platform::Reachability::ForceOffline();
  Ids raised;
  for (int i = 0; i < 5; ++i) {
    raised.push_back(SendGeneric(transport, "e" + std::to_string(i)));
  }
  Platform::Reachability::ForceOnline();
  transport.Send(Generic("online"));
  Frames(5);
  auto batches = IdsOf(Rpc::TrackAll);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], raised);
  // The parts are joined and sorted before the comparison, so the test fixes neither where the
  // chunk is cut nor which part arrives first; it does demand that together they hold each event
  // once.
  Ids delivered = batches[1];
  delivered.insert(delivered.end(), batches[2].begin(), batches[2].end());
  std::sort(delivered.begin(), delivered.end());
  Ids expected = raised;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

// The first run fills the store past its bound; the second meets two rows it cannot turn into
// events. Readable rows must still be delivered.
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
      raised.push_back(SendGeneric(transport, "e" + std::to_string(i)));
    }
    EXPECT_EQ(transport.StoredCount(), 3u);
    // With room for 3, the fourth and the fifth event each push out one row, which gives two lines
    // that each name 1 dropped event.
    EXPECT_EQ(CountLines(log, "[WARN]Orv/Send: Dropped the 1 oldest stored events: at most 3 are kept"), 2u);
    Ids failed;
    for (const auto& ev : transport.FailedEvents()) failed.push_back(ev->Id());
    // `e0` and `e1` were dropped, so `e2` to `e4` remain. The failed list must shrink together
    // with the store, or a dropped event would still be sent from memory.
    EXPECT_EQ(failed, Ids(raised.begin() + 2, raised.end()));
  }
  {
    auto store = EventStore::Open(prefsPath);
    // Two kinds of unreadable row: one that is no JSON at all, and one that parses but names a
    // type the codec does not know.
    store->Put("broken", "{not json");
    store->Put("stranger", R"({"$type":"SomethingElse","event_id":"stranger"})");
  }
  // Raised before the second run so that the bound of 3 does not push rows out of the five now
  // stored while new events come in.
  connection.maxStoredEvents = 100;
  OrvGRPC::SetConnection(connection);
  Platform::Reachability::ForceOnline();
  Restart();
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  // The rows are read as they are sent: the unreadable ones are skipped then, alone.
  EXPECT_TRUE(log.Contains("Loaded 5 in failed requests from offline buffer"));
  EXPECT_EQ(transport.BacklogCount(), 5u);
  ConfigDone();
  transport.Send(Generic("now"));
  Frames(3);
  EXPECT_TRUE(log.Contains("Skipped stored event broken: "));
  EXPECT_TRUE(log.Contains("Skipped stored event stranger: "));
  Ids delivered;
  for (const auto& batch : IdsOf(Rpc::TrackAll)) delivered.insert(delivered.end(), batch.begin(), batch.end());
  EXPECT_EQ(delivered.size(), 3u);
  // The two unreadable rows are skipped but stay stored: failing to read a row does not delete it.
  EXPECT_EQ(transport.StoredCount(), 2u);
}

TEST_F(TransportTest, AnEventFromAnotherThreadIsHandedToTheMainThreadAndSent) {
  auto& transport = MakeTransport();
  ConfigDone();
  auto ev = Generic("from_worker");
  // Joined before the first check, so Send has certainly returned. The frames afterwards run the
  // handed-over work on the main thread, start the call and take its outcome.
  std::thread worker([&] { transport.Send(ev); });
  worker.join();
  EXPECT_EQ(transport.StoredCount(), 0u);  // nothing done off the main thread
  Frames(3);
  EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{ev->Id()}});
}

// Looks at the message the backend received, after encoding and decoding, so it covers both
// ConvertEvent and what a protobuf string will carry.
TEST_F(TransportTest, TheWireEventCarriesTheRecordWithValidTextAndNoUnsetBlocks) {
  bridge->carrier = "";
  auto& transport = MakeTransport();
  ConfigDone();
  // The bytes 0xFF and 0xFE can never occur in UTF-8, which protobuf string fields require. The
  // second parameter holds no value at all.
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
  // Each invalid byte becomes one U+FFFD, encoded as EF BF BD, so two bad bytes give two
  // replacement characters behind the intact "ok".
  EXPECT_EQ(wire.eventdata().at("bad"), "ok\xef\xbf\xbd\xef\xbf\xbd");
  // A parameter without a value keeps its key and is sent as empty text; it is not left out.
  EXPECT_EQ(wire.eventdata().at("none"), "");
  ASSERT_TRUE(wire.has_device());
  EXPECT_EQ(wire.device().carrier(), "");
  EXPECT_EQ(wire.device().model(), "Test Model");
  EXPECT_TRUE(wire.device().wifistate().empty());
  EXPECT_TRUE(wire.device().ipaddress().empty());
  ASSERT_TRUE(wire.has_appinfo());
  EXPECT_EQ(wire.appinfo().sdkversion(), "6.0.0");
  // Blocks with nothing to report must be absent, not present and empty: `has_` tells the
  // difference on the wire, as it does for the device and app blocks above.
  EXPECT_FALSE(wire.has_attribution());
  EXPECT_FALSE(wire.has_location());
}

// A call without an answer is the case where delivery is unknown. Quitting must end it without a
// retry and without removing the row, leaving the event to the next run.
TEST_F(TransportTest, AtQuitTheCallInFlightIsCancelledAndItsEventStaysStored) {
  backend.Hang(Rpc::Track);
  // Keeps a frame from waiting long for a call that will never be answered.
  runtime->Service<Engine::TaskExecutor>().SetSettleTimeout(0.2);
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  ConfigDone();
  transport.Send(Generic("in_flight"));
  Frames(2);
  // Waits for the call to reach the backend, so that quitting cancels a call really in flight and
  // not one still waiting to start.
  ASSERT_TRUE(backend.WaitForCalls(Rpc::Track, 1, std::chrono::seconds(5)));
  EXPECT_EQ(transport.CallsInFlight(), 1u);
  transport.OnApplicationQuit();
  EXPECT_TRUE(log.Contains("[DEBUG]Orv/DisconnectFromTracker: Disconnecting from Tracker"));
  EXPECT_TRUE(log.Contains("[DEBUG]Orv/DisconnectFromTracker: Done"));
  // Gives the cancelled call time to end, so that its outcome is among what the following frames
  // handle. Ten game seconds then cover three retry waits of 3 s.
  runtime->Service<Engine::TaskExecutor>().Flush(5.0);
  Frames(10, 1.0);
  EXPECT_EQ(backend.CallCount(Rpc::Track), 1u);  // no retry after quit
  auto rows = EventStore::Open(prefsPath)->LoadAll();
  ASSERT_EQ(rows.size(), 1u);
}

// Covers the move from a JSON list kept in the preferences to rows of the event store, which
// InitFromProtocol performs. Elements are judged singly, while text that is not JSON is left where
// it was.
TEST_F(TransportTest, AnOfflineBufferOfAnEarlierVersionMovesIntoTheStoreElementByElement) {
  using Internal::Utils::Constants;
  // "zeta" stands before "alpha" on purpose: a container that sorts its keys anywhere on the way
  // would reverse them and fail the check at the end.
  ExtraParameters extras = {{"zeta", int32_t{1}}, {"alpha", std::string("two")}};
  auto first = std::make_shared<Events::GenericEventWithParams>("old_first", &extras);
  auto second = Generic("old_second");
  // Four elements: two valid events, the number 7, and an object of an unknown type. The middle
  // two are the ones expected as skipped.
  const std::string list =
      "[" + ToStoredJson(*first) + R"(,7,{"$type":"NoSuchEvent","event_id":"x"},)" + ToStoredJson(*second) + "]";
  struct Case {
    const char* name;
    std::string stored;
    Ids loaded;
    // The key is removed once its content has been dealt with, even for an empty list. Unparsable
    // text keeps its key, so nothing is lost that could not be read.
    bool keyStays;
  };
  const Case cases[] = {{"a list", list, {first->Id(), second->Id()}, false},
                        {"an empty list", "[]", {}, false},
                        {"not JSON", "[{broken", {}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The preferences and the event store share this file. Without the removal, rows from the
    // previous case would count among the loaded ones.
    std::filesystem::remove(prefsPath);
    Restart();
    Engine::PlayerPrefs::SetString(Constants::EventDatagRPC, c.stored);
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    transport.InitFromProtocol();
    Ids failed;
    std::vector<EventPtr> stored;
    for (const auto& row : EventStore::Open(prefsPath)->LoadAll()) {
      failed.push_back(row.id);
      stored.push_back(FromStoredJson(row.body));
    }
    EXPECT_EQ(failed, c.loaded);
    // Moved events count as backlog of an earlier run, so they leave by the same path as rows the
    // store held already.
    EXPECT_EQ(transport.BacklogCount(), c.loaded.size());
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
      const auto& data = stored.front()->EventData();
      std::vector<std::string> keys;
      for (const auto& [key, value] : data) keys.push_back(key);
      EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha"}));
    }
  }
}

// Differs from the hanging call above in that no channel is ever ready: the TCP connection stands
// but the TLS handshake gets no answer, so quitting meets the state Connecting.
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
  // gRPC connects on its own threads, so this waits in real time and not in frames: at most 500
  // times 10 ms, about 5 s.
  for (int i = 0; i < 500 && silent.Connections() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(silent.Connections(), 0u);
  transport.OnApplicationQuit();
  // The state is named in place of the usual pair of disconnect lines; the next check makes sure
  // that the usual one is not written as well.
  EXPECT_TRUE(log.Contains("[WARN]Orv/DisconnectFromTracker: Couldnt disconnect because channel state was Connecting"));
  EXPECT_FALSE(log.Contains("Disconnecting from Tracker"));
  runtime->Service<Engine::TaskExecutor>().Flush(5.0);
  EXPECT_EQ(EventStore::Open(prefsPath)->LoadAll().size(), 1u);
}

// A lone event cannot be split further. It must neither be retried in this run nor stop the chunks
// queued after it, yet it must survive for the next run.
TEST_F(TransportTest, AnEventTheServiceFindsTooLargeAloneHoldsNothingBackAndGoesInTheNextRun) {
  auto connection = OrvGRPC::Connection();
  // One event per call, so the refused chunk holds just "big" and the service's answer concerns it
  // alone.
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
      raised.push_back(SendGeneric(transport, name));
    }
    Platform::Reachability::ForceOnline();
    transport.Send(Generic("online"));
    Frames(4);
    // Six game seconds cover two retry waits, so a retry of the refused event would appear as a
    // fourth TrackAll call.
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
  // The row left behind comes back as the backlog of this run and is accepted now, which empties
  // the store.
  EXPECT_EQ(IdsOf(Rpc::TrackAll), std::vector<Ids>{{raised[1]}});
  EXPECT_EQ(transport.StoredCount(), 0u);
}

// Checks the settings in three steps: the repository's asset agrees with the built-in values,
// single assets are read or rejected, and an asset in the program's folder takes effect in a
// running transport.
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
  // Readable assets come first: a member that is given replaces its default, and one left out
  // keeps it. The rest fail for zero, a negative number, a fraction, text, an unknown member, and
  // a root that is no object.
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
      // Reached only when nothing was thrown, so a bad asset that is silently accepted fails the
      // test.
      ADD_FAILURE() << "accepted";
    } catch (const Engine::DataError& e) {
      // The message must name the member at fault, so that whoever edits the asset can find it.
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
  // Three events against a bound of 2 leave two. No configuration step is needed here, as storing
  // does not wait for the fetch.
  EXPECT_EQ(transport.StoredCount(), 2u);
}

// The steps run in turn on one in-memory database, so each starts from the rows the previous one
// left. PutKeepingAtMost returns the dropped ids, oldest first, which lets the caller forget the
// same events.
TEST(EventStoreTest, AnEventPastTheBoundGoesInWithTheOldestDroppedInOneStep) {
  auto store = EventStore::Open(":memory:");
  struct Step {
    const char* id;
    size_t keep;
    Ids dropped;
    Ids left;
  };
  // With room for 3, "d" pushes out "a". Offering "d" again drops nothing although the store is
  // full, since no row is added. "e" with a bound of 1 removes three rows at once.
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

namespace Orv::Analytics {
namespace {

using Testing::AnalyticsBackendTest;
using Tools::Rpc;
using Ids = std::vector<std::string>;

// Adds two helpers for the longer delivery scenarios: one counts log lines of any level that
// contain a text, the other joins the ids of the TrackAll calls in the order the backend recorded
// them, keeping repeats.
class DeliveryTest : public AnalyticsBackendTest {
 protected:
  static size_t LinesWith(const Engine::LogCapture& log, const std::string& part) {
    size_t n = 0;
    for (const auto& line : log.Lines())
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
  Ids AllTrackAllIds() const {
    Ids ids;
    for (const auto& batch : IdsOf(Rpc::TrackAll)) ids.insert(ids.end(), batch.begin(), batch.end());
    return ids;
  }
};

TEST_F(DeliveryTest, AProcessKilledBetweenReceiptAndAcknowledgementSendsTheSameIdsAgainAndTheServiceTakesThemOnce) {
  // The service takes the events when the call arrives and answers 300 ms later: the process dies
  // in between, so no acknowledgement reaches its store.
  backend.SetAnswer(Rpc::TrackAll, Accepted(true).After(std::chrono::milliseconds(300)));
  // Both calls are delayed, so neither the batch nor a single event can be acknowledged in the
  // moments before the kill.
  backend.SetAnswer(Rpc::Track, Accepted(true).After(std::chrono::milliseconds(300)));
  // The helper is a separate process and inherits none of the fixture's connection settings, so it
  // is given the port and the certificate that lets it trust the local backend.
  const std::string roots = (folder.Path() / "roots.pem").string();
  std::ofstream(roots) << backend.RootCertificatePem();
  std::vector<std::string> args = {
      KILL_HELPER_PROGRAM, prefsPath, "4", assetDir.string(), std::to_string(backend.Port()), roots};
  std::vector<char*> argv;
  // The pointers refer to the strings inside `args`, which must therefore stay unchanged until the
  // spawn. The list ends with a null pointer, as posix_spawn requires.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Started without a shell, so `pid` is the helper itself: SIGKILL hits it directly and the wait
  // status can be checked for a signal alone.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // The result is kept and asserted after the helper has been killed and reaped. Asserting here
  // would leave the process running when the call never comes.
  const bool called = backend.WaitForCalls(Rpc::TrackAll, 1, std::chrono::seconds(30));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(called);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const Ids first = AllTrackAllIds();
  ASSERT_EQ(first.size(), 4u);
  Ids stored;
  for (const auto& row : EventStore::Open(prefsPath)->LoadAll()) stored.push_back(row.id);
  // The comparison covers the four buffered events; further rows may follow them, such as one
  // raised online by the helper. They still stand in the store in the order they were sent.
  EXPECT_EQ(Ids(stored.begin(), stored.begin() + 4), first);

  backend.ClearCalls();
  Accept(true);
  const size_t repeatsBefore = backend.RepeatedEvents();
  Restart();
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  ConfigDone();
  auto after = Generic("after_restart");
  transport.Send(after);
  Frames(4);
  // The second delivery carries the same ids; the service counts each event once.
  const Ids second = AllTrackAllIds();
  ASSERT_GE(second.size(), 4u);
  EXPECT_EQ(Ids(second.begin(), second.begin() + 4), first);
  // At least the four events arrive a second time. This is the price of removing rows only after
  // an acknowledgement: delivery happens at least once, and the service uses the id to count an
  // event once.
  EXPECT_GE(backend.RepeatedEvents() - repeatsBefore, 4u);
  Ids accepted = backend.AcceptedEventIds();
  std::set<std::string> distinct(accepted.begin(), accepted.end());
  // A repeated id would make the list longer than the set, so equal sizes mean that no event was
  // counted twice, including those outside the first four.
  EXPECT_EQ(distinct.size(), accepted.size());
  for (const auto& id : first) EXPECT_EQ(std::count(accepted.begin(), accepted.end(), id), 1) << id;
  EXPECT_EQ(std::count(accepted.begin(), accepted.end(), after->Id()), 1);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

TEST_F(DeliveryTest, WithoutABackendHostNothingSaysSentAndTheEventsStayStored) {
  WriteSettings({{"AnalyticsHost", ""}, {"LogLevel", "Debug"}});
  Restart();
  {
    // An earlier run's rows, one unreadable: reading them would skip it and count a run on it.
    auto store = EventStore::Open(prefsPath);
    store->Put("earlier", ToStoredJson(*Generic("earlier")));
    store->Put("unreadable", "not json");
  }
  Engine::LogCapture log;
  auto& transport = MakeTransport();
  transport.InitFromProtocol();
  ConfigDone();
  // Together with the two earlier rows, the 21 events give the 23 expected in the store below.
  for (int i = 0; i < 21; ++i) transport.Send(Generic("e" + std::to_string(i)));
  Frames(5);
  EXPECT_EQ(backend.Calls().size(), 0u);
  EXPECT_EQ(transport.StoredCount(), 23u);
  EXPECT_EQ(LinesWith(log, "Orv/SendRoutine: Sent "), 0u);
  // With nowhere to send them, the earlier rows are not even read.
  EXPECT_EQ(LinesWith(log, "Skipped stored event"), 0u);
  EXPECT_EQ(transport.BacklogCount(), 2u);
  // `runs` counts the runs that tried a row in vain and ends in its removal after a few. A run
  // that had nowhere to send must not use up one of them.
  for (const auto& row : EventStore::Open(prefsPath)->LoadAll()) EXPECT_EQ(row.runs, 0) << row.id;
}

TEST_F(DeliveryTest, TheLoadLineIsWrittenOnlyWhenStoredEventsWereFound) {
  for (int stored : {0, 2}) {
    SCOPED_TRACE(stored);
    std::filesystem::remove(prefsPath);
    Restart();
    {
      auto store = EventStore::Open(prefsPath);
      for (int i = 0; i < stored; ++i) store->Put("s" + std::to_string(i), ToStoredJson(*Generic("s")));
    }
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    transport.InitFromProtocol();
    // The line is absent for an empty store, and so does not appear at each ordinary start.
    EXPECT_EQ(LinesWith(log, "in failed requests from offline buffer"), stored ? 1u : 0u);
    if (stored) {
      EXPECT_TRUE(log.Contains(
          "[INFO]Orv/LoadFailedEventsFromPreviousSession: Loaded 2 in failed requests from offline buffer"));
    }
  }
}

TEST_F(DeliveryTest, TheBreakerCountsGameSecondsWhenNoClockIsGiven) {
  // Without a clock from the fixture the breaker has to follow the frames. The new value is read
  // when the transport is created, hence the Restart after it.
  OrvGRPC::SetPolicyClock(nullptr);
  Restart();
  backend.Fail(Rpc::Track, grpc::StatusCode::UNAVAILABLE, "down");
  auto& transport = MakeTransport();
  ConfigDone();
  transport.Send(Generic("late"));
  double start = clock->Now();
  while (clock->Now() - start < 7) Frame(0.5);
  // Attempts at 0, 3 and 6 s fall within the first 7 s, and the third failure opens the breaker.
  ASSERT_EQ(backend.CallCount(Rpc::Track), 3u);
  EXPECT_EQ(transport.CircuitBreaker()->State(), Platform::Resilience::CircuitState::Open);
  // Five game seconds after the third failure the breaker lets its trial through.
  Accept(true);
  while (clock->Now() - start < 13) Frame(0.5);
  // The loops take far less real time than the game seconds they step through. A breaker measuring
  // real time would still be open at 12 s and the fourth call would not be made.
  EXPECT_EQ(backend.CallCount(Rpc::Track), 4u);
  EXPECT_EQ(transport.CircuitBreaker()->State(), Platform::Resilience::CircuitState::Closed);
  EXPECT_EQ(transport.StoredCount(), 0u);
}

// Bounds both the traffic and the log of a long outage, at a verbose and at the default log level,
// and then checks that every event raised during it arrives after recovery.
TEST_F(DeliveryTest, WithTheServiceDownEventsMakeOneCallPerBreakAndALineOnlyWhenTheFailureChanges) {
  struct Case {
    const char* name;
    Components::LogLevel level;
    size_t maxWarnings;
  };
  const Case cases[] = {{"debug", Components::LogLevel::Debug, 6}, {"default", Components::LogLevel::Error, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.ClearCalls();
    backend.Fail(Rpc::Track, grpc::StatusCode::UNAVAILABLE, "down");
    backend.Fail(Rpc::TrackAll, grpc::StatusCode::UNAVAILABLE, "down");
    Restart();
    Components::Log::Instance().SetLogLevel(c.level);
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    ConfigDone();
    // One event a game second for a minute.
    Ids raised;
    // Sixty rounds of two half-second frames make 60 game seconds, enough for many breaks of 5 s
    // in a row.
    for (int i = 0; i < 60; ++i) {
      raised.push_back(SendGeneric(transport, "down_" + std::to_string(i)));
      Frames(2, 0.5);
    }
    // Three failures, then one trial per break of five seconds plus the wait for it.
    EXPECT_LE(backend.CallCount(Rpc::Track) + backend.CallCount(Rpc::TrackAll), 3u + 60u / 5u);
    const std::string unreachable = "[WARN]Orv/SendAsync: The tracking service at " + transport.Endpoint() +
                                    " cannot be reached (UNAVAILABLE - down";
    EXPECT_EQ(LinesWith(log, unreachable), 1u);
    EXPECT_LE(log.Lines(Engine::LogLevel::Warning).size(), c.maxWarnings)
        << ::testing::PrintToString(log.Lines(Engine::LogLevel::Warning));
    Accept(true);
    // Twenty game seconds outlast the rest of a break and the 3 s waits after it, so the trial,
    // the closing and the buffered events all fit in.
    Frames(40, 0.5);
    EXPECT_EQ(LinesWith(log, " answers again"), 1u);
    EXPECT_EQ(transport.StoredCount(), 0u);
    Ids delivered;
    for (const auto& call : IdsOf(Rpc::Track)) delivered.insert(delivered.end(), call.begin(), call.end());
    std::set<std::string> got(delivered.begin(), delivered.end());
    // Looks for presence, not for an exact list: the ids are gathered from single calls and the
    // order in which they recover is left open.
    for (const auto& id : raised) EXPECT_TRUE(got.count(id)) << id;
    EXPECT_LE(log.Lines(Engine::LogLevel::Warning).size(), c.maxWarnings + 2);
    if (c.level == Components::LogLevel::Error) {
      // At the default level an outage leaves exactly two warnings: that the service cannot be
      // reached, and that it answers again.
      EXPECT_EQ(log.Lines(Engine::LogLevel::Warning).size(), 2u);
    }
  }
}

// A full disk is imitated by a limit on the database's pages. Events that find no room are held in
// memory, and must still be sent in order, whether or not room returns before the device is
// online.
TEST_F(DeliveryTest, EventsAFullStoreTurnsAwayStayInMemoryAreSentAndStoredOnceThereIsRoom) {
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "room again before going online" : "still full when online");
    backend.ClearCalls();
    std::filesystem::remove(prefsPath);
    Restart();
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    ConfigDone();
    Platform::Reachability::ForceOffline();
    Ids raised;
    auto raise = [&](const std::string& name) { raised.push_back(SendGeneric(transport, name)); };
    raise("before");
    ASSERT_NE(transport.StoreForTesting(), nullptr);
    transport.StoreForTesting()->SetMaxPageCount(1);  // no page more than it has now
    // The pages already there may still have space for some rows, so thirty events are raised to
    // run out of it for certain. How many fit is not assumed; the check below asks for more than
    // zero.
    for (int i = 0; i < 30; ++i) raise("full_" + std::to_string(i));
    ASSERT_GT(OrvGRPC::EventsNotStored(), 0u);
    EXPECT_EQ(LinesWith(log, "Analytics events cannot be stored (Analytics event store: database or disk is full)"), 1u)
        << ::testing::PrintToString(log.Lines(Engine::LogLevel::Error));
    // Every raised event is counted in exactly one place, in the store or among those kept in
    // memory.
    EXPECT_EQ(transport.StoredCount() + OrvGRPC::EventsNotStored(), raised.size());
    if (room) {
      transport.StoreForTesting()->SetMaxPageCount(1 << 20);
      // Waiting events are written again when the next one is taken, and before it. So it needs
      // this extra event to empty the memory list and keep the stored order.
      raise("room");
      EXPECT_EQ(OrvGRPC::EventsNotStored(), 0u);
      EXPECT_EQ(transport.StoredCount(), raised.size());
      EXPECT_TRUE(log.Contains("[WARN]Orv/Send: Analytics events are stored again"));
    }
    Platform::Reachability::ForceOnline();
    auto online = Generic("online");
    transport.Send(online);
    Frames(6);
    Ids delivered = AllTrackAllIds();
    // The batch matches the raised order even though some events come from the store and others
    // live in memory only.
    EXPECT_EQ(delivered, raised);
    EXPECT_EQ(OrvGRPC::EventsNotStored(), 0u);
  }
}

// The count of refused runs lives in the store and so outlasts restarts. Runs 1 to 3 each offer
// the event once; run 4 finds the count used up, drops the row and writes its id to the log.
TEST_F(DeliveryTest, AnEventTheServiceAlwaysRefusesAsTooLargeIsDroppedAfterItsRuns) {
  backend.Fail(Rpc::TrackAll, grpc::StatusCode::RESOURCE_EXHAUSTED, "too large");
  std::string big;
  for (int run = 1; run <= OrvGRPC::kMaxRefusedRuns + 1; ++run) {
    SCOPED_TRACE(run);
    backend.ClearCalls();
    Restart();
    Engine::LogCapture log;
    auto& transport = MakeTransport();
    transport.InitFromProtocol();
    ConfigDone();
    // Raised in the first run alone; in later runs the event can come only from the store.
    if (run == 1) {
      Platform::Reachability::ForceOffline();
      auto ev = Generic("big");
      big = ev->Id();
      transport.Send(ev);
      Platform::Reachability::ForceOnline();
    }
    // An online event is what sets the backlog moving, so each run needs one.
    transport.Send(Generic("run"));
    Frames(4);
    const bool dropped = run > OrvGRPC::kMaxRefusedRuns;
    EXPECT_EQ(AllTrackAllIds(), dropped ? Ids{} : Ids{big});
    EXPECT_EQ(log.Contains("[ERROR]Orv/LoadFailedEventsFromPreviousSession: Dropped 1 stored events that could not "
                           "be sent in 3 runs: " +
                           big),
              dropped);
    EXPECT_EQ(EventStore::Open(prefsPath)->Contains(big), !dropped);
  }
}

// The database deleted or replaced under the running game: the preferences store writes everything
// to a new file, and the event store's own connection follows it there with its rows.
TEST_F(DeliveryTest, EventsOfADatabaseDeletedOrReplacedMidRunMoveToTheNewFileAndAreDeliveredOnce) {
  enum class Fault { Deleted, Replaced };
  struct Case {
    const char* name;
    Fault fault;
    bool prefsFirst;  // a preferences write notices before the next event does
    bool soleUser;    // as the game opens it
  };
  const Case cases[] = {{"deleted, noticed by an event", Fault::Deleted, false, true},
                        {"deleted, noticed by a preferences write", Fault::Deleted, true, true},
                        {"replaced, noticed by an event", Fault::Replaced, false, false},
                        {"replaced, noticed by a preferences write", Fault::Replaced, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Lets go of the preferences store before its file is removed, so the case starts from a new
    // database and not from an open connection to the old one.
    Engine::PlayerPrefs::SetStore(nullptr);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefsPath + suffix);
    Engine::PlayerPrefs::SetStore(std::shared_ptr<Engine::PreferencesStore>(
        Engine::PreferencesStore::Open(prefsPath, Engine::PreferencesOptions{5000, 0, c.soleUser})));
    const size_t repeatsBefore = backend.RepeatedEvents();
    auto& transport = MakeTransport();
    ConfigDone();
    // Delivered and removed before the fault. If the move copied stale rows, this event would
    // return and its count below would be 2.
    auto early = Generic("delivered_before");
    transport.Send(early);
    Frames(3);
    ASSERT_EQ(transport.StoredCount(), 0u);
    backend.ClearCalls();

    Platform::Reachability::ForceOffline();
    Ids raised;
    auto raise = [&](const std::string& name) { raised.push_back(SendGeneric(transport, name)); };
    raise("stored_0");
    raise("stored_1");
    // A preference written before the fault, looked up in the new file further down to show that
    // the preferences moved as well.
    ASSERT_TRUE(Engine::PlayerPrefs::SetInt("TotalAiPointKey", 4));
    // The `-wal` and `-shm` files belong to the SQLite database and go with it. Connections
    // already open keep working on the removed files, so writes would go on without error but be
    // unreachable by path.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefsPath + suffix);
    // Puts a file that is no database at the path, so looking whether something exists there is
    // not enough to notice the change.
    if (c.fault == Fault::Replaced) std::ofstream(prefsPath) << "someone else's";
    Engine::LogCapture log;
    if (c.prefsFirst) {
      ASSERT_TRUE(Engine::PlayerPrefs::SetInt("ConsentKey", 1));
    }
    raise("after_0");
    raise("after_1");
    EXPECT_EQ(transport.StoredCount(), 4u);
    EXPECT_EQ(OrvGRPC::EventsNotStored(), 0u);
    // One line although two events follow and, in some cases, a preferences write came first: the
    // rows move once.
    EXPECT_EQ(LinesWith(log, "stored events moved to the new file at " + prefsPath), 1u)
        << ::testing::PrintToString(log.Lines());

    // The file the path names now holds every stored event once, and the preferences.
    Ids inFile;
    for (const auto& row : EventStore::Open(prefsPath)->LoadAll()) inFile.push_back(row.id);
    EXPECT_EQ(inFile, raised);
    EXPECT_EQ(Engine::PreferencesStore::Open(prefsPath)->GetInt("TotalAiPointKey"), 4);

    Platform::Reachability::ForceOnline();
    auto online = Generic("online");
    transport.Send(online);
    Frames(4);
    EXPECT_EQ(AllTrackAllIds(), raised);
    EXPECT_EQ(IdsOf(Rpc::Track), std::vector<Ids>{{online->Id()}});
    const Ids accepted = backend.AcceptedEventIds();
    Ids expected = raised;
    expected.push_back(early->Id());
    expected.push_back(online->Id());
    for (const auto& id : expected) EXPECT_EQ(std::count(accepted.begin(), accepted.end(), id), 1) << id;
    EXPECT_EQ(backend.RepeatedEvents(), repeatsBefore);
    EXPECT_EQ(transport.StoredCount(), 0u);
    // The deliveries' removals reached the new file too: a restart sends nothing again.
    EXPECT_TRUE(EventStore::Open(prefsPath)->LoadAll().empty());
  }
}

// The store's thread copies the log into the database file once it has grown, so the file alone
// (without its log) holds rows written before.
TEST(EventStoreTest, TheLogIsCopiedIntoTheFileOnTheStoresOwnThread) {
  Tools::TemporaryFolder folder;
  const std::string path = (folder.Path() / "events.sqlite").string();
  // Returns -1 when the file cannot be opened or has no such table, which keeps a failed read
  // apart from a table with 0 rows.
  auto count = [](const std::string& file) {
    sqlite3* db = nullptr;
    int64_t rows = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM analytics_events", -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int64(statement, 0);
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
  };
  auto store = EventStore::Open(path);
  // Another connection stays open, as the preferences store's does: closing the store is then
  // no last close, which would copy the log itself.
  sqlite3* other = nullptr;
  // Held open until the final counts are done, and closed last for that reason.
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  const std::string body(2000, 'x');
  size_t written = 0;
  // Each row fills about a page of the log.
  while (store->CheckpointsRun() == 0 && written < 20 * EventStore::kCheckpointPages) {
    store->Put("e" + std::to_string(written), body);
    ++written;
  }
  EXPECT_GE(store->CheckpointsRun(), 1u) << "no copy after " << written << " rows";
  store.reset();  // waits for a copy under way
  const std::string copy = (folder.Path() / "file_alone.sqlite").string();
  // Copies the main file without its `-wal` companion, so the count sees just the rows already
  // copied out of the log.
  std::filesystem::copy_file(path, copy);
  const int64_t inFile = count(copy);
  EXPECT_GT(inFile, 0);
  // Rows written after the last copy are still in the log, so the file alone may hold fewer.
  // Opened at its own path, with the log beside it, the database shows them all.
  EXPECT_LE(inFile, static_cast<int64_t>(written));
  EXPECT_EQ(count(path), static_cast<int64_t>(written));
  sqlite3_close(other);
}

// 9223372036854775807 is the largest signed 64-bit integer and the highest row number SQLite has,
// so no next number exists. The store has to renumber its rows before it can append again, both
// when it opens and while it is open.
TEST(EventStoreTest, ARowNumberedAtTheEndOfTheSequenceStopsNoLaterWrite) {
  Tools::TemporaryFolder folder;
  const std::string path = (folder.Path() / "events.sqlite").string();
  auto writeLast = [&] {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "INSERT INTO analytics_events (seq, id, body) VALUES (9223372036854775807, 'last', '{}')",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  };
  for (bool whileOpen : {false, true}) {
    SCOPED_TRACE(whileOpen ? "written while the store is open" : "written before it opens");
    std::filesystem::remove(path);
    // Creates the table and one row, then closes at once, as the temporary store is destroyed at
    // the end of the statement.
    EventStore::Open(path)->Put("a", "{}");
    std::unique_ptr<EventStore> store;
    if (whileOpen) {
      store = EventStore::Open(path);
      writeLast();
    } else {
      writeLast();
      store = EventStore::Open(path);
    }
    for (const char* id : {"b", "c"}) EXPECT_TRUE(store->Put(id, "{}")) << id;
    Ids order;
    for (const auto& row : store->LoadAll()) order.push_back(row.id);
    // Renumbering must keep the order: "last" stays behind "a" and ahead of the rows written after
    // it.
    EXPECT_EQ(order, (Ids{"a", "last", "b", "c"}));
    EXPECT_LT(store->LastSeq(), EventStore::kRenumberAbove);
  }
}

}  // namespace
}  // namespace Orv::Analytics

namespace Orv::Analytics {
namespace {

class HeadlessDeliveryTest : public Testing::AnalyticsBackendTest {};

// The same held call is made on both kinds of thread, and Settle tells whether the engine counts
// it as work a frame must wait for. The second half shows that an answer nobody waits for still
// removes its event.
TEST_F(HeadlessDeliveryTest, ASimulatedFrameDoesNotWaitForAnAnalyticsCallAndItsAnswerStillArrives) {
  auto& tasks = runtime->Service<Engine::TaskExecutor>();
  tasks.SetSettleTimeout(0.5);
  struct Case {
    const char* name;
    bool framesWait;
  };
  for (const Case c : {Case{"calls on the transport's threads", false}, Case{"calls on the executor", true}}) {
    SCOPED_TRACE(c.name);
    backend.ClearCalls();
    auto connection = OrvGRPC::Connection();
    connection.framesWaitForCalls = c.framesWait;
    OrvGRPC::SetConnection(connection);
    Restart();
    // Set again on an executor looked up after Restart, as `tasks` refers to the one from before
    // it.
    runtime->Service<Engine::TaskExecutor>().SetSettleTimeout(0.5);
    backend.Hang(Tools::Rpc::Track);
    auto& transport = MakeTransport();
    ConfigDone();
    transport.Send(Generic("unanswered"));
    Frame();
    // The call must be held by the backend when Settle is asked, otherwise the result could
    // reflect a call not yet started.
    ASSERT_TRUE(backend.WaitForCalls(Tools::Rpc::Track, 1, std::chrono::seconds(10)));
    // A frame settles only what it waits for: a held call keeps it from settling only on the executor.
    EXPECT_EQ(runtime->Service<Engine::TaskExecutor>().Settle(), !c.framesWait);
    EXPECT_EQ(transport.CallsInFlight(), 1u);
    // Cancels the held call, so that it does not stay open into the next case.
    transport.OnApplicationQuit();
    Accept(true);
  }
  // An answer that comes later still reaches the main thread and removes the event.
  backend.ClearCalls();
  auto connection = OrvGRPC::Connection();
  connection.framesWaitForCalls = false;
  OrvGRPC::SetConnection(connection);
  // The unanswered events of the cases above stayed stored. Removing the file lets the count below
  // stand for the new event alone.
  std::filesystem::remove(prefsPath);
  Restart();
  backend.SetAnswer(Tools::Rpc::Track, Accepted(true).After(std::chrono::milliseconds(200)));
  auto& transport = MakeTransport();
  ConfigDone();
  transport.Send(Generic("answered_later"));
  // Frames go on while the call is out; the guard only bounds a broken run.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The call runs in real time and the frames in game time, so each round sleeps briefly to let
  // the delayed answer arrive. Stepping frames is still needed, because the outcome is handled on
  // the main thread.
  while (transport.StoredCount() != 0 && std::chrono::steady_clock::now() < guard) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(transport.StoredCount(), 0u);
  EXPECT_EQ(backend.CallCount(Tools::Rpc::Track), 1u);
}

}  // namespace
}  // namespace Orv::Analytics
