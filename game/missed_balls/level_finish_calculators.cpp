/*
 * Ties a finish calculator to cup entries for as long as it lives, by subscribing in the
 * constructor and unsubscribing in the destructor.
 */
#include "game/missed_balls/level_finish_calculators.h"

#include "game/signals/signals.h"

namespace Core::Controller::Game {

BaseFinishCalculator::BaseFinishCalculator(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                           Controller::Game::LevelController& levelController)
    : SignalBus(signalBus), GameSettings(gameSettings), LevelController(levelController) {
  // The lambda holds this, so the object has to stay at its address; the header deletes copying
  // accordingly.
  _subscription = SignalBus.Subscribe<Signals::Logic::BallEnteredToCupSignal>(
      [this](const Signals::Logic::BallEnteredToCupSignal& signal) { OnBallEnteredToCupSignal(signal); });
}

// A calculator gone must not be reached by a later cup entry.
BaseFinishCalculator::~BaseFinishCalculator() { SignalBus.Unsubscribe(_subscription); }

void BaseFinishCalculator::OnBallEnteredToCupSignal(const Signals::Logic::BallEnteredToCupSignal&) {}

}  // namespace Core::Controller::Game
