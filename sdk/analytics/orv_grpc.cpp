/*
 * Sends analytics events to a tracking service over gRPC and keeps them in a local store until the
 * service has answered for them. Send stores an event on the main thread and starts a routine that
 * sends earlier failed and stored events first, then the new one. StartCall turns a chunk into a
 * Call, Attempt runs it on a worker behind a circuit breaker, and the outcome is posted back to
 * the main thread, where the store is updated and the next chunk started. Workers share the
 * mutex-guarded Shared state, which outlives the component. Awake must have run before events are
 * sent, and once the calls are cancelled nothing new starts.
 */
#include "sdk/analytics/orv_grpc.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "analytics/analytics.grpc.pb.h"
#include "engine/core/bounded_json.h"
#include "engine/core/runtime.h"
#include "engine/prefs/preferences_store.h"
#include "engine/resources/resources.h"
#include "engine/tasks/task_executor.h"
#include "platform/text_shaping/utf8.h"
#include "sdk/analytics/event_codec.h"
#include "sdk/config/game_config_grpc_client.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/config/tls_channel.h"
#include "sdk/core/constants.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/orv.h"
#include "sdk/core/prefs_storage.h"
#include "sdk/core/settings.h"

namespace Orv::Analytics {

using Components::Log;
using Internal::GameConfig::RpcException;
using Internal::GameConfig::StatusCodeName;
using Internal::Utils::InvariantText;
namespace Resilience = Platform::Resilience;

namespace {

// Process-wide settings that can be set before a transport exists. Awake copies both the
// connection and the clock, so a change made later reaches a transport at its next Awake.
struct ConnectionSlot {
  std::mutex mutex;
  TrackerConnection connection;
  std::shared_ptr<Resilience::IPolicyClock> clock;
};

// The function-local static is built at first use, so the setters do not depend on the order in
// which other statics are initialised.
ConnectionSlot& Slot() {
  static ConnectionSlot slot;
  return slot;
}

// Rejections that no retry can turn into a success.
bool IsPermanent(grpc::StatusCode code) {
  return code == grpc::StatusCode::INVALID_ARGUMENT || code == grpc::StatusCode::OUT_OF_RANGE ||
         code == grpc::StatusCode::UNIMPLEMENTED;
}

// Stands for an answer that arrived with an OK status but without success. It lands in the general
// catch of Attempt, so the call is retried without the notice that the service cannot be reached.
class NotAcceptedException : public std::runtime_error {
 public:
  NotAcceptedException() : std::runtime_error("The tracking service did not accept the events") {}
};

// Thrown when quit comes after an attempt has started but before its context is registered. It has
// a catch of its own so that it is neither logged nor retried.
class CancelledException : public std::runtime_error {
 public:
  CancelledException() : std::runtime_error("The call was cancelled") {}
};

// Protobuf text must be UTF-8; anything else is repaired (U+FFFD for each bad byte).
std::string ValidUtf8(const std::string& text) {
  // Pure ASCII is already valid UTF-8, so such text skips the decode and encode round trip.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  return Platform::EncodeUtf8(Platform::DecodeUtf8(text));
}

// Absent text becomes an empty string, because protobuf string fields cannot hold a null.
std::string ValidUtf8(const OptionalText& text) { return text ? ValidUtf8(*text) : std::string(); }

const char* ChannelStateName(grpc_connectivity_state state) {
  switch (state) {
    case GRPC_CHANNEL_IDLE: return "Idle";
    case GRPC_CHANNEL_CONNECTING: return "Connecting";
    case GRPC_CHANNEL_READY: return "Ready";
    case GRPC_CHANNEL_TRANSIENT_FAILURE: return "TransientFailure";
    case GRPC_CHANNEL_SHUTDOWN: return "Shutdown";
  }
  return "Unknown";
}

std::string JoinIds(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) text += (text.empty() ? "" : ", ") + id;
  return text;
}

}  // namespace

// Threads of the transport's own for the calls whose answers the game does not wait for: work
// here is not the task executor's, so a simulated frame never waits for it.
class CallThreads {
 public:
  // The threads start in the constructor body, after all members are initialised, because Run uses
  // the mutex, the queue and the stop flag at once.
  explicit CallThreads(size_t count) {
    for (size_t i = 0; i < count; ++i) _threads.emplace_back([this] { Run(); });
  }
  ~CallThreads() { Stop(); }
  // Returns false and drops the work once Stop has begun. The notify comes after the lock is
  // released, so the woken thread does not block on it straight away.
  bool Post(std::function<void()> work) {
    {
      std::lock_guard lock(_mutex);
      if (_stopping) return false;
      _queue.push_back(std::move(work));
    }
    _wake.notify_one();
    return true;
  }
  // Drops the work not started and joins the threads.
  void Stop() {
    {
      std::lock_guard lock(_mutex);
      // Makes a second Stop return at once: the destructor calls it again after an explicit Stop.
      if (_stopping && _threads.empty()) return;
      _stopping = true;
      _queue.clear();
    }
    _wake.notify_all();
    // Joined without the lock, since Run needs it to see the stop flag. Work already running is
    // waited for, so its calls should be cancelled before Stop.
    for (auto& thread : _threads)
      if (thread.joinable()) thread.join();
    _threads.clear();
  }

 private:
  void Run() {
    while (true) {
      std::function<void()> work;
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
        // Tested before the queue is touched, so stopping drops waiting work instead of draining
        // it.
        if (_stopping) return;
        work = std::move(_queue.front());
        _queue.pop_front();
      }
      // Runs with the lock released, so other threads can take work meanwhile and the work itself
      // may call Post.
      work();
    }
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _queue;
  std::vector<std::thread> _threads;
  bool _stopping = false;
};

// Attempts and delayed tasks hold this by shared_ptr, so a late one still finds it after the
// component is gone. They reach the component itself through a handle, resolved on the main
// thread.
struct OrvGRPC::Shared {
  std::mutex mutex;
  // Set when frames do not wait for the calls: they run here instead of on the executor.
  std::shared_ptr<CallThreads> callThreads;
  // Set by CancelAll and not cleared again. From then on attempts return early, and nothing is
  // parked, retried or started.
  bool cancelled = false;
  std::shared_ptr<grpc::Channel> channel;
  std::shared_ptr<analyticspb::Tracker::Stub> stub;
  // Contexts of the calls on the wire. They live on worker stacks and are erased under the lock
  // before they go out of scope, so CancelAll can use each pointer while it holds the lock.
  std::set<grpc::ClientContext*> inFlight;
  int attempts = 0;  // attempts running on workers
  // Notified whenever an attempt ends; CancelAll waits on it for the count to reach zero.
  std::condition_variable attemptsDone;
  Engine::TaskExecutor* executor = nullptr;
  std::shared_ptr<Engine::MainThreadDispatcher> dispatcher;
  std::shared_ptr<Resilience::CircuitBreakerPolicy> breaker;
  std::chrono::milliseconds deadline{10000};
  std::string endpoint;
  std::thread::id mainThread;
  // Calls that found the circuit open: they wait for its trial instead of calling through it.
  std::deque<std::shared_ptr<Call>> parked;
  // True while a wake-up is scheduled or running, so that many parked calls share one timer.
  bool wakePending = false;
  // The last failure written, and how often it came again since.
  std::string lastFailure;
  int64_t repeats = 0;
  // The operation the last failure was logged under, kept so that the line with its repeat count
  // carries the same one.
  const char* lastOperation = "SendAsync";
  // Set by the first failure that counts as unreachable and cleared by a success, so one outage
  // gives one notice.
  bool unreachable = false;
  std::atomic<bool> halfOpenWritten{false};
};

// Work not yet started. Entry i of events and entry i of wire are the same event, and OnTooLarge
// relies on that order when it splits a refused batch. A store place holder leaves both empty.
struct OrvGRPC::Chunk {
  std::vector<EventPtr> events;
  std::vector<analyticspb::Event> wire;
  bool batch = true;
  // A place holder for the next rows of the stored backlog, read when its turn comes.
  bool fromStore = false;
};

// One started request. It is in one place at a time: queued or running, waiting for a retry, or
// parked. That is why the retry count needs no lock.
struct OrvGRPC::Call {
  bool batch = false;
  // The chunks that go after this one, one call at a time (main thread only).
  std::shared_ptr<std::deque<Chunk>> next;
  std::vector<EventPtr> events;  // touched on the main thread only
  std::vector<std::string> ids;
  // One of the two payloads is set, chosen by batch. They are const and shared, so every retry
  // sends the same message without converting the events again.
  std::shared_ptr<const analyticspb::Event> single;
  std::shared_ptr<const analyticspb::Events> all;
  int retry = 0;
};

namespace {

using SharedPtr = std::shared_ptr<OrvGRPC::Shared>;
using CallPtr = std::shared_ptr<OrvGRPC::Call>;

// Declared ahead because the retry and parking helpers start attempts, and an attempt uses those
// helpers in turn. The default for trial belongs here; the definition cannot repeat it.
void Attempt(SharedPtr shared, CallPtr call, Engine::Handle<OrvGRPC> owner, bool trial = false);

// Starts an attempt where calls run (the shared lock held).
void DispatchLocked(OrvGRPC::Shared& shared, std::function<void()> work) {
  // The lock order is the shared mutex, then the pool's own. The pool runs work with its lock
  // released, so an attempt taking the shared mutex does not reverse that order. With neither pool
  // nor executor the work is dropped.
  if (shared.callThreads) {
    shared.callThreads->Post(std::move(work));
  } else if (shared.executor) {
    shared.executor->Post(std::move(work));
  }
}

// The handlers posted here touch events, the store and the chunk queue, which belong to the main
// thread and have no lock.
void PostToMain(const SharedPtr& shared, std::function<void()> work) {
  if (shared->dispatcher) shared->dispatcher->Post(std::move(work));
}

// Retries follow at a fixed wait and are not limited in number: a call goes on until it is
// delivered, refused or cancelled. Cancellation is tested now and again when the wait ends, as
// quit may come in between.
void ScheduleRetry(const SharedPtr& shared, const CallPtr& call, const Engine::Handle<OrvGRPC>& owner) {
  std::lock_guard lock(shared->mutex);
  if (shared->cancelled || !shared->executor) return;
  // The wait is the executor's (game seconds in a simulated run); the call itself goes where calls run.
  shared->executor->PostDelayed(OrvGRPC::RetryWaitTime, [shared, call, owner] {
    std::lock_guard held(shared->mutex);
    if (!shared->cancelled) DispatchLocked(*shared, [shared, call, owner] { Attempt(shared, call, owner); });
  });
}

void Wake(SharedPtr shared, Engine::Handle<OrvGRPC> owner);

void ScheduleWake(const SharedPtr& shared, const Engine::Handle<OrvGRPC>& owner) {
  std::lock_guard lock(shared->mutex);
  // When nothing can be scheduled the flag must be cleared, because it claims that a wake-up is
  // coming.
  if (shared->cancelled || !shared->executor) {
    shared->wakePending = false;
    return;
  }
  shared->executor->PostDelayed(OrvGRPC::RetryWaitTime, [shared, owner] { Wake(shared, owner); });
}

void Park(const SharedPtr& shared, const CallPtr& call, const Engine::Handle<OrvGRPC>& owner) {
  bool schedule;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled) return;
    shared->parked.push_back(call);
    // Reading and setting the flag under one lock lets just one of several calls parking together
    // schedule the wake-up. ScheduleWake takes the same non-recursive mutex, so it is called after
    // this block.
    schedule = !shared->wakePending;
    shared->wakePending = true;
  }
  if (schedule) ScheduleWake(shared, owner);
}

void ReleaseParked(const SharedPtr& shared, const Engine::Handle<OrvGRPC>& owner) {
  std::lock_guard lock(shared->mutex);
  // Cleared before the calls go: one that finds the circuit open again parks itself, and Park must
  // then schedule a new wake-up.
  shared->wakePending = false;
  if (shared->cancelled || !shared->executor) return;
  for (auto& call : shared->parked) DispatchLocked(*shared, [shared, call, owner] { Attempt(shared, call, owner); });
  shared->parked.clear();
}

// While the circuit is open the parked calls wait; once it lets a trial through, one of them is
// the trial, and when that closes the circuit the others go.
void Wake(SharedPtr shared, Engine::Handle<OrvGRPC> owner) {
  // Read once, so that both tests below judge the same state even if another thread changes the
  // breaker meanwhile.
  auto state = shared->breaker->State();
  if (state == Resilience::CircuitState::HalfOpen) {
    // The trial's success releases the others; its failure parks it again.
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled) return;
    if (!shared->parked.empty()) {
      // With three calls parked, the first goes as the trial and two remain, so another wake-up is
      // scheduled below. If the trial closes the circuit, its Attempt releases those two without
      // waiting for the timer. If it fails, it comes back through ScheduleRetry and parks if the
      // circuit is still not closed.
      CallPtr trial = shared->parked.front();
      shared->parked.pop_front();
      DispatchLocked(*shared, [shared, trial, owner] { Attempt(shared, trial, owner, true); });
    }
  }
  if (state == Resilience::CircuitState::Closed) {
    ReleaseParked(shared, owner);
    return;
  }
  {
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled || shared->parked.empty()) {
      shared->wakePending = false;
      return;
    }
  }
  ScheduleWake(shared, owner);
}

// Reads the failure and its count, so callers hold the lock and call it before resetting them. A
// last failure "X" with 3 repeats gives "RPC: Exception: X - repeated 3 times".
std::string RepeatsLine(const OrvGRPC::Shared& shared) {
  return "RPC: Exception: " + shared.lastFailure + " - repeated " + InvariantText::Format(shared.repeats) + " times";
}

// A failure like the last one is counted, not written again; the count is written when the
// failure changes or a call succeeds. The first failure of a run of them says, at every log
// level, that the service cannot be reached.
void ReportFailure(OrvGRPC::Shared& shared, const std::string& reason, const std::string& line, const char* operation,
                   bool unreachable) {
  std::string repeats, endpoint;
  bool notice = false;
  const char* lastOperation;
  {
    std::lock_guard lock(shared.mutex);
    // Compares the reason and not the line, since the line carries a thread number and a retry
    // count that vary. For failures A, A, A, B the log gets A, then A repeated 2 times, then B.
    if (reason == shared.lastFailure) {
      ++shared.repeats;
      return;
    }
    if (shared.repeats > 0) repeats = RepeatsLine(shared);
    // Copied before it is overwritten, because the repeats line belongs to the previous failure.
    lastOperation = shared.lastOperation;
    shared.lastFailure = reason;
    shared.lastOperation = operation;
    shared.repeats = 0;
    // True just for the failure that turns the flag on; later ones in the same outage find it
    // already set.
    notice = unreachable && !shared.unreachable;
    shared.unreachable = shared.unreachable || unreachable;
    endpoint = shared.endpoint;
  }
  // Logged after the lock is released, so writing a line does not hold up other attempts or quit.
  if (!repeats.empty()) Log::Instance().Warn(repeats, lastOperation);
  Log::Instance().Warn(line, operation);
  if (notice)
    Log::Instance().Notice("The tracking service at " + endpoint + " cannot be reached (" + reason +
                               "); events are kept and sent when it answers",
                           operation);
}

void ReportSuccess(OrvGRPC::Shared& shared) {
  std::string repeats, endpoint;
  bool back;
  const char* lastOperation;
  {
    std::lock_guard lock(shared.mutex);
    // The ordinary case: no failure came before this success, so there is nothing to report or
    // reset.
    if (shared.lastFailure.empty() && !shared.unreachable) return;
    if (shared.repeats > 0) repeats = RepeatsLine(shared);
    lastOperation = shared.lastOperation;
    back = shared.unreachable;
    shared.unreachable = false;
    // Lets the half-open line be written once more in the next outage.
    shared.halfOpenWritten = false;
    shared.lastFailure.clear();
    shared.repeats = 0;
    endpoint = shared.endpoint;
  }
  if (!repeats.empty()) Log::Instance().Warn(repeats, lastOperation);
  if (back) Log::Instance().Notice("The tracking service at " + endpoint + " answers again", lastOperation);
}

// Counts a running attempt, so the end of the transport can wait for it.
struct AttemptScope {
  // Attempt raises the count itself, under the lock, before building this. The reference stays
  // valid because Attempt's shared_ptr parameter outlives its local variables.
  OrvGRPC::Shared& shared;
  ~AttemptScope() {
    std::lock_guard lock(shared.mutex);
    --shared.attempts;
    shared.attemptsDone.notify_all();
  }
};

// One try of a call on a worker. Success, a permanent refusal and an exhausted resource end the
// call, and each posts a handler to the main thread, which also starts the next chunk. Other
// failures are reported and lead to ScheduleRetry, and the chunks behind keep waiting.
void Attempt(SharedPtr shared, CallPtr call, Engine::Handle<OrvGRPC> owner, bool trial) {
  const char* operation = call->batch ? "SendAllAsync" : "SendAsync";
  {
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled) return;
  }
  // Nothing calls through an open circuit: the call waits for the breaker's trial.
  if (!trial && shared->breaker->State() != Resilience::CircuitState::Closed) {
    Park(shared, call, owner);
    return;
  }
  std::shared_ptr<analyticspb::Tracker::Stub> stub;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled) return;
    // The copy keeps the stub alive for this attempt even if the transport disconnects and resets
    // the shared one.
    stub = shared->stub;
    // Raised under the same lock as the cancelled test: either CancelAll sees this attempt counted
    // and waits for it, or the attempt sees the flag and leaves.
    ++shared->attempts;
  }
  AttemptScope counted{*shared};
  const std::string thread = "[" + InvariantText::Format(Resilience::CurrentThreadNumber()) + "] RPC: Exception: ";
  try {
    Resilience::Context context("RetryContext");
    shared->breaker->Execute(
        [&] {
          if (!stub) throw std::runtime_error("No tracking endpoint is set");
          // A gRPC client context serves a single call, so every attempt builds its own.
          grpc::ClientContext rpc;
          // An absolute point on the system clock: the deadline runs in real time even where the
          // waits between retries are game time.
          rpc.set_deadline(std::chrono::system_clock::now() + shared->deadline);
          {
            std::lock_guard lock(shared->mutex);
            // Tested under the lock that guards the insert. A quit before this point is seen here;
            // a quit after it finds the context in the set and cancels it.
            if (shared->cancelled) throw CancelledException();
            shared->inFlight.insert(&rpc);
          }
          analyticspb::EventResponse reply;
          grpc::Status status =
              call->batch ? stub->TrackAll(&rpc, *call->all, &reply) : stub->Track(&rpc, *call->single, &reply);
          {
            std::lock_guard lock(shared->mutex);
            shared->inFlight.erase(&rpc);
          }
          // A bad status and an answer without success both leave as exceptions, so they pass
          // through the breaker before the catch blocks below sort them.
          if (!status.ok()) throw RpcException(status);
          if (!reply.success()) throw NotAcceptedException();
        },
        context);
    ReportSuccess(*shared);
    // The handle is resolved when the work runs on the main thread, since the component may have
    // been destroyed by then.
    PostToMain(shared, [owner, call] {
      if (auto* self = owner.Get()) self->OnDelivered(*call);
    });
    // When this success has closed the circuit, the parked calls go now instead of waiting for the
    // next wake-up.
    if (shared->breaker->State() == Resilience::CircuitState::Closed) {
      bool waiting;
      {
        std::lock_guard lock(shared->mutex);
        waiting = !shared->parked.empty();
      }
      if (waiting) ReleaseParked(shared, owner);
    }
    return;
  } catch (const RpcException& e) {
    {
      // A call ended by TryCancel comes back as a failed status and lands here, so the flag is
      // checked before the failure is judged.
      std::lock_guard lock(shared->mutex);
      if (shared->cancelled) return;  // quit: the events stay stored
    }
    if (IsPermanent(e.StatusCode())) {
      std::string reason = std::string(StatusCodeName(e.StatusCode())) + " - " + e.Detail();
      PostToMain(shared, [owner, call, reason] {
        if (auto* self = owner.Get()) self->OnRejected(*call, reason);
      });
      return;
    }
    // Sending the same payload again would likely meet the same limit, so OnTooLarge splits it or
    // leaves it for a later run instead.
    if (e.StatusCode() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
      PostToMain(shared, [owner, call] {
        if (auto* self = owner.Get()) self->OnTooLarge(*call);
      });
      return;
    }
    ++call->retry;
    const std::string reason = std::string(StatusCodeName(e.StatusCode())) + " - " + e.Detail() + " - " + e.what();
    ReportFailure(*shared, reason, thread + reason + " - Retrying " + InvariantText::Format(call->retry), operation,
                  true);
  } catch (const CancelledException&) {
    return;
  } catch (const std::exception& e) {
    // A missing stub and an answer without success come through here. They are retried like the
    // others but passed on as not unreachable.
    ++call->retry;
    ReportFailure(*shared, e.what(), thread + e.what(), operation, false);
  }
  // Reached only from the two branches that counted a retry; the others have returned.
  ScheduleRetry(shared, call, owner);
}

}  // namespace

// ---- settings --------------------------------------------------------------------------------

void OrvGRPC::SetConnection(TrackerConnection connection) {
  std::lock_guard lock(Slot().mutex);
  Slot().connection = std::move(connection);
}

TrackerConnection OrvGRPC::Connection() {
  std::lock_guard lock(Slot().mutex);
  return Slot().connection;
}

// Clears the clock as well, so the next Awake goes back to the time line of the task executor.
void OrvGRPC::ResetConnection() {
  std::lock_guard lock(Slot().mutex);
  Slot().connection = TrackerConnection{};
  Slot().clock.reset();
}

// Overrides the bounds named in a JSON object and leaves those it does not mention as they are in
// the given connection.
void OrvGRPC::ApplyTransportSettings(const Engine::DataNode& root, TrackerConnection& into) {
  if (!root.json().is_object()) root.Fail("is not an object");
  // Pairs each setting name with the field it fills, so one table serves both the check for
  // unknown names and the assignment.
  const std::pair<const char*, size_t TrackerConnection::*> members[] = {
      {"maxBatchEvents", &TrackerConnection::maxBatchEvents},
      {"maxBatchBytes", &TrackerConnection::maxBatchBytes},
      {"maxStoredEvents", &TrackerConnection::maxStoredEvents}};
  // Runs before any value is taken, so a misspelt name is reported instead of being silently
  // ignored.
  for (const auto& [member, value] : root.json().items()) {
    if (std::none_of(std::begin(members), std::end(members), [&](const auto& m) { return member == m.first; }))
      root[member].Fail("is not a setting of the analytics transport");
  }
  for (const auto& [member, field] : members) {
    if (!root.Has(member)) continue;
    auto node = root[member];
    // Text and fractional numbers fail the first test, 0 and negative numbers the second. Without
    // it, -1 would turn into a huge bound when converted to the unsigned field.
    if (!node.json().is_number_integer() || node.json().get<int64_t>() < 1)
      node.Fail("must be a whole number of at least 1");
    into.*field = node.json().get<size_t>();
  }
}

void OrvGRPC::SetPolicyClock(std::shared_ptr<Resilience::IPolicyClock> clock) {
  std::lock_guard lock(Slot().mutex);
  Slot().clock = std::move(clock);
}

// ---- creation and quit -----------------------------------------------------------------------

OrvGRPC::OrvGRPC() : _shared(std::make_shared<Shared>()) {}

namespace {
// Cancels every call and retry, and waits (a bounded real time) for the attempts under way to see
// it: a call must not still be connecting when the process ends.
void CancelAll(OrvGRPC::Shared& shared) {
  std::unique_lock lock(shared.mutex);
  // Set under the lock before the contexts are cancelled, so no attempt can register a new one
  // afterwards.
  shared.cancelled = true;
  for (auto* context : shared.inFlight) context->TryCancel();
  // The wait releases the mutex, which the workers need to erase their contexts and lower the
  // count. If the three seconds run out, quit goes on, and attempts still running keep Shared
  // alive themselves. With no attempts under way it returns at once.
  shared.attemptsDone.wait_for(lock, std::chrono::seconds(3), [&] { return shared.attempts == 0; });
}
}  // namespace

OrvGRPC::~OrvGRPC() {
  CancelAll(*_shared);
  std::shared_ptr<CallThreads> threads;
  {
    std::lock_guard lock(_shared->mutex);
    // Moved out under the lock but stopped outside it: running attempts take this mutex, so
    // joining them while holding it would deadlock.
    threads = std::move(_shared->callThreads);
  }
  if (threads) threads->Stop();
}

void OrvGRPC::Awake() {
  AutoSingletonComponent::Awake();
  // A component that is not the registered one stops here, so its shared state gets no breaker,
  // executor or connection.
  if (!IsRegistered()) return;
  if (gameObject()) Engine::DontDestroyOnLoad(gameObject());
  _sessionEvents.Clear();
  _failedEvents.clear();
  _failedIds.clear();
  _unstored.clear();
  NotStoredCount().store(0);
  // The configured connection is copied first and the asset applied on top, so bounds given in the
  // asset win.
  _connection = Connection();
  if (Engine::Resources::Exists(kTransportSettingsAsset)) {
    try {
      ApplyTransportSettings(Engine::Resources::Load(kTransportSettingsAsset).Root(), _connection);
    } catch (const std::exception& e) {
      Log::Instance().Error(std::string("The transport keeps its built-in bounds: ") + e.what(), "Awake");
    }
  }
  std::shared_ptr<Resilience::IPolicyClock> clock;
  {
    std::lock_guard lock(Slot().mutex);
    clock = Slot().clock;
  }
  auto& runtime = Engine::Runtime::Current();
  // The executor's time line: the runtime clock in a simulated run, so breaks last game seconds.
  if (!clock) clock = std::make_shared<Resilience::TaskPolicyClock>(runtime.Service<Engine::TaskExecutor>());
  Resilience::CircuitBreakerPolicy::Options options;
  options.failuresBeforeBreaking = CircuitBreakerThreshold;
  options.breakDuration = std::chrono::seconds(CircutBreakerTime);
  options.onReset = [](Resilience::Context&) { Log::Instance().Warn("RPC: Closing the circuit", "Awake"); };
  // Once per outage: a long one half-opens every few seconds.
  options.onHalfOpen = [shared = std::weak_ptr<Shared>(_shared)] {
    // Shared owns the breaker and the breaker owns this callback, so a strong pointer would form a
    // cycle that keeps both alive. The exchange returns the old value, so only the first half-open
    // of an outage is written.
    auto alive = shared.lock();
    if (alive && alive->halfOpenWritten.exchange(true)) return;
    Log::Instance().Warn("RPC: Half-open: Next call decides if we continue", "Awake");
  };
  options.clock = clock;
  {
    std::lock_guard lock(_shared->mutex);
    _shared->breaker = Resilience::CircuitBreakerPolicy::Create(std::move(options));
    _shared->executor = &runtime.Service<Engine::TaskExecutor>();
    _shared->dispatcher = runtime.Dispatcher();
    _shared->deadline = _connection.deadline;
    // When frames wait for calls no pool is made, and DispatchLocked falls back to the task
    // executor.
    if (!_connection.framesWaitForCalls && !_shared->callThreads)
      _shared->callThreads = std::make_shared<CallThreads>(kCallThreads);
    // Send compares against this to spot events raised elsewhere, so Awake has to run on the main
    // thread.
    _shared->mainThread = std::this_thread::get_id();
  }
  // Called after the block above, because it locks the same mutex.
  ConnectToTracker();
}

void OrvGRPC::ConnectToTracker() {
  std::lock_guard lock(_shared->mutex);
  if (_shared->channel) {
    auto state = _shared->channel->GetState(false);
    // A channel that is ready, idle or still connecting is kept; one that failed or was shut down
    // is replaced. The false argument reads the state without asking the channel to connect.
    if (state != GRPC_CHANNEL_SHUTDOWN && state != GRPC_CHANNEL_TRANSIENT_FAILURE) return;
  }
  const std::string& host = Data::Settings::Instance().AnalyticsHost;
  // No host means no stub, and StartCall then makes no calls and leaves the events stored.
  if (host.empty()) return;
  _shared->endpoint = Internal::GameConfig::TlsEndpoint(host, _connection.port);
  _shared->channel =
      Internal::GameConfig::MakeTlsChannel(host, _connection.port, _connection.additionalRootCertificates);
  _shared->stub = analyticspb::Tracker::NewStub(_shared->channel);
}

std::string OrvGRPC::Endpoint() const {
  std::lock_guard lock(_shared->mutex);
  return _shared->endpoint;
}

// Null until Awake has run on the registered component.
const std::shared_ptr<Resilience::CircuitBreakerPolicy>& OrvGRPC::CircuitBreaker() const { return _shared->breaker; }

void OrvGRPC::OnApplicationQuit() {
  if (IsRegistered()) DisconnectFromTracker();
  AutoSingletonComponent::OnApplicationQuit();
}

void OrvGRPC::OnDestroy() { CancelAll(*_shared); }

void OrvGRPC::DisconnectFromTracker() {
  // Comes first, so that no new attempt picks up the stub that is about to be released.
  CancelAll(*_shared);
  std::shared_ptr<grpc::Channel> channel;
  {
    std::lock_guard lock(_shared->mutex);
    channel = _shared->channel;
  }
  if (!channel) return;
  auto state = channel->GetState(false);
  if (state == GRPC_CHANNEL_READY || state == GRPC_CHANNEL_IDLE) {
    Log::Instance().Debug("Disconnecting from Tracker", "DisconnectFromTracker");
    {
      std::lock_guard lock(_shared->mutex);
      _shared->stub.reset();
      _shared->channel.reset();
    }
    // Lets go of the local reference before "Done" is written; otherwise it would keep the channel
    // alive until the function returns.
    channel.reset();
    Log::Instance().Debug("Done", "DisconnectFromTracker");
  } else {
    Log::Instance().Warn(std::string("Couldnt disconnect because channel state was ") + ChannelStateName(state),
                         "DisconnectFromTracker");
    // Still let go of it: nothing calls after quit, and a connection still being made must not
    // outlive the process's end.
    std::lock_guard lock(_shared->mutex);
    _shared->stub.reset();
    _shared->channel.reset();
  }
}

// ---- taking events ---------------------------------------------------------------------------

EventStore* OrvGRPC::OpenStore() {
  // The store is opened at first need. A failure is remembered and not tried again by this
  // component; the result is then null and Store keeps events in memory.
  if (_store || _storeFailed) return _store.get();
  try {
    const std::string path = Engine::PlayerPrefs::Store().path();
    _store = EventStore::Open(path);
    // The preferences store makes the new file when the database is deleted or replaced.
    _store->FollowFileOf([path] {
      auto& prefs = Engine::PlayerPrefs::Store();
      return prefs.path() == path && prefs.CheckFile();
    });
  } catch (const std::exception& e) {
    _storeFailed = true;
    Log::Instance().Error(std::string("Analytics events cannot be stored: ") + e.what(), "OpenStore");
  }
  return _store.get();
}

bool OrvGRPC::AlreadySent(const EventBase& ev) const {
  // The session set remembers events of this run even after delivery has removed their rows; the
  // store covers those left by earlier runs.
  if (_sessionEvents.Contains(ev.Id())) return true;
  return _store && _store->Contains(ev.Id());
}

void OrvGRPC::Send(const EventPtr& ev) {
  if (!ev) return;
  if (std::this_thread::get_id() != _shared->mainThread) {
    // Events are made on the main thread; one from elsewhere is handed over, not lost.
    Engine::Handle<OrvGRPC> self(this);
    PostToMain(_shared, [self, ev] {
      if (auto* transport = self.Get()) transport->Send(ev);
    });
    return;
  }
  OpenStore();
  if (AlreadySent(*ev)) return;
  // Recorded and stored before the routine starts, so a second Send of the same event is turned
  // away, and a process that ends during the call leaves the event for the next run.
  _sessionEvents.Insert(ev->Id());
  Store(ev);
  Engine::StartRoutine(this, SendRoutine(Engine::Handle<OrvGRPC>(this), ev));
}

void OrvGRPC::Store(const EventPtr& ev) {
  // Events a failing store turned away go in first, in the order they came.
  if (!_unstored.empty() && _store) {
    while (!_unstored.empty() && PutStored(*_unstored.front())) _unstored.pop_front();
    // The loop above stops at the first event that still fails, so the order is kept, and storing
    // counts as working again only once the queue is empty.
    if (_unstored.empty()) {
      _storeFailing = false;
      Log::Instance().Warn("Analytics events are stored again", "Send");
    }
  }
  // A new event does not overtake older ones. With A and B waiting, if A is stored and B fails,
  // the new C is queued behind B without being tried.
  if (!_unstored.empty() || !_store || !PutStored(*ev)) _unstored.push_back(ev);
  // Mirrors the queue's length into an atomic, so EventsNotStored can be read from another thread
  // without touching the queue.
  NotStoredCount().store(_unstored.size());
}

bool OrvGRPC::PutStored(const EventBase& ev) {
  try {
    // At least 1, because a limit of 0 would leave no room even for the event being stored.
    size_t limit = std::max<size_t>(_connection.maxStoredEvents, 1);
    auto dropped = _store->PutKeepingAtMost(ev.Id(), ToStoredJson(ev), limit);
    if (dropped.empty()) return true;
    std::unordered_set<std::string> gone;
    // Dropped events may also be waiting to be sent again. The id set and the deque change
    // together, so only ids found in the set need a search in the deque.
    for (const auto& id : dropped)
      if (_failedIds.erase(id)) gone.insert(id);
    // The oldest stored are usually the oldest failed: they leave from the front.
    while (!gone.empty() && !_failedEvents.empty() && gone.erase(_failedEvents.front()->Id()))
      _failedEvents.pop_front();
    // Handles what lies further back. With failed events 1, 2, 3, 4 and 1, 2, 4 dropped, the loop
    // above pops 1 and 2 and stops at 3; this pass removes 4.
    if (!gone.empty())
      _failedEvents.erase(std::remove_if(_failedEvents.begin(), _failedEvents.end(),
                                         [&](const EventPtr& e) { return gone.count(e->Id()) > 0; }),
                          _failedEvents.end());
    Log::Instance().Warn("Dropped the " + InvariantText::Format(static_cast<int64_t>(dropped.size())) +
                             " oldest stored events: at most " + InvariantText::Format(static_cast<int64_t>(limit)) +
                             " are kept",
                         "Send");
    // True although older events were dropped: the result tells whether this event was stored.
    return true;
  } catch (const std::exception& e) {
    // Said once: a full disk fails every write until it has room again.
    if (!_storeFailing)
      Log::Instance().Error(std::string("Analytics events cannot be stored (") + e.what() +
                                "); they are kept in memory, sent while the game runs and stored when there is room",
                            "Send");
    _storeFailing = true;
    return false;
  }
}

// Events that are delivered or rejected while still waiting for the disk must leave the queue, or
// Store would write them later and the next run would send them again.
void OrvGRPC::ForgetUnstored(const std::vector<std::string>& ids) {
  if (_unstored.empty()) return;
  std::unordered_set<std::string> gone(ids.begin(), ids.end());
  _unstored.erase(
      std::remove_if(_unstored.begin(), _unstored.end(), [&](const EventPtr& e) { return gone.count(e->Id()) > 0; }),
      _unstored.end());
  NotStoredCount().store(_unstored.size());
}

std::atomic<size_t>& OrvGRPC::NotStoredCount() {
  static std::atomic<size_t> count{0};
  return count;
}

size_t OrvGRPC::EventsNotStored() { return NotStoredCount().load(); }

// Prepares the events of earlier runs: it moves an old list into the table, then notes which range
// of rows forms the backlog. Nothing is sent here; SendRoutine does that with the next event.
void OrvGRPC::InitFromProtocol() {
  if (!OpenStore()) return;
  auto& prefs = Internal::Storage::PrefsStorage::Instance();
  const std::string& legacyKey = Internal::Utils::Constants::EventDatagRPC;
  // A buffer written as one list by an earlier version moves into the table, element by element.
  if (prefs.HasKey(legacyKey)) {
    const std::string text = prefs.GetString(legacyKey, "");
    // Bounded, and read keeping member order, which the parameters carry.
    nlohmann::ordered_json list;
    try {
      list = Engine::Json::ParseOrdered(text);
    } catch (const Engine::JsonError& e) {
      Log::Instance().Warn(std::string("The old offline buffer is not readable and stays stored: ") + e.what(),
                           "LoadFailedEventsFromPreviousSession");
    }
    // After a failed parse the list is still null, so this is false and the old key is not
    // deleted.
    if (list.is_array()) {
      for (const auto& element : list) {
        try {
          // Parsing each element and writing it out again checks it and brings it into the form
          // the table uses. A bad element is skipped on its own.
          auto ev = FromStoredJson(element.dump());
          _store->Put(ev->Id(), ToStoredJson(*ev));
        } catch (const std::exception& e) {
          Log::Instance().Warn(std::string("Skipped an unreadable element of the old offline buffer: ") + e.what(),
                               "LoadFailedEventsFromPreviousSession");
        }
      }
      // Deleted after the elements have been tried, so a process that ends midway still has the
      // whole list.
      prefs.Delete(legacyKey);
    }
  }
  // The rows are read chunk by chunk as they are sent; here only where they end is taken.
  try {
    // The backlog is the rows above _backlogAfter and up to this mark. Rows stored later lie
    // outside it and go with their own Send.
    _backlogThrough = _store->LastSeq();
    _backlogAfter = 0;
    _backlogLeft = _store->Count();
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Stored events could not be read: ") + e.what(),
                          "LoadFailedEventsFromPreviousSession");
    return;
  }
  if (_backlogLeft == 0) return;
  Log::Instance().Info(
      "Loaded " + InvariantText::Format(static_cast<int64_t>(_backlogLeft)) + " in failed requests from offline buffer",
      "LoadFailedEventsFromPreviousSession");
}

// Reads the next page of the backlog. No value means the backlog is finished, while an empty deque
// means that rows were read but none can be sent, so StartCall must read on.
std::optional<std::deque<OrvGRPC::Chunk>> OrvGRPC::ReadBacklogChunk() {
  if (!_store || _backlogAfter >= _backlogThrough) return std::nullopt;
  std::vector<EventStore::Row> rows;
  try {
    rows = _store->LoadAfter(_backlogAfter, _backlogThrough, std::max<size_t>(_connection.maxBatchEvents, 1));
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Stored events could not be read: ") + e.what(),
                          "LoadFailedEventsFromPreviousSession");
    rows.clear();
  }
  // A failed read also ends here. Moving the cursor to the end stops the backlog for this run,
  // while the rows themselves stay in the store.
  if (rows.empty()) {
    _backlogAfter = _backlogThrough;
    _backlogLeft = 0;
    return std::nullopt;
  }
  // Moved past the whole page before its rows are examined, so neither a bad row nor one still
  // being sent is read twice in this run.
  _backlogAfter = rows.back().seq;
  // The minimum keeps the unsigned count from wrapping: with 2 left and 3 rows read it becomes 0,
  // not a huge number.
  _backlogLeft -= std::min(_backlogLeft, rows.size());
  std::vector<EventPtr> events;
  std::vector<std::string> expired, unreadable;
  for (const auto& row : rows) {
    if (row.runs >= kMaxRefusedRuns) {
      expired.push_back(row.id);
      continue;
    }
    EventPtr ev;
    try {
      ev = FromStoredJson(row.body);
      // Rows are removed by the event's id after delivery, so a row stored under another id would
      // stay and be sent again in every run.
      if (ev->Id() != row.id) throw std::invalid_argument("its id differs from the row's");
    } catch (const std::exception& e) {
      Log::Instance().Warn("Skipped stored event " + row.id + ": " + e.what(), "LoadFailedEventsFromPreviousSession");
      unreadable.push_back(row.id);
      continue;
    }
    // Insert refuses an id this session already knows, so an event handled in this run is not sent
    // a second time from its row.
    if (_sessionEvents.Insert(ev->Id())) events.push_back(ev);
  }
  try {
    if (!expired.empty()) {
      _store->Remove(expired);
      Log::Instance().Error("Dropped " + InvariantText::Format(static_cast<int64_t>(expired.size())) +
                                " stored events that could not be sent in " +
                                InvariantText::Format(static_cast<int64_t>(kMaxRefusedRuns)) +
                                " runs: " + JoinIds(expired),
                            "LoadFailedEventsFromPreviousSession");
    }
    // Counts one more run against each unreadable row; at kMaxRefusedRuns the check above drops it
    // as expired.
    _store->CountRun(unreadable);
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Stored events could not be updated: ") + e.what(),
                          "LoadFailedEventsFromPreviousSession");
  }
  std::deque<Chunk> chunks;
  // One page can still exceed the byte limit, so it may become several chunks.
  AppendChunks(chunks, events);
  return chunks;
}

void OrvGRPC::AddFailedEvent(const EventPtr& ev) {
  // The insert doubles as the duplicate test, so an event is queued once however often it is
  // added.
  if (!ev || !_failedIds.insert(ev->Id()).second) return;
  _failedEvents.push_back(ev);
  Log::Instance().Debug("Added failed event " + ev->Id(), "AddFailedEvent");
}

void OrvGRPC::RemoveFailedEvent(const EventBase& ev) {
  // The set answers at once for an event that never failed, which saves a search through the
  // deque.
  if (!_failedIds.erase(ev.Id())) return;
  _failedEvents.erase(
      std::remove_if(_failedEvents.begin(), _failedEvents.end(), [&](const EventPtr& e) { return e->Id() == ev.Id(); }),
      _failedEvents.end());
}

// Takes a handle and a shared event by value, because the component may be destroyed while the
// routine is suspended. The handle is resolved again after each yield.
Engine::Routine OrvGRPC::SendRoutine(Engine::Handle<OrvGRPC> self, EventPtr ev) {
  // Offline, the event just joins the failed list. Nothing here watches for the connection to
  // return: the list goes out when a later Send finds it.
  if (!Internal::Utils::InternetConnectionUtils::IsConnected()) {
    auto* transport = self.Get();
    if (!transport) co_return;
    transport->AddFailedEvent(ev);
    Log::Instance().Debug("Found " + InvariantText::Format(static_cast<int64_t>(transport->_failedEvents.size())) +
                              " failed events. Saving...",
                          "SendRoutine");
    co_return;
  }
  // Nothing is sent before the game configuration is initialised and the ATT flow completed.
  // Without a registered Orv the flow counts as completed.
  Engine::WaitUntil ready{[] {
    auto* orv = Core::Orv::Registered();
    bool attDone = !orv || orv->IsAttFlowCompleted;
    return attDone && Internal::GameConfig::OrvGameConfig::Instance().GameConfigInitialized;
  }};
  co_yield ready;
  auto* transport = self.Get();
  if (!transport) co_return;
  const bool backlog = transport->HasBacklog();
  if (!transport->_failedEvents.empty() || backlog) {
    // Copied and cleared before the send, so another routine resuming later does not send the same
    // events again.
    std::vector<EventPtr> batch(transport->_failedEvents.begin(), transport->_failedEvents.end());
    transport->_failedEvents.clear();
    transport->_failedIds.clear();
    size_t count = batch.size() + (backlog ? transport->_backlogLeft : 0);
    Log::Instance().Debug("Sending " + InvariantText::Format(static_cast<int64_t>(count)) + " events", "SendRoutine");
    transport->SendAllAsync(batch, backlog);
    // Gives the batch a frame's head start before the new event's call, but does not wait for its
    // answer.
    co_yield Engine::NextFrame;
    transport = self.Get();
    if (!transport) co_return;
  }
  // "Sent" is written when the service has answered the call (OnDelivered).
  transport->SendAsync(ev);
  co_yield Engine::NextFrame;
  transport = self.Get();
  if (!transport) co_return;
  transport->RemoveFailedEvent(*ev);
}

// ---- calls -----------------------------------------------------------------------------------

analyticspb::Event OrvGRPC::ConvertEvent(EventBase& item) {
  // Done before any field is read, because the user properties are copied into the message below.
  // It changes the event, hence the non-const parameter.
  item.SetUserProperties();
  // The debug text costs more than the conversion: made only when it is written.
  if (Log::Instance().LevelValue() >= static_cast<int>(Components::LogLevel::Debug))
    Log::Instance().Debug("Sending " + item.EventType() + " " + ToDebugJson(item), "ConvertEvent");
  analyticspb::Event wire;
  wire.set_id(ValidUtf8(item.Id()));
  wire.set_type(ValidUtf8(item.EventType()));
  wire.set_timestamp(item.Time());
  wire.set_userid(ValidUtf8(item.UserId()));
  wire.set_firsteventtimestamp(static_cast<uint64_t>(item.FirstEventTimestamp()));
  wire.set_platform(ValidUtf8(item.Platform()));
  auto& data = *wire.mutable_eventdata();
  // Protobuf map fields hold a key once: if repairing bad bytes makes two keys equal, the later
  // value replaces the earlier.
  for (const auto& [key, value] : item.EventData()) data[ValidUtf8(key)] = ValidUtf8(value);
  auto& properties = *wire.mutable_userproperties();
  for (const auto& [key, value] : item.UserProperties()) properties[ValidUtf8(key)] = ValidUtf8(value);
  const DeviceData& d = item.Device();
  auto* device = wire.mutable_device();
  device->set_deviceid(ValidUtf8(d.DeviceId));
  device->set_model(ValidUtf8(d.DeviceModel));
  device->set_operatingsystem(ValidUtf8(d.OperatingSystem));
  device->set_operatingsystemversion(ValidUtf8(d.OperatingSystemVersion));
  device->set_language(ValidUtf8(d.DeviceLanguage));
  device->set_carrier(ValidUtf8(d.Carrier));
  device->set_locale(ValidUtf8(d.Locale));
  device->set_istablet(ValidUtf8(d.IsTablet));
  const AppInfo& a = item.App();
  auto* app = wire.mutable_appinfo();
  app->set_id(ValidUtf8(a.Id));
  app->set_appversion(ValidUtf8(a.AppVersion));
  app->set_engineversion(ValidUtf8(a.EngineVersion));
  app->set_sdkversion(ValidUtf8(a.SdkVersion));
  app->set_gameid(ValidUtf8(a.VUPGameId));
  return wire;
}

// A single event uses Track rather than TrackAll and has no chain. The null queue also tells
// StartCall that no backlog hangs on it.
void OrvGRPC::SendAsync(const EventPtr& ev) {
  Chunk chunk;
  chunk.events = {ev};
  chunk.wire.push_back(ConvertEvent(*ev));
  chunk.batch = false;
  StartCall(std::move(chunk), nullptr);
}

void OrvGRPC::AppendChunks(std::deque<Chunk>& chunks, const std::vector<EventPtr>& events) {
  // Chunks of bounded count and size; they go one after another, in order.
  size_t maxEvents = std::max<size_t>(_connection.maxBatchEvents, 1);
  size_t bytes = 0;
  // Forces a new chunk for the first event, so events are not added to an entry already in the
  // deque, such as the store place holder.
  bool fresh = true;
  for (const auto& ev : events) {
    analyticspb::Event converted = ConvertEvent(*ev);
    size_t size = converted.ByteSizeLong();
    // With a limit of 100 bytes, events of 60, 50 and 120 bytes give three chunks: 60 + 50 is over
    // the limit, and so is 50 + 120. An event larger than the limit still goes, alone.
    if (fresh || chunks.back().events.size() >= maxEvents || bytes + size > _connection.maxBatchBytes) {
      chunks.emplace_back();
      bytes = 0;
      fresh = false;
    }
    chunks.back().events.push_back(ev);
    chunks.back().wire.push_back(std::move(converted));
    // Sums the events' own sizes; the few bytes of framing protobuf adds per event in the batch
    // are not counted.
    bytes += size;
  }
}

void OrvGRPC::SendAllAsync(const std::vector<EventPtr>& events, bool withBacklog) {
  // Shared because each call of the chain hands the same deque to the next one.
  auto chunks = std::make_shared<std::deque<Chunk>>();
  if (withBacklog) {
    // The stored rows of earlier runs go first, read as their turn comes.
    _backlogSending = true;
    // Just a marker: StartCall replaces it with real chunks, so the whole backlog is not held in
    // memory at once.
    chunks->emplace_back().fromStore = true;
  }
  AppendChunks(*chunks, events);
  if (chunks->empty()) return;
  Chunk first = std::move(chunks->front());
  chunks->pop_front();
  StartCall(std::move(first), chunks);
}

// Turns a chunk into a call and hands it to a worker. A place holder is first swapped for the rows
// it stands for, and the method calls itself with the first real chunk.
void OrvGRPC::StartCall(Chunk chunk, std::shared_ptr<std::deque<Chunk>> next) {
  if (chunk.fromStore) {
    // Without an endpoint nothing would go: the rows are not even read (500 parsed events a
    // chunk, at every event raised), and stay for a run that has one.
    {
      std::lock_guard lock(_shared->mutex);
      if (_shared->cancelled || !_shared->executor || !_shared->stub) {
        _backlogSending = false;
        return;
      }
    }
    auto read = ReadBacklogChunk();
    if (!next) next = std::make_shared<std::deque<Chunk>>();
    if (read) {
      // The place holder goes back first, then the chunks are pushed before it in reverse. Chunks
      // r1 and r2 thus give r1, r2, place holder, and then whatever was queued before.
      next->emplace_front().fromStore = true;
      for (auto it = read->rbegin(); it != read->rend(); ++it) next->push_front(std::move(*it));
    } else {
      _backlogSending = false;
    }
    if (next->empty()) return;
    Chunk first = std::move(next->front());
    next->pop_front();
    // If no row of the page could be sent, the front is the place holder again and the next page
    // is read. This ends when ReadBacklogChunk has no value to give.
    StartCall(std::move(first), next);
    return;
  }
  auto call = std::make_shared<Call>();
  call->batch = chunk.batch;
  call->next = std::move(next);
  if (chunk.batch) {
    auto all = std::make_shared<analyticspb::Events>();
    for (auto& converted : chunk.wire) *all->add_events() = std::move(converted);
    call->all = std::move(all);
  } else {
    call->single = std::make_shared<analyticspb::Event>(std::move(chunk.wire.front()));
  }
  // Taken before the events are moved out of the chunk on the next line.
  for (const auto& ev : chunk.events) call->ids.push_back(ev->Id());
  call->events = std::move(chunk.events);
  bool noEndpoint;
  {
    std::lock_guard lock(_shared->mutex);
    if (_shared->cancelled || !_shared->executor) return;
    noEndpoint = !_shared->stub;
  }
  // Without an endpoint the events stay stored for a run that has one.
  if (noEndpoint) {
    // The chain ends here and may still contain the place holder, so the flag must not go on
    // saying that the backlog is being sent.
    if (call->next) _backlogSending = false;
    return;
  }
  ++_inFlightCalls;
  auto shared = _shared;
  Engine::Handle<OrvGRPC> owner(this);
  std::lock_guard lock(_shared->mutex);
  DispatchLocked(*_shared, [shared, call, owner] { Attempt(shared, call, owner); });
}

// Called once the service's answer to a call is final. A call that is still being retried
// therefore holds back the rest of its chain, which keeps the chunks in order.
void OrvGRPC::OnCallEnded(const Call& call) {
  if (_inFlightCalls > 0) --_inFlightCalls;
  if (!call.next || call.next->empty()) return;
  Chunk chunk = std::move(call.next->front());
  call.next->pop_front();
  StartCall(std::move(chunk), call.next);
}

void OrvGRPC::OnDelivered(const Call& call) {
  // The next chunk may be read before the rows below are removed. They are not read twice, because
  // the backlog cursor has already passed them.
  OnCallEnded(call);
  if (call.batch)
    Log::Instance().Debug("Sent " + InvariantText::Format(static_cast<int64_t>(call.ids.size())) + " events!",
                          "SendRoutine");
  else if (!call.events.empty())
    Log::Instance().Debug("Sent " + call.events.front()->EventType(), "SendRoutine");
  ForgetUnstored(call.ids);
  if (!_store) return;
  try {
    // Rows go only after the service has answered. If the process ends between the answer and this
    // line, the events are sent again in the next run under the same ids.
    _store->Remove(call.ids);
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Delivered events could not be removed from the store: ") + e.what(),
                          call.batch ? "SendAllAsync" : "SendAsync");
  }
}

// The verdict covers the whole call: if a batch is rejected, all of its events are dropped, and
// their ids are logged because no stored copy remains.
void OrvGRPC::OnRejected(const Call& call, const std::string& reason) {
  OnCallEnded(call);
  Log::Instance().Error("The tracking service rejected " +
                            InvariantText::Format(static_cast<int64_t>(call.ids.size())) + " events for good (" +
                            reason + "); dropped: " + JoinIds(call.ids),
                        call.batch ? "SendAllAsync" : "SendAsync");
  ForgetUnstored(call.ids);
  try {
    if (_store) _store->Remove(call.ids);
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Rejected events could not be removed from the store: ") + e.what(),
                          call.batch ? "SendAllAsync" : "SendAsync");
  }
}

void OrvGRPC::OnTooLarge(const Call& call) {
  if (call.events.size() <= 1) {
    // One event the service will not take now: retrying it here would hold back the chunks behind
    // it and keep failing the shared breaker. It stays stored and goes again in the next run.
    Log::Instance().Warn("The tracking service found event " + JoinIds(call.ids) +
                             " too large or over its quota; it stays stored for the next run",
                         call.batch ? "SendAllAsync" : "SendAsync");
    // Refused in this many runs, it is dropped: it would go at every start forever.
    try {
      if (_store) _store->CountRun(call.ids);
    } catch (const std::exception& e) {
      Log::Instance().Error(std::string("Stored events could not be updated: ") + e.what(), "SendAllAsync");
    }
    // The single event is given up for this run, so the chain moves on to the chunks behind it.
    OnCallEnded(call);
    return;
  }
  // Both halves go before the chunks that followed, in order; a single event goes alone.
  auto next = call.next ? call.next : std::make_shared<std::deque<Chunk>>();
  // Batches that are refused again are halved again, so the splitting ends at single events, which
  // the branch above handles.
  size_t half = call.events.size() / 2;
  // The later half is pushed first so that the earlier one ends up in front. Five events split at
  // 2: events 2 to 4 are pushed, then 0 and 1, and the queue starts with 0 and 1.
  for (auto [begin, end] : {std::pair<size_t, size_t>{half, call.events.size()}, {0, half}}) {
    Chunk chunk;
    chunk.events.assign(call.events.begin() + static_cast<std::ptrdiff_t>(begin),
                        call.events.begin() + static_cast<std::ptrdiff_t>(end));
    // Reuses the converted messages, which are in the same order as the events. More than one
    // event implies a batch, so the combined payload is set.
    chunk.wire.assign(call.all->events().begin() + static_cast<int>(begin),
                      call.all->events().begin() + static_cast<int>(end));
    chunk.batch = end - begin > 1;
    next->push_front(std::move(chunk));
  }
  // The call is const and may have had no chain, so a copy carries the queue. OnCallEnded then
  // counts the refused call as finished and starts the first half.
  Call ended = call;
  ended.next = next;
  OnCallEnded(ended);
}

void AnalyticsGRPC::Send(const EventPtr& ev) {
  // When there is no transport instance the event is dropped here, without being stored.
  if (auto* transport = OrvGRPC::Instance()) transport->Send(ev);
}

}  // namespace Orv::Analytics
