/*
 * Keeps a record of vibration requests for the whole process. Each request becomes a
 * VibrationPulse that Record appends, and readers get copies made under the same mutex.
 */
#include "platform/device/vibrator.h"

#include <deque>
#include <mutex>

namespace Platform {

namespace {
std::mutex g_mutex;
std::deque<VibrationPulse> g_pulses;  // the newest kMaxPulses
// Counted apart from the deque, whose size stops growing at the limit.
uint64_t g_total = 0;
bool g_hasVibrator = false;

void Record(VibrationPulse pulse) {
  std::lock_guard lock(g_mutex);
  g_pulses.push_back(std::move(pulse));
  ++g_total;
  // A long run vibrates on every hit: only the latest are kept, so memory stays flat.
  if (g_pulses.size() > Vibrator::kMaxPulses) g_pulses.pop_front();
}
}  // namespace

bool Vibrator::HasVibrator() {
  std::lock_guard lock(g_mutex);
  return g_hasVibrator;
}

// Changes the answer of HasVibrator only; requests are recorded either way.
void Vibrator::SetHasVibrator(bool value) {
  std::lock_guard lock(g_mutex);
  g_hasVibrator = value;
}

void Vibrator::DefaultVibration() { Record({VibrationPulse::Kind::Default, 0, {}, -1}); }

void Vibrator::Vibrate(int64_t milliseconds) { Record({VibrationPulse::Kind::OneShot, milliseconds, {}, -1}); }

void Vibrator::Vibrate(std::vector<int64_t> pattern, int repeat) {
  Record({VibrationPulse::Kind::Pattern, 0, std::move(pattern), repeat});
}

void Vibrator::Cancel() { Record({VibrationPulse::Kind::Cancel, 0, {}, -1}); }

std::vector<VibrationPulse> Vibrator::Pulses() {
  std::lock_guard lock(g_mutex);
  // Copies while the lock is held, so the caller can walk the list while other threads add pulses.
  return {g_pulses.begin(), g_pulses.end()};
}

uint64_t Vibrator::PulseCount() {
  std::lock_guard lock(g_mutex);
  return g_total;
}

// Resets the list and the count together and leaves g_hasVibrator as it was.
void Vibrator::ClearPulses() {
  std::lock_guard lock(g_mutex);
  g_pulses.clear();
  g_total = 0;
}

}  // namespace Platform
