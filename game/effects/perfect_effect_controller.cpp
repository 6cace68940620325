/*
 * Answers a perfect collect with a camera shake and a pooled ring wave at the cup. The constructor
 * subscribes to the signal, and the handler resolves the cup from a handle that may be empty: the
 * shake needs just the camera, the ring needs a living cup. A spawned ring goes back to its pool
 * through a delayed callback, which checks by handles what is still alive.
 */
#include "game/effects/perfect_effect_controller.h"

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "game/cups/cup.h"
#include "game/signals/signals.h"

namespace Core::Controller::Game {

using Core::View::RingWaveParticleView;
using Signals::Logic::BallPerfectCollectSignal;

PerfectEffectController::PerfectEffectController(Engine::SignalBus& signalBus, Engine::Camera& gameCamera,
                                                 RingWaveParticleView::Pool& pool)
    : _signalBus(signalBus), _gameCamera(&gameCamera), _pool(pool) {
  _subscription = _signalBus.Subscribe<BallPerfectCollectSignal>(
      [this](const BallPerfectCollectSignal& s) { OnPerfectCollect(s.Cup.Get()); });
}

// The subscribed lambda holds this, so it must leave the bus before the controller is gone.
PerfectEffectController::~PerfectEffectController() { _signalBus.Unsubscribe(_subscription); }

float PerfectEffectController::RingStartSize(float cupScaleX) {
  return RingWaveParticleView::ParticleStartSize * (cupScaleX / ReferenceScaleForRingWave);
}

void PerfectEffectController::OnPerfectCollect(Cup* cup) {
  if (Engine::Camera* camera = _gameCamera.Get())
    Engine::Tweens::ShakePosition(camera->transform(), ShakeDuration, ShakeStrength, ShakeVibrato, ShakeRandomness,
                                  true);
  // Without the cup there is nowhere to put the ring.
  if (!cup || cup->IsDestroyPending()) return;
  RingWaveParticleView* ring = _pool.Spawn();
  if (!ring) return;
  Engine::Transform* anchor = cup->SplashContainer();
  // A cup without a splash anchor gets the ring at its own position.
  ring->transform()->SetPosition(anchor ? anchor->position() : cup->transform()->position());
  if (Engine::ParticleSystem* particles = ring->ParticleSystem())
    particles->main().startSize = RingStartSize(cup->transform()->localScale().x);
  Engine::Handle<RingWaveParticleView> handle(ring);
  // The callback holds the pool by plain pointer, which cannot tell whether the pool still exists.
  // The pool's group is checked in its place: once that object is gone, the pool is not touched.
  // The controller itself is not captured.
  Engine::Handle<Engine::Transform> group(_pool.Group());
  auto* pool = &_pool;
  Vennik::RoutineManager::DoAfterGivenTime(ReturnDelay, [handle, group, pool] {
    RingWaveParticleView* view = handle.Get();
    if (!view || !group || view->IsDestroyPending()) return;
    pool->Despawn(view);
  });
}

}  // namespace Core::Controller::Game
