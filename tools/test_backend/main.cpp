// test_backend: the local test backend as a program, for pointing a local game at it.
//
//   test_backend --cert-dir D [--port P] [--verbose] [--events FILE]
//   test_backend --help
//
// Serves the sample answers over TLS on 127.0.0.1:P (P 0 or absent: any free port) until
// SIGINT or SIGTERM. The certificates are read from D, or made and written there when missing
// or unusable; clients trust D/ca.pem. With --events, every analytics event received is appended
// to FILE as one JSON line with its fields:
// {"rpc":"Track","id":"...","type":"session_start","event_data":{...},"user_properties":{...}};
// an id taken before (a client sending again after a lost answer) is not written twice.

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "analytics/analytics.pb.h"
#include "engine/core/invariant_number.h"
#include "tools/test_backend/sample_answers.h"
#include "tools/test_backend/test_backend.h"
#include "tools/test_backend/test_certificates.h"

namespace {

struct Arguments {
  int port = 0;
  std::filesystem::path certDir;
  std::filesystem::path eventsFile;
  bool verbose = false;
};

constexpr const char* Usage = "usage: test_backend --cert-dir DIR [--port PORT] [--verbose] [--events FILE]\n";
constexpr const char* Help =
    "Serves the game's configuration and analytics backends over TLS on 127.0.0.1 until SIGINT or SIGTERM.\n"
    "  --cert-dir DIR  the certificates; made there when missing or unusable (clients trust DIR/ca.pem)\n"
    "  --port PORT     the port to listen on (0 or absent: any free port; the address is printed)\n"
    "  --verbose       print each call's request too\n"
    "  --events FILE   append one JSON line per analytics event received: its type, EventData and\n"
    "                  user properties\n"
    "  --help          print this text and exit\n"
    "Exit status: 0 after a stop signal, 1 when it cannot serve, 2 for a wrong command line.\n";

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--verbose") {
      arguments.verbose = true;
    } else if ((flag == "--port" || flag == "--cert-dir" || flag == "--events") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (flag == "--cert-dir") {
        arguments.certDir = value;
        continue;
      }
      if (flag == "--events") {
        arguments.eventsFile = value;
        continue;
      }
      const int port = Engine::ParseInvariant<int>(value).value_or(-1);
      if (port < 0 || port > 65535) {
        std::cerr << "test_backend: bad port '" << value << "'\n";
        return std::nullopt;
      }
      arguments.port = port;
    } else {
      std::cerr << "test_backend: unknown or incomplete option '" << flag << "'\n";
      return std::nullopt;
    }
  }
  if (arguments.certDir.empty()) {
    std::cerr << "test_backend: --cert-dir is required\n";
    return std::nullopt;
  }
  return arguments;
}

// One JSON line per analytics event the call carried, except the repeats of ids the service
// took before; other calls write nothing.
void AppendEvents(std::ostream& out, const Tools::RecordedCall& call) {
  auto line = [&](const char* rpc, const analyticspb::Event& event) {
    if (std::find(call.repeatedIds.begin(), call.repeatedIds.end(), event.id()) != call.repeatedIds.end()) return;
    // Sorted by key, so the same event always reads the same.
    auto fields = [](const auto& map) {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const auto& [key, value] : std::map<std::string, std::string>(map.begin(), map.end())) object[key] = value;
      return object;
    };
    nlohmann::ordered_json record = {{"rpc", rpc},
                                     {"id", event.id()},
                                     {"type", event.type()},
                                     {"event_data", fields(event.eventdata())},
                                     {"user_properties", fields(event.userproperties())}};
    out << record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  };
  if (call.rpc == Tools::Rpc::Track) line("Track", call.Request<analyticspb::Event>());
  if (call.rpc == Tools::Rpc::TrackAll)
    for (const auto& event : call.Request<analyticspb::Events>().events()) line("TrackAll", event);
  out.flush();
}

std::string DeadlineText(const Tools::RecordedCall& call) {
  if (!call.deadline) return "none";
  return std::to_string(call.deadline->count() / 1000) + " ms";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << Usage << Help;
      return 0;
    }
  const std::optional<Arguments> arguments = Parse(argc, argv);
  if (!arguments) {
    std::cerr << Usage;
    return 2;
  }

  // Block the stop signals before the server starts its threads, so they all inherit the mask
  // and the signal reaches sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    Tools::TestBackend::Options options;
    options.port = arguments->port;
    options.certificates = Tools::TestCertificates::LoadOrCreate(arguments->certDir, std::chrono::hours(24 * 90));
    Tools::TestBackend backend(std::move(options));
    Tools::ScriptSampleAnswers(backend);

    std::ofstream events;
    if (!arguments->eventsFile.empty()) {
      events.open(arguments->eventsFile, std::ios::app);
      if (!events) {
        std::cerr << "test_backend: cannot write " << arguments->eventsFile.string() << "\n";
        return 1;
      }
    }

    std::mutex printing;
    const bool verbose = arguments->verbose;
    backend.SetCallObserver([&backend, &printing, &events, verbose](const Tools::RecordedCall& call) {
      {
        std::lock_guard lock(printing);
        if (events.is_open()) AppendEvents(events, call);
        std::cout << Tools::WirePath(call.rpc) << " from " << call.peer << ", deadline " << DeadlineText(call);
        if (verbose) std::cout << ": " << Tools::MaskedDebugString(*call.request);
        std::cout << std::endl;
      }
      // A long session must not pile up records nobody reads.
      backend.ClearCalls();
    });

    std::cout << "test_backend listening on " << backend.Address() << " (TLS; trust "
              << (arguments->certDir / Tools::TestCertificates::RootFileName).string() << ")" << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cout << "test_backend: " << strsignal(signal) << ", stopping" << std::endl;
    backend.Shutdown();
  } catch (const std::exception& error) {
    std::cerr << "test_backend: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
