#pragma once
// How a level ends and what a quick-match result does to the house. LevelController holds one
// mode at a time; each mode listens to its signals from construction until Clear().

#include <memory>

#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"

namespace Core::Controller::Game {

class LevelController;

class IGameMode : public Engine::IDisposable {
 public:
  virtual void Clear() = 0;
  virtual bool IsHouseCompleted() = 0;
  virtual bool IsHouseFailed() = 0;
  virtual int GetNextHouseLevelIndexAtFail() = 0;
};

// Wins move through the house level by level; a loss replays the level.
class DefaultGameMode : public IGameMode {
 public:
  // The level controller that owns the mode is handed in, so no container lookup is needed.
  DefaultGameMode(Engine::SignalBus& signalBus, LevelController& levelController);
  ~DefaultGameMode() override;

  void Clear() override;
  bool IsHouseCompleted() override;
  bool IsHouseFailed() override { return false; }
  int GetNextHouseLevelIndexAtFail() override;
  void Dispose() override {}

 protected:
  void OnEnemyDefeated();
  void OnPlayerDefeated() {}
  void OnPlayerGaveUp();

  Engine::SignalBus& _signalBus;
  LevelController& _levelController;
};

// Every result moves to the next level; the house is completed once its wins are reached.
class LeagueGameMode : public IGameMode {
 public:
  LeagueGameMode(Engine::SignalBus& signalBus, LevelController& levelController);
  ~LeagueGameMode() override;

  void Clear() override;
  bool IsHouseCompleted() override;
  bool IsHouseFailed() override { return false; }
  int GetNextHouseLevelIndexAtFail() override;
  void Dispose() override {}

 private:
  void OnLevelEnded() {}
  void OnEnemyDefeated();
  void OnPlayerDefeated() {}
  void OnPlayerGaveUp();

  Engine::SignalBus& _signalBus;
  LevelController& _levelController;
};

// No opponent and no result: the level ends 1.5 s after the last ball, once.
class BonusLevelGameMode : public IGameMode {
 public:
  static constexpr float EndDelay = 1.5f;

  BonusLevelGameMode(Engine::SignalBus& signalBus, LevelController& levelController);
  ~BonusLevelGameMode() override;

  void Clear() override;
  bool IsHouseCompleted() override { return false; }
  bool IsHouseFailed() override { return false; }
  int GetNextHouseLevelIndexAtFail() override { return -1; }
  void Dispose() override {}

 private:
  void OnBallThrew() {}
  void OnBallsFinished();

  Engine::SignalBus& _signalBus;
  LevelController& _levelController;
  // An extra ball granted on the last throw finishes the balls a second time; the level still
  // ends only once.
  bool _endScheduled = false;
};

}  // namespace Core::Controller::Game
