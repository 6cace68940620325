/*
 * Runs two match popups: one shown while an opponent is sought, the other during play. Both are
 * driven by signals they subscribe to in Start and drop in OnDestroy, and both hold their widgets
 * through handles that are checked before use. The match-up screen follows the search from its
 * progress reports to its end, when it closes itself. The in-game screen pays coins for cups hit
 * in a bonus level, with a popping label and a coin effect. Each builder creates the widgets,
 * hands them to the screen and injects last.
 */
#include "meta/screens/match_screens.h"

#include "engine/core/transform.h"
#include "engine/ui/ui_builder.h"
#include "framework/popups/animation_strategies.h"
#include "game/cups/cup.h"
#include "game/data/game_mode.h"
#include "game/effects/coin_effect_controller.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/house_progress_bar_view.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/screen_kit.h"
#include "meta/user/user_data_controller.h"

namespace Core::UI::Screen {

using namespace Signals::Logic;

// ---- match-up screen ---------------------------------------------------------------------------

void MatchUpScreen::Construct(Engine::SignalBus& signalBus, Controller::Game::LevelController& levelController,
                              Controller::Game::MatchUpController& matchUpController,
                              Data::User::UserDataController& userDataController) {
  // These pointers stay null until injection, which is why the other methods test them before use.
  _signalBus = &signalBus;
  _levelController = &levelController;
  _matchUpController = &matchUpController;
  _userDataController = &userDataController;
}

void MatchUpScreen::SetReferences(Engine::UI::Slider* slider, Engine::UI::Text* infoText,
                                  Engine::UI::Text* playerNickname, Engine::UI::Text* enemyNickname) {
  _matchUpProgressSlider = Engine::Handle<Engine::UI::Slider>(slider);
  _infoText = Engine::Handle<Engine::UI::Text>(infoText);
  _playerNickname = Engine::Handle<Engine::UI::Text>(playerNickname);
  _enemyNickname = Engine::Handle<Engine::UI::Text>(enemyNickname);
}

void MatchUpScreen::Awake() {
  SetAnimationStrategy(std::make_shared<Vennik::PopupSystem::Scripts::SubtleAnimationStrategy>(0.3f, 0.15f));
}

void MatchUpScreen::Start() {
  if (_signalBus) {
    // The subscriptions are kept because Unsubscribe needs them to detach this object's member
    // functions from the bus before the object goes away.
    _subscriptions.push_back(_signalBus->Subscribe<MatchUpSearchStartedSignal>(this, &MatchUpScreen::OnMatchUpStarted));
    _subscriptions.push_back(_signalBus->Subscribe<MatchUpFoundSignal>(this, &MatchUpScreen::OnMatchUpFound));
    _subscriptions.push_back(
        _signalBus->Subscribe<MatchUpSearchEndedSignal>(this, &MatchUpScreen::OnMatchUpSearchEnded));
  }
  if (_matchUpController) {
    Engine::Handle<MatchUpScreen> self(this);
    // This callback belongs to the controller and not to the signal bus, so it has its own token
    // for removal. The handle makes a late call do nothing once the screen is gone.
    _progressToken = _matchUpController->OnDuringSearch.Add([self](float progress) {
      if (MatchUpScreen* s = self.Get()) s->OnDuringSearch(progress);
    });
  }
  Setup();
}

void MatchUpScreen::OnDestroy() { Unsubscribe(); }

// Can be repeated without effect: the list is emptied and the token returns to 0, which stands for
// no registered callback.
void MatchUpScreen::Unsubscribe() {
  if (_signalBus)
    for (auto& s : _subscriptions) _signalBus->Unsubscribe(s);
  _subscriptions.clear();
  if (_matchUpController && _progressToken) _matchUpController->OnDuringSearch.Remove(_progressToken);
  _progressToken = 0;
}

bool MatchUpScreen::LastLevelWasQuickMatch() const {
  // A missing level controller counts as a quick match, so the searching text is the fallback.
  return !_levelController || _levelController->CurrentGameModeType == Data::GameMode::QuickMatch;
}

void MatchUpScreen::Setup() {
  // The opponent is not known yet, so the label stays hidden until OnMatchUpFound fills it.
  SetShown(_enemyNickname.Get(), false);
  if (auto* info = _infoText.Get()) info->SetText(LastLevelWasQuickMatch() ? SearchingText : StartingText);
  if (auto* slider = _matchUpProgressSlider.Get()) {
    slider->SetValue(0);
    // The tween may outlive the slider, so both its functions go through a handle: the getter then
    // returns 0 and the setter does nothing.
    Engine::Handle<Engine::UI::Slider> handle(slider);
    Engine::Tweens::To<float>(
        slider, [handle] { return handle ? handle->value() : 0.0f; },
        [handle](float v) {
          if (auto* s = handle.Get()) s->SetValue(v);
        },
        0.5f, 1.0f);
  }
}

void MatchUpScreen::OnOpened() {
  Popup<MatchUpScreen>::OnOpened();
  if (OnScreenOpened) OnScreenOpened.Invoke();
  // The nickname is read at each opening, so it shows the profile as it stands at that moment.
  if (_userDataController)
    if (auto* text = _playerNickname.Get()) text->SetText(_userDataController->Profile().Nickname);
}

void MatchUpScreen::OnDuringSearch(float progress) {
  if (auto* slider = _matchUpProgressSlider.Get()) slider->SetValue(progress);
}

void MatchUpScreen::OnMatchUpFound(const MatchUpFoundSignal& signal) {
  if (auto* info = _infoText.Get()) info->SetText(StartingText);
  if (auto* enemy = _enemyNickname.Get()) {
    // A signal without an opponent gives an empty name, so text from an earlier match can't
    // remain, and the label is activated all the same.
    enemy->SetText(signal.Opponent ? signal.Opponent->Nickname : "");
    enemy->gameObject()->SetActive(true);
  }
  SetShown(_matchUpProgressSlider.Get(), false);
}

void MatchUpScreen::OnMatchUpSearchEnded() { Close(false); }

void MatchUpScreen::OnMatchUpStarted() {
  if (auto* info = _infoText.Get()) info->SetText(LastLevelWasQuickMatch() ? FoundText : StartingText);
  // Brings back the slider that OnMatchUpFound hides, so a further search on the same screen shows
  // its progress again.
  SetShown(_matchUpProgressSlider.Get(), true);
}

void MatchUpScreen::OnClosed() {
  // Mirrors OnOpened: there the base class goes first and the listeners follow, here the listeners
  // are told before the base class does its closing work.
  if (OnScreenClosed) OnScreenClosed.Invoke();
  Popup<MatchUpScreen>::OnClosed();
}

Engine::GameObject* BuildMatchUpScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  MatchUpScreen* screen = MakeScreenRoot<MatchUpScreen>(parent, "MatchUpScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root, {0.05f, 0.05f, 0.15f, 0.9f});
  Engine::GameObject* sliderObject = B::Child("MatchUpProgressSlider", root, {0, 0}, {800, 40});
  auto* slider = sliderObject->AddComponent<Engine::UI::Slider>();
  Engine::UI::Text* info = ScreenText(root, "InfoText", {0, -200});
  Engine::UI::Text* player = ScreenText(root, "PlayerNickname", {0, 400});
  Engine::UI::Text* enemy = ScreenText(root, "EnemyNickname", {0, 200});
  screen->SetReferences(slider, info, player, enemy);
  // Injection comes after SetReferences, when the root already has its whole tree and the screen
  // knows its widgets.
  InjectScreen(root, parent);
  return root;
}

// ---- in-game screen ----------------------------------------------------------------------------

void InGameScreen::Construct(Engine::SignalBus& signalBus, Controller::Game::LevelController& levelController,
                             Controller::Game::BonusLevelController& bonusLevelController,
                             Controller::Game::CurrencyController& currencyController,
                             Controller::Game::CoinEffectController* coinEffectController) {
  // This dependency comes as a pointer where the others are references, so it may be null; the
  // coin flight is then skipped and the reward is still paid.
  _coinEffectController = coinEffectController;
  _signalBus = &signalBus;
  _levelController = &levelController;
  _bonusLevelController = &bonusLevelController;
  _currencyController = &currencyController;
}

void InGameScreen::SetReferences(Engine::GameObject* houseProgressBar, Engine::UI::Text* coinAmountText,
                                 Engine::GameObject* coinPanelRect, Engine::GameObject* coinAnimStartRect) {
  _coinPanelRect = Engine::Handle<Engine::GameObject>(coinPanelRect);
  _coinAnimStartRect = Engine::Handle<Engine::GameObject>(coinAnimStartRect);
  _houseProgressBar = Engine::Handle<Engine::GameObject>(houseProgressBar);
  _coinAmountText = Engine::Handle<Engine::UI::Text>(coinAmountText);
}

void InGameScreen::Awake() {
  SetAnimationStrategy(std::make_shared<Vennik::PopupSystem::Scripts::TweenPopupAnimation>());
}

void InGameScreen::Start() {
  if (_signalBus)
    _cupSubscription = _signalBus->Subscribe<BallEnteredToCupSignal>(this, &InGameScreen::OnBallEnteredToCup);
  if (_levelController && _levelController->CurrentGameModeType == Data::GameMode::Tournament)
    if (auto* bar = _houseProgressBar.Get()) bar->SetActive(false);
  // The reward label starts inactive and is switched on by the first paid cup.
  SetShown(_coinAmountText.Get(), false);
}

void InGameScreen::OnDestroy() {
  if (_signalBus) _signalBus->Unsubscribe(_cupSubscription);
}

void InGameScreen::OnOpened() {
  Popup<InGameScreen>::OnOpened();
  // During a bonus level the progress bar grows to 1.125 of its normal scale.
  if (_bonusLevelController && _bonusLevelController->IsDuringBonusLevel)
    if (auto* bar = _houseProgressBar.Get()) Engine::Tweens::Scale(bar->transform(), 1.125f, 0.25f);
}

void InGameScreen::OnBallEnteredToCup(const BallEnteredToCupSignal& signal) {
  // Cups hit outside a bonus level earn nothing here. The currency controller is checked too, as
  // both the amount and the payment depend on it.
  if (!_bonusLevelController || !_bonusLevelController->IsDuringBonusLevel || !_currencyController) return;
  // A signal whose cup is gone or is not a BonusCup ends here, since the size limits used below
  // belong to that type.
  auto* cup = dynamic_cast<BonusCup*>(signal.Cup.Get());
  if (!cup) return;
  // The cup's current x scale is placed between its limits, from 0 for the smallest to 1 for the
  // largest. With limits 0.5 and 1.5, a scale of 0.75 gives (0.75 - 0.5) / 1 = 0.25.
  float range = cup->MaxScale() - cup->MinScale();
  // A degenerate size range pays as the smallest cup.
  float normalized = range > 0 ? (cup->transform()->localScale().x - cup->MinScale()) / range : 0.0f;
  int amount = _currencyController->GetBonusLevelCupCoinReward(normalized);
  if (auto* text = _coinAmountText.Get()) {
    text->SetText("+" + std::to_string(amount));
    text->gameObject()->SetActive(true);
    Engine::Handle<Engine::UI::Text> handle(text);
    // The label grows to full size in 0.5 seconds, waits 0.75, shrinks to nothing in 0.25 and is
    // then switched off, 1.5 seconds in all. Each stage looks the label up again through the
    // handle, because the screen may be destroyed in between.
    Engine::Tweens::Scale(text->transform(), 1.0f, 0.5f).OnComplete([handle] {
      auto* t = handle.Get();
      if (!t) return;
      Engine::Tweens::Scale(t->transform(), 0.0f, 0.25f).SetDelay(0.75f).OnComplete([handle] {
        if (auto* t2 = handle.Get()) t2->gameObject()->SetActive(false);
      });
    });
  }
  auto* from = _coinAnimStartRect.Get();
  auto* to = _coinPanelRect.Get();
  if (_coinEffectController && from && to) {
    Engine::Vector3 a = from->transform()->position();
    Engine::Vector3 b = to->transform()->position();
    // The effect has to be given the balance from before the reward, so this call comes ahead of
    // IncreaseCoin. With 100 coins and a reward of 20 it receives 20 and 100, and the balance
    // becomes 120 afterwards; in the other order it would receive 120.
    _coinEffectController->Animate(amount, _currencyController->CurrentCoinAmount(), {a.x, a.y}, {b.x, b.y});
  }
  // The payment stands outside the visual branches, so it happens even when the label, the effect
  // or its end points are missing.
  _currencyController->IncreaseCoin(amount);
}

Engine::GameObject* BuildInGameScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  InGameScreen* screen = MakeScreenRoot<InGameScreen>(parent, "InGameScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::GameObject* bar = View::BuildHouseProgressBarView(root, {0, -120})->gameObject();
  Engine::UI::Text* pop = ScreenText(root, "CoinAmountText", {0, 300});
  // The small starting scale gives the first pop something to grow from; after a finished pop the
  // label is left at scale 0 and the next one grows from there.
  pop->transform()->SetLocalScale({0.2f, 0.2f, 0.2f});
  // The panel serves twice: it is the parent of the balance label and the point the coins fly to.
  Engine::GameObject* coinPanel = B::Child("CoinPanelRect", root, B::Preset::Top, {380, -120}, {240, 90});
  View::BuildCoinAmountView(coinPanel, {0, 0});
  // Uses the same {0, 300} offset as the reward label and serves as the start of the coin flight.
  Engine::GameObject* coinStart = B::Child("CoinAnimStartRect", root, {0, 300}, {10, 10});
  screen->SetReferences(bar, pop, coinPanel, coinStart);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// Both screens are instantiated here, where the headers of the controllers they are injected with
// are included.
template class Engine::Injectable<Core::UI::Screen::MatchUpScreen>;
template class Engine::Injectable<Core::UI::Screen::InGameScreen>;
