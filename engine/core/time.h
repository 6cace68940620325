#pragma once
// Clocks and the time facts of the current frame.

#include <chrono>
#include <memory>

namespace Engine {

// Monotonic seconds. Tests drive a FakeClock frame by frame.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual double Now() const = 0;
};

class SteadyClock final : public IClock {
 public:
  SteadyClock();
  double Now() const override;

 private:
  std::chrono::steady_clock::time_point _origin;
};

class FakeClock final : public IClock {
 public:
  explicit FakeClock(double start = 0.0) : _now(start) {}
  double Now() const override { return _now; }
  void Advance(double seconds) { _now += seconds; }
  void Set(double now) { _now = now; }

 private:
  double _now;
};

// Time facts of the running runtime (static access, like the platform's Time class).
class Time {
 public:
  static constexpr double kDefaultFixedDeltaTime = 0.02;
  // Scaled frame time is capped so a long stall does not run hundreds of physics steps.
  static constexpr double kMaximumDeltaTime = 1.0 / 3.0;

  static float deltaTime();  // scaled; the fixed step inside FixedUpdate
  static float unscaledDeltaTime();
  static float smoothDeltaTime();
  static float time();  // scaled seconds since start
  static float unscaledTime();
  static double timeAsDouble();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float fixedTime();
  static float fixedUnscaledDeltaTime();  // real seconds that one fixed step spans at the current scale
  static double realtimeSinceStartup();   // real seconds, paused time included
  static float timeScale();
  static void SetTimeScale(float scale);
  static int64_t frameCount();
  static bool inFixedTimeStep();
};

struct TimeState {
  double startReal = 0;
  double lastReal = 0;
  double realtimeSinceStartup = 0;
  double unscaledDelta = 0;
  double delta = 0;
  double smoothDelta = 0;
  double time = 0;
  double unscaledTime = 0;
  double fixedDelta = Time::kDefaultFixedDeltaTime;
  double fixedTime = 0;
  double fixedAccumulator = 0;
  double timeScale = 1.0;
  int64_t frameCount = 0;
  bool inFixedStep = false;
  bool inFrame = false;
  // The frame a request belongs to: between frames, the one that just ended.
  int64_t requestFrame() const { return inFrame ? frameCount : frameCount - 1; }
};

}  // namespace Engine
