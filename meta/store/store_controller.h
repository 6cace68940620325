#pragma once
// Owned and chosen skins and cups (kept in the player record), buying with coins, gifts, random
// picks of unowned items, and the store screen's item buttons.

#include <memory>
#include <typeindex>

#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/data/store_container.h"
#include "meta/store/shop_screens.h"
#include "meta/user/user_data_controller.h"
#include "meta/views/screen_pool_items.h"

namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::Controller::Game {

class CurrencyController;

class StoreController {
 public:
  // What the random picks answer when nothing is left to buy.
  static constexpr int NoItemLeftId = Data::StoreContainer::ReservedNoItemId;

  using PopupManager = Vennik::PopupSystem::Scripts::PopupManager;
  using Inject = Engine::Deps<Engine::SignalBus, Data::StoreContainer,
                              Engine::WithId<PopupManager, Data::BindingIds::GamePopupManager>,
                              Data::User::UserDataController, CurrencyController>;
  StoreController(Engine::SignalBus& signalBus, Data::StoreContainer& storeContainer, PopupManager& popupManager,
                  Data::User::UserDataController& userData, CurrencyController& currencyController);
  ~StoreController();
  StoreController(const StoreController&) = delete;
  StoreController& operator=(const StoreController&) = delete;

  // Unknown ids are refused with an error line and change nothing.
  void ChooseSkin(int id);
  void ChooseCup(int id);
  bool IsOwnSkin(int id) const;
  bool IsOwnCup(int id) const;
  bool IsChosenSkin(int id) const;
  bool IsChosenCup(int id) const;
  bool CanPurchaseSkin(int id) const;
  bool CanPurchaseCup(int id) const;
  void PurchaseSkin(int id);
  void PurchaseCup(int id);
  // An id already owned is not listed twice.
  void OwnSkin(int id);
  void OwnCup(int id);
  void OwnSkinWithoutChoosing(int id);
  void OwnCupWithoutChoosing(int id);
  // Every catalogue item is in the owned list.
  bool IsAllSkinOwned() const;
  bool IsAllCupOwned() const;
  int GetRandomPurchasableSkinId() const;
  int GetRandomPurchasableCupId() const;

  std::shared_ptr<Data::CupData> CurrentCup;
  std::shared_ptr<Data::SkinData> CurrentSkin;
  Engine::Handle<::Core::UI::View::StoreButtonView> CurrentViewedStoreButton;
  ::Core::UI::Screen::StoreTabType CurrentTab() const { return _currentTab; }

  // The handlers of the store screen's events (public for the screens' tests).
  void OnStoreButtonClicked(int id, ::Core::UI::View::StoreButtonView* button);
  void OnTabChanged(::Core::UI::Screen::StoreTabType tab);
  void OnPopupClosed(std::type_index type);

 private:
  bool OwnId(std::vector<int>& owned, int id, bool known, const char* kind);

  Engine::SignalBus& _signalBus;
  Data::StoreContainer& _storeContainer;
  Engine::Handle<PopupManager> _popupManager;
  Data::User::UserDataController& _userData;
  CurrencyController& _currencyController;
  ::Core::UI::Screen::StoreTabType _currentTab = ::Core::UI::Screen::StoreTabType::None;
  int _closedToken = 0, _tabToken = 0, _clickToken = 0;
};

}  // namespace Core::Controller::Game
