/*
 * Sends vibration requests to one process-wide vibrator and keeps the player's switch in
 * PlayerPrefs. Vibrate() and VibrateShort() read the switch on each call, while the other requests
 * go straight to the vibrator, so their callers must check it themselves if they want it obeyed.
 */
#include "framework/vibration/vibration.h"

#include "engine/prefs/preferences_store.h"

namespace Vennik {

namespace {

std::shared_ptr<IVibrator>& Current() {
  static std::shared_ptr<IVibrator> vibrator = std::make_shared<RecordingVibrator>();
  return vibrator;
}

}  // namespace

bool Vibration::IsActive() {
  // Once the entry is written, the 0 default in the read below is not what decides a first run.
  if (!Engine::PlayerPrefs::HasKey(VibrationStatusKey)) Engine::PlayerPrefs::SetInt(VibrationStatusKey, 1);
  return Engine::PlayerPrefs::GetInt(VibrationStatusKey, 0) != 0;
}

void Vibration::Enable(bool status) { Engine::PlayerPrefs::SetInt(VibrationStatusKey, status ? 1 : 0); }

void Vibration::Toggle() {
  Enable(!IsActive());
  if (IsActive()) Vibrate();
}

void Vibration::Vibrate() {
  if (IsActive()) Vibrator().VibrateDefault();
}

void Vibration::VibrateShort(int milliseconds) {
  if (IsActive()) Vibrate(static_cast<int64_t>(milliseconds));
}

void Vibration::Vibrate(int64_t milliseconds) { Vibrator().Vibrate(milliseconds); }

void Vibration::Vibrate(const std::vector<int64_t>& pattern, int repeat) { Vibrator().Vibrate(pattern, repeat); }

void Vibration::Cancel() { Vibrator().Cancel(); }

bool Vibration::HasVibrator() { return Vibrator().HasVibrator(); }

void Vibration::SetVibrator(std::shared_ptr<IVibrator> vibrator) {
  // Null installs a new recorder, so earlier pulses are not carried over.
  Current() = vibrator ? std::move(vibrator) : std::make_shared<RecordingVibrator>();
}

IVibrator& Vibration::Vibrator() { return *Current(); }

}  // namespace Vennik
