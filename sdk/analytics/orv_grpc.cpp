#include "sdk/analytics/orv_grpc.h"

#include <algorithm>

namespace Orv::Analytics {

void OrvGRPC::Send(const EventPtr& ev) {
  if (!ev) return;
  bool taken = std::any_of(_sessionEvents.begin(), _sessionEvents.end(),
                           [&](const EventPtr& other) { return other->Id() == ev->Id(); });
  if (!taken) _sessionEvents.push_back(ev);
}

void AnalyticsGRPC::Send(const EventPtr& ev) {
  if (auto* transport = OrvGRPC::Instance()) transport->Send(ev);
}

}  // namespace Orv::Analytics
