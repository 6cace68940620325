/*
 * Holds one TLS channel with its service stubs and runs the game-configuration calls over it.
 * Init() copies the process-wide connection settings and builds the stubs, so SetConnection() has
 * to come first to have an effect. An asynchronous call is entered in the in-flight registry, ends
 * on the client's own completion queue, and is posted from the poller thread to the engine's
 * dispatcher, where its handler runs. PostInit() is the exception and blocks its caller. At the
 * end the registry is closed and its calls cancelled before the queue is drained.
 */
#include "sdk/config/game_config_grpc_client.h"
#include "sdk/config/tls_channel.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "sdk/core/log.h"
#include "sdk/core/settings.h"

namespace Orv::Internal::GameConfig {

using Components::Log;

namespace cfg = gameconfig::v6::config;
namespace postinit = gameconfig::v2::postinit::services;
namespace gdpr = gameconfig::v1::gdpr::services;
namespace exchange = gameconfig::v1::exchange::services;
namespace country = gameconfig::v1::country::services;
namespace promo = gameconfig::v1::crosspromo::services;

namespace {

constexpr const char* kNoHost = "no game-configuration host is set";
constexpr const char* kClosed = "the game-configuration client is shut down";

// Guards the settings shared by all clients. They are handed out by copy, so a client keeps those
// it read in Init() whatever is set later.
std::mutex g_connectionMutex;
GameConfigConnection g_connection;

}  // namespace

// Takes the first system file that can be read and is not empty, then appends the additional
// roots. The files are alternatives and are not merged. With neither source the result is empty.
std::string TrustedRootCertificates(const std::string& additionalRoots, const std::vector<std::string>& systemFiles,
                                    std::atomic<bool>& told) {
  std::string roots;
  for (const auto& path : systemFiles) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file counts as a missing one, so the search goes on to the next path.
    if (text.str().empty()) continue;
    roots = text.str();
    break;
  }
  // The flag is touched only when no roots were found, so a successful search does not use up the
  // warning. The exchange lets just one of several concurrent callers see false and write it.
  if (roots.empty() && !told.exchange(true)) {
    std::string where = systemFiles.empty() ? std::string("none named") : systemFiles.front();
    for (size_t i = 1; i < systemFiles.size(); ++i) where += ", " + systemFiles[i];
    // Said whatever the SDK's log level: without it every TLS failure that follows is a riddle.
    Engine::Debug::LogWarning("The system's trusted root certificates were not found (" + where + "); " +
                              (additionalRoots.empty() ? std::string("no other roots were given")
                                                       : std::string("going on with the extra roots given")));
  }
  // PEM markers need lines of their own. Without this break the last END line of the system file
  // and the first BEGIN line of the extra roots would run together.
  if (!roots.empty() && roots.back() != '\n' && !additionalRoots.empty()) roots += '\n';
  return roots + additionalRoots;
}

// ---- status ----------------------------------------------------------------------------------

const char* StatusCodeName(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::OK: return "OK";
    case grpc::StatusCode::CANCELLED: return "CANCELLED";
    case grpc::StatusCode::UNKNOWN: return "UNKNOWN";
    case grpc::StatusCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
    case grpc::StatusCode::DEADLINE_EXCEEDED: return "DEADLINE_EXCEEDED";
    case grpc::StatusCode::NOT_FOUND: return "NOT_FOUND";
    case grpc::StatusCode::ALREADY_EXISTS: return "ALREADY_EXISTS";
    case grpc::StatusCode::PERMISSION_DENIED: return "PERMISSION_DENIED";
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return "RESOURCE_EXHAUSTED";
    case grpc::StatusCode::FAILED_PRECONDITION: return "FAILED_PRECONDITION";
    case grpc::StatusCode::ABORTED: return "ABORTED";
    case grpc::StatusCode::OUT_OF_RANGE: return "OUT_OF_RANGE";
    case grpc::StatusCode::UNIMPLEMENTED: return "UNIMPLEMENTED";
    case grpc::StatusCode::INTERNAL: return "INTERNAL";
    case grpc::StatusCode::UNAVAILABLE: return "UNAVAILABLE";
    case grpc::StatusCode::DATA_LOSS: return "DATA_LOSS";
    case grpc::StatusCode::UNAUTHENTICATED: return "UNAUTHENTICATED";
    // Codes outside the list also get a text, so the result is never null and can be joined to a
    // string.
    default: return "UNKNOWN";
  }
}

// UNAVAILABLE with the detail backend down gives Status(StatusCode="UNAVAILABLE", Detail="backend
// down"). Tests compare this text exactly, and the detail is inserted without escaping.
std::string RpcException::Describe(grpc::StatusCode code, const std::string& detail) {
  return std::string("Status(StatusCode=\"") + StatusCodeName(code) + "\", Detail=\"" + detail + "\")";
}

RpcException::RpcException(const grpc::Status& status)
    : std::runtime_error(Describe(status.error_code(), status.error_message())),
      _code(status.error_code()),
      _detail(status.error_message()) {}

// ---- channel and clients ---------------------------------------------------------------------

struct GameConfigGRPCClient::Stubs {
  // The members form one set that Init() replaces as a whole. Users hold it by shared pointer, so
  // a call being started keeps a matching channel and stub.
  std::string endpoint;
  std::shared_ptr<grpc::Channel> connection;
  std::unique_ptr<cfg::services::ConfigService::Stub> client;
  std::unique_ptr<promo::CrossPromoService::Stub> crossClient;  // made, never called
  std::unique_ptr<exchange::ExchangeService::Stub> exchangeClient;
  std::unique_ptr<country::CountryService::Stub> countryClient;
  std::unique_ptr<postinit::PostInitService::Stub> postInitClient;
  std::unique_ptr<gdpr::GDPRService::Stub> gdprClient;
};

// The calls in flight, so that the client's end can cancel them; a closed registry refuses new
// calls. Each call is kept alive while it is being cancelled.
class GameConfigGRPCClient::InFlight {
 public:
  // Checking the flag and adding the call happen under one lock, so a call is either seen by
  // CancelAll() or refused. The owner is held weakly: the registry does not prolong a call's life.
  bool Add(grpc::ClientContext* context, std::weak_ptr<void> owner) {
    std::lock_guard lock(_mutex);
    if (_closed) return false;
    _calls[context] = std::move(owner);
    return true;
  }
  void Remove(grpc::ClientContext* context) {
    std::lock_guard lock(_mutex);
    _calls.erase(context);
  }
  bool Closed() const {
    std::lock_guard lock(_mutex);
    return _closed;
  }
  void CancelAll() {
    std::lock_guard lock(_mutex);
    _closed = true;
    // Looping over a copy, together with the recursive mutex, allows Remove() to be entered on
    // this thread during the loop without breaking the iteration.
    auto calls = _calls;
    for (auto& [context, owner] : calls) {
      // A context whose owner is gone must not be touched, since the pointer then leads to freed
      // memory. The lock holds the owner until TryCancel has returned.
      if (auto alive = owner.lock()) context->TryCancel();
    }
  }

 private:
  mutable std::recursive_mutex _mutex;
  std::map<grpc::ClientContext*, std::weak_ptr<void>> _calls;
  bool _closed = false;
};

void GameConfigGRPCClient::SetConnection(GameConfigConnection connection) {
  std::lock_guard lock(g_connectionMutex);
  g_connection = std::move(connection);
}

GameConfigConnection GameConfigGRPCClient::Connection() {
  std::lock_guard lock(g_connectionMutex);
  return g_connection;
}

void GameConfigGRPCClient::ResetConnection() { SetConnection(GameConfigConnection{}); }

// Shared because every asynchronous call keeps its own reference to the registry through its
// closures.
GameConfigGRPCClient::GameConfigGRPCClient() : _inFlight(std::make_shared<InFlight>()) {}

GameConfigGRPCClient::~GameConfigGRPCClient() {
  // Has to come before the poller's end, which waits for pending calls. Uncancelled ones would
  // hold up the destructor until they were answered or reached their deadline.
  CancelCalls();
  _poller.reset();  // drains the cancelled calls; the channel goes after them, on this thread
}

void GameConfigGRPCClient::CancelCalls() { _inFlight->CancelAll(); }

// With an empty host there are no stubs: HasChannel() is false and calls fail with kNoHost.
// Calling it again replaces the earlier set, for example after the host has changed.
void GameConfigGRPCClient::Init() {
  const GameConfigConnection connection = Connection();
  const std::string& host = Data::Settings::Instance().GameConfigHost;
  std::shared_ptr<Stubs> stubs;
  if (!host.empty()) {
    stubs = std::make_shared<Stubs>();
    stubs->endpoint = TlsEndpoint(host, connection.port);
    stubs->connection = MakeTlsChannel(host, connection.port, connection.additionalRootCertificates);
    stubs->client = cfg::services::ConfigService::NewStub(stubs->connection);
    stubs->crossClient = promo::CrossPromoService::NewStub(stubs->connection);
    stubs->exchangeClient = exchange::ExchangeService::NewStub(stubs->connection);
    stubs->countryClient = country::CountryService::NewStub(stubs->connection);
    stubs->postInitClient = postinit::PostInitService::NewStub(stubs->connection);
    stubs->gdprClient = gdpr::GDPRService::NewStub(stubs->connection);
  }
  // The lock covers only the exchange, so other threads are not held up while the channel is being
  // built.
  std::lock_guard lock(_mutex);
  _stubs = std::move(stubs);
  _deadlines = connection.deadlines;
}

std::shared_ptr<GameConfigGRPCClient::Stubs> GameConfigGRPCClient::CurrentStubs() const {
  std::lock_guard lock(_mutex);
  return _stubs;
}

std::string GameConfigGRPCClient::Endpoint() const {
  auto stubs = CurrentStubs();
  return stubs ? stubs->endpoint : std::string();
}

bool GameConfigGRPCClient::HasChannel() const { return CurrentStubs() != nullptr; }

// Without a channel the answer is the shutdown state, the same as for a channel that has ended.
// With tryToConnect an idle channel also starts connecting.
grpc_connectivity_state GameConfigGRPCClient::ChannelState(bool tryToConnect) const {
  auto stubs = CurrentStubs();
  return stubs ? stubs->connection->GetState(tryToConnect) : GRPC_CHANNEL_SHUTDOWN;
}

CallDeadlines GameConfigGRPCClient::Deadlines() const {
  std::lock_guard lock(_mutex);
  return _deadlines;
}

// ---- calls -----------------------------------------------------------------------------------

namespace {

// A call waiting on the client's completion queue. The queue's tag is a heap-held reference to it.
class PendingCall : public std::enable_shared_from_this<PendingCall> {
 public:
  virtual ~PendingCall() = default;
  // On the poller thread, once the call has ended.
  virtual void Complete() = 0;
};

using Tag = std::shared_ptr<PendingCall>;

}  // namespace

// The asynchronous calls end on this client's own completion queue, read by one thread of its own.
// So the last reference to a call (and maybe to an old channel) never drops on one of the gRPC
// runtime's threads.
class GameConfigGRPCClient::Poller {
 public:
  Poller() : _thread([this] { Run(); }) {}
  // The calls still on the queue must have been cancelled: they drain before the thread ends.
  ~Poller() {
    // After Shutdown(), Next() still returns the events left and then gives false, which ends the
    // loop in Run() and lets the join finish.
    _queue.Shutdown();
    _thread.join();
  }
  grpc::CompletionQueue& Queue() { return _queue; }

 private:
  void Run() {
    void* tag = nullptr;
    bool ok = false;
    while (_queue.Next(&tag, &ok)) {
      // Takes back the reference that StartCall() put on the heap, so it is released after
      // Complete() even if that throws. The outcome is read from the call's status, so ok is not
      // needed.
      std::unique_ptr<Tag> call(static_cast<Tag*>(tag));
      (*call)->Complete();
    }
  }

  // Declared before the thread because members are built in this order: the thread reads the queue
  // as soon as it starts.
  grpc::CompletionQueue _queue;
  std::thread _thread;
};

// The poller is made at the first asynchronous call, so a client that makes none has no extra
// thread. The lock keeps two first calls from making two.
grpc::CompletionQueue& GameConfigGRPCClient::Queue() {
  std::lock_guard lock(_mutex);
  if (!_poller) _poller = std::make_unique<Poller>();
  return _poller->Queue();
}

namespace {

template <class Request, class Reply>
class UnaryCall final : public PendingCall {
 public:
  // gRPC uses the context and writes reply and status through plain pointers until the call has
  // ended. They live in this object, which the queue's tag keeps alive that long.
  grpc::ClientContext context;
  Request request;
  Reply reply;
  grpc::Status status;
  std::unique_ptr<grpc::ClientAsyncResponseReader<Reply>> reader;
  std::shared_ptr<Engine::MainThreadDispatcher> dispatcher;
  std::function<void(const Reply&)> onReply;
  std::function<void(const std::exception&)> onFailure;
  std::function<void(grpc::ClientContext*)> forget;  // leaves the in-flight registry; false once closed
  std::function<bool()> closed;

  // Runs on the poller thread and leaves the registry first, so a later CancelAll() no longer sees
  // this call. The posted closure holds a reference that keeps the reply alive until Deliver() has
  // run.
  void Complete() override {
    forget(&context);
    if (closed()) return;  // the client has ended: nobody waits for the answer
    auto self = std::static_pointer_cast<UnaryCall>(shared_from_this());
    dispatcher->Post([self] { self->Deliver(); });
  }

 private:
  // Calls at most one of the two handlers, and an empty handler is skipped.
  void Deliver() {
    if (status.ok()) {
      if (onReply) onReply(reply);
    } else if (onFailure) {
      onFailure(RpcException(status));
    }
  }
};

}  // namespace

// Starts one asynchronous call. Without an engine runtime the failure handler runs at once on the
// calling thread; otherwise failures are posted like replies, so no handler runs inside this
// function.
template <class Reply, class Request, class Prepare>
void GameConfigGRPCClient::StartCall(std::chrono::milliseconds deadline, Request request, Prepare prepare,
                                     ReplyHandler<Reply> onReply, FailureHandler onFailure) {
  auto* runtime = Engine::Runtime::TryCurrent();
  if (!runtime) {
    if (onFailure) onFailure(std::runtime_error("no engine runtime to hand the reply to"));
    return;
  }
  auto dispatcher = runtime->Dispatcher();
  // Copies the failure handler now, because the original is moved into the call below while a
  // refused call still needs it.
  auto fail = [dispatcher, onFailure](std::string reason) {
    dispatcher->Post([onFailure, reason] {
      if (onFailure) onFailure(std::runtime_error(reason));
    });
  };
  auto stubs = CurrentStubs();
  if (!stubs) return fail(kNoHost);

  auto call = std::make_shared<UnaryCall<Request, Reply>>();
  call->request = std::move(request);
  call->dispatcher = dispatcher;
  call->onReply = std::move(onReply);
  call->onFailure = std::move(onFailure);
  std::shared_ptr<InFlight> inFlight = _inFlight;
  call->forget = [inFlight](grpc::ClientContext* context) { inFlight->Remove(context); };
  call->closed = [inFlight] { return inFlight->Closed(); };
  call->context.set_deadline(std::chrono::system_clock::now() + deadline);
  // Must come before the call starts, so that CancelAll() can reach it. A refused call has no tag
  // on the queue yet and simply goes away on return.
  if (!inFlight->Add(&call->context, call)) return fail(kClosed);
  call->reader = prepare(*stubs, &call->context, call->request, &Queue());
  call->reader->StartCall();
  // The registry holds the call only weakly, so this tag is what keeps it alive after the function
  // returns. Run() deletes it.
  call->reader->Finish(&call->reply, &call->status, new Tag(call));
}

void GameConfigGRPCClient::RequestGameConfigAsync(cfg::services::GetConfigRequest request,
                                                  std::function<void(const cfg::resources::Config&)> onSuccess,
                                                  std::function<void()> onFailure) {
  auto succeeded = [onSuccess](const cfg::resources::Config& reply) {
    if (!onSuccess) return;
    try {
      onSuccess(reply);
    } catch (const std::exception& e) {
      // The reply has been taken: the fetch does not also fail.
      Log::Instance().Exception("GameConfig reply handler failed: " + std::string(e.what()), "RequestGameConfigAsync");
    }
  };
  // The debug line is written before the handler runs, so in the log the cause stands before
  // whatever the handler reports.
  auto failed = [onFailure](const std::exception& e) {
    Log::Instance().Debug("GameConfig request failed with " + std::string(e.what()), "RequestGameConfigAsync");
    if (onFailure) onFailure();
  };
  StartCall<cfg::resources::Config>(
      Deadlines().config, std::move(request),
      [](Stubs& stubs, grpc::ClientContext* context, const auto& req, grpc::CompletionQueue* queue) {
        return stubs.client->PrepareAsyncGet(context, req, queue);
      },
      succeeded, failed);
}

// Blocks until the call has ended. Throws a runtime_error without a host or after the client was
// closed, and an RpcException for a status other than OK. Without a deadline none is set on the
// call.
void GameConfigGRPCClient::PostInit(const postinit::PostInitRequest& request, const std::optional<Headers>& headers,
                                    std::optional<std::chrono::milliseconds> deadline) {
  auto stubs = CurrentStubs();
  if (!stubs) throw std::runtime_error(kNoHost);
  // On the heap and shared because the registry needs a weak owner to tell whether the context
  // still exists.
  auto context = std::make_shared<grpc::ClientContext>();
  if (headers) {
    for (const auto& [key, value] : *headers) context->AddMetadata(key, value);
  }
  if (deadline) context->set_deadline(std::chrono::system_clock::now() + *deadline);
  if (!_inFlight->Add(context.get(), context)) throw std::runtime_error(kClosed);
  postinit::Nothing reply;
  grpc::Status status = stubs->postInitClient->PostInit(context.get(), request, &reply);
  // Done before the status is checked, so that the throwing path leaves the registry as well.
  _inFlight->Remove(context.get());
  if (!status.ok()) throw RpcException(status);
}

// The caller gets no answer: a reply is dropped and a failure appears only as a debug line.
void GameConfigGRPCClient::GiveConsent(gdpr::GiveConsentRequest request) {
  StartCall<gdpr::Nothing>(
      Deadlines().consent, std::move(request),
      [](Stubs& stubs, grpc::ClientContext* context, const auto& req, grpc::CompletionQueue* queue) {
        return stubs.gdprClient->PrepareAsyncGiveConsent(context, req, queue);
      },
      {}, [](const std::exception& e) { Log::Instance().Debug(e.what(), "GiveConsent"); });
}

void GameConfigGRPCClient::ConvertCurrency(exchange::ConvertRequest request,
                                           ReplyHandler<exchange::ConvertResponse> onReply, FailureHandler onFailure) {
  StartCall<exchange::ConvertResponse>(
      Deadlines().exchange, std::move(request),
      [](Stubs& stubs, grpc::ClientContext* context, const auto& req, grpc::CompletionQueue* queue) {
        return stubs.exchangeClient->PrepareAsyncConvert(context, req, queue);
      },
      std::move(onReply), std::move(onFailure));
}

// The request is sent with no field filled in.
void GameConfigGRPCClient::FindMe(ReplyHandler<country::FindMeResponse> onReply, FailureHandler onFailure) {
  StartCall<country::FindMeResponse>(
      Deadlines().country, country::FindMeRequest(),
      [](Stubs& stubs, grpc::ClientContext* context, const auto& req, grpc::CompletionQueue* queue) {
        return stubs.countryClient->PrepareAsyncFindMe(context, req, queue);
      },
      std::move(onReply), std::move(onFailure));
}

// Uses the same stub as PostInit() but goes through the queue, so it does not block the caller.
void GameConfigGRPCClient::GetConversionValue(postinit::GetConversionValueRequest request,
                                              ReplyHandler<postinit::ConversionValue> onReply,
                                              FailureHandler onFailure) {
  StartCall<postinit::ConversionValue>(
      Deadlines().conversionValue, std::move(request),
      [](Stubs& stubs, grpc::ClientContext* context, const auto& req, grpc::CompletionQueue* queue) {
        return stubs.postInitClient->PrepareAsyncGetConversionValue(context, req, queue);
      },
      std::move(onReply), std::move(onFailure));
}

}  // namespace Orv::Internal::GameConfig
