/*
 * Reads and changes the time facts in the current runtime's TimeState, and provides a clock that
 * counts seconds from its own construction. The accessors fetch that state again on each call, so
 * their answers follow whichever runtime is current.
 */
#include "engine/core/time.h"

#include "engine/core/runtime.h"

namespace Engine {

SteadyClock::SteadyClock() : _origin(std::chrono::steady_clock::now()) {}

double SteadyClock::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _origin).count();
}

namespace {
TimeState& T() { return Runtime::Current().TimeData(); }
}  // namespace

float Time::deltaTime() { return static_cast<float>(T().inFixedStep ? T().fixedDelta : T().delta); }
float Time::unscaledDeltaTime() { return static_cast<float>(T().unscaledDelta); }
float Time::smoothDeltaTime() { return static_cast<float>(T().smoothDelta); }
float Time::time() { return static_cast<float>(T().inFixedStep ? T().fixedTime : T().time); }
// Stays in double for long sessions: near 100000 seconds a float moves in steps of about 0.008.
double Time::timeAsDouble() { return T().inFixedStep ? T().fixedTime : T().time; }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::fixedDeltaTime() { return static_cast<float>(T().fixedDelta); }
void Time::SetFixedDeltaTime(float seconds) {
  // Negated so that NaN is refused too; `seconds <= 0` would let it pass.
  if (!(seconds > 0.0f)) {
    Debug::LogError("Time.fixedDeltaTime must be positive.");
    return;
  }
  T().fixedDelta = seconds;
}
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
float Time::fixedUnscaledDeltaTime() {
  double scale = T().timeScale;
  // At scale 0.5 a 0.02 s step spans 0.04 real seconds; at scale 0 the plain step is returned
  // instead of dividing by zero.
  return scale > 0 ? static_cast<float>(T().fixedDelta / scale) : static_cast<float>(T().fixedDelta);
}
double Time::realtimeSinceStartup() {
  // Read the clock now so code running between frames sees real time move.
  Runtime& rt = Runtime::Current();
  return rt.Clock().Now() - rt.TimeData().startReal;
}
float Time::timeScale() { return static_cast<float>(T().timeScale); }
void Time::SetTimeScale(float scale) {
  // Infinity passes the comparison, hence the isfinite test.
  if (!(scale >= 0.0f) || !std::isfinite(scale)) {
    Debug::LogError("Time.timeScale must be a finite value of 0 or more.");
    return;
  }
  T().timeScale = scale;
}
int64_t Time::frameCount() { return T().frameCount; }
bool Time::inFixedTimeStep() { return T().inFixedStep; }

}  // namespace Engine
