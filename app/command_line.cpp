#include "app/command_line.h"

#include <charconv>

namespace CupDuel {

namespace {
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}
}  // namespace

bool ParseBackend(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string name = text.substr(0, colon);
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  int number = 0;
  if (!ParseNumber(text.substr(colon + 1), number) || number < 1 || number > 65535) return false;
  host = name;
  port = number;
  return true;
}

std::string UsageText() {
  return "Usage: cupduel [options]\n"
         "\n"
         "Cup Duel: a cup-and-ball throwing duel against an AI opponent.\n"
         "\n"
         "Options:\n"
         "  --help            show this text and exit\n"
         "  --headless        run without a window\n"
         "  --frames N        run N frames and quit (headless: simulated 1/60 s frames, as fast as possible)\n"
         "  --data-dir DIR    folder for saved progress (default $CUPDUEL_DATA_DIR, $XDG_DATA_HOME/cupduel\n"
         "                    or ~/.local/share/cupduel)\n"
         "  --seed N          seed of the random source\n"
         "  --accept-consent  accept the consent popup as soon as it shows (for headless runs)\n"
         "  --remote-config URL\n"
         "                    remote configuration source (file:// or https://; default\n"
         "                    $CUPDUEL_REMOTE_CONFIG_URL, else none)\n"
         "  --backend HOST:PORT\n"
         "                    game-configuration and analytics backend (default $CUPDUEL_BACKEND, else\n"
         "                    none); TLS is always verified\n"
         "  --backend-ca FILE root certificate (PEM) to trust for the backend, besides the system's\n"
         "                    (default $CUPDUEL_BACKEND_CA)\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  auto fail = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      result.options.help = true;
    } else if (a == "--headless") {
      result.options.headless = true;
    } else if (a == "--frames") {
      long n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 0) return fail("--frames needs a number of frames (0 or more)");
      result.options.frames = n;
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      result.options.dataDir = v;
    } else if (a == "--seed") {
      unsigned n = 0;
      if (!value(v) || !ParseNumber(v, n)) return fail("--seed needs a non-negative number");
      result.options.seed = n;
    } else if (a == "--accept-consent") {
      result.options.acceptConsent = true;
    } else if (a == "--remote-config") {
      if (!value(v) || v.empty()) return fail("--remote-config needs a URL");
      if (v.rfind("file://", 0) != 0 && v.rfind("https://", 0) != 0)
        return fail("--remote-config takes a file:// or https:// URL");
      result.options.remoteConfigUrl = v;
    } else if (a == "--backend") {
      if (!value(v) || !ParseBackend(v, result.options.backendHost, result.options.backendPort))
        return fail("--backend needs HOST:PORT");
    } else if (a == "--backend-ca") {
      if (!value(v) || v.empty()) return fail("--backend-ca needs a file");
      result.options.backendCa = v;
    } else {
      return fail("unknown option: " + a);
    }
  }
  return result;
}

}  // namespace CupDuel
