/*
 * Reacts to level, turn and cup signals to run the player's half of a match. Construct and
 * SetParts must come before Start, which hooks up the handlers that OnDestroy removes again. A
 * turn flows from OnThrowTurnChanged through ScheduleNextBall to a ready thrower, then from
 * OnDragEnded to ReleaseThrow, and OnThrowTurnUsed schedules the following ball. _turnGeneration
 * ties these steps together: a delayed ball acts only if the number is still the one it was
 * scheduled under.
 */
#include "game/players/player.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "framework/routines/routine_manager.h"
#include "game/cups/cup.h"
#include "game/flow/level_controller.h"
#include "game/sides/character_animation.h"
#include "game/sides/health.h"

using namespace Signals::Level;
using namespace Signals::Logic;
using Vennik::RoutineManager;

void Player::Construct(Engine::SignalBus& signalBus, Core::Data::GameSettings& gameSettings,
                       Core::Controller::Game::LevelController& levelController,
                       Vennik::PopupSystem::Scripts::PopupManager& gamePopupManager, IDragInput& dragInput,
                       IForceCalculatorStrategy& forceCalculatorStrategy) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _levelController = &levelController;
  _gamePopupManager = &gamePopupManager;
  _dragInput = &dragInput;
  _forceCalculatorStrategy = &forceCalculatorStrategy;
}

// Start refuses to run without both parts, so this has to be called before it.
void Player::SetParts(IThrower* thrower, IDamageable* damageable) {
  _thrower = thrower;
  _damageable = damageable;
}

void Player::Start() {
  if (!_signalBus || !_dragInput || !_thrower || !_damageable) {
    Engine::Debug::LogError("Player: started without its thrower, health or services");
    return;
  }
  _signalBus->Subscribe<LevelStartedSignal>(this, &Player::OnLevelStarted);
  _signalBus->Subscribe<LevelEndedSignal>(this, &Player::OnLevelEnded);
  _signalBus->Subscribe<LevelQuitSignal>(this, &Player::OnLevelQuit);
  _signalBus->Subscribe<LevelSpawnedSignal>(this, &Player::OnLevelSpawned);
  _signalBus->Subscribe<BallEnteredToCupSignal>(this, &Player::OnBallEnteredToCup);
  _signalBus->Subscribe<BounceShotOccuredSignal>(this, &Player::OnBounceShotOccured);
  _signalBus->Subscribe<ThrowTurnChangedSignal>(this, &Player::OnThrowTurnChanged);
  _signalBus->Subscribe<ThrowTurnUsedSignal>(this, &Player::OnThrowTurnUsed);
  // The callbacks below hold a handle and test it first, so one that outlives this component does
  // nothing instead of reaching a destroyed object.
  Engine::Handle<Player> self(this);
  _dragEndedToken = _dragInput->OnDragEnded.Add([self] {
    if (self) self->OnDragEnded();
  });
  _deadToken = _damageable->OnDead().Add([self] {
    if (self) self->OnDead();
  });
  // The popup manager is optional here: without it the player still starts, but does not turn for
  // the start screen.
  if (auto* popups = _gamePopupManager.Get())
    _openingToken = popups->OnOpening.Add([self](std::type_index type) {
      if (self) self->GamePopupManager_OnOpening(type);
    });
  // Set only after the subscriptions are in place, which tells OnDestroy that there is something
  // to undo.
  _started = true;
  if (Engine::Transform* point = _thrower->ThrowPoint(); point && _gameSettings)
    point->SetPosition(_gameSettings->LauncherPosition);
}

void Player::OnDestroy() {
  // A Start that returned early subscribed to nothing, and its pointers may be null, so there is
  // nothing to take back. Clearing the flag also makes a second call harmless.
  if (!_started) return;
  _started = false;
  _signalBus->UnsubscribeAll(this);
  _dragInput->OnDragEnded.Remove(_dragEndedToken);
  // Health and popups are held by handle and may be gone before the player, so each is looked up
  // again before its token is removed.
  if (auto* damageable = _damageable.Get()) damageable->OnDead().Remove(_deadToken);
  if (auto* popups = _gamePopupManager.Get()) popups->OnOpening.Remove(_openingToken);
}

// The first test matters when both handles are empty: comparing null with null would otherwise
// count as a match.
bool Player::IsOwnThrower(const Engine::Handle<IThrower>& thrower) const {
  return thrower && thrower.Get() == _thrower.Get();
}

// Does not throw yet: it hands the thrower a callback, and ReleaseThrow works out the velocity
// when that callback runs.
void Player::OnDragEnded() {
  IThrower* thrower = _thrower.Get();
  // A swipe after the level's end throws nothing.
  if (!thrower || !thrower->CanThrow() || !_levelController || !_levelController->IsDuringLevel) return;
  Engine::Handle<Player> self(this);
  thrower->Prepare([self] {
    if (self) self->ReleaseThrow();
  });
}

void Player::ReleaseThrow() {
  IThrower* thrower = _thrower.Get();
  if (!thrower || !_dragInput || !_forceCalculatorStrategy) return;
  // Both drag positions are read at the release, not when the swipe ended.
  Engine::Vector2 v = _dragInput->DragEndScreenPosition() - _dragInput->DragStartScreenPosition();
  // The limit itself passes: a drag of (30, 40) has length 50 and throws, while (30, 39), about
  // 49.2, does not.
  if (v.magnitude() < MinimumThrowDragLength) return;
  Engine::Transform* point = thrower->ThrowPoint();
  // With no launch point the aim falls back to the world's forward direction.
  Engine::Vector3 forward = point ? point->forward() : Engine::Vector3::forward();
  Engine::Vector3 velocity = _forceCalculatorStrategy->GetForce(forward, v);
  // The strategies answer zero for a swipe they refuse.
  if (!velocity.IsFinite() || velocity == Engine::Vector3::zero()) return;
  thrower->Throw(velocity);
}

void Player::OnDead() {
  if (_signalBus) _signalBus->Fire<PlayerDefeatedSignal>();
}

// Replaces only the local y angle; x and z keep their values.
void Player::SetYaw(float degrees) {
  Engine::Vector3 e = transform()->localEulerAngles();
  transform()->SetLocalEulerAngles({e.x, degrees, e.z});
}

void Player::OnLevelStarted() { SetYaw(0.0f); }

// Turns the player round while the start screen opens; OnLevelStarted turns it back to 0. The
// comparison is skipped when no start screen type has been set.
void Player::GamePopupManager_OnOpening(std::type_index type) {
  if (CharacterScreens::StartScreen && *CharacterScreens::StartScreen == type) SetYaw(180.0f);
}

// Rebuilds the per-level data. The cups under SpawnedPlayerLevel become the targets that earn an
// extra ball, while those under SpawnedEnemyLevel are the player's own and set the damage per hit.
void Player::OnLevelSpawned(const LevelSpawnedSignal& signal) {
  _targetCups.clear();
  if (auto* rack = signal.SpawnedPlayerLevel.Get())
    for (Cup* cup : rack->GetComponentsInChildren<Cup>(false)) _targetCups.emplace_back(cup);
  size_t ownCups = 0;
  if (auto* rack = signal.SpawnedEnemyLevel.Get()) ownCups = rack->GetComponentsInChildren<Cup>(false).size();
  float max = _gameSettings ? _gameSettings->EnemyMaxHealth : 0.0f;
  if (ownCups == 0) {
    Engine::Debug::LogError("Player: the player's own rack has no cup; one hit ends the level");
    _healthDecreaseAmount = max;
  } else {
    // Health is shared evenly among the own cups, so losing them all uses it up: a maximum of 100
    // with 10 cups gives 10 a hit. The branch above keeps a count of zero out of this division.
    _healthDecreaseAmount = max / static_cast<float>(ownCups);
  }
  if (auto* damageable = _damageable.Get()) damageable->Setup(max);
}

void Player::OnLevelQuit() {
  // Makes a ball still waiting in ScheduleNextBall stale, so it cannot set up the thrower again
  // after Clear.
  ++_turnGeneration;
  if (auto* thrower = _thrower.Get()) thrower->Clear();
}

void Player::OnLevelEnded() {
  ++_turnGeneration;
  if (auto* thrower = _thrower.Get()) thrower->Clear();
}

// The generation is copied now and compared when the delay is over. If a turn scheduled at
// generation 3 is followed by a turn change, the counter reads 4 and the callback returns without
// touching the thrower.
void Player::ScheduleNextBall(bool onlyWhileBallsRemain) {
  Engine::Handle<Player> self(this);
  int generation = _turnGeneration;
  RoutineManager::DoAfterGivenTime(NextBallDelay, [self, generation, onlyWhileBallsRemain] {
    if (!self || self->_turnGeneration != generation) return;
    IThrower* thrower = self->_thrower.Get();
    if (!thrower) return;
    // Read after the delay, so a ball granted by a bounce shot in the meantime counts.
    if (onlyWhileBallsRemain && thrower->RemainingBallAmount() <= 0) return;
    thrower->EnableThrow(true);
    thrower->Setup();
  });
}

void Player::OnThrowTurnChanged(const ThrowTurnChangedSignal& signal) {
  IThrower* thrower = _thrower.Get();
  if (!thrower) return;
  // Raised before the ownership test, so a pending ball is dropped whether the new turn is the
  // player's or the opponent's.
  ++_turnGeneration;
  if (!IsOwnThrower(signal.Thrower)) {
    thrower->Clear();
    return;
  }
  // Training is tested first, then bonus, and the current house supplies the count only when
  // neither applies.
  int count = 0;
  if (_levelController->IsInTrainingLevel()) {
    count = UnlimitedBallAmount;
  } else if (_levelController->IsInBonusLevel()) {
    count = _gameSettings->BonusLevelThrowCount;
  } else if (_levelController->CurrentHouse) {
    count = _levelController->CurrentHouse->TotalThrowCount;
  } else {
    Engine::Debug::LogError("Player: no current house to read the turn's ball count from");
  }
  thrower->Initialize(count);
  // Throwing stays off until the scheduled callback turns it on, so a swipe during the pause is
  // ignored by OnDragEnded.
  thrower->EnableThrow(false);
  ScheduleNextBall(false);
}

void Player::OnThrowTurnUsed(const ThrowTurnUsedSignal& signal) {
  if (!IsOwnThrower(signal.Thrower)) return;
  _thrower->EnableThrow(false);
  ScheduleNextBall(true);
}

// Rewards only cups recorded by OnLevelSpawned; a bounce into another cup changes nothing.
void Player::OnBounceShotOccured(const BounceShotOccuredSignal& signal) {
  IThrower* thrower = _thrower.Get();
  Cup* entered = signal.EnteredCup.Get();
  if (!thrower || !entered) return;
  bool target =
      std::any_of(_targetCups.begin(), _targetCups.end(), [&](const Engine::Handle<Cup>& c) { return c == entered; });
  if (!target) return;
  // With no balls left, the callback from OnThrowTurnUsed gives up without enabling the thrower,
  // so it is made ready here.
  if (thrower->RemainingBallAmount() == 0) {
    thrower->EnableThrow(true);
    thrower->Setup();
  }
  thrower->IncreaseBallAmount(1);
}

// Runs the check one fixed step after the signal. A ball this thrower threw costs the player
// nothing; another ball takes one cup's share of health. The level is tested after the wait too,
// so a hit is dropped if play ended in between.
void Player::OnBallEnteredToCup(const BallEnteredToCupSignal& signal) {
  Engine::Handle<Player> self(this);
  Engine::Handle<Ball> ball = signal.Ball;
  RoutineManager::DoAfterFixedStep([self, ball] {
    if (!self) return;
    IThrower* thrower = self->_thrower.Get();
    if (!thrower || thrower->IsThrewBall(ball.Get())) return;
    if (!self->_levelController || !self->_levelController->IsDuringLevel) return;
    if (auto* damageable = self->_damageable.Get()) damageable->TakeDamage(self->_healthDecreaseAmount);
  });
}
