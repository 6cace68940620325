#pragma once
// Haptic feedback with the player's on/off switch, stored as int 1 (on) or 0 (off) under
// "VibrationStatusKey"; on by default. Only Vibrate() and VibrateShort() respect the switch.

#include <cstdint>
#include <memory>
#include <vector>

namespace Vennik {

// The device's vibrator.
class IVibrator {
 public:
  virtual ~IVibrator() = default;
  // The platform's default vibration.
  virtual void VibrateDefault() = 0;
  virtual void Vibrate(int64_t milliseconds) = 0;
  // Alternately off and on durations in milliseconds; repeat is the index to repeat from, -1 for none.
  virtual void Vibrate(const std::vector<int64_t>& pattern, int repeat) = 0;
  virtual void Cancel() = 0;
  virtual bool HasVibrator() const = 0;
};

struct VibrationPulse {
  enum class Kind { Default, OneShot, Pattern, Cancel };
  Kind kind = Kind::OneShot;
  int64_t milliseconds = 0;      // OneShot
  std::vector<int64_t> pattern;  // Pattern
  int repeat = -1;               // Pattern
  bool operator==(const VibrationPulse&) const = default;
};

// The default vibrator of a machine without one: it records every request and does nothing else.
class RecordingVibrator : public IVibrator {
 public:
  void VibrateDefault() override { _pulses.push_back({VibrationPulse::Kind::Default, 0, {}, -1}); }
  void Vibrate(int64_t milliseconds) override {
    _pulses.push_back({VibrationPulse::Kind::OneShot, milliseconds, {}, -1});
  }
  void Vibrate(const std::vector<int64_t>& pattern, int repeat) override {
    _pulses.push_back({VibrationPulse::Kind::Pattern, 0, pattern, repeat});
  }
  void Cancel() override { _pulses.push_back({VibrationPulse::Kind::Cancel, 0, {}, -1}); }
  bool HasVibrator() const override { return _hasVibrator; }

  void SetHasVibrator(bool value) { _hasVibrator = value; }
  const std::vector<VibrationPulse>& Pulses() const { return _pulses; }
  void ClearPulses() { _pulses.clear(); }

 private:
  std::vector<VibrationPulse> _pulses;
  bool _hasVibrator = false;
};

class Vibration {
 public:
  Vibration() = delete;

  static constexpr const char* VibrationStatusKey = "VibrationStatusKey";

  // The switch; a missing entry is created as on.
  static bool IsActive();
  static void Enable(bool status);
  // Flips the switch and vibrates once when it is now on.
  static void Toggle();
  // The default vibration, when the switch is on.
  static void Vibrate();
  // A pulse, when the switch is on.
  static void VibrateShort(int milliseconds);
  // A pulse, whatever the switch says.
  static void Vibrate(int64_t milliseconds);
  // A pattern, whatever the switch says.
  static void Vibrate(const std::vector<int64_t>& pattern, int repeat);
  static void Cancel();
  static bool HasVibrator();

  // The vibrator in use: a RecordingVibrator until the app sets the device's. Null restores it.
  static void SetVibrator(std::shared_ptr<IVibrator> vibrator);
  static IVibrator& Vibrator();
};

}  // namespace Vennik
