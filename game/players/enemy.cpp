/*
 * Drives the opponent from signals: a level load refills its health, a newly spawned rack fixes
 * what one hit costs, and its turn starts a chain of wait, animation and throw. That chain carries
 * the value of _turnGeneration it began with, so bumping the number turns leftover callbacks into
 * no-ops. The second component keeps at most one figure under its transform and changes it when a
 * match search or a level starts. Both need Construct before Start, and Enemy also needs SetParts,
 * because Start subscribes to nothing when the bus or a part is missing.
 */
#include "game/players/enemy.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "framework/routines/routine_manager.h"
#include "game/cups/cup.h"
#include "game/flow/level_controller.h"
#include "game/sides/health.h"

using namespace Signals::Level;
using namespace Signals::Logic;
using Vennik::RoutineManager;

void Enemy::Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                      Core::Controller::Game::LevelController& levelController, IEnemyAiStrategy& enemyAiStrategy) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _levelController = &levelController;
  _enemyAiStrategy = &enemyAiStrategy;
}

void Enemy::SetParts(IThrower* thrower, IDamageable* damageable) {
  _thrower = thrower;
  _damageable = damageable;
}

void Enemy::Start() {
  if (!_signalBus || !_thrower || !_damageable) {
    Engine::Debug::LogError("Enemy: started without its thrower, health or services");
    return;
  }
  _signalBus->Subscribe<LevelLoadedSignal>(this, &Enemy::OnLevelLoaded);
  _signalBus->Subscribe<LevelSpawnedSignal>(this, &Enemy::OnLevelSpawned);
  _signalBus->Subscribe<BallEnteredToCupSignal>(this, &Enemy::OnBallEnteredToCup);
  _signalBus->Subscribe<ThrowTurnChangedSignal>(this, &Enemy::OnThrowTurnChanged);
  _signalBus->Subscribe<ThrowTurnUsedSignal>(this, &Enemy::OnThrowTurnUsed);
  _signalBus->Subscribe<PlayerDefeatedSignal>(this, &Enemy::OnPlayerDefeated);
  _signalBus->Subscribe<LevelEndedSignal>(this, &Enemy::OnLevelEnded);
  // Quitting a level needs the same cleanup as ending one, so both signals share a handler.
  _signalBus->Subscribe<LevelQuitSignal>(this, &Enemy::OnLevelEnded);
  Engine::Handle<Enemy> self(this);
  // This listener sits on the health object rather than the bus, so UnsubscribeAll does not cover
  // it. The token is kept for OnDestroy to remove it.
  _deadToken = _damageable->OnDead().Add([self] {
    if (self) self->OnDead();
  });
  _started = true;
}

void Enemy::OnDestroy() {
  // When Start gave up early there is nothing to undo, and _signalBus may be null.
  if (!_started) return;
  _started = false;
  _signalBus->UnsubscribeAll(this);
  if (auto* damageable = _damageable.Get()) damageable->OnDead().Remove(_deadToken);
}

// An empty handle is never the own thrower, even when _thrower is empty too; comparing the
// pointers alone would match null with null.
bool Enemy::IsOwnThrower(const Engine::Handle<IThrower>& thrower) const {
  return thrower && thrower.Get() == _thrower.Get();
}

void Enemy::OnLevelLoaded(const LevelLoadedSignal&) {
  // A throw still waiting from the previous level must not fire into this one, so its generation
  // is outdated before the balls are cleared.
  ++_turnGeneration;
  _throwPending = false;
  if (auto* thrower = _thrower.Get()) thrower->Clear();
  if (auto* damageable = _damageable.Get()) damageable->Setup(_gameSettings->EnemyMaxHealth);
}

void Enemy::OnLevelSpawned(const LevelSpawnedSignal& signal) {
  // The spawner may announce the racks before or after this side hears of the level load; a
  // revive rebuilds only the player's rack, so the opponent's rack is counted once per object.
  Engine::GameObject* rack = signal.SpawnedPlayerLevel.Get();
  if (!rack || rack == _countedRack.Get()) return;
  _countedRack = rack;
  size_t cups = rack->GetComponentsInChildren<Cup>(false).size();
  float max = _gameSettings->EnemyMaxHealth;
  if (cups == 0) {
    Engine::Debug::LogError("Enemy: the opponent's rack has no cup; one hit ends the level");
    _healthDecreaseAmount = max;
  } else {
    // Health is split evenly over the cups, so clearing the rack uses it all up: with a maximum of
    // 100 and 10 cups, each hit takes 10.
    _healthDecreaseAmount = max / static_cast<float>(cups);
  }
}

void Enemy::OnBallEnteredToCup(const BallEnteredToCupSignal& signal) {
  IThrower* thrower = _thrower.Get();
  // Balls from the opponent's own thrower do it no harm; a ball that thrower does not list counts
  // as a hit against it.
  if (!thrower || thrower->IsThrewBall(signal.Ball.Get())) return;
  if (auto* damageable = _damageable.Get()) {
    damageable->TakeDamage(_healthDecreaseAmount);
    Engine::Debug::Log("Enemy Took Damage");
  }
}

void Enemy::OnThrowTurnChanged(const ThrowTurnChangedSignal& signal) {
  IThrower* thrower = _thrower.Get();
  if (!thrower) return;
  ++_turnGeneration;
  // The flag has to be reset before ThrowSequence below, which returns at once while a throw is
  // marked as waiting.
  _throwPending = false;
  if (!IsOwnThrower(signal.Thrower)) {
    thrower->Clear();
    return;
  }
  int count = 0;
  if (_levelController->IsInBonusLevel())
    count = _gameSettings->BonusLevelThrowCount;
  else if (_levelController->CurrentHouse)
    count = _levelController->CurrentHouse->TotalThrowCount;
  else
    Engine::Debug::LogError("Enemy: no current house to read the turn's ball count from");
  // The count is set before the first ball is placed, since Throw refuses to launch while no balls
  // remain.
  thrower->Initialize(count);
  thrower->Setup();
  ThrowSequence();
}

void Enemy::OnThrowTurnUsed(const ThrowTurnUsedSignal& signal) {
  IThrower* thrower = _thrower.Get();
  // Each used throw places the next ball until the count runs out. With 2 balls, the turn change
  // places the first, this handler places the second when 1 remains, and at 0 it stops.
  if (!thrower || !IsOwnThrower(signal.Thrower) || thrower->RemainingBallAmount() <= 0) return;
  thrower->Setup();
  ThrowSequence();
}

void Enemy::ThrowSequence() {
  // One throw waits at a time: a second request while one waits is the same throw.
  if (_throwPending) return;
  _throwPending = true;
  Engine::Handle<Enemy> self(this);
  // The generation is copied into both callbacks and compared in each, because the turn can move
  // on during the timed wait or later, while the animation plays.
  int generation = _turnGeneration;
  RoutineManager::DoAfterGivenTime(_enemyAiStrategy->GetThrowTime(), [self, generation] {
    if (!self || self->_turnGeneration != generation) return;
    IThrower* thrower = self->_thrower.Get();
    if (!thrower) return;
    thrower->Prepare([self, generation] {
      if (!self || self->_turnGeneration != generation) return;
      // Cleared before the throw is attempted, so a missing launch point does not block later
      // requests.
      self->_throwPending = false;
      IThrower* t = self->_thrower.Get();
      Engine::Transform* point = t ? t->ThrowPoint() : nullptr;
      if (!point) return;
      // The force is asked for at the moment of release, so it starts from where the launch point
      // is then, not where it was when the wait began.
      Engine::Vector3 velocity = self->_enemyAiStrategy->GetThrowForce(point->position());
      t->Throw(velocity);
    });
  });
}

void Enemy::OnPlayerDefeated() {
  ++_turnGeneration;
  _throwPending = false;
  if (auto* thrower = _thrower.Get()) {
    // Clear alone would let a later Prepare or Throw go ahead; with throwing disabled both return
    // early until it is enabled again.
    thrower->EnableThrow(false);
    thrower->Clear();
  }
}

void Enemy::OnLevelEnded() {
  ++_turnGeneration;
  _throwPending = false;
  // The ball in the figure's hand goes back to the pool with the rest until the next level.
  if (auto* thrower = _thrower.Get()) thrower->Clear();
}

void Enemy::OnDead() {
  if (_signalBus) _signalBus->Fire(EnemyDefeatedSignal(Engine::Handle<Enemy>(this)));
  Engine::Debug::Log("Enemy Defeated");
}

// ---- figure ----------------------------------------------------------------------------------

void EnemyVisualBehaviour::Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                                     Core::Data::EnemyVisualContainer& enemyContainer,
                                     Core::Controller::Game::LevelController& levelController) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _enemyContainer = &enemyContainer;
  _levelController = &levelController;
}

void EnemyVisualBehaviour::Start() {
  if (!_signalBus) {
    Engine::Debug::LogError("EnemyVisualBehaviour: started without its signal bus");
    return;
  }
  Engine::Handle<EnemyVisualBehaviour> self(this);
  _signalBus->Subscribe<MatchUpSearchStartedSignal>(this, &EnemyVisualBehaviour::ReplaceVisual);
  _signalBus->Subscribe<LevelStartedSignal>(this, &EnemyVisualBehaviour::OnLevelStarted);
  _started = true;
}

void EnemyVisualBehaviour::OnDestroy() {
  if (_started) _signalBus->UnsubscribeAll(this);
  _started = false;
}

// Resetting the handle as well makes a repeated call harmless when no figure is shown.
void EnemyVisualBehaviour::DestroyVisual() {
  if (auto* visual = _currentVisual.Get()) Engine::DestroyImmediate(visual);
  _currentVisual.Reset();
}

// The old figure goes first, so two never stand together. If no new one can be made, the place
// stays empty and CurrentVisual returns null.
void EnemyVisualBehaviour::ReplaceVisual() {
  DestroyVisual();
  if (!_enemyContainer) return;
  Core::Data::ObjectTemplate figure = _enemyContainer->GetRandomEnemy();
  if (!figure) {
    Engine::Debug::LogError("EnemyVisualBehaviour: the opponent figure list is empty");
    return;
  }
  Engine::GameObject* visual = figure.Instantiate(transform());
  if (!visual) return;
  visual->transform()->SetLocalPosition(Engine::Vector3::zero());
  _currentVisual = visual;
}

void EnemyVisualBehaviour::OnLevelStarted() {
  if (_levelController->IsInTrainingLevel() || _levelController->IsInBonusLevel()) {
    DestroyVisual();
    return;
  }
  // With the match-up screen on, the figure was already picked when the search started, and
  // picking again here could swap the opponent the player was just shown. Without that screen,
  // this is where the figure is chosen.
  if (!_gameSettings->MatchUpScreenEnabled) ReplaceVisual();
}

namespace Core::Players {
void RegisterOpponentTemplates(Engine::TemplateRegistry& templates, const Data::EnemyVisualContainer& container) {
  for (const std::string& path : container.EnemyDirs()) {
    // Templates already registered are kept, and a path listed twice is registered once.
    if (templates.Has(path)) continue;
    // The object is named after the last path segment, so "a/b/c" gives "c". Without a slash,
    // find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole string.
    std::string name = path.substr(path.find_last_of('/') + 1);
    templates.Register(path, [name](Engine::Transform* parent) { return Engine::GameObject::Create(name, parent); });
  }
}
}  // namespace Core::Players
