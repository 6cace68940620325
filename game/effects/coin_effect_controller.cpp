/*
 * Flies pooled coin icons from a start point to an end point in stages: a short burst outwards, a
 * delayed flight to the end, a brief wait, then the return to the pool. Each icon has a Flight
 * record shared by its callbacks and the active list. Clear can return icons before their stages
 * are over, so the record's returned flag makes later callbacks and repeated returns do nothing.
 */
#include "game/effects/coin_effect_controller.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"

namespace Core::Controller::Game {

CoinEffectController::CoinEffectController(Engine::SignalBus& signalBus, Core::Services::ICoinItemPool& pool,
                                           Engine::Transform& lastInHierarchy)
    : _signalBus(signalBus),
      _pool(pool),
      _lastInHierarchy(&lastInHierarchy),
      _self(std::make_shared<CoinEffectController*>(this)) {}

// Integer division drops the odd coin: 7 coins give 3 icons, while 1, 0 or a loss give none.
int CoinEffectController::IconCount(int increaseAmount) { return increaseAmount < 2 ? 0 : increaseAmount / 2; }

int CoinEffectController::ActiveCoinItemCount() const { return static_cast<int>(_activeCoinItems.size()); }

void CoinEffectController::Animate(int increaseAmount, int /*currentAmount*/, Engine::Vector2 startLocation,
                                   Engine::Vector2 endLocation) {
  int count = IconCount(increaseAmount);
  const Engine::Vector3 start{startLocation.x, startLocation.y, 0.0f};
  const Engine::Vector3 end{endLocation.x, endLocation.y, 0.0f};
  // The controller holds the owning pointer and callbacks only this weak one, so lock() fails once
  // the controller is destroyed.
  std::weak_ptr<CoinEffectController*> owner = _self;
  for (int i = 0; i < count; ++i) {
    Engine::Transform* icon = _pool.Spawn();
    // An exhausted pool cuts the burst short; icons launched before this one still finish their
    // flight.
    if (!icon) return;
    icon->SetParent(_lastInHierarchy.Get(), true);
    icon->SetPosition(start);
    Engine::Vector3 scale = Engine::Vector3::one() * Engine::Random::Range(MinScaleFactor, MaxScaleFactor);
    icon->SetLocalScale(scale);
    // Each axis is drawn on its own, so the icons spread over a square: a start x of 100 gives 50
    // to 150.
    float burstX = Engine::Random::Range(startLocation.x - BurstRadius, startLocation.x + BurstRadius);
    float burstY = Engine::Random::Range(startLocation.y - BurstRadius, startLocation.y + BurstRadius);
    Engine::Vector3 burst{burstX, burstY, 0.0f};

    auto flight = std::make_shared<Flight>();
    flight->icon = Engine::Handle<Engine::Transform>(icon);
    _activeCoinItems.push_back(flight);

    // The icon grows from nothing to its random scale during the same 0.5 s in which it moves to
    // its burst point.
    icon->SetLocalScale(Engine::Vector3::zero());
    Engine::Tweens::Scale(icon, scale, BurstDuration);
    icon->SetPosition(start);
    Engine::Tweens::Move(icon, burst, BurstDuration).OnComplete([flight, end, owner] {
      Engine::Transform* t = flight->icon.Get();
      // After Clear the icon is back in the pool and may serve another flight, so a late callback
      // must not move it.
      if (flight->returned || !t) return;
      float duration = Engine::Random::Range(MinFlightDuration, MaxFlightDuration);
      float delay = Engine::Random::Range(MinFlightDelay, MaxFlightDelay);
      Engine::Tweens::Move(t, end, duration).SetDelay(delay).OnComplete([flight, owner] {
        Vennik::RoutineManager::DoAfterGivenTime(ReturnDelay, [flight, owner] {
          auto self = owner.lock();
          if (self) (*self)->Return(flight);
        });
      });
    });
  }
}

void CoinEffectController::Return(const std::shared_ptr<Flight>& flight) {
  if (flight->returned) return;
  // Marked before anything else so that a second call for this flight cannot despawn the icon
  // twice.
  flight->returned = true;
  std::erase(_activeCoinItems, flight);
  Engine::Transform* icon = flight->icon.Get();
  if (!icon || icon->IsDestroyPending()) return;
  // Tweens are stopped before the icon goes back, or they would go on moving and scaling a pooled
  // icon.
  Engine::Tweens::Kill(icon);
  _pool.Despawn(icon);
}

void CoinEffectController::Clear() {
  // Return erases from _activeCoinItems, so the loop runs over a copy. The copy also keeps each
  // flight reference valid while its list entry is erased.
  auto flights = _activeCoinItems;
  for (const auto& flight : flights) Return(flight);
  _activeCoinItems.clear();
}

}  // namespace Core::Controller::Game
