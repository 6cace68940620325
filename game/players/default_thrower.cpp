/*
 * Takes a ball from pool to flight in stages: Initialize sets the count, Setup parks a ball at the
 * launch point, Prepare waits for the animation's release callback, and Throw schedules Launch
 * after a fixed step. Initialize and Setup have to come before Throw, which otherwise finds no
 * count or no ball and returns. Throw and Launch both check the ball against the active list,
 * which Clear empties as it hands the balls back.
 */
#include "game/players/default_thrower.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "framework/routines/routine_manager.h"
#include "game/sides/character_animation.h"
#include "game/signals/signals.h"

using Vennik::RoutineManager;

void DefaultThrower::Construct(Engine::SignalBus& signalBus, Ball::Pool& ballPool) {
  _signalBus = &signalBus;
  _ballPool = &ballPool;
}

void DefaultThrower::SetThrowPosition(Engine::Transform* throwPosition) { _throwPosition = throwPosition; }

// The search result is cached, and a destroyed launch point empties the handle, so the next call
// searches again. The first tagged object met wins; the thrower's own object is skipped even if it
// carries the tag.
Engine::Transform* DefaultThrower::ThrowPoint() const {
  if (auto* t = _throwPosition.Get()) return t;
  Engine::Transform* found = nullptr;
  gameObject()->Walk(
      [&](Engine::GameObject& o) {
        if (!found && &o != gameObject() && o.CompareTag(LaunchPointTag)) found = o.transform();
      },
      true);
  if (found) _throwPosition = found;
  return found;
}

ICharacterAnimation* DefaultThrower::CharacterAnimation() const {
  // Both handles must be alive for the cached figure to count, so once the old figure is destroyed
  // the next call looks for its successor.
  if (auto* a = _characterAnimation.Get(); a && _characterAnimationObject) return a;
  auto* first = gameObject()->GetComponentInChildren<ICharacterAnimation>(true);
  if (!first) return nullptr;
  auto* component = dynamic_cast<Engine::Component*>(first);
  _characterAnimationObject = component ? component->gameObject() : nullptr;
  Engine::GameObject* object = _characterAnimationObject.Get();
  _characterAnimation = object ? object->GetComponentInChildren<ICharacterAnimation>(true) : first;
  return _characterAnimation.Get();
}

bool DefaultThrower::IsThrewBall(const Ball* ball) const {
  if (!ball) return false;
  return std::any_of(_activeBalls.begin(), _activeBalls.end(),
                     [&](const Engine::Handle<Ball>& b) { return b == ball; });
}

void DefaultThrower::Initialize(int totalBallAmount) { _remainingBallAmount = _totalBallAmount = totalBallAmount; }

void DefaultThrower::Setup() {
  if (!_ballPool) {
    Engine::Debug::LogError("DefaultThrower: no ball pool to take a ball from");
    return;
  }
  Engine::Transform* launchPoint = ThrowPoint();
  if (!launchPoint) {
    Engine::Debug::LogError("DefaultThrower: no launch point under " + gameObject()->name());
    return;
  }
  Ball* ball = _ballPool->Spawn();
  if (!ball) return;
  _currentBall = ball;
  ball->transform()->SetParent(launchPoint, false);
  ball->transform()->SetLocalPosition(Engine::Vector3::zero());
  // Movement stays off while the ball sits in the hand; Launch turns it back on.
  ball->EnableMovement(false);
  ball->gameObject()->SetActive(true);
  // Being in this list makes IsThrewBall accept the ball and lets Clear return it to the pool.
  _activeBalls.emplace_back(ball);
}

void DefaultThrower::IncreaseBallAmount(int increaseAmount) {
  _remainingBallAmount += increaseAmount;
  OnBallAmountChanged.Invoke(_remainingBallAmount);
}

void DefaultThrower::Prepare(std::function<void()> onPrepared) {
  if (!_canThrow) return;
  ICharacterAnimation* animation = CharacterAnimation();
  if (!animation) {
    Engine::Debug::LogError("DefaultThrower: no character animation under " + gameObject()->name());
    return;
  }
  _onPrepared = std::move(onPrepared);
  if (!_listenerRegistered) {
    _listenerRegistered = true;
    Engine::Handle<DefaultThrower> self(this);
    animation->ThrowPointListener([self] {
      if (!self) return;
      // The flag and the stored callback are reset before pending runs, so the callback may itself
      // call Prepare and register a new listener.
      self->_listenerRegistered = false;
      auto pending = std::move(self->_onPrepared);
      self->_onPrepared = nullptr;
      if (pending) pending();
    });
  }
  animation->PlayThrow();
}

void DefaultThrower::Throw(Engine::Vector3 velocity) {
  if (!_canThrow || _remainingBallAmount <= 0 || _launchPending) return;
  Ball* ball = _currentBall.Get();
  // Only a ball this thrower holds, still in play, leaves the hand.
  if (!ball || !ball->gameObject()->activeInHierarchy() || !IsThrewBall(ball) || ball->IsThrown()) return;
  if (!velocity.IsFinite()) {
    Engine::Debug::LogError("DefaultThrower: a launch velocity that is not finite is refused");
    return;
  }
  ball->transform()->SetParent(nullptr, true);
  ball->SetVelocity(Engine::Vector3::zero());
  // Until Launch or Clear resets this, further Throw calls return early, so one ball is not
  // scheduled twice.
  _launchPending = true;
  Engine::Handle<DefaultThrower> self(this);
  int generation = _generation;
  RoutineManager::DoAfterFixedStep([self, generation, velocity] {
    if (!self || self->_generation != generation) return;
    self->Launch(velocity);
  });
}

void DefaultThrower::Launch(Engine::Vector3 velocity) {
  _launchPending = false;
  Ball* ball = _currentBall.Get();
  // The ball may have been switched off during the wait; the launch is then dropped without
  // spending a ball from the count.
  if (!ball || !IsThrewBall(ball) || !ball->gameObject()->activeInHierarchy()) return;
  // The count drops before anyone is told, so listeners read the new value. With 2 balls left, the
  // first launch reports 1; the second reports 0 and then announces the finish.
  _remainingBallAmount -= 1;
  OnBallAmountChanged.Invoke(_remainingBallAmount);
  ball->EnableMovement(true);
  ball->SetVelocity(velocity);
  if (_signalBus)
    _signalBus->Fire(Signals::Logic::BallThrewSignal(Engine::Handle<Ball>(ball), Engine::Handle<IThrower>(this)));
  OnThrew.Invoke(_remainingBallAmount);
  if (_remainingBallAmount <= 0) {
    OnBallsFinished.Invoke();
    if (_signalBus) _signalBus->Fire<Signals::Logic::BallsFinishedSignal>();
  }
}

void DefaultThrower::Clear() {
  ++_generation;
  _launchPending = false;
  _onPrepared = nullptr;
  // The list is emptied before the balls go back, so IsThrewBall already answers false during each
  // despawn. _currentBall still points at its old ball, and Throw rejects it through that same
  // check.
  auto balls = std::move(_activeBalls);
  _activeBalls.clear();
  // A ball a cup took is only switched off there: it still goes back to the pool.
  for (auto& b : balls)
    if (Ball* ball = b.Get(); ball && _ballPool) _ballPool->Despawn(ball);
}
