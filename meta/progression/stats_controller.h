#pragma once
// The results of the last five quick matches, oldest first: -1 none yet, 0 lost, 1 won. Stored
// after every change as a packed int array under "LevelResultKey".

#include <deque>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

class LevelController;

class StatsController {
 public:
  static constexpr int CachedLevelResultCount = 5;
  static constexpr const char* LevelResultKey = "LevelResultKey";

  using Inject = Engine::Deps<Engine::SignalBus, LevelController>;
  StatsController(Engine::SignalBus& signalBus, LevelController& levelController);
  ~StatsController();
  StatsController(const StatsController&) = delete;
  StatsController& operator=(const StatsController&) = delete;

  // 0 is the oldest; an index outside the five reads -1.
  int GetCachedLevelResult(int index) const;
  int GetCachedLevelResultCount() const { return CachedLevelResultCount; }

  void ResetLevelResults();
  void SaveLevelResults();
  // Always leaves exactly five results: a stored array of another length (or a corrupt one,
  // which reads empty) keeps its newest entries and is padded at the front with -1.
  void LoadLevelResults();

 private:
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);

  Engine::SignalBus& _signalBus;
  std::deque<int> _results;
};

}  // namespace Core::Controller::Game
