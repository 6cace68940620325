#pragma once
// The analytics transport: carries every event to the tracking service over one TLS gRPC channel.
//
// Nothing is lost on the way: every event is written to the event store when it is taken and
// leaves it only when a call that carried it returned OK with the service's acceptance. Events
// raised offline, and those of earlier runs, wait in the failed list; the next event that finds
// the device online sends them first (TrackAll, in chunks of bounded count and size), then itself
// (Track). Nothing is sent before the configuration fetch has ended. Every call is retried 3 s
// apart behind one circuit breaker, except rejections that can never succeed, which are dropped
// with an error line, and a chunk the service finds too large: it is split, and a lone event it
// still refuses stays stored for the next run. At quit the calls in flight are cancelled; their events stay stored.
//
// Main thread, except the calls: they run on threads of the transport's own (or the engine's task
// executor, see TrackerConnection::framesWaitForCalls), and their outcomes come back through the
// main-thread dispatcher. Retry and breaker waits are the executor's, in game seconds.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analytics/analytics.pb.h"
#include "engine/routines/routine.h"
#include "platform/resilience/resilience.h"
#include "sdk/analytics/event_base.h"
#include "sdk/analytics/event_store.h"
#include "sdk/analytics/recent_ids.h"
#include "sdk/core/auto_singleton_component.h"

namespace Engine {
class DataNode;
}

namespace Orv::Analytics {

// The connection settings besides the host (the settings asset's AnalyticsHost). The three bounds
// come from the data asset "Analytics/AnalyticsTransportSettings" when it exists.
struct TrackerConnection {
  int port = 443;
  // PEM certificates trusted besides the system's roots.
  std::string additionalRootCertificates;
  std::chrono::milliseconds deadline{10000};
  // One TrackAll call carries at most this many events and this many encoded bytes.
  size_t maxBatchEvents = 500;
  size_t maxBatchBytes = 1024 * 1024;
  // Past this many stored events the oldest are dropped.
  size_t maxStoredEvents = 10000;
  // False: the calls run on the transport's own threads, so no frame of a simulated (headless)
  // run waits for an analytics answer; their outcomes reach the main thread when they come.
  // True: they run on the engine's task executor, and each simulated frame waits for the calls
  // it started (tests that step frames and expect the answers in them).
  bool framesWaitForCalls = false;
};

class OrvGRPC : public Components::AutoSingletonComponent<OrvGRPC> {
 public:
  static constexpr int CircuitBreakerThreshold = 3;
  static constexpr int RetryWaitTime = 3;
  static constexpr int CircutBreakerTime = 5;
  static constexpr size_t kCallThreads = 4;

  // Process-wide; read by the creation step.
  static void SetConnection(TrackerConnection connection);
  static TrackerConnection Connection();
  static void ResetConnection();
  // The bounds of the transport's data asset over those of `into`; throws Engine::DataError
  // naming the member for anything but whole numbers of at least 1, or an unknown member.
  static void ApplyTransportSettings(const Engine::DataNode& root, TrackerConnection& into);
  static constexpr const char* kTransportSettingsAsset = "Analytics/AnalyticsTransportSettings";
  // The clock of the circuit breaker (the system's unless set); set before the creation step.
  static void SetPolicyClock(std::shared_ptr<Platform::Resilience::IPolicyClock> clock);

  OrvGRPC();
  ~OrvGRPC() override;

  void Awake() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

  // Takes one event for sending; an id taken before (also in an earlier run, while still stored)
  // is dropped. From another thread the event is handed to the main thread first.
  void Send(const EventPtr& ev);
  // Takes note of the stored events of earlier runs; they are read chunk by chunk as they are
  // sent, before the failed list. Loading never deletes.
  void InitFromProtocol();
  // Cancels the calls and their retries and shuts the channel down; nothing reconnects.
  void DisconnectFromTracker();

  // The wire event, with the user properties of now.
  analyticspb::Event ConvertEvent(EventBase& item);

  // Introspection.
  const std::deque<EventPtr>& FailedEvents() const { return _failedEvents; }
  // Stored events of earlier runs not read for sending yet.
  size_t BacklogCount() const { return _backlogLeft; }
  EventStore* StoreForTesting() { return _store.get(); }

  // Events the store could not take (a full disk) that are not delivered yet: they live in
  // memory only. Process-wide; an app reads it at exit to say they are lost.
  static size_t EventsNotStored();
  // A stored event the service refused as too large in this many runs is dropped.
  static constexpr int kMaxRefusedRuns = 3;
  size_t StoredCount() const { return _store ? _store->Count() : 0; }
  size_t CallsInFlight() const { return _inFlightCalls; }
  const std::shared_ptr<Platform::Resilience::CircuitBreakerPolicy>& CircuitBreaker() const;
  std::string Endpoint() const;

  struct Shared;
  struct Call;
  struct Chunk;
  // A call's outcome, posted to the main thread by the worker that made it.
  void OnDelivered(const Call& call);
  void OnRejected(const Call& call, const std::string& reason);
  void OnTooLarge(const Call& call);

 private:
  static Engine::Routine SendRoutine(Engine::Handle<OrvGRPC> self, EventPtr ev);
  void ConnectToTracker();
  bool AlreadySent(const EventBase& ev) const;
  void AddFailedEvent(const EventPtr& ev);
  void RemoveFailedEvent(const EventBase& ev);
  void Store(const EventPtr& ev);
  bool PutStored(const EventBase& ev);
  void ForgetUnstored(const std::vector<std::string>& ids);
  static std::atomic<size_t>& NotStoredCount();
  bool HasBacklog() const { return !_backlogSending && _backlogAfter < _backlogThrough; }
  std::optional<std::deque<Chunk>> ReadBacklogChunk();
  void AppendChunks(std::deque<Chunk>& chunks, const std::vector<EventPtr>& events);
  EventStore* OpenStore();
  // Starts one call; a batch is cut into chunks first.
  void SendAsync(const EventPtr& ev);
  void SendAllAsync(const std::vector<EventPtr>& events, bool withBacklog = false);
  void StartCall(Chunk chunk, std::shared_ptr<std::deque<Chunk>> next);
  void OnCallEnded(const Call& call);

  std::shared_ptr<Shared> _shared;
  std::unique_ptr<EventStore> _store;
  bool _storeFailed = false;
  std::deque<EventPtr> _failedEvents;
  std::unordered_set<std::string> _failedIds;
  // A stored event (up to 10,000) is found in the store; this covers the rest with room to spare.
  static constexpr size_t kRecentEventIds = 2048;
  RecentIds _sessionEvents{kRecentEventIds};
  size_t _inFlightCalls = 0;
  // Events the store turned away, oldest first; written again before the next event.
  std::deque<EventPtr> _unstored;
  bool _storeFailing = false;
  // The stored rows of earlier runs: sequence numbers after `_backlogAfter` up to `_backlogThrough`.
  int64_t _backlogAfter = 0;
  int64_t _backlogThrough = 0;
  size_t _backlogLeft = 0;
  bool _backlogSending = false;
  TrackerConnection _connection;
};

}  // namespace Orv::Analytics
