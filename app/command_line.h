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
  // The scripted player plays this many matches, one JSON line each, then a summary.
  std::optional<int> autoplay;
  // The window's size in its own pixels.
  int windowWidth = 540;
  int windowHeight = 960;
  // A PNG of the last of --frames frames.
  std::string screenshot;
  std::string dataDir;
  std::optional<unsigned> seed;
  bool acceptConsent = false;
  std::string remoteConfigUrl;
  // A local backend for both SDK services: its host and port, and a root certificate to trust.
  std::string backendHost;
  int backendPort = 0;
  std::string backendCa;
};

// "WxH", both from 90 to 16384.
bool ParseWindowSize(const std::string& text, int& width, int& height);

// "HOST:PORT" with a host name (letters, digits, '-', '.') and a port from 1 to 65535.
bool ParseBackend(const std::string& text, std::string& host, int& port);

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
