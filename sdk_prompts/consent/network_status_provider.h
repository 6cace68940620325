#pragma once
// The consent library's connectivity probe: one HEAD request per check to the address of the
// settings. The request runs on a worker thread; its answer is handed to the main thread through
// the runtime's dispatcher, so it always arrives in a frame after the check started. An empty
// address means "not connected" (nothing is sent).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/http_probe/http_probe.h"

namespace Quillon::UserConsent {

enum class InternetConnectionStatus {
  Unknown = 0,
  Connected = 1,
  NotConnected = 2,
};

const char* InternetConnectionStatusName(InternetConnectionStatus status);

// One check in flight: poll Done() once per frame.
class ConnectionCheck {
 public:
  bool Done() const { return _done; }
  InternetConnectionStatus Status() const { return _status; }

 private:
  friend class NetworkStatusProvider;
  bool _done = false;
  InternetConnectionStatus _status = InternetConnectionStatus::Unknown;
};

class NetworkStatusProvider {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  explicit NetworkStatusProvider(std::string url = {}, std::chrono::milliseconds timeout = kDefaultTimeout);
  NetworkStatusProvider(const NetworkStatusProvider&) = delete;
  NetworkStatusProvider& operator=(const NetworkStatusProvider&) = delete;

  // The answer of the last finished check; Unknown until then.
  InternetConnectionStatus ConnectionStatus() const { return _state->status; }

  // Starts a new request (nothing is cached between checks). On the main thread of the current
  // runtime, in a later frame: ConnectionStatus() is updated, the returned check is done, and
  // onDone (when given) receives the status. A 2xx answer is Connected; any other status, a
  // timeout, a refused connection or a TLS failure is NotConnected.
  std::shared_ptr<const ConnectionCheck> CheckConnection(std::function<void(InternetConnectionStatus)> onDone = {});

  const Platform::HttpProbeSettings& Settings() const { return _httpClient->Settings(); }

 private:
  struct State {
    InternetConnectionStatus status = InternetConnectionStatus::Unknown;
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
  // Last: destroyed first, waiting for checks still running.
  std::unique_ptr<Platform::HttpProbe> _httpClient;
};

}  // namespace Quillon::UserConsent
