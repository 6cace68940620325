#include "sdk/core/command_buffer.h"

namespace Orv::Core {

OrvCommandBuffer::OrvCommandBuffer(UtcClock clock)
    : _clock(clock ? std::move(clock) : UtcClock([] { return std::chrono::system_clock::now(); })) {}

void OrvCommandBuffer::Add(OrvCommandBufferElement::Element command) { _commands.push_back({command, _clock()}); }

OrvCommandBufferElement::Element OrvCommandBuffer::GetLastCommand() const {
  // One pass instead of a sorted copy: the first entry holding the greatest time.
  const OrvCommandBufferElement* newest = nullptr;
  for (const auto& entry : _commands)
    if (!newest || entry.Time > newest->Time) newest = &entry;
  return newest ? newest->Command : OrvCommandBufferElement::Element::Unknown;
}

}  // namespace Orv::Core
