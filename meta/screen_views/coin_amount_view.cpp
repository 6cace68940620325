/*
 * Keeps a text label equal to the coin balance. The change signal is used only as a prompt to read
 * the controller again, so the label holds no number of its own that could drift from the real
 * one.
 */
#include "meta/screen_views/coin_amount_view.h"

#include "game/signals/signals.h"
#include "meta/progression/currency_controller.h"

namespace Core::UI::View {

void CoinAmountView::Construct(Engine::SignalBus& signalBus, Controller::Game::CurrencyController& currencyController,
                               CoinItemView::Pool* coinItemPool) {
  _signalBus = &signalBus;
  _currencyController = &currencyController;
  _coinItemPool = coinItemPool;
}

void CoinAmountView::Start() {
  if (_signalBus)
    _changed = _signalBus->Subscribe<Signals::Common::CoinAmountChangedSignal>([this] { OnCoinAmountChanged(); });
  // Subscribing first and then reading once shows a balance that was set before this label
  // started.
  OnCoinAmountChanged();
}

void CoinAmountView::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_changed);
}

void CoinAmountView::OnCoinAmountChanged() {
  if (!_currencyController) return;
  if (auto* text = _coinAmountText.Get()) text->SetText(std::to_string(_currencyController->CurrentCoinAmount()));
}

}  // namespace Core::UI::View
