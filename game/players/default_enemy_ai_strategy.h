#pragma once
// The opponent's aim: when it throws, which standing cup it aims at and how far off, and the
// stored AI points that rise with the player's wins and fall with its losses.

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/ai_settings.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"

class Cup;

namespace Core::Controller::Game {
class LevelController;
class TournamentController;
}  // namespace Core::Controller::Game

namespace Core::Ai {

class DefaultEnemyAiStrategy : public IEnemyAiStrategy {
 public:
  static constexpr const char* TotalAiPointKey = "TotalAiPointKey";
  static constexpr float MinThrowTime = 0.25f;
  static constexpr float AimBeyondCup = 0.5f;
  static constexpr float ThrowAngle = 45.0f;
  static constexpr float SemiFinalMarginFactor = 0.85f;
  static constexpr float FinalMarginFactor = 0.6f;

  using Inject = Engine::Deps<Engine::SignalBus, Data::AiSettings, Controller::Game::TournamentController,
                              Controller::Game::LevelController>;
  DefaultEnemyAiStrategy(Engine::SignalBus& signalBus, Data::AiSettings& aiSettings,
                         Controller::Game::TournamentController& tournamentController,
                         Controller::Game::LevelController& levelController);
  ~DefaultEnemyAiStrategy() override;
  DefaultEnemyAiStrategy(const DefaultEnemyAiStrategy&) = delete;
  DefaultEnemyAiStrategy& operator=(const DefaultEnemyAiStrategy&) = delete;

  int GetTotalAiPoint() override;
  float GetAiPointPercentage() override;
  float GetThrowTime() override;
  Engine::Vector3 GetThrowForce(Engine::Vector3 startPoint) override;

  float GetHouseAimMarginOfError();
  void IncreaseAiPoint();
  void DecreaseAiPoint();

  float AimMarginOfError() const { return _aimMarginOfError; }
  // The cups still standing in the rack the opponent throws at.
  std::vector<Cup*> Cups() const;

 private:
  void OnLevelLoaded(const Signals::Level::LevelLoadedSignal& signal);
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal);
  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);

  Engine::SignalBus& _signalBus;
  Data::AiSettings& _aiSettings;
  Controller::Game::TournamentController& _tournamentController;
  Controller::Game::LevelController& _levelController;
  void SetTotalAiPoint(int points);  // through to the store

  std::vector<Engine::Handle<Cup>> _cups;
  float _aimMarginOfError = 1.0f;
  // The stored points as last read or written, valid while the preferences' change stamp is
  // still _aiPointStamp.
  bool _aiPointKnown = false;
  int _aiPoint = 0;
  uint64_t _aiPointStamp = 0;
};

}  // namespace Core::Ai
