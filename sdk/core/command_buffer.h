#pragma once
// An in-memory, time-stamped record of the SDK's recent player-facing actions. Never stored,
// never trimmed.

#include <chrono>
#include <functional>
#include <vector>

namespace Orv::Core {

class OrvCommandBufferElement {
 public:
  enum class Element {
    Unknown = 0,
    ShowInterstitial = 1,
    ShowRewarded = 2,
    LevelEvent = 3,
  };

  Element Command = Element::Unknown;
  std::chrono::system_clock::time_point Time;
};

class OrvCommandBuffer {
 public:
  using UtcClock = std::function<std::chrono::system_clock::time_point()>;

  // The clock defaults to the system's UTC clock.
  explicit OrvCommandBuffer(UtcClock clock = {});

  void OnShowInterstitial() { Add(OrvCommandBufferElement::Element::ShowInterstitial); }
  void OnShowRewarded() { Add(OrvCommandBufferElement::Element::ShowRewarded); }
  void OnLevelEvent() { Add(OrvCommandBufferElement::Element::LevelEvent); }
  // The command of the newest entry; among entries of the same newest time the earliest added.
  // Unknown when empty.
  OrvCommandBufferElement::Element GetLastCommand() const;

  size_t Count() const { return _commands.size(); }

 private:
  void Add(OrvCommandBufferElement::Element command);
  UtcClock _clock;
  std::vector<OrvCommandBufferElement> _commands;
};

}  // namespace Orv::Core
