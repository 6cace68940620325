/*
 * Turns the program's argument list into an options record, or into the first error found, and
 * supplies the usage text. Arguments are taken from left to right, and an option that needs a
 * value takes the argument after it. The helpers for numbers, window sizes and backend addresses
 * write their results only when the whole text is valid, so a refused value leaves what was there
 * before. Rules that join several options are checked after the loop, so the order in which they
 * were given does not matter.
 */
#include "app/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>

#include "engine/core/invariant_number.h"

namespace CupDuel {

namespace {
// A day of frames at 60 a second, a thousand times over: past it a count is a typo.
constexpr long kMaxFrames = 60L * 60 * 60 * 24 * 1000;

constexpr int kMaxAutoplayMatches = 100000;

// Keeps text that is no number apart from a number too large for its type, so that --frames can
// give each its own message.
enum class Number { Ok, NotANumber, OutOfRange };

// Decimal digits, after a "-" only where T is signed; out of range when such a text does not fit.
template <class T>
Number ParseNumber(const std::string& text, T& out) {
  std::string_view digits = text;
  // The view is used for the check of the characters alone; the conversion below reads the full
  // text with its sign. For an unsigned type the minus stays in view and fails as a non-digit, so
  // a seed of \"-3\" is not a number and cannot turn into a large one.
  if (std::is_signed_v<T> && !digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  // Refuses empty text, a lone \"-\", a leading \"+\", spaces and trailing characters such as in
  // \"10x\".
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Number::NotANumber;
  // The text is known to be well formed here, so a failed conversion is taken to mean that the
  // value does not fit.
  std::optional<T> parsed = Engine::ParseInvariant<T>(text);
  if (!parsed) return Number::OutOfRange;
  out = *parsed;
  return Number::Ok;
}
}  // namespace

bool ParseWindowSize(const std::string& text, int& width, int& height) {
  // Splits at the first x. For \"540x960x2\" the second part is \"960x2\", which the digit check
  // refuses.
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (ParseNumber(text.substr(0, x), w) != Number::Ok || ParseNumber(text.substr(x + 1), h) != Number::Ok) return false;
  constexpr int kMin = 90, kMax = 16384;
  if (w < kMin || h < kMin || w > kMax || h > kMax) return false;
  width = w;
  height = h;
  return true;
}

bool ParseBackend(const std::string& text, std::string& host, int& port) {
  // Splits at the last colon. A host that contains a colon itself, such as \"::1\" in \"::1:80\",
  // then fails the character check below.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string name = text.substr(0, colon);
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  int number = 0;
  // 65536 fits an int and parses well, so the port's range needs its own test; 0 is refused too.
  if (ParseNumber(text.substr(colon + 1), number) != Number::Ok || number < 1 || number > 65535) return false;
  host = name;
  port = number;
  return true;
}

// Limits and defaults are written out here as plain text, so a change to the parser or to the
// option defaults has to be repeated by hand. The tests look for the exit statuses at the start of
// a line, indented by two spaces.
std::string UsageText() {
  return "Usage: cupduel [options]\n"
         "\n"
         "Cup Duel: a cup-and-ball throwing duel against an AI opponent.\n"
         "\n"
         "Options:\n"
         "  --help            show this text and exit\n"
         "  --headless        run without a window (the game opens a window unless told this)\n"
         "  --window WxH      the window's size (default 540x960); the game keeps its 9:16 screen inside\n"
         "  --frames N        run N frames and quit (simulated 1/60 s frames, as fast as possible)\n"
         "  --screenshot FILE with --frames: write a PNG of the window's last frame\n"
         "  --autoplay N      the scripted player plays N matches from the saved progress on, printing\n"
         "                    one JSON line per match and a summary line, then quits (in the window it\n"
         "                    plays on screen, in real time unless --frames is given)\n"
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
         "                    (default $CUPDUEL_BACKEND_CA)\n"
         "\n"
         "Exit status:\n"
         "  0    done (every autoplay match played)\n"
         "  1    autoplay stopped early: fewer matches were played than asked (the consent popup\n"
         "       waiting without --accept-consent, or a run that hung)\n"
         "  2    a wrong command line, an unusable data folder or saved progress, bad backend settings\n"
         "  130  stopped by SIGINT (Ctrl-C); 143 stopped by SIGTERM\n";
}

// Returns empty text for an accepted address. Otherwise the phrase has no subject, so the caller
// puts the name of the setting before it, as in \"--remote-config takes a ...\". The prefixes are
// compared with case, and nothing after them is checked.
std::string RemoteConfigUrlProblem(const std::string& url) {
  if (url.rfind("file://", 0) != 0 && url.rfind("https://", 0) != 0) return "takes a file:// or https:// URL";
  return {};
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  // The result returned on failure still carries the options set by earlier arguments, so callers
  // have to look at ok before using them.
  auto fail = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as it stands and moves the index on, so the loop does not read it as
    // an option. A leading dash makes no difference, which is how \"--frames -1\" gets as far as
    // the check of the number.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a.empty() || a == "-" || a == "--") {
      return fail("an empty option name (\"" + a + "\") is not an option");
    } else if (a == "--help" || a == "-h") {
      result.options.help = true;
    } else if (a == "--headless") {
      result.options.headless = true;
    } else if (a == "--frames") {
      long n = 0;
      if (!value(v)) return fail("--frames needs a number of frames (0 or more)");
      Number parsed = ParseNumber(v, n);
      // kMaxFrames is 5184000000, more than 32 bits hold, hence the long. This test comes first so
      // that a number too big for the type and one merely over the limit get the same message.
      if (parsed == Number::OutOfRange || (parsed == Number::Ok && n > kMaxFrames))
        return fail("--frames " + v + " is out of range (at most " + std::to_string(kMaxFrames) + ")");
      // Zero frames is allowed here; only a screenshot asks for at least one.
      if (parsed != Number::Ok || n < 0) return fail("--frames needs a number of frames (0 or more)");
      result.options.frames = n;
    } else if (a == "--window") {
      if (!value(v) || !ParseWindowSize(v, result.options.windowWidth, result.options.windowHeight))
        return fail("--window needs WIDTHxHEIGHT (each 90 to 16384), such as 540x960");
    } else if (a == "--screenshot") {
      if (!value(v) || v.empty()) return fail("--screenshot needs a file");
      result.options.screenshot = v;
    } else if (a == "--autoplay") {
      int n = 0;
      if (!value(v) || ParseNumber(v, n) != Number::Ok || n < 1 || n > kMaxAutoplayMatches)
        return fail("--autoplay needs a number of matches (1 to " + std::to_string(kMaxAutoplayMatches) + ")");
      result.options.autoplay = n;
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      result.options.dataDir = v;
    } else if (a == "--seed") {
      unsigned n = 0;
      // The unsigned type sets the upper limit: with 32 bits 4294967295 is accepted and 4294967296
      // is refused.
      if (!value(v) || ParseNumber(v, n) != Number::Ok) return fail("--seed needs a non-negative number");
      result.options.seed = n;
    } else if (a == "--accept-consent") {
      result.options.acceptConsent = true;
    } else if (a == "--remote-config") {
      if (!value(v) || v.empty()) return fail("--remote-config needs a URL");
      if (std::string problem = RemoteConfigUrlProblem(v); !problem.empty()) return fail("--remote-config " + problem);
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
  // With --help the combination is not checked, so help can be asked for alongside options that
  // would not go together.
  if (!result.options.screenshot.empty() && !result.options.help) {
    if (result.options.headless) return fail("--screenshot needs the window, not --headless");
    if (!result.options.frames || *result.options.frames < 1)
      return fail("--screenshot needs --frames N, 1 or more (the last frame is the picture)");
  }
  return result;
}

}  // namespace CupDuel
