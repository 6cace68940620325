#pragma once
// Decides which side throws: gathers the throwers at a level start, picks the side that starts
// and hands the turn on once the current thrower has used its balls.

#include <vector>

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "game/data/game_settings.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Controller::Game {

class LevelController;

class ThrowTurnController {
 public:
  static constexpr float TurnChangeDelay = 2.0f;
  static constexpr float TurnAnnounceDelay = 0.2f;

  using Inject = Engine::Deps<Engine::SignalBus, Data::GameSettings, LevelController>;
  ThrowTurnController(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, LevelController& levelController);
  ~ThrowTurnController();
  ThrowTurnController(const ThrowTurnController&) = delete;
  ThrowTurnController& operator=(const ThrowTurnController&) = delete;

  IThrower* CurrentThrower() const { return _currentThrower.Get(); }
  IThrower* PlayerThrower() const { return _playerThrower.Get(); }
  // Detaches the current thrower's throw handler, disables it and returns the next in the list.
  IThrower* GetNextThrower();

 private:
  void OnLevelStarted();
  void OnLevelEnded();
  void OnLevelQuit();
  void OnPlayerDefeated();
  void OnPlayerRevived();
  void Initialize();
  IThrower* GetInitialThrower();
  void ChangeTurn();
  void SetTurn(IThrower* thrower);
  void Clear();
  void Attach(IThrower* thrower);
  void Detach(IThrower* thrower);
  void OnCurrentThrew(int remainingBallAmount);
  void OnBallsFinished();
  int IndexOf(IThrower* thrower) const;
  void FireTurnChanged();

  Engine::SignalBus& _signalBus;
  Data::GameSettings& _gameSettings;
  LevelController& _levelController;
  Engine::Handle<IThrower> _currentThrower;
  Engine::Handle<IThrower> _playerThrower;
  std::vector<Engine::Handle<IThrower>> _throwers;
  int _currentThrowerIndex = 0;
  bool _isPlayerDefeated = false;
  Engine::RoutineHandle _changeTurnRoutine;
  // The pending turn changes after a thrower's last ball: each balls-finished event waits its own
  // 2 s, so an extra ball thrown late does not push back the check of the earlier one.
  std::vector<Engine::RoutineHandle> _pendingTurnChanges;
  void StopPendingTurnChanges();
  // The first turn's announcement, one fixed step after the start.
  std::shared_ptr<int> _levelToken;
  int _threwToken = 0;
  int _finishedToken = 0;
};

}  // namespace Core::Controller::Game
