#pragma once
// The whole game as the app composes it, booted on a simulated clock, offline, with the consent
// given: what the whole-game tests, the scripted player's tests and the benchmarks drive. One at a
// time (it owns the process-wide runtime and preferences).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/runtime.h"

namespace Engine {
class DiContainer;
class PreferencesStore;
}  // namespace Engine

namespace Core::Boot {

// A clock for the ads' pacing that follows a simulated clock from the wall time at the call on.
std::function<int64_t()> SimulatedAdsClock(std::shared_ptr<Engine::FakeClock> clock);

class HeadlessGame {
 public:
  static constexpr double FrameSeconds = 1.0 / 60.0;

  struct Options {
    unsigned seed = 1;
    // The stored progress; none: a fresh in-memory store.
    std::shared_ptr<Engine::PreferencesStore> store;
    // The folder holding the game's data files; empty: the default one.
    std::string assetDirectory;
  };

  explicit HeadlessGame(Options options);
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Frames until the game scene has started (false when it does not within maxFrames).
  bool Boot(int maxFrames = 3000);
  void Frame();
  // Frames until the condition holds or maxFrames have run; whether it holds.
  bool FramesUntil(const std::function<bool()>& condition, long maxFrames);

  Engine::Runtime& Runtime() { return *_runtime; }
  Engine::FakeClock& Clock() { return *_clock; }
  // The game scene's container, once the game scene is there.
  Engine::DiContainer* Game() const;
  long FrameCount() const { return _frames; }

 private:
  std::shared_ptr<Engine::FakeClock> _clock = std::make_shared<Engine::FakeClock>();
  std::unique_ptr<Engine::Runtime> _runtime;
  bool _started = false;
  long _frames = 0;
};

}  // namespace Core::Boot
