/*
 * Declares the two shop popups and the functions that build them. Each popup takes its controllers
 * through Construct, gets its widgets in a References struct and keeps a list of handles to button
 * views. The popup framework drives it through Awake, the open and close hooks and OnDestroy,
 * which pass straight on to private Do functions. Clicks come in through the public On handlers,
 * and news of a viewed item through a signal handler. Controllers, signal bus and pool are held as
 * plain pointers, so they must outlive the popup.
 */
#pragma once
// The shops: skins and cups on two tabs, and formations; Buy for a viewed item not owned yet and
// coins for a rewarded video.

#include <map>
#include <vector>

#include "engine/di/di_container.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "framework/extensions/multicast_action.h"
#include "framework/notices/notice_manager.h"
#include "framework/popups/popup.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/data/store_container.h"
#include "game/signals/signals.h"
#include "meta/store/shop_screens.h"
#include "meta/views/screen_pool_items.h"

namespace Core::Controller::Game {
// Forward declarations are enough because the screens hold these only as pointers and references;
// inline code that calls into one would need its header.
class LevelController;
class CurrencyController;
class StoreController;
class FormationController;
}  // namespace Core::Controller::Game

namespace Core::UI::Screen {

class IScreenAds;

// The coins a video pays in the shops: the setting times the house number (index + 1).
int VideoCoins(const Data::GameSettings& settings, const Controller::Game::LevelController& level);

// One popup serves both tabs: the tab type keys the buttons and colours, and skins and cups each
// have their own click and viewed handlers. The class passes itself to the popup base as template
// argument, so base calls are spelled Popup<StoreScreen>.
class StoreScreen : public Vennik::PopupSystem::Scripts::Popup<StoreScreen>, public Engine::IInjectable {
 public:
  static constexpr const char* TemplatePath = "Screens/StoreScreen";
  static constexpr const char* NotEnoughCoinText = "Not Enough Coin!";
  // Differs from the text in FormationScreen, so the two shops can be told apart by placement.
  static constexpr const char* GainCoinPlacement = "Store Screen - Gain Coin";
  // Raised when the player switches between the skin and cup tabs.
  static inline Vennik::Extensions::MulticastAction<StoreTabType>& OnTabChanged =
      Controller::Game::ShopScreens::OnTabChanged;

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Data::GameSettings, Engine::Optional<IScreenAds>,
                   Controller::Game::LevelController, Controller::Game::CurrencyController,
                   Engine::WithId<Vennik::Notices::NoticeManager, Data::BindingIds::GameNoticeManager>,
                   Controller::Game::StoreController, Data::StoreContainer, View::StoreButtonView::Pool>;
  // Takes the types in ConstructDeps one for one and in the same order, so a change to either list
  // needs the same change in the other. Ads are the Optional entry, hence a pointer that may be
  // null. The notice manager is the one bound under the GameNoticeManager id.
  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, IScreenAds* adsController,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::CurrencyController& currencyController, Vennik::Notices::NoticeManager& notices,
                 Controller::Game::StoreController& storeController, Data::StoreContainer& storeContainer,
                 View::StoreButtonView::Pool& pool);
  // Raw widget pointers, null until filled in. SetReferences gets the struct as const, so a tab
  // has to be looked up there with find or at; operator[] may insert and does not compile on a
  // const map.
  struct References {
    Engine::UI::Button* buyButton = nullptr;
    Engine::UI::Text* priceText = nullptr;
    Engine::UI::Text* rewardedCoinAmountText = nullptr;
    Engine::UI::ScrollRect* itemsScrollRect = nullptr;
    Engine::Transform* container = nullptr;
    std::map<StoreTabType, Engine::UI::Button*> tabButtons;
    std::map<StoreTabType, Engine::Color> tabColors;
    std::map<StoreTabType, Engine::Color> tabItemColors;
    Engine::UI::Image* tabBackground = nullptr;
    Engine::Transform* frame = nullptr;
  };
  void SetReferences(const References& references);

  // Every override is defined here, so the store logic can name this type without linking it.
  void Awake() override { DoAwake(); }
  void OnDestroy() override { DoDestroy(); }
  void InjectFrom(Engine::DiContainer& container) override { DoInject(container); }

  // None until a tab has been chosen, since the field starts there.
  StoreTabType CurrentTabType() const { return _currentTabType; }
  // Hands out the live list, not a copy: a caller that keeps the reference sees later changes, and
  // iterators into it break when the list grows or is refilled.
  const std::vector<Engine::Handle<View::StoreButtonView>>& ActiveStoreButtons() const { return _activeStoreButtons; }

  void OnCloseButtonClicked();
  void OnSkinTabButtonClicked();
  void OnCupTabButtonClicked();
  void OnRewardedVideoButtonClicked();
  void OnBuyButtonClicked();
  void OnSkinViewed(const Signals::Common::SkinViewedSignal& signal);
  void OnCupViewed(const Signals::Common::CupViewedSignal& signal);
  void ChangeTab(StoreTabType tab);

 protected:
  void OnOpenBegan() override {
    // The base goes first on opening. The call is qualified because a plain OnOpenBegan() would
    // call this override again without end.
    Popup<StoreScreen>::OnOpenBegan();
    DoOpenBegan();
  }
  void OnOpened() override {
    Popup<StoreScreen>::OnOpened();
    DoOpened();
  }
  void OnClosed() override {
    // Closing reverses the order used for opening: the screen does its own part before the base
    // class gets its turn.
    DoClosed();
    Popup<StoreScreen>::OnClosed();
  }

 private:
  // The Do functions are not virtual, so they can stay out of line while the overrides remain
  // inline. Under the Itanium C++ ABI an override defined in a source file could become the key
  // function and tie the vtable to that file.
  void DoInject(Engine::DiContainer& container);
  void DoAwake();
  void DoDestroy();
  void DoOpenBegan();
  void DoOpened();
  void DoClosed();
  void ShowBuy(bool owned, int price);
  void ReturnButtons();
  void Unsubscribe();

  References _r;
  // A handle beside the raw pointer in _r: it can be asked whether the button still exists before
  // it is used.
  Engine::Handle<Engine::UI::Button> _buyButton;
  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  // Null when no ads are bound, so check it before use.
  IScreenAds* _adsController = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Vennik::Notices::NoticeManager* _notices = nullptr;
  Controller::Game::StoreController* _storeController = nullptr;
  Data::StoreContainer* _storeContainer = nullptr;
  View::StoreButtonView::Pool* _pool = nullptr;
  StoreTabType _currentTabType = StoreTabType::None;
  bool _isDuringRewardedAd = false;
  // Handles rather than pointers, so that an entry whose view is gone can be noticed through
  // Get().
  std::vector<Engine::Handle<View::StoreButtonView>> _activeStoreButtons;
  // A list because there are two signals to handle, skin viewed and cup viewed; FormationScreen
  // handles one and keeps a single subscription.
  std::vector<Engine::SignalSubscription> _subscriptions;
};

// Has the same shape as StoreScreen but no tabs, so there is one scroll list, one viewed handler
// and no current tab to track.
class FormationScreen : public Vennik::PopupSystem::Scripts::Popup<FormationScreen>, public Engine::IInjectable {
 public:
  static constexpr const char* TemplatePath = "Screens/FormationScreen";
  static constexpr const char* NotEnoughCoinText = "Not Enough Coin!";
  static constexpr const char* GainCoinPlacement = "Formation Screen - Gain Coin";

  using ConstructDeps =
      Engine::Deps<Engine::SignalBus, Data::GameSettings, Engine::Optional<IScreenAds>,
                   Controller::Game::LevelController, Controller::Game::CurrencyController,
                   Controller::Game::FormationController,
                   Engine::WithId<Vennik::Notices::NoticeManager, Data::BindingIds::GameNoticeManager>,
                   View::FormationButtonView::Pool>;
  // Pairs with ConstructDeps as in StoreScreen, but here the shop's own controller comes before
  // the notice manager, so the two argument lists are not interchangeable.
  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, IScreenAds* adsController,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::CurrencyController& currencyController,
                 Controller::Game::FormationController& formationController, Vennik::Notices::NoticeManager& notices,
                 View::FormationButtonView::Pool& pool);
  struct References {
    Engine::Transform* container = nullptr;
    Engine::UI::Text* videoRewardText = nullptr;
    Engine::UI::Text* priceText = nullptr;
    Engine::UI::Button* buyButton = nullptr;
    Engine::UI::ScrollRect* formationScrollRect = nullptr;
  };
  void SetReferences(const References& references);

  // Every override is defined here, so the formation logic can name this type without linking it.
  void Awake() override { DoAwake(); }
  void OnDestroy() override { DoDestroy(); }
  void InjectFrom(Engine::DiContainer& container) override { DoInject(container); }

  // Also the live list; test each handle with Get() before using the view.
  const std::vector<Engine::Handle<View::FormationButtonView>>& FormationButtons() const { return _formationButtons; }

  void OnBackButtonClicked();
  void OnRewardedAdButtonClicked();
  void OnBuyButtonClicked();
  void OnFormationViewed(const Signals::Common::FormationViewedSignal& signal);
  void Setup();

 protected:
  void OnOpenBegan() override {
    Popup<FormationScreen>::OnOpenBegan();
    DoOpenBegan();
  }
  void OnOpened() override {
    Popup<FormationScreen>::OnOpened();
    DoOpened();
  }
  void OnClosed() override {
    DoClosed();
    Popup<FormationScreen>::OnClosed();
  }

 private:
  void DoInject(Engine::DiContainer& container);
  void DoAwake();
  void DoDestroy();
  void DoOpenBegan();
  void DoOpened();
  void DoClosed();
  void ReturnButtons();
  References _r;
  Engine::Handle<Engine::UI::Button> _buyButton;
  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  IScreenAds* _adsController = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Controller::Game::FormationController* _formationController = nullptr;
  Vennik::Notices::NoticeManager* _notices = nullptr;
  View::FormationButtonView::Pool* _pool = nullptr;
  bool _isDuringRewardedAd = false;
  std::vector<Engine::Handle<View::FormationButtonView>> _formationButtons;
  Engine::SignalSubscription _viewedSubscription;
};

// Both builders return a game object, not the screen component.
Engine::GameObject* BuildStoreScreen(Engine::Transform* parent);
Engine::GameObject* BuildFormationScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen
