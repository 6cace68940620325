#pragma once
// The cupduel command line.

#include <optional>
#include <string>
#include <vector>

namespace CupDuel {

struct CommandLine {
  bool help = false;
  bool headless = false;
  std::optional<long> frames;
  std::string dataDir;
  std::optional<unsigned> seed;
  bool acceptConsent = false;
  std::string remoteConfigUrl;
};

struct ParseResult {
  bool ok = true;
  std::string error;
  CommandLine options;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
// Why a remote-configuration URL is refused (only file:// and https:// are read), or empty.
std::string RemoteConfigUrlProblem(const std::string& url);
std::string UsageText();

}  // namespace CupDuel
