#pragma once
// Level-finish calculators: the hooks a level's end could be decided by. They are declared with
// no rules of their own yet, and the game neither binds nor creates them; the level end is
// decided by the game modes.

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"

namespace Signals::Logic {
struct BallEnteredToCupSignal;
}  // namespace Signals::Logic
namespace Core::Data {
class GameSettings;
}  // namespace Core::Data
namespace Core::Controller::Game {
class LevelController;
}  // namespace Core::Controller::Game

namespace Core::Controller::Game {

class ILevelFinishCalculator {
 public:
  virtual ~ILevelFinishCalculator() = default;
  virtual void ControlFinishStatus() = 0;
};

// Listens to cup entries for its subclasses; both the handler and the hook do nothing here.
class BaseFinishCalculator : public ILevelFinishCalculator {
 public:
  BaseFinishCalculator(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                       Controller::Game::LevelController& levelController);
  ~BaseFinishCalculator() override;
  BaseFinishCalculator(const BaseFinishCalculator&) = delete;
  BaseFinishCalculator& operator=(const BaseFinishCalculator&) = delete;

  virtual void HandleBallEnterToCup() {}

 protected:
  Engine::SignalBus& SignalBus;
  Data::GameSettings& GameSettings;
  Controller::Game::LevelController& LevelController;

 private:
  void OnBallEnteredToCupSignal(const Signals::Logic::BallEnteredToCupSignal& signal);
  Engine::SignalSubscription _subscription;
};

class BonusFinishCalculator : public ILevelFinishCalculator {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, LevelController>;
  BonusFinishCalculator(Engine::SignalBus& signalBus, LevelController& levelController)
      : _signalBus(signalBus), _levelController(levelController) {}
  void ControlFinishStatus() override {}

 private:
  [[maybe_unused]] Engine::SignalBus& _signalBus;
  [[maybe_unused]] LevelController& _levelController;
};

class DefaultFinishCalculator : public ILevelFinishCalculator {
 public:
  using Inject = Engine::Deps<Engine::SignalBus, LevelController>;
  DefaultFinishCalculator(Engine::SignalBus& signalBus, LevelController& levelController)
      : _signalBus(signalBus), _levelController(levelController) {}
  void ControlFinishStatus() override {}

 private:
  [[maybe_unused]] Engine::SignalBus& _signalBus;
  [[maybe_unused]] LevelController& _levelController;
};

}  // namespace Core::Controller::Game
