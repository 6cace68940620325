#pragma once
// An event as JSON: the stored form (with "$type", which names the event's class) and the form
// of the debug line (without it). Member names as the offline buffer always had them.

#include <string>

#include "sdk/analytics/event_base.h"

namespace Orv::Analytics {

// Makes the device and app blocks when they are not made yet.
std::string ToStoredJson(const EventBase& ev);
// The same text made through a JSON tree, slower: the form the stored text must keep (tests).
std::string ToStoredJsonByTree(const EventBase& ev);
// The advertising id, messaging token, instance id and device id show a short prefix only.
std::string ToDebugJson(const EventBase& ev);
// Rebuilds the class "$type" names, which must be one of the catalogue's; throws
// std::invalid_argument for anything else or a member of the wrong kind.
EventPtr FromStoredJson(const std::string& text);

}  // namespace Orv::Analytics
