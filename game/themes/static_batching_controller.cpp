/*
 * Hands the fixed room's objects and those of a newly created environment to the static batcher,
 * with this component's own object as the root.
 */
#include "game/themes/static_batching_controller.h"

#include "engine/core/game_object.h"
#include "game/signals/signals.h"
#include "game/themes/static_batching.h"

namespace Core::Controller::Game {

using Signals::Common::EnvironmentCreatedSignal;

void StaticBatchingController::Construct(Engine::SignalBus& signalBus) { _signalBus = &signalBus; }

void StaticBatchingController::Start() {
  // The valid check keeps a repeated Start from subscribing twice.
  if (_signalBus && !_subscription.valid())
    _subscription = _signalBus->Subscribe<EnvironmentCreatedSignal>(
        [this](const EnvironmentCreatedSignal& s) { OnEnvironmentCreated(s); });
}

void StaticBatchingController::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_subscription);
  _subscription = {};
}

void StaticBatchingController::OnEnvironmentCreated(const EnvironmentCreatedSignal& signal) {
  std::vector<Engine::GameObject*> objects;
  // The fixed objects go in with every environment; Combine skips those already batched, and
  // handles whose filter is gone are left out here.
  for (const auto& handle : _batchedObjects)
    if (Engine::MeshFilter* filter = handle.Get()) objects.push_back(filter->gameObject());
  if (Engine::GameObject* environment = signal.Environment.Get())
    for (Engine::MeshFilter* filter : environment->GetComponentsInChildren<Engine::MeshFilter>(false))
      objects.push_back(filter->gameObject());
  Rendering::StaticBatching::Combine(objects, gameObject());
}

}  // namespace Core::Controller::Game
