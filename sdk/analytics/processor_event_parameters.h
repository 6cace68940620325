#pragma once
// The processor facts the user properties carry, read once from the machine.

#include <cstdint>
#include <string>

namespace Orv::Analytics {

class StaticEventParameters {
 public:
  static int32_t ProcessorFrequency();  // MHz; 0 when unknown
  static int32_t ProcessorCount();
  static std::string ProcessorType();
};

}  // namespace Orv::Analytics
