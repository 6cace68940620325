#pragma once
// A mark on the table where a thrown ball bounces; it goes back to its pool 2 s later.

#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/presentation/presentation_pool_views.h"

namespace Core::Controller::Game {

class BounceMarkController {
 public:
  static constexpr float MarkHeight = 0.1f;   // above the contact, so the mark is not inside the table
  static constexpr float ReturnDelay = 2.0f;  // real seconds

  using Inject = Engine::Deps<Engine::SignalBus, Core::View::BounceMarkParticleView::Pool>;
  BounceMarkController(Engine::SignalBus& signalBus, Core::View::BounceMarkParticleView::Pool& pool);
  ~BounceMarkController();
  BounceMarkController(const BounceMarkController&) = delete;
  BounceMarkController& operator=(const BounceMarkController&) = delete;

 private:
  Engine::SignalBus& _signalBus;
  Core::View::BounceMarkParticleView::Pool& _pool;
  Engine::SignalSubscription _subscription;
};

}  // namespace Core::Controller::Game
