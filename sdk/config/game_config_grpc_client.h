#pragma once
// The SDK's client of the maker's game-configuration service: one gRPC channel over TLS to
// "<GameConfigHost>:<port>" (the settings asset's host, port 443 unless the connection settings
// say otherwise) and one client per service on it. The server is always verified: the connection
// settings may add trusted root certificates (a local backend's own root), and nothing switches
// verification off. An empty host means the service is unavailable: every call fails at once.
//
// The asynchronous operations return at once; their handlers run on the main thread, through the
// runtime's dispatcher, in a later frame (never inside the call). PostInit blocks its calling
// thread (a retry worker) and throws its failure. Every call has a deadline.

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gameconfig/config/v6/services/config.grpc.pb.h"
#include "gameconfig/country/v1/country.grpc.pb.h"
#include "gameconfig/crosspromo/v1/services/promo.grpc.pb.h"
#include "gameconfig/exchange/v1/exchange.grpc.pb.h"
#include "gameconfig/gdpr/v1/services/gdpr.grpc.pb.h"
#include "gameconfig/postinit/v2/services/postinit.grpc.pb.h"

namespace Orv::Internal::GameConfig {

// "OK", "DEADLINE_EXCEEDED", ...
const char* StatusCodeName(grpc::StatusCode code);

// The roots a TLS client trusts: the first readable file of systemFiles (the system's store) and
// then additionalRoots. A missing store is said once per told flag, and the extra roots still serve.
std::string TrustedRootCertificates(const std::string& additionalRoots, const std::vector<std::string>& systemFiles,
                                    std::atomic<bool>& told);

// A call that ended with a status other than OK.
class RpcException : public std::runtime_error {
 public:
  explicit RpcException(const grpc::Status& status);
  grpc::StatusCode StatusCode() const { return _code; }
  const std::string& Detail() const { return _detail; }
  // what(): Status(StatusCode="DEADLINE_EXCEEDED", Detail="Deadline Exceeded")
  static std::string Describe(grpc::StatusCode code, const std::string& detail);

 private:
  grpc::StatusCode _code;
  std::string _detail;
};

// How long each call may take, from the moment it starts.
struct CallDeadlines {
  std::chrono::milliseconds config{7000};
  std::chrono::milliseconds postInit{10000};
  std::chrono::milliseconds consent{10000};
  std::chrono::milliseconds exchange{10000};
  std::chrono::milliseconds country{5000};
  std::chrono::milliseconds conversionValue{10000};
};

// The connection settings besides the host. Read by Init.
struct GameConfigConnection {
  int port = 443;
  // PEM certificates trusted besides the system's roots.
  std::string additionalRootCertificates;
  CallDeadlines deadlines;
};

class GameConfigGRPCClient {
 public:
  template <class Reply>
  using ReplyHandler = std::function<void(const Reply&)>;
  using FailureHandler = std::function<void(const std::exception&)>;
  using Headers = std::multimap<std::string, std::string>;

  // Process-wide; a client reads them in Init.
  static void SetConnection(GameConfigConnection connection);
  static GameConfigConnection Connection();
  static void ResetConnection();

  GameConfigGRPCClient();
  // CancelCalls().
  ~GameConfigGRPCClient();
  GameConfigGRPCClient(const GameConfigGRPCClient&) = delete;
  GameConfigGRPCClient& operator=(const GameConfigGRPCClient&) = delete;

  // The TLS credentials, the channel to the endpoint and the six service clients (configuration,
  // cross-promotion, exchange, country, post-init, GDPR); no channel for an empty host.
  void Init();
  // "host:port", or empty.
  std::string Endpoint() const;
  bool HasChannel() const;
  // The channel's connectivity state; GRPC_CHANNEL_SHUTDOWN without a channel.
  grpc_connectivity_state ChannelState(bool tryToConnect = false) const;
  CallDeadlines Deadlines() const;

  // The configuration fetch. onSuccess gets the reply, or onFailure runs (after a debug line) when
  // the call fails; exactly one of them runs, once. An exception that leaves onSuccess is logged
  // and does not turn the call into a failure.
  void RequestGameConfigAsync(gameconfig::v6::config::services::GetConfigRequest request,
                              std::function<void(const gameconfig::v6::config::resources::Config&)> onSuccess,
                              std::function<void()> onFailure);
  // Blocks until the reply has come; throws RpcException for a failed call (the caller's deadline
  // included) and std::runtime_error without a channel.
  void PostInit(const gameconfig::v2::postinit::services::PostInitRequest& request,
                const std::optional<Headers>& headers, std::optional<std::chrono::milliseconds> deadline);
  // Fire-and-forget; a failure is logged at debug level.
  void GiveConsent(gameconfig::v1::gdpr::services::GiveConsentRequest request);
  void ConvertCurrency(gameconfig::v1::exchange::services::ConvertRequest request,
                       ReplyHandler<gameconfig::v1::exchange::services::ConvertResponse> onReply,
                       FailureHandler onFailure);
  void FindMe(ReplyHandler<gameconfig::v1::country::services::FindMeResponse> onReply, FailureHandler onFailure);
  void GetConversionValue(gameconfig::v2::postinit::services::GetConversionValueRequest request,
                          ReplyHandler<gameconfig::v2::postinit::services::ConversionValue> onReply,
                          FailureHandler onFailure);
  // Cancels nothing and keeps the channel: later calls still go out.
  void Quit() {}
  // Cancels the calls in flight (their handlers are not called) and refuses later ones; for the
  // end of the SDK, not for quit.
  void CancelCalls();

 private:
  struct Stubs;
  class InFlight;
  class Poller;

  std::shared_ptr<Stubs> CurrentStubs() const;
  // The completion queue and its thread, made with the first call: without a backend host the
  // game never starts gRPC (its threads at start, their shutdown at exit).
  grpc::CompletionQueue& Queue();
  template <class Reply, class Request, class Prepare>
  void StartCall(std::chrono::milliseconds deadline, Request request, Prepare prepare, ReplyHandler<Reply> onReply,
                 FailureHandler onFailure);

  mutable std::mutex _mutex;
  std::shared_ptr<Stubs> _stubs;  // null before Init and for an empty host
  CallDeadlines _deadlines;
  std::shared_ptr<InFlight> _inFlight;
  std::unique_ptr<Poller> _poller;  // guarded by _mutex; made by Queue()
};

}  // namespace Orv::Internal::GameConfig
