#pragma once
// A ball that drops into a cup without touching it shakes the camera and sends a ring wave out of
// the cup.

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "engine/rendering/camera.h"
#include "game/data/binding_ids.h"
#include "game/presentation/presentation_pool_views.h"

class Cup;

namespace Core::Controller::Game {

class PerfectEffectController {
 public:
  // The cup scale at which the ring wave keeps its authored size.
  static constexpr float ReferenceScaleForRingWave = 0.8f;
  static constexpr float ReturnDelay = 2.0f;  // real seconds
  static constexpr float ShakeDuration = 0.5f;
  static constexpr float ShakeStrength = 0.15f;
  static constexpr int ShakeVibrato = 40;
  static constexpr float ShakeRandomness = 90.0f;

  using Inject = Engine::Deps<Engine::SignalBus, Engine::WithId<Engine::Camera, Core::Data::BindingIds::GameCamera>,
                              Core::View::RingWaveParticleView::Pool>;
  PerfectEffectController(Engine::SignalBus& signalBus, Engine::Camera& gameCamera,
                          Core::View::RingWaveParticleView::Pool& pool);
  ~PerfectEffectController();
  PerfectEffectController(const PerfectEffectController&) = delete;
  PerfectEffectController& operator=(const PerfectEffectController&) = delete;

  // The ring's particle start size for a cup of that local x scale.
  static float RingStartSize(float cupScaleX);

 private:
  void OnPerfectCollect(Cup* cup);

  Engine::SignalBus& _signalBus;
  Engine::Handle<Engine::Camera> _gameCamera;
  Core::View::RingWaveParticleView::Pool& _pool;
  Engine::SignalSubscription _subscription;
};

}  // namespace Core::Controller::Game
