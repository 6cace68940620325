#pragma once
// The contracts between the match's logic and the sides: throwers, the drag input, the force
// strategies and the opponent's aim. The sides implement them as scene components or services.

#include <functional>

#include "engine/core/math.h"
#include "framework/extensions/multicast_action.h"

namespace Engine {
class Transform;
}
class Ball;

// A side's thrower: counts the balls of a turn and launches them.
class IThrower {
 public:
  virtual ~IThrower() = default;
  Vennik::Extensions::MulticastAction<int> OnThrew;  // remaining ball amount
  Vennik::Extensions::MulticastAction<> OnBallsFinished;
  Vennik::Extensions::MulticastAction<int> OnBallAmountChanged;

  virtual bool CanThrow() const = 0;
  virtual int RemainingBallAmount() const = 0;
  virtual int TotalBallAmount() const = 0;
  virtual Ball* CurrentBall() const = 0;
  virtual Engine::Transform* ThrowPoint() const = 0;
  virtual void EnableThrow(bool status) = 0;
  virtual bool IsThrewBall(const Ball* ball) const = 0;
  virtual void Initialize(int totalBallAmount) = 0;
  virtual void Setup() = 0;
  virtual void Prepare(std::function<void()> onPrepared) = 0;
  virtual void Throw(Engine::Vector3 velocity) = 0;
  virtual void IncreaseBallAmount(int increaseAmount) = 0;
  virtual void Clear() = 0;
};

// Marks the player's side: the turn controller takes the thrower on the same object as the
// player's thrower. The player's side component implements it.
class IPlayerSide {
 public:
  virtual ~IPlayerSide() = default;
};

class IInput {
 public:
  virtual ~IInput() = default;
  virtual bool IsDuringInteraction() const = 0;
  virtual float Horizontal() const = 0;
  virtual float Vertical() const = 0;
  virtual void SetActive(bool status) = 0;
};

// One drag at a time, in 1080 x 1920 reference units (origin bottom left, y up).
class IDragInput : public IInput {
 public:
  Vennik::Extensions::MulticastAction<> OnDragStarted;
  Vennik::Extensions::MulticastAction<> OnDragEnded;
  virtual Engine::Vector2 DragStartScreenPosition() const = 0;
  virtual Engine::Vector2 DragCurrentScreenPosition() const = 0;
  virtual Engine::Vector2 DragEndScreenPosition() const = 0;
  virtual Engine::Vector2 DragScreenVector() const { return DragCurrentScreenPosition() - DragStartScreenPosition(); }
};

// Turns a swipe into a launch velocity.
class IForceCalculatorStrategy {
 public:
  virtual ~IForceCalculatorStrategy() = default;
  // The launch velocity; a swipe that gives no finite velocity yields none (the caller throws
  // nothing).
  virtual Engine::Vector3 GetForce(Engine::Vector3 startPoint, Engine::Vector2 dragScreenVector) = 0;
  virtual float GetNormalizedForceAmount(Engine::Vector2 dragScreenVector) = 0;
};

class IEnemyAiStrategy {
 public:
  virtual ~IEnemyAiStrategy() = default;
  virtual int GetTotalAiPoint() = 0;
  virtual float GetAiPointPercentage() = 0;
  virtual float GetThrowTime() = 0;
  virtual Engine::Vector3 GetThrowForce(Engine::Vector3 startPoint) = 0;
};
