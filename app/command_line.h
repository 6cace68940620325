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
std::string UsageText();

}  // namespace CupDuel
