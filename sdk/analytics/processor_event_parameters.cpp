/*
 * Gathers the processor count from the C++ library and the model and clock speed from Linux's
 * /proc/cpuinfo, once on first use, and answers the three getters from that stored copy.
 */
#include "sdk/analytics/processor_event_parameters.h"

#include <cmath>
#include <fstream>
#include <thread>

#include "sdk/core/invariant_text.h"

namespace Orv::Analytics {

namespace {

struct ProcessorFacts {
  int32_t frequency = 0;
  int32_t count = 0;
  std::string type;
};

std::string ValueAfterColon(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  return std::string(Internal::Utils::InvariantText::Trim(std::string_view(line).substr(colon + 1)));
}

const ProcessorFacts& Facts() {
  static const ProcessorFacts facts = [] {
    ProcessorFacts f;
    f.count = static_cast<int32_t>(std::thread::hardware_concurrency());
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Stops once both facts are found, so the first processor listed wins. A file that cannot be
    // opened ends the loop at once and leaves the defaults.
    while (std::getline(cpuinfo, line) && (f.type.empty() || f.frequency == 0)) {
      if (f.type.empty() && line.rfind("model name", 0) == 0) f.type = ValueAfterColon(line);
      if (f.frequency == 0 && line.rfind("cpu MHz", 0) == 0) {
        auto mhz = Internal::Utils::InvariantText::ParseDouble(ValueAfterColon(line));
        // The bounds keep the rounded value inside int32_t; 2399.998 becomes 2400.
        if (mhz && *mhz > 0 && *mhz < 1e6) f.frequency = static_cast<int32_t>(std::lround(*mhz));
      }
    }
    return f;
  }();
  return facts;
}

}  // namespace

int32_t StaticEventParameters::ProcessorFrequency() { return Facts().frequency; }
int32_t StaticEventParameters::ProcessorCount() { return Facts().count; }
std::string StaticEventParameters::ProcessorType() { return Facts().type; }

}  // namespace Orv::Analytics
