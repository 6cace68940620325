/*
 * Runs a gRPC server over TLS on loopback that answers calls from scripts and records them. Every
 * generated handler hands its call to State::Serve, which copies the request, picks a queued or
 * standing answer, stores the record, runs the observer and then waits out the answer's delay.
 * Scripts, records, event ids and the stop flag live in State behind one mutex, shared by the
 * server's threads and the users of TestBackend. The numeric value of an Rpc indexes both the
 * descriptor table and the scripts. Shutdown sets the stop flag before it stops the server, so
 * that held calls end.
 */
#include "tools/test_backend/test_backend.h"

#include <grpc/grpc.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "analytics/analytics.grpc.pb.h"
#include "gameconfig/config/v6/services/config.grpc.pb.h"
#include "gameconfig/country/v1/country.grpc.pb.h"
#include "gameconfig/crosspromo/v1/services/promo.grpc.pb.h"
#include "gameconfig/exchange/v1/exchange.grpc.pb.h"
#include "gameconfig/gdpr/v1/services/gdpr.grpc.pb.h"
#include "gameconfig/postinit/v2/services/postinit.grpc.pb.h"

namespace Tools {
namespace {

namespace cfg = gameconfig::v6::config;
namespace postinit = gameconfig::v2::postinit::services;
namespace gdpr = gameconfig::v1::gdpr::services;
namespace exchange = gameconfig::v1::exchange::services;
namespace country = gameconfig::v1::country::services;
namespace promo = gameconfig::v1::crosspromo::services;

// The descriptors are kept as functions, so building the table does not fetch them; they are
// looked up when asked for.
struct RpcInfo {
  std::string_view name;
  std::string_view path;
  const google::protobuf::Descriptor* (*request)();
  const google::protobuf::Descriptor* (*reply)();
};

template <class T>
const google::protobuf::Descriptor* DescriptorOf() {
  return T::descriptor();
}

const RpcInfo& Info(Rpc rpc) {
  // Rows must stand in the numeric order of Rpc, because the value is the index. Swapped rows
  // still compile, and a missing last row would leave null function pointers.
  static const std::array<RpcInfo, AllRpcs.size()> table = {{
      {"ConfigGet", "/gameconfig.v6.config.services.ConfigService/Get", DescriptorOf<cfg::services::GetConfigRequest>,
       DescriptorOf<cfg::resources::Config>},
      {"PostInit", "/gameconfig.v2.postinit.services.PostInitService/PostInit", DescriptorOf<postinit::PostInitRequest>,
       DescriptorOf<postinit::Nothing>},
      {"GetConversionValue", "/gameconfig.v2.postinit.services.PostInitService/GetConversionValue",
       DescriptorOf<postinit::GetConversionValueRequest>, DescriptorOf<postinit::ConversionValue>},
      {"GiveConsent", "/gameconfig.v1.gdpr.services.GDPRService/GiveConsent", DescriptorOf<gdpr::GiveConsentRequest>,
       DescriptorOf<gdpr::Nothing>},
      {"Convert", "/gameconfig.v1.exchange.services.ExchangeService/Convert", DescriptorOf<exchange::ConvertRequest>,
       DescriptorOf<exchange::ConvertResponse>},
      {"FindMe", "/gameconfig.v1.country.services.CountryService/FindMe", DescriptorOf<country::FindMeRequest>,
       DescriptorOf<country::FindMeResponse>},
      {"GetAd", "/gameconfig.v1.crosspromo.services.CrossPromoService/GetAd", DescriptorOf<promo::GetAdRequest>,
       DescriptorOf<promo::GetAdResponse>},
      {"Track", "/analyticspb.Tracker/Track", DescriptorOf<analyticspb::Event>,
       DescriptorOf<analyticspb::EventResponse>},
      {"TrackAll", "/analyticspb.Tracker/TrackAll", DescriptorOf<analyticspb::Events>,
       DescriptorOf<analyticspb::EventResponse>},
  }};
  const auto index = static_cast<std::size_t>(rpc);
  if (index >= table.size()) throw std::invalid_argument("unknown rpc");
  return table[index];
}

// A held call looks at its client this often: a client that gave up frees its server thread.
constexpr std::chrono::milliseconds HoldPoll{10};

}  // namespace

std::string_view WirePath(Rpc rpc) { return Info(rpc).path; }

// Compares only the end of the name, after dropping underscores and case: "Player_User_ID" becomes
// "playeruserid" and matches "userid", while "event_id" becomes "eventid" and matches nothing.
bool IsPersonalIdField(std::string_view name) {
  // "device_id" and "DeviceID" alike.
  std::string plain;
  // tolower is undefined for negative values, hence the cast through unsigned char.
  for (char c : name)
    if (c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&plain](std::string_view tail) {
    return plain.size() >= tail.size() && std::string_view(plain).substr(plain.size() - tail.size()) == tail;
  };
  // Entries must be lower case without underscores, or they can never match the plain name.
  static constexpr std::string_view Tails[] = {"userid", "deviceid", "advertisingid", "adid",     "socialid",
                                               "idfa",   "idfv",     "gaid",          "ipaddress"};
  for (std::string_view tail : Tails)
    if (endsWith(tail)) return true;
  return false;
}

namespace {

// Shows a prefix only when something is left to hide: "abcdef12" gives "abcd***", but "abcd" gives
// "***". The length of the id does not show either.
std::string MaskedId(const std::string& id) { return id.size() > 4 ? id.substr(0, 4) + "***" : std::string("***"); }

// Changes the message in place and goes down into submessages at every depth, so callers pass a
// copy. ListFields returns only the fields that are set, so masking does not create absent
// submessages.
void MaskIds(google::protobuf::Message& message) {
  const google::protobuf::Reflection* reflection = message.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const auto* field : fields) {
    if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) {
      // Reflection has separate calls for repeated and single fields, and using the wrong kind is
      // a fatal error.
      if (field->is_repeated()) {
        for (int i = 0; i < reflection->FieldSize(message, field); ++i)
          MaskIds(*reflection->MutableRepeatedMessage(&message, field, i));
      } else {
        MaskIds(*reflection->MutableMessage(&message, field));
      }
    } else if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING &&
               IsPersonalIdField(field->name())) {
      if (field->is_repeated()) {
        for (int i = 0; i < reflection->FieldSize(message, field); ++i)
          reflection->SetRepeatedString(&message, field, i, MaskedId(reflection->GetRepeatedString(message, field, i)));
      } else {
        reflection->SetString(&message, field, MaskedId(reflection->GetString(message, field)));
      }
    }
  }
}

}  // namespace

std::string MaskedDebugString(const google::protobuf::Message& message) {
  // New makes an empty message of the same concrete type, which is known only at run time. Masking
  // the copy leaves the caller's request whole.
  std::unique_ptr<google::protobuf::Message> copy(message.New());
  copy->CopyFrom(message);
  MaskIds(*copy);
  return copy->ShortDebugString();
}
std::string_view RpcName(Rpc rpc) { return Info(rpc).name; }
const google::protobuf::Descriptor* RequestType(Rpc rpc) { return Info(rpc).request(); }
const google::protobuf::Descriptor* ReplyType(Rpc rpc) { return Info(rpc).reply(); }

// ---------------------------------------------------------------------------------------------

Answer Answer::Reply(const google::protobuf::Message& reply) {
  Answer answer;
  // The copy frees the answer from the caller's message. Copies of an Answer then share this one
  // message through the pointer.
  std::shared_ptr<google::protobuf::Message> copy(reply.New());
  copy->CopyFrom(reply);
  answer._reply = std::move(copy);
  return answer;
}

Answer Answer::Error(grpc::StatusCode code, std::string message) {
  // Serve treats an OK status as a normal reply, so an error built with OK would not fail the
  // call.
  if (code == grpc::StatusCode::OK) throw std::invalid_argument("an error answer needs a status other than OK");
  Answer answer;
  answer._status = grpc::Status(code, std::move(message));
  return answer;
}

Answer Answer::Never() {
  Answer answer;
  answer._never = true;
  return answer;
}

// Returns a changed copy and leaves this answer as it was. The delay is set and not added:
// After(100 ms) followed by After(50 ms) waits 50 ms.
Answer Answer::After(std::chrono::milliseconds delay) const {
  if (delay.count() < 0) throw std::invalid_argument("a negative delay");
  Answer answer = *this;
  answer._delay = delay;
  return answer;
}

// gRPC metadata keys arrive in lower case, so ask for them in lower case.
std::optional<std::string> RecordedCall::Metadata(std::string_view key) const {
  const auto found = metadata.find(std::string(key));
  if (found == metadata.end()) return std::nullopt;
  return found->second;
}

// ---------------------------------------------------------------------------------------------
// Scripts, records and the shutdown flag, shared by the service objects' handler threads.

class TestBackend::State {
 public:
  // Validation comes first, so a wrong reply type throws with the script unchanged. Answers
  // already queued stay and are served before the new standing one.
  void Set(Rpc rpc, Answer answer) {
    Validate(rpc, answer);
    std::lock_guard lock(_mutex);
    Script(rpc).standing = std::move(answer);
  }

  // Each queued copy serves one call, first in, first out. With times 2 the next two calls get the
  // answer and the third falls back to the standing one; 0 queues nothing.
  void Queue(Rpc rpc, Answer answer, int times) {
    Validate(rpc, answer);
    std::lock_guard lock(_mutex);
    for (int i = 0; i < times; ++i) Script(rpc).queued.push_back(answer);
  }

  // Clears scripts only: records, accepted ids and the repeat count stay. A call that has already
  // picked its answer keeps it.
  void Reset() {
    std::lock_guard lock(_mutex);
    for (RpcScript& script : _scripts) script = RpcScript();
  }

  // Returns copies in the order the calls were recorded, so the caller can read them while
  // handlers go on adding more.
  std::vector<RecordedCall> Calls(std::optional<Rpc> rpc) const {
    std::lock_guard lock(_mutex);
    std::vector<RecordedCall> result;
    for (const RecordedCall& call : _calls)
      if (!rpc || call.rpc == *rpc) result.push_back(call);
    return result;
  }

  std::size_t Count(Rpc rpc) const {
    std::lock_guard lock(_mutex);
    return CountLocked(rpc);
  }

  // Calls already recorded count, so it may return true at once. A call counts from the moment its
  // answer is picked, so a held one counts too. Clear lowers the count again.
  bool WaitFor(Rpc rpc, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return CountLocked(rpc) >= count; });
  }

  // Accepted ids are kept, so an event sent again after a clear is still a repeat.
  void Clear() {
    std::lock_guard lock(_mutex);
    _calls.clear();
  }

  std::size_t Repeated() const {
    std::lock_guard lock(_mutex);
    return _repeated;
  }

  std::vector<std::string> Accepted() const {
    std::lock_guard lock(_mutex);
    return _acceptedOrder;
  }

  // Handlers copy the observer under the lock, so a call under way may still run the former one
  // after this returns.
  void SetObserver(std::function<void(const RecordedCall&)> observer) {
    std::lock_guard lock(_mutex);
    _observer = std::move(observer);
  }

  // The flag is never taken back: from here on new calls are refused. The notification wakes held
  // calls at once instead of at their next poll.
  void Stop() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _changed.notify_all();
  }

  grpc::Status Serve(Rpc rpc, grpc::ServerContext& context, const google::protobuf::Message& request,
                     google::protobuf::Message& reply) {
    RecordedCall call = Record(rpc, context, request);
    Answer answer;
    std::function<void(const RecordedCall&)> observer;
    {
      // One lock covers picking the answer, taking the ids and storing the record, so two calls at
      // once cannot get the same queued answer or both count an id as new.
      std::lock_guard lock(_mutex);
      // A call refused here is not recorded and uses up no queued answer.
      if (_stopping) return Stopped();
      RpcScript& script = Script(rpc);
      if (script.queued.empty()) {
        answer = script.standing;
      } else {
        answer = std::move(script.queued.front());
        script.queued.pop_front();
      }
      // The service takes the events of a call it accepts; ids it took before are repeats,
      // counted and not taken again (delivery is at least once).
      if (Accepts(answer)) {
        for (const std::string& id : EventIds(call)) {
          // insert reports whether the id was new. A first TrackAll with ids a, b, a accepts a and
          // b and notes the second a as a repeat.
          if (_accepted.insert(id).second) {
            _acceptedOrder.push_back(id);
          } else {
            ++_repeated;
            call.repeatedIds.push_back(id);
          }
        }
      }
      // Stored after the repeats are filled in, so the kept record and the one the observer gets
      // both carry them.
      _calls.push_back(call);
      observer = _observer;
    }
    _changed.notify_all();
    // Runs without the lock, so the observer may call back into the backend, as with ClearCalls,
    // without deadlock. Several server threads can be in it at once, and the client's answer waits
    // until it returns.
    if (observer) observer(call);

    // The delay counts from arrival: with a delay of 200 ms and an observer that took 50 ms, about
    // 150 ms remain. An empty value means no end.
    const std::optional<std::chrono::steady_clock::time_point> until =
        answer.Holds() ? std::nullopt : std::optional(call.arrival + answer.Delay());
    if (const std::optional<grpc::Status> ended = Hold(context, until)) return *ended;

    // Checked after the hold, so errors can be delayed too. An answer with neither an error nor a
    // message leaves the reply empty and returns OK.
    if (!answer.Status().ok()) return answer.Status();
    if (answer.ReplyMessage()) reply.CopyFrom(*answer.ReplyMessage());
    return grpc::Status::OK;
  }

 private:
  struct RpcScript {
    Answer standing;
    std::deque<Answer> queued;
  };

  // Answers without a message, such as errors, fit every rpc. Comparing pointers is enough,
  // because a generated message type has a single descriptor.
  static void Validate(Rpc rpc, const Answer& answer) {
    const google::protobuf::Message* reply = answer.ReplyMessage();
    if (reply && reply->GetDescriptor() != ReplyType(rpc))
      throw std::invalid_argument(std::string(RpcName(rpc)) + " replies with " + ReplyType(rpc)->full_name() +
                                  ", not " + reply->GetDescriptor()->full_name());
  }

  // A delayed answer accepts as well, and the ids are taken before the delay. A client that gives
  // up waiting and sends the same event again is therefore counted as a repeat.
  static bool Accepts(const Answer& answer) {
    if (answer.Holds() || !answer.Status().ok()) return false;
    const auto* reply = dynamic_cast<const analyticspb::EventResponse*>(answer.ReplyMessage());
    return reply && reply->success();
  }

  // At most one of the casts succeeds. Requests of other rpcs give an empty list, so nothing is
  // taken from them.
  static std::vector<std::string> EventIds(const RecordedCall& call) {
    std::vector<std::string> ids;
    if (const auto* one = dynamic_cast<const analyticspb::Event*>(call.request.get())) ids.push_back(one->id());
    if (const auto* all = dynamic_cast<const analyticspb::Events*>(call.request.get()))
      for (const auto& event : all->events()) ids.push_back(event.id());
    return ids;
  }

  static grpc::Status Stopped() { return {grpc::StatusCode::UNAVAILABLE, "test backend shutting down"}; }

  // Touches only this call's data, so it needs no lock. The request is copied because the record
  // outlives the handler.
  static RecordedCall Record(Rpc rpc, grpc::ServerContext& context, const google::protobuf::Message& request) {
    RecordedCall call;
    call.arrival = std::chrono::steady_clock::now();
    call.rpc = rpc;
    std::shared_ptr<google::protobuf::Message> copy(request.New());
    copy->CopyFrom(request);
    call.request = std::move(copy);
    const auto deadline = context.deadline();
    // gRPC reports a missing deadline as the largest time point, and the field then stays empty.
    // Otherwise it holds the time left on arrival, not a clock time.
    if (deadline != std::chrono::system_clock::time_point::max()) {
      call.deadline =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::system_clock::now());
    }
    // Keys and values are views into the context without a closing null, so they are copied by
    // length.
    for (const auto& [key, value] : context.client_metadata())
      call.metadata.emplace(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    call.peer = context.peer();
    return call;
  }

  // Waits until `until` (forever when empty). Returns the status to end the call with when the
  // client gave up or the backend is stopping first.
  std::optional<grpc::Status> Hold(grpc::ServerContext& context,
                                   std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock lock(_mutex);
    while (true) {
      // The order decides ties: stopping wins over an elapsed delay, and an elapsed delay wins
      // over a client that gave up.
      if (_stopping) return Stopped();
      const auto now = std::chrono::steady_clock::now();
      if (until && now >= *until) return std::nullopt;
      if (context.IsCancelled()) return grpc::Status(grpc::StatusCode::CANCELLED, "the client gave up");
      // Sleeps to the next poll or the end of the delay, whichever is sooner: with 4 ms left it
      // sleeps 4 ms, not 10.
      auto wake = now + HoldPoll;
      if (until) wake = std::min(wake, *until);
      // The wait releases the mutex, so held calls do not block others. Cancelling does not signal
      // this condition, hence the polling; an early wake only runs the checks again.
      _changed.wait_until(lock, wake);
    }
  }

  // Call with _mutex held, and use the reference only while it is held: it points into the shared
  // scripts.
  RpcScript& Script(Rpc rpc) { return _scripts.at(static_cast<std::size_t>(rpc)); }

  // The caller already holds _mutex; locking it again here would deadlock.
  std::size_t CountLocked(Rpc rpc) const {
    return static_cast<std::size_t>(
        std::count_if(_calls.begin(), _calls.end(), [rpc](const RecordedCall& c) { return c.rpc == rpc; }));
  }

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;  // a call arrived, or the backend is stopping
  std::array<RpcScript, AllRpcs.size()> _scripts;
  std::vector<RecordedCall> _calls;
  std::function<void(const RecordedCall&)> _observer;
  bool _stopping = false;
  // The set tells whether an id is known, the vector keeps the order of first acceptance. They are
  // filled together and last as long as the State.
  std::unordered_set<std::string> _accepted;
  std::vector<std::string> _acceptedOrder;
  std::size_t _repeated = 0;
};

// ---------------------------------------------------------------------------------------------
// The generated services, each handler handing over to State::Serve.

class TestBackend::Services {
  using StatePtr = std::shared_ptr<State>;

 public:
  Services(StatePtr state, TestCertificates certificates, Options options)
      : _config(state),
        _postInit(state),
        _consent(state),
        _exchange(state),
        _country(state),
        _promo(state),
        _tracker(state),
        _certificates(std::move(certificates)),
        _shutdownGrace(options.shutdownGrace) {
    if (options.port < 0 || options.port > 65535)
      throw std::invalid_argument("port out of range: " + std::to_string(options.port));

    grpc::SslServerCredentialsOptions tls;
    // Read from the member, since the constructor's parameter has been moved from by now.
    tls.pem_key_cert_pairs.push_back({_certificates.ServerPrivateKeyPem(), _certificates.ServerCertificatePem()});

    grpc::ServerBuilder builder;
    // Loopback only, and never a port shared with another server.
    builder.AddListeningPort("127.0.0.1:" + std::to_string(options.port), grpc::SslServerCredentials(tls), &_port);
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.RegisterService(&_config);
    builder.RegisterService(&_postInit);
    builder.RegisterService(&_consent);
    builder.RegisterService(&_exchange);
    builder.RegisterService(&_country);
    builder.RegisterService(&_promo);
    builder.RegisterService(&_tracker);
    _server = builder.BuildAndStart();
    // BuildAndStart returns null on failure and fills _port with the bound port, which is how a
    // request for port 0 learns its real number.
    if (!_server || _port <= 0) {
      if (_server) _server->Shutdown();
      throw std::runtime_error("test backend: cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
  }

  // Both the user and the destructor may get here; the first call does the work and any other
  // waits for it to finish. Calls still running when the grace period ends are cancelled, and Wait
  // returns once the server is down.
  void Shutdown() {
    std::call_once(_shutdownOnce, [this] {
      _server->Shutdown(std::chrono::system_clock::now() + _shutdownGrace);
      _server->Wait();
    });
  }

  int Port() const { return _port; }
  const TestCertificates& Certificates() const { return _certificates; }

 private:
// Defines one override that forwards to Serve. The compiler checks the message types against the
// generated service but not RpcId, and a wrong id would serve and record under another rpc.
#define TOOLS_HANDLER(Name, RpcId, Request, Reply)                                                 \
  grpc::Status Name(grpc::ServerContext* context, const Request* request, Reply* reply) override { \
    return _state->Serve(RpcId, *context, *request, *reply);                                       \
  }

  struct ConfigHandlers final : cfg::services::ConfigService::Service {
    explicit ConfigHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(Get, Rpc::ConfigGet, cfg::services::GetConfigRequest, cfg::resources::Config)
    StatePtr _state;
  };
  struct PostInitHandlers final : postinit::PostInitService::Service {
    explicit PostInitHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(PostInit, Rpc::PostInit, postinit::PostInitRequest, postinit::Nothing)
    TOOLS_HANDLER(GetConversionValue, Rpc::GetConversionValue, postinit::GetConversionValueRequest,
                  postinit::ConversionValue)
    StatePtr _state;
  };
  struct ConsentHandlers final : gdpr::GDPRService::Service {
    explicit ConsentHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(GiveConsent, Rpc::GiveConsent, gdpr::GiveConsentRequest, gdpr::Nothing)
    StatePtr _state;
  };
  struct ExchangeHandlers final : exchange::ExchangeService::Service {
    explicit ExchangeHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(Convert, Rpc::Convert, exchange::ConvertRequest, exchange::ConvertResponse)
    StatePtr _state;
  };
  struct CountryHandlers final : country::CountryService::Service {
    explicit CountryHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(FindMe, Rpc::FindMe, country::FindMeRequest, country::FindMeResponse)
    StatePtr _state;
  };
  struct PromoHandlers final : promo::CrossPromoService::Service {
    explicit PromoHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(GetAd, Rpc::GetAd, promo::GetAdRequest, promo::GetAdResponse)
    StatePtr _state;
  };
  struct TrackerHandlers final : analyticspb::Tracker::Service {
    explicit TrackerHandlers(StatePtr state) : _state(std::move(state)) {}
    TOOLS_HANDLER(Track, Rpc::Track, analyticspb::Event, analyticspb::EventResponse)
    TOOLS_HANDLER(TrackAll, Rpc::TrackAll, analyticspb::Events, analyticspb::EventResponse)
    StatePtr _state;
  };
#undef TOOLS_HANDLER

  ConfigHandlers _config;
  PostInitHandlers _postInit;
  ConsentHandlers _consent;
  ExchangeHandlers _exchange;
  CountryHandlers _country;
  PromoHandlers _promo;
  TrackerHandlers _tracker;
  TestCertificates _certificates;
  std::chrono::milliseconds _shutdownGrace;
  int _port = 0;
  // Declared after the services and certificates, so it is destroyed before the handlers it calls.
  std::unique_ptr<grpc::Server> _server;
  std::once_flag _shutdownOnce;
};

// ---------------------------------------------------------------------------------------------

TestBackend::TestBackend() : TestBackend(Options()) {}

TestBackend::TestBackend(Options options) : _state(std::make_shared<State>()) {
  // Without given certificates a fresh set is generated. Moving them out leaves the port and grace
  // period in options intact for Services.
  TestCertificates certificates =
      options.certificates ? std::move(*options.certificates) : TestCertificates::Generate();
  _services = std::make_unique<Services>(_state, std::move(certificates), options);
}

// Ends held calls and stops the server before the members go away.
TestBackend::~TestBackend() { Shutdown(); }

// The port really bound, also when the options asked for 0.
int TestBackend::Port() const { return _services->Port(); }
std::string TestBackend::Address() const { return "127.0.0.1:" + std::to_string(Port()); }
const TestCertificates& TestBackend::Certificates() const { return _services->Certificates(); }
const std::string& TestBackend::RootCertificatePem() const { return Certificates().RootCertificatePem(); }

void TestBackend::SetAnswer(Rpc rpc, Answer answer) { _state->Set(rpc, std::move(answer)); }
void TestBackend::QueueAnswer(Rpc rpc, Answer answer) { _state->Queue(rpc, std::move(answer), 1); }
void TestBackend::Reply(Rpc rpc, const google::protobuf::Message& reply) { SetAnswer(rpc, Answer::Reply(reply)); }
void TestBackend::Fail(Rpc rpc, grpc::StatusCode code, std::string message) {
  SetAnswer(rpc, Answer::Error(code, std::move(message)));
}
void TestBackend::FailTimes(Rpc rpc, int n, grpc::StatusCode code, std::string message) {
  // Refused here because the queueing loop would silently do nothing for a negative count. With n
  // 2, two calls fail and the third gets the next queued or the standing answer.
  if (n < 0) throw std::invalid_argument("a negative failure count");
  _state->Queue(rpc, Answer::Error(code, std::move(message)), n);
}
// Such a call ends when the client cancels, its deadline passes or the backend stops.
void TestBackend::Hang(Rpc rpc) { SetAnswer(rpc, Answer::Never()); }
void TestBackend::ResetScripts() { _state->Reset(); }

std::vector<RecordedCall> TestBackend::Calls() const { return _state->Calls(std::nullopt); }
std::vector<RecordedCall> TestBackend::Calls(Rpc rpc) const { return _state->Calls(rpc); }
std::size_t TestBackend::CallCount(Rpc rpc) const { return _state->Count(rpc); }
bool TestBackend::WaitForCalls(Rpc rpc, std::size_t count, std::chrono::milliseconds timeout) const {
  return _state->WaitFor(rpc, count, timeout);
}
void TestBackend::ClearCalls() { _state->Clear(); }
std::size_t TestBackend::RepeatedEvents() const { return _state->Repeated(); }
std::vector<std::string> TestBackend::AcceptedEventIds() const { return _state->Accepted(); }

void TestBackend::SetCallObserver(std::function<void(const RecordedCall&)> observer) {
  _state->SetObserver(std::move(observer));
}

void TestBackend::Shutdown() {
  // Stop has to come first: the server waits for running handlers, and a hanging one would
  // otherwise keep it until the grace period ends.
  _state->Stop();
  _services->Shutdown();
}

}  // namespace Tools
