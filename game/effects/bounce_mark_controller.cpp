/*
 * Puts a pooled mark where a ball hits the ground and schedules its return. The signal callback
 * uses the controller, so the destructor must unsubscribe it. The delayed return captures only
 * handles and the pool's address, so it does not need the controller to be alive.
 */
#include "game/effects/bounce_mark_controller.h"

#include "engine/core/game_object.h"
#include "framework/routines/routine_manager.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using Core::View::BounceMarkParticleView;
using Signals::Logic::BallCollidedWithGroundSignal;

BounceMarkController::BounceMarkController(Engine::SignalBus& signalBus, BounceMarkParticleView::Pool& pool)
    : _signalBus(signalBus), _pool(pool) {
  _subscription = _signalBus.Subscribe<BallCollidedWithGroundSignal>([this](const BallCollidedWithGroundSignal& s) {
    BounceMarkParticleView* mark = _pool.Spawn();
    // When the pool gives no mark, this bounce simply shows none.
    if (!mark) return;
    Engine::Vector3 at = s.CollisionPoint;
    at.y += MarkHeight;
    mark->transform()->SetPosition(at);
    // The pool's group lives as long as the pool's scene: a return due after it is gone is dropped.
    Engine::Handle<BounceMarkParticleView> handle(mark);
    Engine::Handle<Engine::Transform> group(_pool.Group());
    auto* target = &_pool;
    Vennik::RoutineManager::DoAfterGivenTime(ReturnDelay, [handle, group, target] {
      BounceMarkParticleView* view = handle.Get();
      // The group must be tested before target is used: target is a raw pointer and cannot tell
      // that its pool is gone. A mark already being destroyed is not put back.
      if (!view || !group || view->IsDestroyPending()) return;
      target->Despawn(view);
    });
  });
}

BounceMarkController::~BounceMarkController() { _signalBus.Unsubscribe(_subscription); }

}  // namespace Core::Controller::Game
