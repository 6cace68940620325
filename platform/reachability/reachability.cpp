/*
 * Answers from a forced value if there is one, and otherwise from a kept reading of the network
 * interfaces. The forced value is an atomic checked first; the reading, its time and its sources
 * share one mutex.
 */
#include "platform/reachability/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>

namespace Platform {

namespace {
// -1: not forced; otherwise the forced value.
std::atomic<int> g_forced{-1};

// The interfaces' last answer and when it was read.
struct KeptAnswer {
  std::mutex mutex;
  Reachability::InterfaceReader reader;
  Reachability::RealClock clock;
  std::optional<InternetReachability> answer;
  std::chrono::steady_clock::time_point readAt;
};
KeptAnswer& Kept() {
  static KeptAnswer kept;
  return kept;
}
}  // namespace

InternetReachability Reachability::Current() {
  int forced = g_forced.load();
  if (forced >= 0) return static_cast<InternetReachability>(forced);
  KeptAnswer& kept = Kept();
  // Held while the interfaces are read, so callers arriving together share one reading. A reader
  // or clock must not call back into Current, Force or SetSources, as this mutex can't be locked
  // twice by one thread.
  std::lock_guard lock(kept.mutex);
  auto now = kept.clock ? kept.clock() : std::chrono::steady_clock::now();
  // The last condition covers a replaced clock that runs backwards, which would otherwise keep an
  // old answer alive.
  if (!kept.answer || now - kept.readAt >= kInterfaceAnswerLifetime || now < kept.readAt) {
    kept.answer = kept.reader ? kept.reader() : FromInterfaces();
    kept.readAt = now;
  }
  return *kept.answer;
}

void Reachability::Force(std::optional<InternetReachability> value) {
  g_forced.store(value ? static_cast<int>(*value) : -1);
  KeptAnswer& kept = Kept();
  std::lock_guard lock(kept.mutex);
  // Dropped so that clearing the forced value leads to a new reading, however recent the last one
  // was.
  kept.answer.reset();
}

void Reachability::SetSources(InterfaceReader reader, RealClock clock) {
  KeptAnswer& kept = Kept();
  std::lock_guard lock(kept.mutex);
  kept.reader = std::move(reader);
  kept.clock = std::move(clock);
  kept.answer.reset();
}

InternetReachability Reachability::FromInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return InternetReachability::NotReachable;
  std::vector<InterfaceEntry> entries;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    InterfaceEntry e;
    e.up = it->ifa_flags & IFF_UP;
    e.running = it->ifa_flags & IFF_RUNNING;
    e.loopback = it->ifa_flags & IFF_LOOPBACK;
    // getifaddrs may list an interface without an address, so the pointer is checked first.
    e.internetAddress = it->ifa_addr && (it->ifa_addr->sa_family == AF_INET || it->ifa_addr->sa_family == AF_INET6);
    entries.push_back(e);
  }
  freeifaddrs(list);
  return Classify(entries);
}

InternetReachability Reachability::Classify(const std::vector<InterfaceEntry>& entries) {
  // One matching entry is enough. The carrier network is never reported from here, only when
  // forced.
  for (const auto& e : entries)
    if (e.up && e.running && !e.loopback && e.internetAddress)
      return InternetReachability::ReachableViaLocalAreaNetwork;
  return InternetReachability::NotReachable;
}

}  // namespace Platform
