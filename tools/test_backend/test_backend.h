#pragma once

// A local stand-in for the maker's two backends (game configuration and analytics tracking):
// a grpc++ server over TLS that listens on 127.0.0.1 only. Tests script each rpc's answer and
// read back every request the server saw.

#include <google/protobuf/message.h>
#include <grpcpp/support/status.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "tools/test_backend/test_certificates.h"

namespace Tools {

// Every rpc the backend serves.
enum class Rpc {
  ConfigGet,           // /gameconfig.v6.config.services.ConfigService/Get
  PostInit,            // /gameconfig.v2.postinit.services.PostInitService/PostInit
  GetConversionValue,  // /gameconfig.v2.postinit.services.PostInitService/GetConversionValue
  GiveConsent,         // /gameconfig.v1.gdpr.services.GDPRService/GiveConsent
  Convert,             // /gameconfig.v1.exchange.services.ExchangeService/Convert
  FindMe,              // /gameconfig.v1.country.services.CountryService/FindMe
  GetAd,               // /gameconfig.v1.crosspromo.services.CrossPromoService/GetAd
  Track,               // /analyticspb.Tracker/Track
  TrackAll,            // /analyticspb.Tracker/TrackAll
};

inline constexpr std::array<Rpc, 9> AllRpcs = {Rpc::ConfigGet,   Rpc::PostInit, Rpc::GetConversionValue,
                                               Rpc::GiveConsent, Rpc::Convert,  Rpc::FindMe,
                                               Rpc::GetAd,       Rpc::Track,    Rpc::TrackAll};

std::string_view WirePath(Rpc rpc);
std::string_view RpcName(Rpc rpc);  // "ConfigGet", ... for messages and test names
const google::protobuf::Descriptor* RequestType(Rpc rpc);
const google::protobuf::Descriptor* ReplyType(Rpc rpc);

// The message as one line with the ids of people and devices masked (user, device, advertising
// and social ids, IP addresses keep their first four characters): a verbose log must not collect them.
std::string MaskedDebugString(const google::protobuf::Message& message);
bool IsPersonalIdField(std::string_view name);

// How the backend answers one call.
class Answer {
 public:
  // The default: an empty reply of the rpc's own type, at once.
  Answer() = default;

  // Copies reply; its type must be the rpc's reply type (checked when scripted).
  static Answer Reply(const google::protobuf::Message& reply);
  static Answer Error(grpc::StatusCode code, std::string message);
  // Holds the call until the client gives up (deadline, cancel) or the backend shuts down.
  static Answer Never();

  // The same answer, given only after delay has passed since the call arrived. A client
  // whose deadline comes first sees DEADLINE_EXCEEDED.
  Answer After(std::chrono::milliseconds delay) const;

  const google::protobuf::Message* ReplyMessage() const { return _reply.get(); }
  const grpc::Status& Status() const { return _status; }
  std::chrono::milliseconds Delay() const { return _delay; }
  bool Holds() const { return _never; }

 private:
  std::shared_ptr<const google::protobuf::Message> _reply;
  grpc::Status _status;
  std::chrono::milliseconds _delay{0};
  bool _never = false;
};

// One call as the server saw it on arrival.
struct RecordedCall {
  Rpc rpc = Rpc::ConfigGet;
  std::shared_ptr<const google::protobuf::Message> request;
  // Time left until the client's deadline when the call arrived; empty without a deadline.
  std::optional<std::chrono::microseconds> deadline;
  std::multimap<std::string, std::string> metadata;  // client metadata, keys in lower case
  std::chrono::steady_clock::time_point arrival;
  std::string peer;  // e.g. "ipv4:127.0.0.1:40312"
  // Analytics events of an accepted call whose ids an earlier accepted call carried already.
  std::vector<std::string> repeatedIds;

  // The request as its generated type; throws std::bad_cast on a wrong T.
  template <class T>
  const T& Request() const {
    const auto* typed = dynamic_cast<const T*>(request.get());
    if (!typed) throw std::bad_cast();
    return *typed;
  }

  // The first value under key, or nothing.
  std::optional<std::string> Metadata(std::string_view key) const;
};

class TestBackend {
 public:
  struct Options {
    int port = 0;                                  // 0: an ephemeral port, see Port()
    std::optional<TestCertificates> certificates;  // generated when absent
    // How long Shutdown lets calls in flight finish before cancelling them.
    std::chrono::milliseconds shutdownGrace{500};
  };

  // Starts serving on 127.0.0.1. Throws std::runtime_error when the port cannot be bound
  // (another server holds it: the port is never shared).
  TestBackend();
  explicit TestBackend(Options options);
  ~TestBackend();  // Shutdown()
  TestBackend(const TestBackend&) = delete;
  TestBackend& operator=(const TestBackend&) = delete;

  int Port() const;
  std::string Address() const;  // "127.0.0.1:<port>"
  const TestCertificates& Certificates() const;
  const std::string& RootCertificatePem() const;  // what a client adds as its trusted root

  // Scripting. Each call of an rpc takes the oldest queued answer of that rpc if there is one,
  // else its standing answer (initially Answer()). Throws std::invalid_argument for a reply of
  // another type than the rpc's.
  void SetAnswer(Rpc rpc, Answer answer);
  void QueueAnswer(Rpc rpc, Answer answer);
  void Reply(Rpc rpc, const google::protobuf::Message& reply);  // SetAnswer(rpc, Answer::Reply(reply))
  void Fail(Rpc rpc, grpc::StatusCode code, std::string message);
  // The next n calls fail with code; later ones get the standing answer.
  void FailTimes(Rpc rpc, int n, grpc::StatusCode code, std::string message);
  void Hang(Rpc rpc);   // SetAnswer(rpc, Answer::Never())
  void ResetScripts();  // every rpc back to Answer(), queues emptied

  // Records, in arrival order.
  std::vector<RecordedCall> Calls() const;
  std::vector<RecordedCall> Calls(Rpc rpc) const;
  std::size_t CallCount(Rpc rpc) const;
  // Waits until at least count calls of rpc have arrived; false when timeout passes first.
  bool WaitForCalls(Rpc rpc, std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearCalls();
  // The tracking service drops an event id it accepted before: each id is taken once, in the
  // order first accepted, and every repeat is counted (ClearCalls forgets neither).
  std::size_t RepeatedEvents() const;
  std::vector<std::string> AcceptedEventIds() const;
  // Called on the server's thread for each call after it is recorded, before it is answered.
  // It may call any method of the backend except Shutdown and the destructor.
  void SetCallObserver(std::function<void(const RecordedCall&)> observer);

  // Ends held and delayed calls (UNAVAILABLE), refuses new ones and stops the server, giving
  // calls in flight at most shutdownGrace. Idempotent.
  void Shutdown();

 private:
  class State;
  class Services;
  std::shared_ptr<State> _state;
  std::unique_ptr<Services> _services;
};

}  // namespace Tools
