#pragma once
// Test support: a runtime on a fake clock that moves only when a frame is run. A fixture
// derives from it (after ::testing::Test) to get `clock`, `rt` and `Frames`.

#include <memory>
#include <utility>

#include "engine/core/runtime.h"
#include "engine/core/time.h"

namespace Engine::Testing {

class SimulatedRuntime {
 public:
  // The options' clock is replaced by the fake one.
  explicit SimulatedRuntime(double frameSeconds = 1.0 / 60.0, RuntimeOptions options = {})
      : frameSeconds(frameSeconds), rt(WithClock(std::move(options), clock)) {}

  // Runs n frames, each `dt` of game time after the last (frameSeconds unless given).
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
  void Frames(int n) { Frames(n, frameSeconds); }

  const double frameSeconds;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt;

 private:
  static RuntimeOptions WithClock(RuntimeOptions options, std::shared_ptr<FakeClock> fake) {
    options.clock = std::move(fake);
    return options;
  }
};

}  // namespace Engine::Testing
