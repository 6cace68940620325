#pragma once
// The batch record of the analytics events as the earlier HTTP tracking service took them:
// {"data": [event, ...]}, each event in its stored form. Nothing sends it today; it is kept so a
// batch written by such a build can still be read.

#include <string>
#include <vector>

#include "sdk/analytics/event_base.h"

namespace Orv::Data::Requests::Analytics {

struct PushBatchRequest {
  std::vector<Orv::Analytics::EventPtr> Data;

  std::string ToJson() const;
  // Throws std::invalid_argument when the text is not an object with a "data" array. An element
  // that is not one of the catalogue's events is skipped and counted, the others are kept.
  static PushBatchRequest FromJson(const std::string& text, size_t* skipped = nullptr);
};

}  // namespace Orv::Data::Requests::Analytics
