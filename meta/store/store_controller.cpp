/*
 * Keeps the player's skins and cups: what is owned, chosen and being viewed, with the user record
 * as the stored state. The constructor mends that record, then chooses the recorded skin and cup
 * so that listeners and the Current fields match it. After that, button clicks, tab switches and
 * popup closings drive it, and a purchase runs from the coin check through payment and ownership
 * to the choice, which saves and fires the selected signal. Asked to own, buy or choose an id the
 * catalogue lacks, it logs an error and leaves the record alone.
 */
#include "meta/store/store_controller.h"

#include <algorithm>

#include "engine/core/log.h"
#include "framework/extensions/generic_extension_methods.h"
#include "framework/popups/popup_manager.h"
#include "game/signals/signals.h"
#include "meta/progression/currency_controller.h"

namespace Core::Controller::Game {

using namespace Signals::Common;
using ::Core::UI::Screen::StoreTabType;
using ::Core::UI::View::StoreButtonView;

namespace {
bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Keeps the first of each id, in order; true when something was dropped.
bool DropDuplicates(std::vector<int>& ids) {
  std::vector<int> kept;
  for (int id : ids)
    if (!Contains(kept, id)) kept.push_back(id);
  // Equal sizes mean nothing was dropped, and the caller then need not save. For {3, 5, 3} the
  // list becomes {3, 5} and the answer is true.
  if (kept.size() == ids.size()) return false;
  ids = std::move(kept);
  return true;
}

template <class Item>
std::vector<int> Unowned(const std::vector<std::shared_ptr<Item>>& items, const std::vector<int>& owned) {
  std::vector<int> ids;
  // The reserved id means "nothing left", so it is never handed out.
  for (const auto& item : items)
    if (item && item->Id != Data::StoreContainer::ReservedNoItemId && !Contains(owned, item->Id))
      ids.push_back(item->Id);
  return ids;
}

template <class Item>
bool AllOwned(const std::vector<std::shared_ptr<Item>>& items, const std::vector<int>& owned) {
  // Null entries are passed over, and an empty catalogue counts as fully owned.
  return std::all_of(items.begin(), items.end(), [&](const auto& item) { return !item || Contains(owned, item->Id); });
}

void Unknown(const char* operation, const char* kind, int id) {
  Engine::Debug::LogError(std::string("StoreController: ") + operation + ": no " + kind + " with id " +
                          std::to_string(id));
}
}  // namespace

StoreController::StoreController(Engine::SignalBus& signalBus, Data::StoreContainer& storeContainer,
                                 PopupManager& popupManager, Data::User::UserDataController& userData,
                                 CurrencyController& currencyController)
    : _signalBus(signalBus),
      _storeContainer(storeContainer),
      _popupManager(&popupManager),
      _userData(userData),
      _currencyController(currencyController) {
  // The three handlers capture this, so their tokens are kept for the destructor to remove them.
  _closedToken = popupManager.OnClosed.Add([this](std::type_index type) { OnPopupClosed(type); });
  _tabToken = ShopScreens::OnTabChanged.Add([this](StoreTabType tab) { OnTabChanged(tab); });
  _clickToken =
      StoreButtonView::OnClicked.Add([this](int id, StoreButtonView* button) { OnStoreButtonClicked(id, button); });

  auto& earning = _userData.Earning();
  // A record written before duplicates were refused is mended once.
  bool skinsMended = DropDuplicates(earning.OwnedSkins);
  // Both lists are mended before the test below; written inside it, the || would skip the cups
  // whenever the skins had changed.
  bool cupsMended = DropDuplicates(earning.OwnedCups);
  if (skinsMended || cupsMended) _userData.Save();
  // A recorded id the catalogue does not have falls back to the first skin, which then also
  // becomes owned. An empty catalogue leaves the id alone, and ChooseSkin below logs it.
  if (!_storeContainer.FindSkin(earning.CurrentSkinId) && !_storeContainer.Skins.empty()) {
    earning.CurrentSkinId = _storeContainer.Skins.front()->Id;
    if (!Contains(earning.OwnedSkins, earning.CurrentSkinId)) earning.OwnedSkins.push_back(earning.CurrentSkinId);
    _userData.Save();
  }
  if (!_storeContainer.FindCup(earning.CurrentCupId) && !_storeContainer.Cups.empty()) {
    earning.CurrentCupId = _storeContainer.Cups.front()->Id;
    if (!Contains(earning.OwnedCups, earning.CurrentCupId)) earning.OwnedCups.push_back(earning.CurrentCupId);
    _userData.Save();
  }
  // Run even when nothing was mended: it fills CurrentSkin and tells the listeners already on the
  // bus. Later ones must read CurrentSkin.
  ChooseSkin(earning.CurrentSkinId);
  ChooseCup(earning.CurrentCupId);
}

StoreController::~StoreController() {
  // Held through a handle because the popup manager may be gone already; the two actions below are
  // static and need no such check.
  if (auto* popups = _popupManager.Get()) popups->OnClosed.Remove(_closedToken);
  ShopScreens::OnTabChanged.Remove(_tabToken);
  StoreButtonView::OnClicked.Remove(_clickToken);
}

void StoreController::ChooseSkin(int id) {
  auto skin = _storeContainer.FindSkin(id);
  if (!skin) return Unknown("ChooseSkin", "skin", id);
  // The field, the record and the save come before the signal, so a listener that asks back sees
  // the new choice.
  CurrentSkin = skin;
  _userData.Earning().CurrentSkinId = skin->Id;
  _userData.Save();
  _signalBus.TryFire(SkinSelectedSignal(skin));
}

void StoreController::ChooseCup(int id) {
  auto cup = _storeContainer.FindCup(id);
  if (!cup) return Unknown("ChooseCup", "cup", id);
  CurrentCup = cup;
  _userData.Earning().CurrentCupId = cup->Id;
  _userData.Save();
  _signalBus.TryFire(CupSelectedSignal(cup));
}

bool StoreController::IsOwnSkin(int id) const { return Contains(_userData.Record().UserEarning.OwnedSkins, id); }
bool StoreController::IsOwnCup(int id) const { return Contains(_userData.Record().UserEarning.OwnedCups, id); }
bool StoreController::IsChosenSkin(int id) const { return _userData.Record().UserEarning.CurrentSkinId == id; }
bool StoreController::IsChosenCup(int id) const { return _userData.Record().UserEarning.CurrentCupId == id; }

bool StoreController::CanPurchaseSkin(int id) const {
  auto skin = _storeContainer.FindSkin(id);
  return skin && _currencyController.CanAfford(skin->Price);
}

bool StoreController::CanPurchaseCup(int id) const {
  auto cup = _storeContainer.FindCup(id);
  return cup && _currencyController.CanAfford(cup->Price);
}

void StoreController::PurchaseSkin(int id) {
  auto skin = _storeContainer.FindSkin(id);
  if (!skin) return Unknown("PurchaseSkin", "skin", id);
  // Too few coins end the purchase without a log line, unlike an unknown id, and before anything
  // is taken.
  if (!CanPurchaseSkin(id)) return;
  _currencyController.DecreaseCoin(skin->Price);
  OwnSkin(id);
}

void StoreController::PurchaseCup(int id) {
  auto cup = _storeContainer.FindCup(id);
  if (!cup) return Unknown("PurchaseCup", "cup", id);
  if (!CanPurchaseCup(id)) return;
  _currencyController.DecreaseCoin(cup->Price);
  OwnCup(id);
}

bool StoreController::OwnId(std::vector<int>& owned, int id, bool known, const char* kind) {
  if (!known) {
    Unknown("Own", kind, id);
    return false;
  }
  // An id already owned is not added again but still counts as success, so OwnSkin and OwnCup go
  // on to choose it.
  if (!Contains(owned, id)) owned.push_back(id);
  return true;
}

void StoreController::OwnSkin(int id) {
  if (!OwnId(_userData.Earning().OwnedSkins, id, _storeContainer.FindSkin(id) != nullptr, "skin")) return;
  _userData.Earning().CurrentSkinId = id;
  _userData.Save();
  ChooseSkin(id);
}

void StoreController::OwnCup(int id) {
  if (!OwnId(_userData.Earning().OwnedCups, id, _storeContainer.FindCup(id) != nullptr, "cup")) return;
  _userData.Earning().CurrentCupId = id;
  _userData.Save();
  ChooseCup(id);
}

// Adds the skin and saves, but leaves the current skin as it is and fires no signal.
void StoreController::OwnSkinWithoutChoosing(int id) {
  if (OwnId(_userData.Earning().OwnedSkins, id, _storeContainer.FindSkin(id) != nullptr, "skin")) _userData.Save();
}

void StoreController::OwnCupWithoutChoosing(int id) {
  if (OwnId(_userData.Earning().OwnedCups, id, _storeContainer.FindCup(id) != nullptr, "cup")) _userData.Save();
}

bool StoreController::IsAllSkinOwned() const {
  return AllOwned(_storeContainer.Skins, _userData.Record().UserEarning.OwnedSkins);
}

bool StoreController::IsAllCupOwned() const {
  return AllOwned(_storeContainer.Cups, _userData.Record().UserEarning.OwnedCups);
}

int StoreController::GetRandomPurchasableSkinId() const {
  auto ids = Unowned(_storeContainer.Skins, _userData.Record().UserEarning.OwnedSkins);
  // The empty list is answered here, so GetRandom is given at least one id to pick from.
  return ids.empty() ? NoItemLeftId : Vennik::Extensions::GenericExtensionMethods::GetRandom(ids);
}

int StoreController::GetRandomPurchasableCupId() const {
  auto ids = Unowned(_storeContainer.Cups, _userData.Record().UserEarning.OwnedCups);
  return ids.empty() ? NoItemLeftId : Vennik::Extensions::GenericExtensionMethods::GetRandom(ids);
}

void StoreController::OnStoreButtonClicked(int id, StoreButtonView* button) {
  // Unselect comes before Select, so clicking the same button twice leaves it highlighted. A null
  // button just clears the viewed one.
  if (auto* previous = CurrentViewedStoreButton.Get()) previous->Unselect();
  CurrentViewedStoreButton = Engine::Handle<StoreButtonView>(button);
  if (button) button->Select();
  switch (_currentTab) {
    case StoreTabType::Cup: {
      auto cup = _storeContainer.FindCup(id);
      if (!cup) return Unknown("view", "cup", id);
      _signalBus.TryFire(CupViewedSignal(cup));
      // Viewing an unowned cup stops at the signal; an owned one is also chosen, so both signals
      // fire, viewed first.
      if (IsOwnCup(id)) ChooseCup(id);
      break;
    }
    case StoreTabType::Skin: {
      auto skin = _storeContainer.FindSkin(id);
      if (!skin) return Unknown("view", "skin", id);
      _signalBus.TryFire(SkinViewedSignal(skin));
      if (IsOwnSkin(id)) ChooseSkin(id);
      break;
    }
    case StoreTabType::None: break;
  }
}

void StoreController::OnTabChanged(StoreTabType tab) {
  _currentTab = tab;
  // The handle is kept, so just the highlight goes; closing the store is what empties it.
  if (auto* button = CurrentViewedStoreButton.Get()) button->Unselect();
}

void StoreController::OnPopupClosed(std::type_index type) {
  // OnClosed reports other popups too, and those must not disturb the viewed button.
  if (!ShopScreens::IsStore(type)) return;
  if (auto* button = CurrentViewedStoreButton.Get()) button->Unselect();
  CurrentViewedStoreButton = {};
}

}  // namespace Core::Controller::Game
