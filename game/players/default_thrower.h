#pragma once
// The thrower of both sides: counts a turn's balls, holds the next one at the launch point, lets
// the side's figure time the release and launches the ball one physics step later.

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "game/ball/ball.h"
#include "game/throwing/throwing_interfaces.h"

class ICharacterAnimation;

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

class DefaultThrower : public Engine::Component, public IThrower, public Engine::Injectable<DefaultThrower> {
 public:
  static constexpr const char* LaunchPointTag = "LaunchPoint";

  void Construct(Engine::SignalBus& signalBus, Ball::Pool& ballPool);
  // Scene data: the launch point, when it is not a child tagged "LaunchPoint".
  void SetThrowPosition(Engine::Transform* throwPosition);

  bool CanThrow() const override { return _canThrow; }
  int RemainingBallAmount() const override { return _remainingBallAmount; }
  int TotalBallAmount() const override { return _totalBallAmount; }
  Ball* CurrentBall() const override { return _currentBall.Get(); }
  Engine::Transform* ThrowPoint() const override;
  void EnableThrow(bool status) override { _canThrow = status; }
  bool IsThrewBall(const Ball* ball) const override;
  void Initialize(int totalBallAmount) override;
  void Setup() override;
  void Prepare(std::function<void()> onPrepared) override;
  void Throw(Engine::Vector3 velocity) override;
  void IncreaseBallAmount(int increaseAmount) override;
  void Clear() override;

  // Balls spawned since the last Clear, the waiting one included.
  size_t ActiveBallCount() const { return _activeBalls.size(); }
  bool IsLaunchPending() const { return _launchPending; }

 private:
  ICharacterAnimation* CharacterAnimation() const;
  void Launch(Engine::Vector3 velocity);

  Engine::SignalBus* _signalBus = nullptr;
  Ball::Pool* _ballPool = nullptr;
  bool _canThrow = false;
  int _remainingBallAmount = 0;
  int _totalBallAmount = 0;
  Engine::Handle<Ball> _currentBall;
  mutable Engine::Handle<Engine::Transform> _throwPosition;
  mutable Engine::Handle<Engine::GameObject> _characterAnimationObject;
  mutable Engine::Handle<ICharacterAnimation> _characterAnimation;
  std::vector<Engine::Handle<Ball>> _activeBalls;
  // Only the latest request waits for the release, and the figure holds one callback of ours at
  // a time, so a release that never came does not throw twice later.
  std::function<void()> _onPrepared;
  bool _listenerRegistered = false;
  bool _launchPending = false;
  // Bumped by Clear: a launch or release scheduled before it is dropped.
  int _generation = 0;
};
