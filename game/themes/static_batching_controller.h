#pragma once
// Combines the fixed room's meshes and those of each new environment for static batching.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/rendering/mesh_renderer.h"

namespace Signals::Common {
struct EnvironmentCreatedSignal;
}

namespace Core::Controller::Game {

class StaticBatchingController : public Engine::Component, public Engine::Injectable<StaticBatchingController> {
 public:
  void Construct(Engine::SignalBus& signalBus);
  // Scene data: the fixed scene's mesh filters, combined with every environment.
  void SetBatchedObjects(std::vector<Engine::Handle<Engine::MeshFilter>> objects) {
    _batchedObjects = std::move(objects);
  }

  void OnEnvironmentCreated(const Signals::Common::EnvironmentCreatedSignal& signal);
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::SignalBus* _signalBus = nullptr;
  std::vector<Engine::Handle<Engine::MeshFilter>> _batchedObjects;
  Engine::SignalSubscription _subscription;
};

}  // namespace Core::Controller::Game
