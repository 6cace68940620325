#pragma once
// The store's 3D preview: the item last clicked, under this component's transform, while the store
// screen is open.

#include <typeindex>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/di/deps.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "framework/popups/popup_manager.h"
#include "game/data/binding_ids.h"
#include "game/data/store_container.h"
#include "game/signals/signals.h"
#include "meta/store/store_controller.h"

namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::Controller::Game {

class StoreShower : public Engine::Component, public Engine::Injectable<StoreShower> {
 public:
  using PopupManager = Vennik::PopupSystem::Scripts::PopupManager;
  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Engine::WithId<PopupManager, Data::BindingIds::GamePopupManager>,
                   Data::StoreContainer, StoreController>;
  // The store's catalogue and controller are handed in but not needed.
  void Construct(Engine::SignalBus& signalBus, PopupManager& popupManager, Data::StoreContainer& storeContainer,
                 StoreController& storeController);

  Engine::GameObject* CurrentPreview() const { return _preview.Get(); }

  void Start() override;
  void OnDestroy() override;

 private:
  void OnCupViewed(const Signals::Common::CupViewedSignal& signal);
  void OnSkinViewed(const Signals::Common::SkinViewedSignal& signal);
  void OnPopupClosing(std::type_index type);
  void DestroyPreview();
  // Instantiated as a child at local position and rotation zero.
  Engine::GameObject* Show(const Data::ObjectTemplate& itemTemplate);

  Engine::SignalBus* _signalBus = nullptr;
  Engine::Handle<PopupManager> _popupManager;
  Engine::Handle<Engine::GameObject> _preview;
  Engine::SignalSubscription _cupViewed, _skinViewed;
  int _closingToken = 0;
  bool _subscribed = false;
};

}  // namespace Core::Controller::Game
