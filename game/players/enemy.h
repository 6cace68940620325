#pragma once
// The opponent's side: its health per level, the damage of the player's hits, its defeat, and
// its throws in its turns; and the figure swapped in for each match.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "game/data/enemy_visual_container.h"
#include "game/data/game_settings.h"
#include "game/flow/level_controller.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"

class IDamageable;

class Enemy : public Engine::Component, public Engine::Injectable<Enemy> {
 public:
  void Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                 Core::Controller::Game::LevelController& levelController, IEnemyAiStrategy& enemyAiStrategy);
  // Scene data: the opponent's thrower and health.
  void SetParts(IThrower* thrower, IDamageable* damageable);

  IThrower* Thrower() const { return _thrower.Get(); }
  float HealthDecreaseAmount() const { return _healthDecreaseAmount; }
  // A release is waiting for the figure's throw (or a throw time is running).
  bool IsThrowPending() const { return _throwPending; }

  void Start() override;
  void OnDestroy() override;

 private:
  void OnLevelLoaded(const Signals::Level::LevelLoadedSignal& signal);
  void OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal);
  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);
  void OnThrowTurnChanged(const Signals::Logic::ThrowTurnChangedSignal& signal);
  void OnThrowTurnUsed(const Signals::Logic::ThrowTurnUsedSignal& signal);
  void OnPlayerDefeated();
  void OnLevelEnded();
  void OnDead();
  void ThrowSequence();
  bool IsOwnThrower(const Engine::Handle<IThrower>& thrower) const;

  Engine::Handle<IThrower> _thrower;
  Engine::Handle<IDamageable> _damageable;
  Engine::SignalBus* _signalBus = nullptr;
  Core::Data::GameSettings* _gameSettings = nullptr;
  Core::Controller::Game::LevelController* _levelController = nullptr;
  IEnemyAiStrategy* _enemyAiStrategy = nullptr;
  float _healthDecreaseAmount = 0.0f;
  Engine::Handle<Engine::GameObject> _countedRack;
  bool _throwPending = false;
  bool _started = false;
  int _deadToken = 0;
  // Bumped whenever the turn or the level moves on: a waiting throw of an older one is dropped.
  int _turnGeneration = 0;
};

class EnemyVisualBehaviour : public Engine::Component, public Engine::Injectable<EnemyVisualBehaviour> {
 public:
  void Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                 Core::Data::EnemyVisualContainer& enemyContainer,
                 Core::Controller::Game::LevelController& levelController);

  Engine::GameObject* CurrentVisual() const { return _currentVisual.Get(); }
  void ReplaceVisual();

  void Start() override;
  void OnDestroy() override;

 private:
  void OnLevelStarted();
  void DestroyVisual();

  Engine::SignalBus* _signalBus = nullptr;
  Core::Data::GameSettings* _gameSettings = nullptr;
  Core::Data::EnemyVisualContainer* _enemyContainer = nullptr;
  Core::Controller::Game::LevelController* _levelController = nullptr;
  Engine::Handle<Engine::GameObject> _currentVisual;
  bool _started = false;
};

namespace Core::Players {
// An empty stand-in model for every opponent path of the catalogue that has no template yet.
void RegisterOpponentTemplates(Engine::TemplateRegistry& templates, const Data::EnemyVisualContainer& container);
}  // namespace Core::Players
