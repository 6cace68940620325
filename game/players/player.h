#pragma once
// The player's side of a match: gives its thrower each turn's balls, throws when a swipe ends,
// grants an extra ball for a bounce shot into the opponent's rack, takes the opponent's hits and
// reports the player's defeat.

#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/flow/level_controller.h"
#include "game/signals/signals.h"
#include "game/throwing/throwing_interfaces.h"

class Cup;
class IDamageable;

class Player : public Engine::Component, public IPlayerSide, public Engine::Injectable<Player> {
 public:
  static constexpr float NextBallDelay = 0.5f;
  static constexpr float MinimumThrowDragLength = 50.0f;
  static constexpr int UnlimitedBallAmount = 2147483647;

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Core::Data::GameSettings, Core::Controller::Game::LevelController,
                   Engine::WithId<Vennik::PopupSystem::Scripts::PopupManager, Core::Data::BindingIds::GamePopupManager>,
                   IDragInput, IForceCalculatorStrategy>;
  void Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                 Core::Controller::Game::LevelController& levelController,
                 Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager, IDragInput& dragInput,
                 IForceCalculatorStrategy& forceCalculatorStrategy);
  // Scene data: the player's thrower and health.
  void SetParts(IThrower* thrower, IDamageable* damageable);

  IThrower* Thrower() const { return _thrower.Get(); }
  float HealthDecreaseAmount() const { return _healthDecreaseAmount; }
  const std::vector<Engine::Handle<Cup>>& TargetCups() const { return _targetCups; }

  void Start() override;
  void OnDestroy() override;

  // The release action: a drag of 50 reference units or more throws.
  void ReleaseThrow();

 private:
  void OnDragEnded();
  void OnDead();
  void OnLevelStarted();
  void OnLevelEnded();
  void OnLevelQuit();
  void OnLevelSpawned(const Signals::Level::LevelSpawnedSignal& signal);
  void OnBallEnteredToCup(const Signals::Logic::BallEnteredToCupSignal& signal);
  void OnBounceShotOccured(const Signals::Logic::BounceShotOccuredSignal& signal);
  void OnThrowTurnChanged(const Signals::Logic::ThrowTurnChangedSignal& signal);
  void OnThrowTurnUsed(const Signals::Logic::ThrowTurnUsedSignal& signal);
  void GamePopupManager_OnOpening(std::type_index type);
  void SetYaw(float degrees);
  // The next ball after a pause; a later turn or a level end makes it stale.
  void ScheduleNextBall(bool onlyWhileBallsRemain);
  bool IsOwnThrower(const Engine::Handle<IThrower>& thrower) const;

  Engine::Handle<IThrower> _thrower;
  Engine::Handle<IDamageable> _damageable;
  Engine::SignalBus* _signalBus = nullptr;
  Core::Data::GameSettings* _gameSettings = nullptr;
  Core::Controller::Game::LevelController* _levelController = nullptr;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> _gamePopupManager;
  IDragInput* _dragInput = nullptr;
  IForceCalculatorStrategy* _forceCalculatorStrategy = nullptr;
  float _healthDecreaseAmount = 0.0f;
  std::vector<Engine::Handle<Cup>> _targetCups;
  bool _started = false;
  int _dragEndedToken = 0;
  int _deadToken = 0;
  int _openingToken = 0;
  int _turnGeneration = 0;
};
