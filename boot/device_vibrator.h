#pragma once
// The framework's vibration on the device bridge's vibrator (which records pulses on Linux).

#include "framework/vibration/vibration.h"
#include "platform/device/vibrator.h"

namespace Core::Boot {

class DeviceVibrator : public Vennik::IVibrator {
 public:
  void VibrateDefault() override { Platform::Vibrator::DefaultVibration(); }
  void Vibrate(int64_t milliseconds) override { Platform::Vibrator::Vibrate(milliseconds); }
  void Vibrate(const std::vector<int64_t>& pattern, int repeat) override {
    Platform::Vibrator::Vibrate(pattern, repeat);
  }
  void Cancel() override { Platform::Vibrator::Cancel(); }
  bool HasVibrator() const override { return Platform::Vibrator::HasVibrator(); }
};

}  // namespace Core::Boot
