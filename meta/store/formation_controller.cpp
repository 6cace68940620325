/*
 * Keeps the owned and chosen formations in the user's record, sells them for coins and runs the
 * formation screen's preview rack. Choosing, owning and buying end in a save of the record. A
 * button click replaces the preview, chooses the formation if it is owned and fires the viewed
 * signal; closing the formation popup removes the preview and the selection. Both event
 * subscriptions capture this, so the destructor has to undo them.
 */
#include "meta/store/formation_controller.h"

#include "meta/store/shop_screens.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/di/di_container.h"
#include "engine/di/scene_context.h"
#include "engine/physics/collider.h"
#include "framework/extensions/generic_extension_methods.h"
#include "framework/popups/popup_manager.h"
#include "game/cups/cup.h"
#include "game/signals/signals.h"
#include "meta/progression/currency_controller.h"

namespace Core::Controller::Game {

using ::Core::UI::View::FormationButtonView;
using Signals::Common::FormationViewedSignal;

namespace {
bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
}  // namespace

FormationController::FormationController(Engine::SignalBus& signalBus, Data::User::UserDataController& userData,
                                         CurrencyController& currencyController, PopupManager& popupManager,
                                         Data::LevelContainer& levelContainer,
                                         Data::FormationContainer& formationContainer, FormationShower* formationShower)
    : _signalBus(signalBus),
      _userData(userData),
      _currencyController(currencyController),
      _popupManager(&popupManager),
      _levelContainer(levelContainer),
      _formationContainer(formationContainer),
      _formationShower(formationShower) {
  // A record written before duplicates were refused is mended once.
  auto& owned = _userData.Earning().OwnedFormationLevels;
  // Keeps the first occurrence of each id in order: {3, 7, 3} becomes {3, 7}. The sizes differ
  // only if something was dropped, so a clean record is not saved again.
  std::vector<int> kept;
  for (int id : owned)
    if (!Contains(kept, id)) kept.push_back(id);
  if (kept.size() != owned.size()) {
    owned = std::move(kept);
    _userData.Save();
  }
  _closedToken = popupManager.OnClosed.Add([this](std::type_index type) { OnPopupClosed(type); });
  _clickToken = FormationButtonView::OnClicked.Add(
      [this](int levelId, FormationButtonView* button) { OnFormationButtonClicked(levelId, button); });
}

FormationController::~FormationController() {
  // The popup manager may be gone before this controller, hence the handle. The click event is
  // static and needs no such check.
  if (auto* popups = _popupManager.Get()) popups->OnClosed.Remove(_closedToken);
  FormationButtonView::OnClicked.Remove(_clickToken);
}

const std::vector<std::shared_ptr<Data::FormationData>>& FormationController::Formations() const {
  return _formationContainer.Formations;
}

bool FormationController::IsOwned(int levelId) const {
  return Contains(_userData.Record().UserEarning.OwnedFormationLevels, levelId);
}

// Null catalogue entries are passed over, and an empty catalogue counts as fully owned.
bool FormationController::IsOwnedAll() const {
  return std::all_of(Formations().begin(), Formations().end(),
                     [&](const auto& formation) { return !formation || IsOwned(formation->LevelId); });
}

bool FormationController::IsChosen(int levelId) const {
  return _userData.Record().UserEarning.CurrentFormationLevelId == levelId;
}

// The shared guard of the changing calls; the operation's name serves only the error line.
bool FormationController::Known(const char* operation, int levelId) const {
  if (GetFormation(levelId)) return true;
  Engine::Debug::LogError(std::string("FormationController: ") + operation + ": no formation with level id " +
                          std::to_string(levelId));
  return false;
}

void FormationController::Choose(int levelId) {
  // Ownership is not checked here; OnFormationButtonClicked asks IsOwned before it calls.
  if (!Known("Choose", levelId)) return;
  _userData.Earning().CurrentFormationLevelId = levelId;
  _userData.Save();
}

// An unknown id gives false without an error line, unlike in Purchase.
bool FormationController::CanPurchase(int levelId) const {
  auto formation = GetFormation(levelId);
  return formation && _currencyController.CanAfford(formation->Price);
}

void FormationController::Purchase(int levelId) {
  // Known runs first, so an unknown id is logged while a lack of coins returns silently. It also
  // guarantees that the lookup for the price below is not null.
  if (!Known("Purchase", levelId) || !CanPurchase(levelId)) return;
  _currencyController.DecreaseCoin(GetFormation(levelId)->Price);
  Own(levelId);
}

void FormationController::Own(int levelId) {
  if (!Known("Own", levelId)) return;
  auto& earning = _userData.Earning();
  if (!Contains(earning.OwnedFormationLevels, levelId)) earning.OwnedFormationLevels.push_back(levelId);
  // Runs for a formation that was already owned too, so owning it again still makes it the chosen
  // one.
  earning.CurrentFormationLevelId = levelId;
  _userData.Save();
}

std::shared_ptr<Data::FormationData> FormationController::GetFormation(int levelId) const {
  return _formationContainer.GetFormation(levelId);
}

std::shared_ptr<Data::FormationData> FormationController::GetNextFormation(int levelId) const {
  const auto& all = Formations();
  int count = static_cast<int>(all.size());
  auto at = std::find_if(all.begin(), all.end(), [&](const auto& f) { return f && f->LevelId == levelId; });
  if (at == all.end()) return nullptr;
  int p = static_cast<int>(at - all.begin());
  // In a catalogue of one the only candidate is the formation asked about, so the result is that
  // formation while it is unowned and null afterwards.
  if (count == 1) {
    std::vector<std::shared_ptr<Data::FormationData>> unowned;
    for (const auto& f : all)
      if (f && !IsOwned(f->LevelId)) unowned.push_back(f);
    return unowned.empty() ? nullptr : Vennik::Extensions::GenericExtensionMethods::GetRandom(unowned);
  }
  // One lap at most, so the walk always ends.
  for (int step = 1; step < count; ++step) {
    // The remainder wraps past the end: with 4 formations and p = 2 the walk looks at 3, 0 and 1,
    // and never at the starting one.
    const auto& f = all[(p + step) % count];
    if (f && IsOwned(f->LevelId)) return f;
  }
  return nullptr;
}

// A container set through UseContainer wins over the scene's. While none is found the result is
// null, the search is repeated on the next call, and BuildPreview instantiates the template
// directly.
Engine::DiContainer* FormationController::Container() {
  if (_container) return _container;
  auto* shower = _formationShower.Get();
  if (shower && shower->gameObject() && shower->gameObject()->scene())
    _container = Engine::DiContexts::Current().ContainerOf(*shower->gameObject()->scene());
  return _container;
}

void FormationController::DestroyPreview() {
  auto* preview = _preview.Get();
  // An inactive preview goes too: keeping it would leave two racks after the next click.
  if (preview) Engine::Destroy(preview);
  // Cleared at once, so CurrentPreview gives null even if the next build fails.
  _preview.Reset();
}

// Expects DestroyPreview to have run: the handle is overwritten at the end, and a rack still held
// there would stay in the scene with nothing pointing to it.
void FormationController::BuildPreview(const Data::LevelData& level) {
  auto* shower = _formationShower.Get();
  if (!shower) {
    Engine::Debug::LogError("FormationController: no formation shower to show the preview under");
    return;
  }
  Engine::Transform* parent = shower->transform();
  auto rackTemplate = level.GetTemplate();
  Engine::GameObject* rack = nullptr;
  // Through the container, so the rack's components are injected like a played rack's.
  if (auto* container = Container())
    rack = container->InstantiateTemplate(Engine::TemplateSource(rackTemplate.Path()), parent);
  else
    rack = rackTemplate.Instantiate(parent);
  if (!rack) {
    Engine::Debug::LogError("FormationController: the rack template \"" + rackTemplate.Path() + "\" gives no object");
    return;
  }
  // A preview only: its cups never start (so they hear no match signal) and its colliders never
  // meet a ball.
  for (auto* cup : rack->GetComponentsInChildren<::Cup>(true)) cup->SetEnabled(false);
  for (auto* collider : rack->GetComponentsInChildren<Engine::Collider>(true)) collider->SetEnabled(false);
  rack->transform()->SetParent(parent, false);
  // Clears any offset or turn from the template, so the rack sits exactly at the shower. Its scale
  // is not touched here.
  rack->transform()->SetLocalPosition(Engine::Vector3::zero());
  rack->transform()->SetLocalRotation(Engine::Quaternion::identity());
  // The dresser is optional, and calling an empty std::function would throw.
  if (_previewDresser) _previewDresser(rack);
  _preview = Engine::Handle<Engine::GameObject>(rack);
}

void FormationController::OnFormationButtonClicked(int levelId, FormationButtonView* button) {
  // Unselecting comes before selecting, so a second click on the same button still leaves it
  // selected.
  if (auto* previous = CurrentViewedFormationButton.Get()) previous->Unselect();
  CurrentViewedFormationButton = Engine::Handle<FormationButtonView>(button);
  if (button) button->Select();
  DestroyPreview();
  auto level = _levelContainer.FindLevel(levelId);
  if (!level) {
    Engine::Debug::LogError("FormationController: no level with id " + std::to_string(levelId) +
                            " for the formation preview");
    // On this path nothing is chosen and no signal is fired, but the button stays selected and the
    // old preview is already gone.
    CurrentViewedFormation = nullptr;
    return;
  }
  BuildPreview(*level);
  // Viewing an unowned formation only previews it. The choice is stored before the signal fires,
  // so listeners already see the new one.
  if (IsOwned(levelId)) Choose(levelId);
  CurrentViewedFormation = GetFormation(levelId);
  _signalBus.TryFire(FormationViewedSignal(levelId, CurrentViewedFormation));
}

void FormationController::OnPopupClosed(std::type_index type) {
  // The event reports other popups too, and those must not clear the preview.
  if (!ShopScreens::IsFormation(type)) return;
  DestroyPreview();
  if (auto* button = CurrentViewedFormationButton.Get()) button->Unselect();
  // Only the button is forgotten; CurrentViewedFormation keeps its last value after the screen
  // closes.
  CurrentViewedFormationButton = {};
}

}  // namespace Core::Controller::Game
