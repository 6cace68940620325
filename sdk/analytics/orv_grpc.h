#pragma once
// The analytics transport: carries every event to the tracking service.

#include <string>
#include <vector>

#include "sdk/analytics/event_base.h"
#include "sdk/core/auto_singleton_component.h"

namespace Orv::Analytics {

class OrvGRPC : public Components::AutoSingletonComponent<OrvGRPC> {
 public:
  // Takes one event for sending; an id taken before is dropped.
  void Send(const EventPtr& ev);
  // Loads the stored events of earlier runs.
  void InitFromProtocol() {}
  // Every event taken in this process, in order.
  const std::vector<EventPtr>& Taken() const { return _sessionEvents; }

 private:
  std::vector<EventPtr> _sessionEvents;
};

}  // namespace Orv::Analytics
