/*
 * Asks the probe whether the network answers and brings the result back to the main thread.
 * CheckConnection returns an unfinished check at once; the probe's callback only posts a task, and
 * that task updates the provider's status, finishes the check and calls the listener. When checks
 * overlap, the provider keeps the status of whichever task ran last, while each check keeps its
 * own.
 */
#include "sdk_prompts/consent/network_status_provider.h"

#include <utility>

#include "engine/core/runtime.h"

namespace Quillon::UserConsent {

const char* InternetConnectionStatusName(InternetConnectionStatus status) {
  switch (status) {
    case InternetConnectionStatus::Unknown: return "Unknown";
    case InternetConnectionStatus::Connected: return "Connected";
    case InternetConnectionStatus::NotConnected: return "NotConnected";
  }
  // Reached only by a value outside the enumeration, for example one cast from a number.
  return "Unknown";
}

NetworkStatusProvider::NetworkStatusProvider(std::string url, std::chrono::milliseconds timeout)
    : _httpClient(std::make_unique<Platform::HttpProbe>(Platform::HttpProbeSettings{std::move(url), timeout})) {}

std::shared_ptr<const ConnectionCheck> NetworkStatusProvider::CheckConnection(
    std::function<void(InternetConnectionStatus)> onDone) {
  auto check = std::make_shared<ConnectionCheck>();
  std::shared_ptr<Engine::MainThreadDispatcher> dispatcher = Engine::Runtime::Current().Dispatcher();
  // The task shares ownership of the state instead of holding the provider, because a posted task
  // may still be waiting when the provider is gone.
  std::shared_ptr<State> state = _state;
  // The answer may come back on a worker thread: only the dispatcher is touched there.
  _httpClient->CheckAsync([dispatcher, state, check, onDone = std::move(onDone)](bool connected) mutable {
    dispatcher->Post([state, check, onDone = std::move(onDone), connected] {
      InternetConnectionStatus status =
          connected ? InternetConnectionStatus::Connected : InternetConnectionStatus::NotConnected;
      // Status and check are complete before onDone runs, so a listener that reads either one sees
      // the new answer.
      state->status = status;
      check->_status = status;
      check->_done = true;
      if (onDone) onDone(status);
    });
  });
  return check;
}

}  // namespace Quillon::UserConsent
