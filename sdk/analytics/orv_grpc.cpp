#include "sdk/analytics/orv_grpc.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <condition_variable>
#include <mutex>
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

struct ConnectionSlot {
  std::mutex mutex;
  TrackerConnection connection;
  std::shared_ptr<Resilience::IPolicyClock> clock;
};

ConnectionSlot& Slot() {
  static ConnectionSlot slot;
  return slot;
}

// Rejections that no retry can turn into a success.
bool IsPermanent(grpc::StatusCode code) {
  return code == grpc::StatusCode::INVALID_ARGUMENT || code == grpc::StatusCode::OUT_OF_RANGE ||
         code == grpc::StatusCode::UNIMPLEMENTED;
}

class NotAcceptedException : public std::runtime_error {
 public:
  NotAcceptedException() : std::runtime_error("The tracking service did not accept the events") {}
};

class CancelledException : public std::runtime_error {
 public:
  CancelledException() : std::runtime_error("The call was cancelled") {}
};

// Protobuf text must be UTF-8; anything else is repaired (U+FFFD for each bad byte).
std::string ValidUtf8(const std::string& text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return text;
  return Platform::EncodeUtf8(Platform::DecodeUtf8(text));
}

std::string ValidUtf8(const OptionalText& text) { return text ? ValidUtf8(*text) : std::string(); }

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string SystemRootCertificates() {
  std::vector<std::string> candidates;
  if (const char* file = std::getenv("SSL_CERT_FILE")) candidates.emplace_back(file);
  candidates.emplace_back("/etc/ssl/certs/ca-certificates.crt");
  for (const auto& path : candidates) {
    std::ifstream in(path);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) return text;
  }
  return {};
}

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

struct OrvGRPC::Shared {
  std::mutex mutex;
  bool cancelled = false;
  std::shared_ptr<grpc::Channel> channel;
  std::shared_ptr<analyticspb::Tracker::Stub> stub;
  std::set<grpc::ClientContext*> inFlight;
  int attempts = 0;  // attempts running on workers
  std::condition_variable attemptsDone;
  Engine::TaskExecutor* executor = nullptr;
  std::shared_ptr<Engine::MainThreadDispatcher> dispatcher;
  std::shared_ptr<Resilience::CircuitBreakerPolicy> breaker;
  std::chrono::milliseconds deadline{10000};
  std::string endpoint;
  std::thread::id mainThread;
};

struct OrvGRPC::Chunk {
  std::vector<EventPtr> events;
  std::vector<analyticspb::Event> wire;
  bool batch = true;
};

struct OrvGRPC::Call {
  bool batch = false;
  // The chunks that go after this one, one call at a time (main thread only).
  std::shared_ptr<std::deque<Chunk>> next;
  std::vector<EventPtr> events;  // touched on the main thread only
  std::vector<std::string> ids;
  std::shared_ptr<const analyticspb::Event> single;
  std::shared_ptr<const analyticspb::Events> all;
  int retry = 0;
};

namespace {

using SharedPtr = std::shared_ptr<OrvGRPC::Shared>;
using CallPtr = std::shared_ptr<OrvGRPC::Call>;

void Attempt(SharedPtr shared, CallPtr call, Engine::Handle<OrvGRPC> owner);

void PostToMain(const SharedPtr& shared, std::function<void()> work) {
  if (shared->dispatcher) shared->dispatcher->Post(std::move(work));
}

void ScheduleRetry(const SharedPtr& shared, const CallPtr& call, const Engine::Handle<OrvGRPC>& owner) {
  std::lock_guard lock(shared->mutex);
  if (shared->cancelled || !shared->executor) return;
  shared->executor->PostDelayed(OrvGRPC::RetryWaitTime, [shared, call, owner] { Attempt(shared, call, owner); });
}

// Counts a running attempt, so the end of the transport can wait for it.
struct AttemptScope {
  OrvGRPC::Shared& shared;
  ~AttemptScope() {
    std::lock_guard lock(shared.mutex);
    --shared.attempts;
    shared.attemptsDone.notify_all();
  }
};

void Attempt(SharedPtr shared, CallPtr call, Engine::Handle<OrvGRPC> owner) {
  const char* operation = call->batch ? "SendAllAsync" : "SendAsync";
  std::shared_ptr<analyticspb::Tracker::Stub> stub;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->cancelled) return;
    stub = shared->stub;
    ++shared->attempts;
  }
  AttemptScope counted{*shared};
  const std::string thread = "[" + InvariantText::Format(Resilience::CurrentThreadNumber()) + "] RPC: Exception: ";
  try {
    Resilience::Context context("RetryContext");
    shared->breaker->Execute(
        [&] {
          if (!stub) throw std::runtime_error("No tracking endpoint is set");
          grpc::ClientContext rpc;
          rpc.set_deadline(std::chrono::system_clock::now() + shared->deadline);
          {
            std::lock_guard lock(shared->mutex);
            if (shared->cancelled) throw CancelledException();
            shared->inFlight.insert(&rpc);
          }
          analyticspb::EventResponse reply;
          grpc::Status status = call->batch ? stub->TrackAll(&rpc, *call->all, &reply)
                                            : stub->Track(&rpc, *call->single, &reply);
          {
            std::lock_guard lock(shared->mutex);
            shared->inFlight.erase(&rpc);
          }
          if (!status.ok()) throw RpcException(status);
          if (!reply.success()) throw NotAcceptedException();
        },
        context);
    PostToMain(shared, [owner, call] {
      if (auto* self = owner.Get()) self->OnDelivered(*call);
    });
    return;
  } catch (const RpcException& e) {
    {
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
    if (e.StatusCode() == grpc::StatusCode::RESOURCE_EXHAUSTED) {
      PostToMain(shared, [owner, call] {
        if (auto* self = owner.Get()) self->OnTooLarge(*call);
      });
      return;
    }
    ++call->retry;
    Log::Instance().Warn(thread + StatusCodeName(e.StatusCode()) + " - " + e.Detail() + " - " + e.what() +
                             " - Retrying " + InvariantText::Format(call->retry),
                         operation);
  } catch (const CancelledException&) {
    return;
  } catch (const std::exception& e) {
    ++call->retry;
    Log::Instance().Warn(thread + e.what(), operation);
  }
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

void OrvGRPC::ResetConnection() {
  std::lock_guard lock(Slot().mutex);
  Slot().connection = TrackerConnection{};
  Slot().clock.reset();
}

void OrvGRPC::ApplyTransportSettings(const Engine::DataNode& root, TrackerConnection& into) {
  if (!root.json().is_object()) root.Fail("is not an object");
  const std::pair<const char*, size_t TrackerConnection::*> members[] = {
      {"maxBatchEvents", &TrackerConnection::maxBatchEvents},
      {"maxBatchBytes", &TrackerConnection::maxBatchBytes},
      {"maxStoredEvents", &TrackerConnection::maxStoredEvents}};
  for (const auto& [member, value] : root.json().items()) {
    if (std::none_of(std::begin(members), std::end(members), [&](const auto& m) { return member == m.first; }))
      root[member].Fail("is not a setting of the analytics transport");
  }
  for (const auto& [member, field] : members) {
    if (!root.Has(member)) continue;
    auto node = root[member];
    if (!node.json().is_number_integer() || node.json().get<int64_t>() < 1) node.Fail("must be a whole number of at least 1");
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
  shared.cancelled = true;
  for (auto* context : shared.inFlight) context->TryCancel();
  shared.attemptsDone.wait_for(lock, std::chrono::seconds(3), [&] { return shared.attempts == 0; });
}
}  // namespace

OrvGRPC::~OrvGRPC() { CancelAll(*_shared); }

void OrvGRPC::Awake() {
  AutoSingletonComponent::Awake();
  if (!IsRegistered()) return;
  if (gameObject()) Engine::DontDestroyOnLoad(gameObject());
  _sessionEvents.clear();
  _failedEvents.clear();
  _failedIds.clear();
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
  Resilience::CircuitBreakerPolicy::Options options;
  options.failuresBeforeBreaking = CircuitBreakerThreshold;
  options.breakDuration = std::chrono::seconds(CircutBreakerTime);
  options.onReset = [](Resilience::Context&) { Log::Instance().Warn("RPC: Closing the circuit", "Awake"); };
  options.onHalfOpen = [] { Log::Instance().Warn("RPC: Half-open: Next call decides if we continue", "Awake"); };
  options.clock = clock;
  {
    std::lock_guard lock(_shared->mutex);
    _shared->breaker = Resilience::CircuitBreakerPolicy::Create(std::move(options));
    _shared->executor = &runtime.Service<Engine::TaskExecutor>();
    _shared->dispatcher = runtime.Dispatcher();
    _shared->deadline = _connection.deadline;
    _shared->mainThread = std::this_thread::get_id();
  }
  ConnectToTracker();
}

void OrvGRPC::ConnectToTracker() {
  std::lock_guard lock(_shared->mutex);
  if (_shared->channel) {
    auto state = _shared->channel->GetState(false);
    if (state != GRPC_CHANNEL_SHUTDOWN && state != GRPC_CHANNEL_TRANSIENT_FAILURE) return;
  }
  const std::string& host = Data::Settings::Instance().AnalyticsHost;
  if (host.empty()) return;
  grpc::SslCredentialsOptions tls;  // no client certificate
  if (!_connection.additionalRootCertificates.empty()) {
    std::string roots = SystemRootCertificates();
    if (!roots.empty() && roots.back() != '\n') roots += '\n';
    tls.pem_root_certs = roots + _connection.additionalRootCertificates;
  }
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  if (IsLoopback(host)) args.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
  _shared->endpoint = host + ":" + std::to_string(_connection.port);
  _shared->channel = grpc::CreateCustomChannel(_shared->endpoint, grpc::SslCredentials(tls), args);
  _shared->stub = analyticspb::Tracker::NewStub(_shared->channel);
}

std::string OrvGRPC::Endpoint() const {
  std::lock_guard lock(_shared->mutex);
  return _shared->endpoint;
}

const std::shared_ptr<Resilience::CircuitBreakerPolicy>& OrvGRPC::CircuitBreaker() const { return _shared->breaker; }

void OrvGRPC::OnApplicationQuit() {
  if (IsRegistered()) DisconnectFromTracker();
  AutoSingletonComponent::OnApplicationQuit();
}

void OrvGRPC::OnDestroy() { CancelAll(*_shared); }

void OrvGRPC::DisconnectFromTracker() {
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
  if (_store || _storeFailed) return _store.get();
  try {
    _store = EventStore::Open(Engine::PlayerPrefs::Store().path());
  } catch (const std::exception& e) {
    _storeFailed = true;
    Log::Instance().Error(std::string("Analytics events cannot be stored: ") + e.what(), "OpenStore");
  }
  return _store.get();
}

bool OrvGRPC::AlreadySent(const EventBase& ev) const {
  if (_sessionEvents.count(ev.Id())) return true;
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
  _sessionEvents.insert(ev->Id());
  Store(*ev);
  Engine::StartRoutine(this, SendRoutine(Engine::Handle<OrvGRPC>(this), ev));
}

void OrvGRPC::Store(const EventBase& ev) {
  if (!_store) return;
  try {
    size_t limit = std::max<size_t>(_connection.maxStoredEvents, 1);
    auto dropped = _store->PutKeepingAtMost(ev.Id(), ToStoredJson(ev), limit);
    if (dropped.empty()) return;
    std::unordered_set<std::string> gone;
    for (const auto& id : dropped)
      if (_failedIds.erase(id)) gone.insert(id);
    // The oldest stored are usually the oldest failed: they leave from the front.
    while (!gone.empty() && !_failedEvents.empty() && gone.erase(_failedEvents.front()->Id())) _failedEvents.pop_front();
    if (!gone.empty())
      _failedEvents.erase(std::remove_if(_failedEvents.begin(), _failedEvents.end(),
                                         [&](const EventPtr& e) { return gone.count(e->Id()) > 0; }),
                          _failedEvents.end());
    Log::Instance().Warn("Dropped the " + InvariantText::Format(static_cast<int64_t>(dropped.size())) +
                             " oldest stored events: at most " + InvariantText::Format(static_cast<int64_t>(limit)) +
                             " are kept",
                         "Send");
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Event ") + ev.Id() + " could not be stored: " + e.what(), "Send");
  }
}

void OrvGRPC::InitFromProtocol() {
  if (!OpenStore()) return;
  auto& prefs = Internal::Storage::PrefsStorage::Instance();
  const std::string& legacyKey = Internal::Utils::Constants::EventDatagRPC;
  // A buffer written as one list by an earlier version moves into the table, element by element.
  if (prefs.HasKey(legacyKey)) {
    const std::string text = prefs.GetString(legacyKey, "");
    // Bounded before it is read; read keeping member order, which the parameters carry.
    bool bounded = true;
    try {
      Engine::Json::Parse(text);
    } catch (const Engine::JsonError& e) {
      bounded = false;
      Log::Instance().Warn(std::string("The old offline buffer is not readable and stays stored: ") + e.what(),
                           "LoadFailedEventsFromPreviousSession");
    }
    auto list = bounded ? nlohmann::ordered_json::parse(text, nullptr, false) : nlohmann::ordered_json();
    if (list.is_array()) {
      for (const auto& element : list) {
        try {
          auto ev = FromStoredJson(element.dump());
          _store->Put(ev->Id(), ToStoredJson(*ev));
        } catch (const std::exception& e) {
          Log::Instance().Warn(std::string("Skipped an unreadable element of the old offline buffer: ") + e.what(),
                               "LoadFailedEventsFromPreviousSession");
        }
      }
      prefs.Delete(legacyKey);
    }
  }
  std::vector<EventStore::Row> rows;
  try {
    rows = _store->LoadAll();
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Stored events could not be read: ") + e.what(),
                          "LoadFailedEventsFromPreviousSession");
    return;
  }
  size_t loaded = 0;
  for (const auto& row : rows) {
    try {
      auto ev = FromStoredJson(row.body);
      if (ev->Id() != row.id) throw std::invalid_argument("its id differs from the row's");
      if (_sessionEvents.insert(ev->Id()).second) {
        _failedEvents.push_back(ev);
        _failedIds.insert(ev->Id());
        ++loaded;
      }
    } catch (const std::exception& e) {
      Log::Instance().Warn("Skipped stored event " + row.id + ": " + e.what(), "LoadFailedEventsFromPreviousSession");
    }
  }
  Log::Instance().Info("Loaded " + InvariantText::Format(static_cast<int64_t>(loaded)) +
                           " in failed requests from offline buffer",
                       "LoadFailedEventsFromPreviousSession");
}

void OrvGRPC::AddFailedEvent(const EventPtr& ev) {
  if (!ev || !_failedIds.insert(ev->Id()).second) return;
  _failedEvents.push_back(ev);
  Log::Instance().Debug("Added failed event " + ev->Id(), "AddFailedEvent");
}

void OrvGRPC::RemoveFailedEvent(const EventBase& ev) {
  if (!_failedIds.erase(ev.Id())) return;
  _failedEvents.erase(std::remove_if(_failedEvents.begin(), _failedEvents.end(),
                                     [&](const EventPtr& e) { return e->Id() == ev.Id(); }),
                      _failedEvents.end());
}

Engine::Routine OrvGRPC::SendRoutine(Engine::Handle<OrvGRPC> self, EventPtr ev) {
  if (!Internal::Utils::InternetConnectionUtils::IsConnected()) {
    auto* transport = self.Get();
    if (!transport) co_return;
    transport->AddFailedEvent(ev);
    Log::Instance().Debug("Found " + InvariantText::Format(static_cast<int64_t>(transport->_failedEvents.size())) +
                              " failed events. Saving...",
                          "SendRoutine");
    co_return;
  }
  Engine::WaitUntil ready{[] {
    auto* orv = Core::Orv::Registered();
    bool attDone = !orv || orv->IsAttFlowCompleted;
    return attDone && Internal::GameConfig::OrvGameConfig::Instance().GameConfigInitialized;
  }};
  co_yield ready;
  auto* transport = self.Get();
  if (!transport) co_return;
  if (!transport->_failedEvents.empty()) {
    std::vector<EventPtr> batch(transport->_failedEvents.begin(), transport->_failedEvents.end());
    transport->_failedEvents.clear();
    transport->_failedIds.clear();
    Log::Instance().Debug("Sending " + InvariantText::Format(static_cast<int64_t>(batch.size())) + " events",
                          "SendRoutine");
    transport->SendAllAsync(batch);
    co_yield Engine::NextFrame;
    transport = self.Get();
    if (!transport) co_return;
    Log::Instance().Debug("Sent " + InvariantText::Format(static_cast<int64_t>(batch.size())) + " events!",
                          "SendRoutine");
  }
  transport->SendAsync(ev);
  co_yield Engine::NextFrame;
  transport = self.Get();
  if (!transport) co_return;
  Log::Instance().Debug("Sent " + ev->EventType(), "SendRoutine");
  transport->RemoveFailedEvent(*ev);
}

// ---- calls -----------------------------------------------------------------------------------

analyticspb::Event OrvGRPC::ConvertEvent(EventBase& item) {
  item.SetUserProperties();
  Log::Instance().Debug("Sending " + item.EventType() + " " + ToDebugJson(item), "ConvertEvent");
  analyticspb::Event wire;
  wire.set_id(ValidUtf8(item.Id()));
  wire.set_type(ValidUtf8(item.EventType()));
  wire.set_timestamp(item.Time());
  wire.set_userid(ValidUtf8(item.UserId()));
  wire.set_firsteventtimestamp(static_cast<uint64_t>(item.FirstEventTimestamp()));
  wire.set_platform(ValidUtf8(item.Platform()));
  auto& data = *wire.mutable_eventdata();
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

void OrvGRPC::SendAsync(const EventPtr& ev) {
  Chunk chunk;
  chunk.events = {ev};
  chunk.wire.push_back(ConvertEvent(*ev));
  chunk.batch = false;
  StartCall(std::move(chunk), nullptr);
}

void OrvGRPC::SendAllAsync(const std::vector<EventPtr>& events) {
  // Chunks of bounded count and size; they go one after another, in order.
  size_t maxEvents = std::max<size_t>(_connection.maxBatchEvents, 1);
  auto chunks = std::make_shared<std::deque<Chunk>>();
  size_t bytes = 0;
  for (const auto& ev : events) {
    analyticspb::Event converted = ConvertEvent(*ev);
    size_t size = converted.ByteSizeLong();
    if (chunks->empty() || chunks->back().events.size() >= maxEvents ||
        bytes + size > _connection.maxBatchBytes) {
      chunks->emplace_back();
      bytes = 0;
    }
    chunks->back().events.push_back(ev);
    chunks->back().wire.push_back(std::move(converted));
    bytes += size;
  }
  if (chunks->empty()) return;
  Chunk first = std::move(chunks->front());
  chunks->pop_front();
  StartCall(std::move(first), chunks);
}

void OrvGRPC::StartCall(Chunk chunk, std::shared_ptr<std::deque<Chunk>> next) {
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
  for (const auto& ev : chunk.events) call->ids.push_back(ev->Id());
  call->events = std::move(chunk.events);
  bool noEndpoint;
  {
    std::lock_guard lock(_shared->mutex);
    if (_shared->cancelled || !_shared->executor) return;
    noEndpoint = !_shared->stub;
  }
  // Without an endpoint the events stay stored for a run that has one.
  if (noEndpoint) return;
  ++_inFlightCalls;
  auto shared = _shared;
  Engine::Handle<OrvGRPC> owner(this);
  _shared->executor->Post([shared, call, owner] { Attempt(shared, call, owner); });
}

void OrvGRPC::OnCallEnded(const Call& call) {
  if (_inFlightCalls > 0) --_inFlightCalls;
  if (!call.next || call.next->empty()) return;
  Chunk chunk = std::move(call.next->front());
  call.next->pop_front();
  StartCall(std::move(chunk), call.next);
}

void OrvGRPC::OnDelivered(const Call& call) {
  OnCallEnded(call);
  if (!_store) return;
  try {
    _store->Remove(call.ids);
  } catch (const std::exception& e) {
    Log::Instance().Error(std::string("Delivered events could not be removed from the store: ") + e.what(),
                          call.batch ? "SendAllAsync" : "SendAsync");
  }
}

void OrvGRPC::OnRejected(const Call& call, const std::string& reason) {
  OnCallEnded(call);
  Log::Instance().Error("The tracking service rejected " + InvariantText::Format(static_cast<int64_t>(call.ids.size())) +
                            " events for good (" + reason + "); dropped: " + JoinIds(call.ids),
                        call.batch ? "SendAllAsync" : "SendAsync");
  if (_store) _store->Remove(call.ids);
}

void OrvGRPC::OnTooLarge(const Call& call) {
  if (call.events.size() <= 1) {
    // One event the service will not take now: retrying it here would hold back the chunks behind
    // it and keep failing the shared breaker. It stays stored and goes again in the next run.
    Log::Instance().Warn("The tracking service found event " + JoinIds(call.ids) +
                             " too large or over its quota; it stays stored for the next run",
                         call.batch ? "SendAllAsync" : "SendAsync");
    OnCallEnded(call);
    return;
  }
  // Both halves go before the chunks that followed, in order; a single event goes alone.
  auto next = call.next ? call.next : std::make_shared<std::deque<Chunk>>();
  size_t half = call.events.size() / 2;
  for (auto [begin, end] : {std::pair<size_t, size_t>{half, call.events.size()}, {0, half}}) {
    Chunk chunk;
    chunk.events.assign(call.events.begin() + static_cast<std::ptrdiff_t>(begin),
                        call.events.begin() + static_cast<std::ptrdiff_t>(end));
    chunk.wire.assign(call.all->events().begin() + static_cast<int>(begin),
                      call.all->events().begin() + static_cast<int>(end));
    chunk.batch = end - begin > 1;
    next->push_front(std::move(chunk));
  }
  Call ended = call;
  ended.next = next;
  OnCallEnded(ended);
}

void AnalyticsGRPC::Send(const EventPtr& ev) {
  if (auto* transport = OrvGRPC::Instance()) transport->Send(ev);
}

}  // namespace Orv::Analytics
