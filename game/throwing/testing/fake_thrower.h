#pragma once
// Test doubles for the sides: a thrower that only counts its balls, raising its events as the
// real thrower does, and a player-side marker.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Throwing::Testing {

class FakeThrower : public Engine::Component, public IThrower {
 public:
  bool CanThrow() const override { return canThrow; }
  int RemainingBallAmount() const override { return remaining; }
  int TotalBallAmount() const override { return total; }
  Ball* CurrentBall() const override { return nullptr; }
  Engine::Transform* ThrowPoint() const override { return transform(); }
  void EnableThrow(bool status) override { canThrow = status; }
  bool IsThrewBall(const Ball*) const override { return false; }
  void Initialize(int totalBallAmount) override { remaining = totalBallAmount; }
  void Setup() override {}
  void Prepare(std::function<void()> onPrepared) override { onPrepared(); }
  // Like the real thrower once its ball is launched.
  void Throw(Engine::Vector3) override {
    --remaining;
    OnBallAmountChanged.Invoke(remaining);
    OnThrew.Invoke(remaining);
    if (remaining <= 0) OnBallsFinished.Invoke();
  }
  void IncreaseBallAmount(int n) override {
    remaining += n;
    OnBallAmountChanged.Invoke(remaining);
  }
  void Clear() override {}

  bool canThrow = false;
  int total = 3;
  int remaining = 3;
};

// Marks the player's side (the object that carries the player's thrower).
class FakePlayerSide : public Engine::Component, public IPlayerSide {};

}  // namespace Core::Throwing::Testing
