/*
 * Sells skins, cups and formations for coins, and offers coins for watching a video. Both screens
 * work alike: opening fills a grid with pooled buttons and subscribes to the viewed signals, a
 * viewed item decides whether Buy shows and at what price, and Buy checks ownership and coins
 * again before purchasing. Buttons return to their pool before a refill, on closing and on
 * destruction. The video callback pays through captured services, so it does not depend on the
 * screen. Each screen has a builder that creates its widgets, sets its references and then injects
 * it.
 */
#include "meta/screens/store_screens.h"

#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "framework/popups/animation_strategies.h"
#include "framework/routines/routine_manager.h"
#include "game/flow/level_controller.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_kit.h"
#include "meta/store/formation_controller.h"
#include "meta/store/store_controller.h"

namespace Core::UI::Screen {

using Vennik::RoutineManager;
using Vennik::PopupSystem::Scripts::TweenPopupAnimation;
using namespace Signals::Common;

// The reward grows with the current house, and the + 1 keeps index 0 from paying nothing. With a
// base amount of 50, index 0 gives 50 and index 2 gives 150. The labels and the payments both use
// this function, so they follow one formula.
int VideoCoins(const Data::GameSettings& settings, const Controller::Game::LevelController& level) {
  return settings.CoinRewardAmountForVideoWatch * (level.CurrentHouseIndex() + 1);
}

namespace {

// The list's buttons in rows of three from the top: a whole catalogue shows inside its panel, and
// each button is drawn (and clicked) apart from the others. Buttons returned to the pool are left
// out.
constexpr int GridColumns = 3;
// The step from one button to the next, across and down. Three columns take 3 * 290 = 870, which
// fits the 900 wide container.
constexpr Engine::Vector2 GridCell{290, 320};

// Cells are given out in sibling order, so callers must finish reordering the buttons before they
// call this.
void ArrangeGrid(Engine::Transform* container) {
  if (!container) return;
  int placed = 0;
  for (auto& child : container->gameObject()->children()) {
    // Skipped children take no cell, so a hidden button or one waiting to be destroyed leaves no
    // gap.
    if (!child || !child->activeSelf() || child->IsDestroyPending()) continue;
    auto* rect = Engine::UI::RectTransform::Of(child.get());
    // With anchor and pivot at the top centre, positions count down from the content's top edge
    // and stay right when its height changes below.
    rect->SetAnchors({0.5f, 1}, {0.5f, 1});
    rect->SetPivot({0.5f, 1});
    int column = placed % GridColumns, row = placed / GridColumns;
    // The columns sit at x -290, 0 and 290. The fifth button has placed = 4, so it gets column 1
    // and row 1, at x 0 and y -10 - 320 = -330.
    rect->SetAnchoredPosition({(column - (GridColumns - 1) * 0.5f) * GridCell.x, -10 - row * GridCell.y});
    ++placed;
  }
  // The content as tall as its rows, so the scroll rect scrolls only a list longer than its panel.
  auto* content = Engine::UI::RectTransform::Of(container->gameObject());
  // Division rounded up, so a part-filled row counts in full. Seven buttons give (7 + 2) / 3 = 3
  // rows and a height of 20 + 960 = 980, within the 1000 tall panel; ten give 4 rows and 1300,
  // which scrolls. An empty list gives a height of 20.
  int rows = (placed + GridColumns - 1) / GridColumns;
  content->SetSizeDelta({content->sizeDelta().x, 20 + rows * GridCell.y});
}

// A vertical position of 1 is the top of the list. The screens pass false for inertia while
// opening and true once they are open.
void ScrollToTop(Engine::UI::ScrollRect* scroll, bool inertia) {
  if (!scroll) return;
  scroll->SetInertia(inertia);
  scroll->SetVerticalNormalizedPosition(1);
}

}  // namespace

// ---- store -------------------------------------------------------------------------------------

void StoreScreen::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings, IScreenAds* adsController,
                            Controller::Game::LevelController& levelController,
                            Controller::Game::CurrencyController& currencyController,
                            Vennik::Notices::NoticeManager& notices, Controller::Game::StoreController& storeController,
                            Data::StoreContainer& storeContainer, View::StoreButtonView::Pool& pool) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  // Taken as a pointer because it may be null; a video request then ends as unpaid.
  _adsController = adsController;
  _levelController = &levelController;
  _currencyController = &currencyController;
  _notices = &notices;
  _storeController = &storeController;
  _storeContainer = &storeContainer;
  _pool = &pool;
}

void StoreScreen::SetReferences(const References& r) {
  _r = r;
  // Buy is shown and hidden through this handle, so a destroyed button reads as null.
  _buyButton = Engine::Handle<Engine::UI::Button>(r.buyButton);
}

void StoreScreen::DoInject(Engine::DiContainer& container) { container.Inject(*this); }

void StoreScreen::DoAwake() { SetAnimationStrategy(std::make_shared<TweenPopupAnimation>()); }

// Repeats the cleanup of DoClosed for a copy destroyed without being closed. Both steps empty
// their lists, so running them twice changes nothing.
void StoreScreen::DoDestroy() {
  Unsubscribe();
  ReturnButtons();
}

void StoreScreen::Unsubscribe() {
  if (_signalBus)
    for (auto& s : _subscriptions) _signalBus->Unsubscribe(s);
  // Cleared even without a bus, so old entries do not pile up beside the new ones.
  _subscriptions.clear();
}

void StoreScreen::ReturnButtons() {
  // A button destroyed in the meantime resolves to null and is passed over. Clearing the list
  // afterwards keeps a button from being returned twice.
  for (auto& h : _activeStoreButtons)
    if (auto* b = h.Get(); b && _pool) _pool->Despawn(b);
  _activeStoreButtons.clear();
}

void StoreScreen::DoOpenBegan() {
  ChangeTab(StoreTabType::Skin);
  ScrollToTop(_r.itemsScrollRect, false);
  // Buy starts out hidden; the handlers subscribed below show it once an item not yet owned is
  // viewed.
  SetShown(_buyButton.Get(), false);
  if (_r.rewardedCoinAmountText && _gameSettings && _levelController)
    _r.rewardedCoinAmountText->SetText(std::to_string(VideoCoins(*_gameSettings, *_levelController)));
  // Drops what an earlier opening may have left, so each signal is handled once.
  Unsubscribe();
  if (_signalBus) {
    _subscriptions.push_back(_signalBus->Subscribe<CupViewedSignal>(this, &StoreScreen::OnCupViewed));
    _subscriptions.push_back(_signalBus->Subscribe<SkinViewedSignal>(this, &StoreScreen::OnSkinViewed));
  }
  // Puts the content back at its origin once more after the next fixed step. The call is wrapped
  // in WhileLive because the screen may be gone by then.
  RoutineManager::DoAfterFixedStep(WhileLive<StoreScreen>(this, [](StoreScreen& s) {
    if (s._r.itemsScrollRect)
      if (auto* content = s._r.itemsScrollRect->content()) content->SetAnchoredPosition({0, 0});
  }));
}

void StoreScreen::DoOpened() { ScrollToTop(_r.itemsScrollRect, true); }

void StoreScreen::DoClosed() {
  Unsubscribe();
  // Back to the pool before the copy goes: buttons destroyed with it would drain the pool.
  ReturnButtons();
}

// Switches the tab strip and its colours, then swaps the list of items. Choosing the current tab
// again returns at once, so repeated clicks neither refill the list nor call OnTabChanged.
void StoreScreen::ChangeTab(StoreTabType tab) {
  if (tab == _currentTabType) return;
  _currentTabType = tab;
  if (OnTabChanged) OnTabChanged.Invoke(tab);
  // All tabs first move to the start of the sibling order, ahead of the frame. With two tabs the
  // frame then sits at index 2, and the chosen tab is moved to that index, away from the other
  // one.
  for (auto& [type, button] : _r.tabButtons)
    if (button) button->transform()->SetAsFirstSibling();
  if (auto it = _r.tabButtons.find(tab); it != _r.tabButtons.end() && it->second && _r.frame)
    it->second->transform()->SetSiblingIndex(_r.frame->GetSiblingIndex());
  if (auto it = _r.tabColors.find(tab); it != _r.tabColors.end() && _r.tabBackground)
    _r.tabBackground->SetColor(it->second);
  // The old tab's buttons go back first, so the pool can hand them out again for the new tab.
  ReturnButtons();
  // The count test matters because operator[] would insert an entry for a tab that has no colour.
  Engine::Color itemColor = _r.tabItemColors.count(tab) ? _r.tabItemColors[tab] : Engine::Color::white();
  // Adds one item to the list. Without a pool, or when the pool yields no button, the item is left
  // out and the rest still show.
  auto add = [&](int id, bool owned, bool chosen, const Data::ISellable& item) {
    if (!_pool) return;
    View::StoreButtonView* b = _pool->Spawn();
    if (!b) return;
    if (_r.container) b->transform()->SetParent(_r.container, false);
    // A pooled button may still sit in the list from an earlier fill: take it to the end.
    b->transform()->SetAsLastSibling();
    b->gameObject()->SetActive(true);
    b->transform()->SetLocalScale({1, 1, 1});
    _activeStoreButtons.emplace_back(b);
    b->Setup(id, owned, chosen, itemColor, item);
    // Owned items go to the very front, one after another, so they lead the list in reverse
    // catalogue order while the others keep theirs. With items 1 to 4, of which 1 and 3 are owned,
    // the order becomes 3, 1, 2, 4.
    if (owned) b->transform()->SetAsFirstSibling();
  };
  // A tab that is neither Cup nor Skin shows an empty list.
  if (_storeContainer && _storeController) {
    if (tab == StoreTabType::Cup)
      for (const auto& cup : _storeContainer->Cups)
        add(cup->Id, _storeController->IsOwnCup(cup->Id), _storeController->IsChosenCup(cup->Id), *cup);
    else if (tab == StoreTabType::Skin)
      for (const auto& skin : _storeContainer->Skins)
        add(skin->Id, _storeController->IsOwnSkin(skin->Id), _storeController->IsChosenSkin(skin->Id), *skin);
  }
  // Must follow the fill, because the cells depend on the final sibling order.
  ArrangeGrid(_r.container);
  ScrollToTop(_r.itemsScrollRect, false);
}

// For an owned item the price text keeps its old value, which does not show because the text is a
// child of the hidden Buy button.
void StoreScreen::ShowBuy(bool owned, int price) {
  SetShown(_buyButton.Get(), !owned);
  if (!owned && _r.priceText) _r.priceText->SetText(std::to_string(price));
}

void StoreScreen::OnSkinViewed(const SkinViewedSignal& signal) {
  // An item the catalogue lacks cannot be bought.
  if (!signal.SkinData || !_storeController) return SetShown(_buyButton.Get(), false);
  ShowBuy(_storeController->IsOwnSkin(signal.SkinData->Id), signal.SkinData->Price);
}

// Follows the same rule as for skins: a signal without data hides Buy.
void StoreScreen::OnCupViewed(const CupViewedSignal& signal) {
  if (!signal.CupData || !_storeController) return SetShown(_buyButton.Get(), false);
  ShowBuy(_storeController->IsOwnCup(signal.CupData->Id), signal.CupData->Price);
}

void StoreScreen::OnBuyButtonClicked() {
  if (IsClosing() || !_storeController) return;
  // What gets bought is the button the controller holds as viewed, not the item from the last
  // signal. The open tab then decides whether its id is looked up among the skins or the cups.
  View::StoreButtonView* viewed = _storeController->CurrentViewedStoreButton.Get();
  if (!viewed) {
    // Nothing viewed (the equipped item is missing from the catalogue): nothing to buy.
    SetShown(_buyButton.Get(), false);
    return;
  }
  int id = viewed->Id();
  // Any other tab counts as not owned here and leaves through the last else below without buying.
  bool owned = _currentTabType == StoreTabType::Skin  ? _storeController->IsOwnSkin(id)
               : _currentTabType == StoreTabType::Cup ? _storeController->IsOwnCup(id)
                                                      : false;
  // An owned item is never paid for twice, whatever called this.
  if (owned) {
    SetShown(_buyButton.Get(), false);
    return;
  }
  if (_currentTabType == StoreTabType::Skin) {
    // With too few coins Buy stays visible, so the player can earn some and press it again.
    if (!_storeController->CanPurchaseSkin(id)) {
      if (_notices) _notices->Show(NotEnoughCoinText, Vennik::Notices::NoticeType::Error);
      return;
    }
    _storeController->PurchaseSkin(id);
  } else if (_currentTabType == StoreTabType::Cup) {
    if (!_storeController->CanPurchaseCup(id)) {
      if (_notices) _notices->Show(NotEnoughCoinText, Vennik::Notices::NoticeType::Error);
      return;
    }
    _storeController->PurchaseCup(id);
  } else {
    return;
  }
  // Reached only after a purchase call, so the button changes its look once the controller has
  // handled the sale.
  viewed->Buy();
  viewed->Select();
  // Comes last so that Buy ends up hidden even if selecting the button led back into the viewed
  // handlers.
  SetShown(_buyButton.Get(), false);
}

void StoreScreen::OnRewardedVideoButtonClicked() {
  // One video at a time: the flag blocks further clicks until the callback clears it.
  if (_isDuringRewardedAd || IsClosing()) return;
  _isDuringRewardedAd = true;
  // Paid even when the video answers after the screen began closing or is gone.
  Controller::Game::CurrencyController* coins = _currencyController;
  // The amount is fixed at the click, so a change of house during the video does not alter the
  // payment. Missing settings or level data make it 0.
  int amount = _gameSettings && _levelController ? VideoCoins(*_gameSettings, *_levelController) : 0;
  // The handle serves only to clear the flag on a screen that still exists. The services token
  // guards the plain currency pointer: once it has expired, the pointer is not touched and nothing
  // is paid.
  auto callback = [self = Engine::Handle<StoreScreen>(this), coins, amount,
                   services = ServicesLifetime(this)](bool paid) {
    if (StoreScreen* s = self.Get()) s->_isDuringRewardedAd = false;
    if (paid && coins && !services.expired()) coins->IncreaseCoin(amount);
  };
  // Without an ads controller the callback runs at once as unpaid. Skipping it would leave the
  // flag set and the button blocked.
  if (_adsController)
    _adsController->ShowRewardedAd(GainCoinPlacement, callback);
  else
    callback(false);
}

void StoreScreen::OnSkinTabButtonClicked() { ChangeTab(StoreTabType::Skin); }
void StoreScreen::OnCupTabButtonClicked() { ChangeTab(StoreTabType::Cup); }
void StoreScreen::OnCloseButtonClicked() { Close(false); }

Engine::GameObject* BuildStoreScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  StoreScreen* screen = MakeScreenRoot<StoreScreen>(parent, "StoreScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root, {0.2f, 0.2f, 0.25f, 1});
  StoreScreen::References r;
  Engine::GameObject* tabs = B::Child("Tabs", root, {0, 650}, {900, 140});
  r.tabButtons[StoreTabType::Skin] =
      ScreenButton(screen, tabs, "SkinTabButton", "SKINS", {-220, 0}, &StoreScreen::OnSkinTabButtonClicked);
  r.frame = B::Child("TabFrame", tabs, {0, -60}, {900, 20})->transform();
  r.tabButtons[StoreTabType::Cup] =
      ScreenButton(screen, tabs, "CupTabButton", "CUPS", {220, 0}, &StoreScreen::OnCupTabButtonClicked);
  r.tabColors = {{StoreTabType::Skin, {0.3f, 0.6f, 0.9f, 1}}, {StoreTabType::Cup, {0.9f, 0.5f, 0.3f, 1}}};
  r.tabItemColors = {{StoreTabType::Skin, {0.5f, 0.7f, 1.0f, 1}}, {StoreTabType::Cup, {1.0f, 0.7f, 0.5f, 1}}};
  r.tabBackground = B::Child("TabBackground", root, {0, 0}, {950, 1100})->AddComponent<Engine::UI::Image>();
  // Created after the tabs, the background would otherwise stay behind them in the sibling order;
  // index 1 moves it near the start.
  r.tabBackground->transform()->SetSiblingIndex(1);
  Engine::GameObject* list = B::Child("ItemsScrollRect", root, {0, 0}, {900, 1000});
  r.itemsScrollRect = list->AddComponent<Engine::UI::ScrollRect>();
  // Starts out as tall as the panel. ArrangeGrid later replaces the height and keeps the width of
  // 900.
  Engine::GameObject* content = B::Child("Container", list, B::Preset::Top, {0, 0}, {900, 1000});
  r.itemsScrollRect->SetContent(Engine::UI::RectTransform::Of(content));
  r.itemsScrollRect->SetViewport(Engine::UI::RectTransform::Of(list));
  r.container = content->transform();
  r.buyButton = ScreenButton(screen, root, "BuyButton", "BUY", {-220, -650}, &StoreScreen::OnBuyButtonClicked);
  // As a child of Buy, the price shows and hides together with it.
  r.priceText = ScreenText(r.buyButton->gameObject(), "BuyPriceText", {0, -90});
  auto* video = ScreenButton(screen, root, "RewardedVideoButton", "FREE", {220, -650},
                             &StoreScreen::OnRewardedVideoButtonClicked);
  r.rewardedCoinAmountText = ScreenText(video->gameObject(), "RewardedCoinAmountText", {0, -90});
  // A square close button in the corner, clear of the screen's edge.
  auto* close = ScreenButton(screen, root, "CloseButton", "X", {420, 850}, &StoreScreen::OnCloseButtonClicked);
  Engine::UI::RectTransform::Of(close->gameObject())->SetSizeDelta({140, 140});
  View::BuildCoinAmountView(root, {-300, 850});
  screen->SetReferences(r);
  InjectScreen(root, parent);
  return root;
}

// ---- formations --------------------------------------------------------------------------------

void FormationScreen::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings,
                                IScreenAds* adsController, Controller::Game::LevelController& levelController,
                                Controller::Game::CurrencyController& currencyController,
                                Controller::Game::FormationController& formationController,
                                Vennik::Notices::NoticeManager& notices, View::FormationButtonView::Pool& pool) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
  _adsController = adsController;
  _levelController = &levelController;
  _currencyController = &currencyController;
  _formationController = &formationController;
  _notices = &notices;
  _pool = &pool;
}

void FormationScreen::SetReferences(const References& r) {
  _r = r;
  _buyButton = Engine::Handle<Engine::UI::Button>(r.buyButton);
}

void FormationScreen::DoInject(Engine::DiContainer& container) { container.Inject(*this); }

void FormationScreen::DoAwake() { SetAnimationStrategy(std::make_shared<TweenPopupAnimation>()); }

// One subscription is enough here, so there is no list as in the store. It is dropped on closing
// too; this covers a copy destroyed while open.
void FormationScreen::DoDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_viewedSubscription);
  ReturnButtons();
}

// Setup calls this before each fill, so buttons from an earlier one are back in the pool before
// new ones are taken.
void FormationScreen::ReturnButtons() {
  for (auto& h : _formationButtons)
    if (auto* b = h.Get(); b && _pool) _pool->Despawn(b);
  _formationButtons.clear();
}

// Refills the whole list. The reward label and the hiding of Buy come before the early return, so
// they happen even without a controller or a pool; the list is then empty.
void FormationScreen::Setup() {
  if (_r.videoRewardText && _gameSettings && _levelController)
    _r.videoRewardText->SetText(std::to_string(VideoCoins(*_gameSettings, *_levelController)));
  SetShown(_buyButton.Get(), false);
  ReturnButtons();
  if (!_formationController || !_pool) return;
  for (const auto& formation : _formationController->Formations()) {
    if (!formation) continue;
    View::FormationButtonView* b = _pool->Spawn();
    if (!b) continue;
    _formationButtons.emplace_back(b);
    // Formations are identified by LevelId throughout: for ownership, for the chosen mark and for
    // the purchase.
    bool owned = _formationController->IsOwned(formation->LevelId);
    b->Setup(formation, owned, _formationController->IsChosen(formation->LevelId));
    if (_r.container) b->transform()->SetParent(_r.container, false);
    // A pooled button may still sit in the list from an earlier fill: take it to the end.
    b->transform()->SetAsLastSibling();
    b->gameObject()->SetActive(true);
    b->transform()->SetLocalScale({1, 1, 1});
    // Owned formations move ahead of the rest, the last one handled foremost. With A, B and C, of
    // which A and C are owned, the order is C, A, B.
    if (owned) b->transform()->SetAsFirstSibling();
  }
  // Placed after the loop because moving a button to the front shifts the cells of the others.
  ArrangeGrid(_r.container);
}

void FormationScreen::DoOpenBegan() {
  Setup();
  if (_signalBus) {
    // Replaces any earlier subscription, so a viewed formation is handled once per signal.
    _signalBus->Unsubscribe(_viewedSubscription);
    _viewedSubscription = _signalBus->Subscribe<FormationViewedSignal>(this, &FormationScreen::OnFormationViewed);
  }
  ScrollToTop(_r.formationScrollRect, false);
  RoutineManager::DoAfterFixedStep(WhileLive<FormationScreen>(this, [](FormationScreen& s) {
    if (s._r.formationScrollRect)
      if (auto* content = s._r.formationScrollRect->content()) content->SetAnchoredPosition({0, 0});
  }));
}

// Scrolling was set to the top without inertia for the opening; the list gets its inertia here,
// when the opening is over.
void FormationScreen::DoOpened() { ScrollToTop(_r.formationScrollRect, true); }

void FormationScreen::DoClosed() {
  if (_signalBus) _signalBus->Unsubscribe(_viewedSubscription);
  ReturnButtons();
}

// Decides whether Buy shows. Ownership is asked by the signal's LevelId, while the price comes
// from its data, so a signal without data can only hide the button.
void FormationScreen::OnFormationViewed(const FormationViewedSignal& signal) {
  if (!_formationController || !signal.FormationData) return SetShown(_buyButton.Get(), false);
  bool owned = _formationController->IsOwned(signal.LevelId);
  SetShown(_buyButton.Get(), !owned);
  if (!owned && _r.priceText) _r.priceText->SetText(std::to_string(signal.FormationData->Price));
}

void FormationScreen::OnBuyButtonClicked() {
  if (IsClosing() || !_formationController) return;
  // A local copy, so the checks, the purchase and the price all concern one formation even if the
  // controller's current one changes on the way.
  auto viewed = _formationController->CurrentViewedFormation;
  // Nothing viewed and already owned end the same way: Buy is hidden and no coins are spent.
  if (!viewed || _formationController->IsOwned(viewed->LevelId)) {
    SetShown(_buyButton.Get(), false);
    return;
  }
  // Too few coins brings a notice and leaves Buy in place for another try.
  if (!_formationController->CanPurchase(viewed->LevelId)) {
    if (_notices) _notices->Show(NotEnoughCoinText, Vennik::Notices::NoticeType::Error);
    return;
  }
  _formationController->Purchase(viewed->LevelId);
  // The button may be gone although its formation is still known. The purchase stands either way;
  // only the update of its look is skipped.
  if (auto* b = _formationController->CurrentViewedFormationButton.Get()) {
    b->Buy();
    b->Select();
  }
  SetShown(_buyButton.Get(), false);
}

void FormationScreen::OnRewardedAdButtonClicked() {
  if (_isDuringRewardedAd || IsClosing()) return;
  _isDuringRewardedAd = true;
  // Paid even when the video answers after the screen began closing or is gone.
  Controller::Game::CurrencyController* coins = _currencyController;
  // Worked out before the video starts, with the same formula as the label, and 0 when settings or
  // level data are missing.
  int amount = _gameSettings && _levelController ? VideoCoins(*_gameSettings, *_levelController) : 0;
  // Clears the flag if the screen still exists, then pays only for a watched video and only while
  // the services are alive. The two steps are separate, so a closed screen does not cost the
  // player the reward.
  auto callback = [self = Engine::Handle<FormationScreen>(this), coins, amount,
                   services = ServicesLifetime(this)](bool paid) {
    if (FormationScreen* s = self.Get()) s->_isDuringRewardedAd = false;
    if (paid && coins && !services.expired()) coins->IncreaseCoin(amount);
  };
  // With no ads controller the unpaid answer comes at once, which frees the button again.
  if (_adsController)
    _adsController->ShowRewardedAd(GainCoinPlacement, callback);
  else
    callback(false);
}

void FormationScreen::OnBackButtonClicked() { Close(false); }

Engine::GameObject* BuildFormationScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  FormationScreen* screen = MakeScreenRoot<FormationScreen>(parent, "FormationScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root, {0.2f, 0.25f, 0.2f, 1});
  FormationScreen::References r;
  Engine::GameObject* list = B::Child("FormationScrollRect", root, {0, 100}, {900, 1000});
  r.formationScrollRect = list->AddComponent<Engine::UI::ScrollRect>();
  // The grid fills this object from the top, and the scroll rect moves it inside the list's own
  // area, which serves as the viewport.
  Engine::GameObject* content = B::Child("Container", list, B::Preset::Top, {0, 0}, {900, 1000});
  r.formationScrollRect->SetContent(Engine::UI::RectTransform::Of(content));
  r.formationScrollRect->SetViewport(Engine::UI::RectTransform::Of(list));
  r.container = content->transform();
  r.buyButton = ScreenButton(screen, root, "BuyButton", "BUY", {-220, -650}, &FormationScreen::OnBuyButtonClicked);
  r.priceText = ScreenText(r.buyButton->gameObject(), "BuyPriceText", {0, -90});
  auto* video = ScreenButton(screen, root, "RewardedVideoButton", "FREE", {220, -650},
                             &FormationScreen::OnRewardedAdButtonClicked);
  r.videoRewardText = ScreenText(video->gameObject(), "VideoRewardText", {0, -90});
  ScreenButton(screen, root, "BackButton", "BACK", {0, -850}, &FormationScreen::OnBackButtonClicked);
  View::BuildCoinAmountView(root, {330, 850});
  // The references go in before injection, as in the store's builder, so the widgets are known
  // when the services arrive.
  screen->SetReferences(r);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen
