/*
 * Decides which throws of a level are misses and fires BallMissedSignal for them. Each throw gets
 * an index and a timer; it is settled when the timer runs out or by a cup entry, which also
 * declares missed the unsettled throws between the last collected one and the entering one. A
 * level start resets all of this.
 */
#include "game/missed_balls/combo_controller.h"

#include <algorithm>
#include <memory>

#include "framework/routines/routine_manager.h"
#include "game/signals/signals.h"

using namespace Signals::Level;
using namespace Signals::Logic;
using Vennik::RoutineManager;

namespace {
bool Has(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }
}  // namespace

ComboController::ComboController(Engine::SignalBus& signalBus) : _signalBus(signalBus) {
  _subscriptions.push_back(
      _signalBus.Subscribe<LevelStartedSignal>([this](const LevelStartedSignal&) { OnLevelStarted(); }));
  _subscriptions.push_back(_signalBus.Subscribe<BallThrewSignal>([this](const BallThrewSignal& s) { OnBallThrew(s); }));
  _subscriptions.push_back(
      _signalBus.Subscribe<BallEnteredToCupSignal>([this](const BallEnteredToCupSignal& s) { OnBallEnteredToCup(s); }));
}

ComboController::~ComboController() {
  for (const auto& token : _subscriptions) _signalBus.Unsubscribe(token);
  StopTimers();
}

void ComboController::StopTimers() {
  for (const auto& timer : _timers) RoutineManager::StopChildRoutine(timer);
  _timers.clear();
}

// Timers go first: they carry only an index, and indexes restart at 0, so an old timer could
// declare a new throw missed.
void ComboController::OnLevelStarted() {
  StopTimers();
  _lastCollectedBallIndex = -1;
  _threwBalls.clear();
  _collectedBallIndexes.clear();
  _missedBallIndexes.clear();
}

void ComboController::OnBallThrew(const BallThrewSignal& signal) {
  _threwBalls.push_back(signal.Ball);
  int index = static_cast<int>(_threwBalls.size()) - 1;
  // The timer may outlive this controller only until its destructor stops it.
  ComboController* self = this;
  _timers.push_back(RoutineManager::DoAfterGivenTime(MissDelay, [self, index] { self->OnMissTimer(index); }));
}

bool ComboController::IsSettled(int index) const {
  return Has(_missedBallIndexes, index) || Has(_collectedBallIndexes, index);
}

// The index is recorded before the signal is fired, so a handler that leads back here finds the
// throw settled.
void ComboController::DeclareMissed(int index) {
  _missedBallIndexes.push_back(index);
  _signalBus.Fire(BallMissedSignal(_threwBalls[static_cast<size_t>(index)]));
}

void ComboController::OnMissTimer(int index) {
  if (index < 0 || index >= static_cast<int>(_threwBalls.size()) || IsSettled(index)) return;
  DeclareMissed(index);
}

void ComboController::OnBallEnteredToCup(const BallEnteredToCupSignal& signal) {
  // The entering ball is on its latest throw.
  int entered = -1;
  // Searched from the newest, as a ball may be thrown more than once. With throws A, B, A and
  // nothing collected yet, an entry of A gives 2, and throws 0 and 1 are declared missed unless
  // settled.
  for (int i = static_cast<int>(_threwBalls.size()) - 1; i >= 0; --i) {
    if (_threwBalls[static_cast<size_t>(i)] == signal.Ball && signal.Ball.Get()) {
      entered = i;
      break;
    }
  }
  for (int k = _lastCollectedBallIndex + 1; k < entered; ++k)
    if (!IsSettled(k)) DeclareMissed(k);
  _lastCollectedBallIndex = entered;
  _collectedBallIndexes.push_back(entered);
}
