#pragma once
// The handheld's vibrator. This machine has none: every request is recorded as a pulse so the
// game's haptics can be checked (the latest kMaxPulses of them, and a count of all), and nothing
// else happens. Safe to use from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

struct VibrationPulse {
  enum class Kind { Default, OneShot, Pattern, Cancel };
  Kind kind = Kind::OneShot;
  int64_t milliseconds = 0;      // OneShot
  std::vector<int64_t> pattern;  // Pattern: alternately off and on, in milliseconds
  int repeat = -1;               // Pattern: index to repeat from, -1 for none
  bool operator==(const VibrationPulse&) const = default;
};

class Vibrator {
 public:
  static bool HasVibrator();
  static void SetHasVibrator(bool value);  // false by default

  static void DefaultVibration();
  static void Vibrate(int64_t milliseconds);
  static void Vibrate(std::vector<int64_t> pattern, int repeat);
  static void Cancel();

  static constexpr size_t kMaxPulses = 256;
  // The latest pulses, oldest first.
  static std::vector<VibrationPulse> Pulses();
  // Every pulse since the last clear, including those no longer kept.
  static uint64_t PulseCount();
  static void ClearPulses();
};

}  // namespace Platform
