#pragma once
// The player's model: the chosen skin's figure under the container, replaced whenever a skin is
// chosen or bought.

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "game/data/store_container.h"
#include "game/signals/signals.h"
#include "meta/store/store_controller.h"

namespace Core::Players {

class PlayerVisualView : public Engine::Component, public Engine::Injectable<PlayerVisualView> {
 public:
  using ConstructDeps = Engine::Deps<Engine::SignalBus, Controller::Game::StoreController>;
  void Construct(Engine::SignalBus& signalBus, Controller::Game::StoreController& storeController);
  // Scene data: where the model goes (this object's own transform when not set).
  void SetContainer(Engine::Transform* container) { _container = Engine::Handle<Engine::Transform>(container); }

  void Start() override;
  void OnDestroy() override;
  void SpawnPlayerVisual(const Data::SkinData& skin);
  Engine::GameObject* CurrentPlayerVisual() const { return _currentPlayerVisual.Get(); }

 private:
  void OnSkinSelected(const Signals::Common::SkinSelectedSignal& signal);
  Engine::Handle<Engine::Transform> _container;
  Engine::SignalBus* _signalBus = nullptr;
  Controller::Game::StoreController* _storeController = nullptr;
  Engine::Handle<Engine::GameObject> _currentPlayerVisual;
  Engine::SignalSubscription _subscription;
  bool _subscribed = false;
};

}  // namespace Core::Players

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::Players::PlayerVisualView>;
