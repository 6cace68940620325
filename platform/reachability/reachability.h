#pragma once
// The device's internet reachability as the engine reports it to game and SDK code. By default it
// is read from the network interfaces: reachable through the local network when some interface
// other than loopback is up and has an address. Listing the interfaces costs tens of microseconds,
// so that answer is kept for a second of real time. Tests force an answer.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace Platform {

enum class InternetReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

class Reachability {
 public:
  static constexpr std::chrono::milliseconds kInterfaceAnswerLifetime{1000};

  // The forced answer when one is set, otherwise what the interfaces said at most a second ago.
  // Any thread.
  static InternetReachability Current();
  // Forces every later answer; std::nullopt returns to reading the interfaces (afresh).
  static void Force(std::optional<InternetReachability> value);

  // Replaces where Current reads the interfaces and the real time from (tests); empty functions
  // restore FromInterfaces and the steady clock. Drops the kept answer.
  using InterfaceReader = std::function<InternetReachability()>;
  using RealClock = std::function<std::chrono::steady_clock::time_point()>;
  static void SetSources(InterfaceReader reader, RealClock clock);
  static void ForceOnline() { Force(InternetReachability::ReachableViaLocalAreaNetwork); }
  static void ForceOffline() { Force(InternetReachability::NotReachable); }
  // Reads the interfaces now, ignoring a forced answer.
  static InternetReachability FromInterfaces();

  // One address entry of a network interface, as getifaddrs lists it.
  struct InterfaceEntry {
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool internetAddress = false;  // an IPv4 or IPv6 address (not a link-layer entry)
  };
  static InternetReachability Classify(const std::vector<InterfaceEntry>& entries);
};

// Restores the interfaces' answer when it goes out of scope.
class ScopedReachability {
 public:
  explicit ScopedReachability(InternetReachability value) { Reachability::Force(value); }
  ~ScopedReachability() { Reachability::Force(std::nullopt); }
  ScopedReachability(const ScopedReachability&) = delete;
  ScopedReachability& operator=(const ScopedReachability&) = delete;
};

}  // namespace Platform
