#include "platform/reachability/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>

namespace Platform {

namespace {
// -1: not forced; otherwise the forced value.
std::atomic<int> g_forced{-1};
}  // namespace

InternetReachability Reachability::Current() {
  int forced = g_forced.load();
  if (forced >= 0) return static_cast<InternetReachability>(forced);
  return FromInterfaces();
}

void Reachability::Force(std::optional<InternetReachability> value) {
  g_forced.store(value ? static_cast<int>(*value) : -1);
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
    e.internetAddress = it->ifa_addr && (it->ifa_addr->sa_family == AF_INET || it->ifa_addr->sa_family == AF_INET6);
    entries.push_back(e);
  }
  freeifaddrs(list);
  return Classify(entries);
}

InternetReachability Reachability::Classify(const std::vector<InterfaceEntry>& entries) {
  for (const auto& e : entries)
    if (e.up && e.running && !e.loopback && e.internetAddress) return InternetReachability::ReachableViaLocalAreaNetwork;
  return InternetReachability::NotReachable;
}

}  // namespace Platform
