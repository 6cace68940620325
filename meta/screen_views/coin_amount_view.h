#pragma once
// The coin balance label: always the controller's balance at the moment, as plain digits.

#include "engine/core/component.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/ui/text.h"
#include "meta/progression/currency_controller.h"
#include "meta/views/pooled_views.h"

namespace Core::Controller::Game {
class CurrencyController;
}

namespace Core::UI::View {

class CoinAmountView : public Engine::Component, public Engine::Injectable<CoinAmountView> {
 public:
  Engine::Handle<Engine::UI::Text> _coinAmountText;

  void Construct(Engine::SignalBus& signalBus, Controller::Game::CurrencyController& currencyController,
                 CoinItemView::Pool* coinItemPool);
  void Start() override;
  void OnDestroy() override;
  void OnCoinAmountChanged();

 private:
  Engine::SignalBus* _signalBus = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  CoinItemView::Pool* _coinItemPool = nullptr;  // kept for the coin flight; the label does not use it
  Engine::SignalSubscription _changed;
};

}  // namespace Core::UI::View
