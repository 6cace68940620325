/*
 * Shows the chosen skin's model under a container transform. Start takes the store's current skin,
 * and later SkinSelectedSignals replace the model through the same spawn path. Construct must have
 * supplied both services before Start, which otherwise logs an error and leaves the view empty.
 */
#include "meta/store/player_visual_view.h"

#include "engine/core/log.h"

namespace Core::Players {

using Signals::Common::SkinSelectedSignal;

void PlayerVisualView::Construct(Engine::SignalBus& signalBus, Controller::Game::StoreController& storeController) {
  _signalBus = &signalBus;
  _storeController = &storeController;
}

void PlayerVisualView::Start() {
  if (!_signalBus || !_storeController) {
    Engine::Debug::LogError("PlayerVisualView: started without its services");
    return;
  }
  if (!_subscribed)
    _subscription =
        _signalBus->Subscribe<SkinSelectedSignal>([this](const SkinSelectedSignal& s) { OnSkinSelected(s); });
  _subscribed = true;
  // The store fires its first selection while it is being constructed, before this view can
  // subscribe, so that skin is read directly here.
  if (_storeController->CurrentSkin) SpawnPlayerVisual(*_storeController->CurrentSkin);
}

void PlayerVisualView::OnDestroy() {
  // The flag also covers a Start that gave up early, when the bus pointer may be null.
  if (_subscribed) _signalBus->Unsubscribe(_subscription);
  _subscribed = false;
}

void PlayerVisualView::SpawnPlayerVisual(const Data::SkinData& skin) {
  // At once, so the old and the new model never stand together for a frame.
  if (auto* current = _currentPlayerVisual.Get()) Engine::DestroyImmediate(current);
  _currentPlayerVisual.Reset();
  Engine::Transform* container = _container.Get() ? _container.Get() : transform();
  Engine::GameObject* visual = skin.GetTemplate().Instantiate(container);
  if (!visual) {
    Engine::Debug::LogError("PlayerVisualView: the skin template \"" + skin.TemplateDir + "\" gives no object");
    return;
  }
  visual->SetActive(true);
  visual->transform()->SetLocalPosition(Engine::Vector3::zero());
  _currentPlayerVisual = visual;
}

void PlayerVisualView::OnSkinSelected(const SkinSelectedSignal& signal) {
  if (signal.SkinData) SpawnPlayerVisual(*signal.SkinData);
}

}  // namespace Core::Players

template class Engine::Injectable<Core::Players::PlayerVisualView>;
