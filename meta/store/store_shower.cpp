/*
 * Keeps at most one preview object under this component's transform. A cup or skin signal hands
 * its template to Show, which removes the old preview before making the new one, and the popup
 * manager's closing event removes it when a store screen goes. Construct has to come before Start,
 * because Start subscribes nothing without a bus.
 */
#include "meta/store/store_shower.h"

#include "engine/core/log.h"
#include "framework/popups/popup_manager.h"
#include "game/sides/character_animation.h"
#include "meta/store/shop_screens.h"

namespace Core::Controller::Game {

using Signals::Common::CupViewedSignal;
using Signals::Common::SkinViewedSignal;

void StoreShower::Construct(Engine::SignalBus& signalBus, PopupManager& popupManager, Data::StoreContainer&,
                            StoreController&) {
  _signalBus = &signalBus;
  _popupManager = Engine::Handle<PopupManager>(&popupManager);
}

void StoreShower::Start() {
  // The flag stops a second set of handlers, whose tokens would overwrite the ones OnDestroy
  // needs.
  if (!_signalBus || _subscribed) return;
  _cupViewed = _signalBus->Subscribe<CupViewedSignal>([this](const CupViewedSignal& s) { OnCupViewed(s); });
  _skinViewed = _signalBus->Subscribe<SkinViewedSignal>([this](const SkinViewedSignal& s) { OnSkinViewed(s); });
  if (auto* popups = _popupManager.Get())
    _closingToken = popups->OnClosing.Add([this](std::type_index type) { OnPopupClosing(type); });
  _subscribed = true;
}

void StoreShower::OnDestroy() {
  if (!_subscribed) return;
  _signalBus->Unsubscribe(_cupViewed);
  _signalBus->Unsubscribe(_skinViewed);
  // The popup manager may already be gone, so its handle is asked again here.
  if (auto* popups = _popupManager.Get()) popups->OnClosing.Remove(_closingToken);
  _subscribed = false;
}

void StoreShower::DestroyPreview() {
  // At once, so two previews never stand side by side for a frame.
  if (auto* preview = _preview.Get()) Engine::DestroyImmediate(preview);
  _preview.Reset();
}

Engine::GameObject* StoreShower::Show(const Data::ObjectTemplate& itemTemplate) {
  // Runs before the template is tried, so one that gives no object leaves the place empty.
  DestroyPreview();
  Engine::GameObject* preview = itemTemplate.Instantiate(transform());
  if (!preview) {
    Engine::Debug::LogError("StoreShower: the template \"" + itemTemplate.Path() + "\" gives no object");
    return nullptr;
  }
  preview->transform()->SetParent(transform(), false);
  preview->transform()->SetLocalPosition(Engine::Vector3::zero());
  preview->transform()->SetLocalRotation(Engine::Quaternion::identity());
  _preview = Engine::Handle<Engine::GameObject>(preview);
  return preview;
}

void StoreShower::OnCupViewed(const CupViewedSignal& signal) {
  if (signal.CupData) Show(signal.CupData->GetTemplate());
}

void StoreShower::OnSkinViewed(const SkinViewedSignal& signal) {
  // A signal without data leaves the current preview standing, since Show is never reached.
  if (!signal.SkinData) return;
  // The copy is a still figure: its character animation never runs.
  if (auto* preview = Show(signal.SkinData->GetTemplate()))
    for (auto* animation : preview->GetComponentsInChildren<PlayerCharacterAnimation>(true))
      animation->SetEnabled(false);
}

void StoreShower::OnPopupClosing(std::type_index type) {
  if (ShopScreens::IsStore(type)) DestroyPreview();
}

}  // namespace Core::Controller::Game
