#pragma once
// Missed-ball tracking: a thrown ball of either side is missed when it has not entered a cup 1.31 s
// (real time) after its launch, or when a ball thrown after it enters a cup first. Each miss is
// announced once with BallMissedSignal. Every throw is tracked on its own, so a pooled ball thrown
// again counts again; the timers of a level are dropped when the next one starts.

#include <vector>

#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"

class Ball;
namespace Signals::Logic {
struct BallThrewSignal;
struct BallEnteredToCupSignal;
}  // namespace Signals::Logic

class ComboController {
 public:
  static constexpr float MissDelay = 1.31f;
  using Inject = Engine::Deps<Engine::SignalBus>;

  explicit ComboController(Engine::SignalBus& signalBus);
  ~ComboController();
  ComboController(const ComboController&) = delete;
  ComboController& operator=(const ComboController&) = delete;

  void OnLevelStarted();
  void OnBallThrew(const Signals::Logic::BallThrewSignal& signal);
  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);

  int ThrowCount() const { return static_cast<int>(_threwBalls.size()); }
  int LastCollectedBallIndex() const { return _lastCollectedBallIndex; }
  const std::vector<int>& CollectedBallIndexes() const { return _collectedBallIndexes; }
  const std::vector<int>& MissedBallIndexes() const { return _missedBallIndexes; }

 private:
  void OnMissTimer(int index);
  bool IsSettled(int index) const;
  void DeclareMissed(int index);
  void StopTimers();

  Engine::SignalBus& _signalBus;
  std::vector<Engine::Handle<Ball>> _threwBalls;  // one entry per throw, in launch order
  int _lastCollectedBallIndex = -1;
  std::vector<int> _collectedBallIndexes;
  std::vector<int> _missedBallIndexes;
  std::vector<Engine::RoutineHandle> _timers;
  std::vector<Engine::SignalSubscription> _subscriptions;
};
