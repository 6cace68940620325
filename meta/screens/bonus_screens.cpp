/*
 * Runs the two popups around a bonus level: one restarts its confetti on opening, the other counts
 * up the collected coins, offers more of them for a rewarded video and leads on to the next match.
 * The builders create the objects, pass them to SetReferences and, for the coin screen, finish
 * with InjectScreen. Work that may outlast the coin popup holds a handle to the screen or its own
 * copies of the controller pointers, so it can finish without the screen.
 */
#include "meta/screens/bonus_screens.h"

#include "framework/popups/animation_strategies.h"
#include "framework/routines/routine_manager.h"
#include "framework/tweens/tween_handle_extension_methods.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_kit.h"

namespace Core::UI::Screen {

using Vennik::RoutineManager;
using Vennik::Extensions::TweenHandleExtensionMethods;
using Vennik::PopupSystem::Scripts::TweenPopupAnimation;

// Replaces the earlier list instead of adding to it, so a second call does not leave old confetti
// playing along. OnOpened skips handles that yield nothing.
void BonusEntryScreen::SetReferences(std::vector<Engine::ParticleSystem*> confettiParticles) {
  _confettiParticles.clear();
  for (auto* p : confettiParticles) _confettiParticles.emplace_back(p);
}

void BonusEntryScreen::Awake() { SetAnimationStrategy(std::make_shared<TweenPopupAnimation>()); }

void BonusEntryScreen::OnOpened() {
  Popup<BonusEntryScreen>::OnOpened();
  for (auto& handle : _confettiParticles)
    if (auto* p = handle.Get()) {
      // Clearing before playing makes a reopened screen start from an empty burst instead of
      // carrying on with particles left over from before.
      p->Stop(true, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
      p->Play();
    }
}

// Stores addresses without taking ownership. adsController may be null, in which case a win-more
// tap ends unpaid.
void BonusScreen::Construct(IScreenAds* adsController, Controller::Game::CurrencyController& currencyController,
                            Controller::Game::LevelController& levelController,
                            Controller::Game::BonusLevelController& bonusLevelController,
                            Controller::Game::MatchUpController& matchUpController) {
  _adsController = adsController;
  _currencyController = &currencyController;
  _levelController = &levelController;
  _bonusLevelController = &bonusLevelController;
  _matchUpController = &matchUpController;
}

void BonusScreen::SetReferences(Engine::UI::Text* collectedCoinText, Engine::UI::Button* nextLevelButton,
                                Engine::UI::Button* winMoreButton) {
  _collectedCoinText = Engine::Handle<Engine::UI::Text>(collectedCoinText);
  _nextLevelButton = Engine::Handle<Engine::UI::Button>(nextLevelButton);
  _winMoreButton = Engine::Handle<Engine::UI::Button>(winMoreButton);
}

void BonusScreen::Awake() { SetAnimationStrategy(std::make_shared<TweenPopupAnimation>()); }

void BonusScreen::OnOpenBegan() {
  Popup<BonusScreen>::OnOpenBegan();
  // Emptied before OnOpened starts the count, so a figure from an earlier opening does not show
  // during the animation.
  if (auto* text = _collectedCoinText.Get()) text->SetText("");
  // Hidden until the delayed step shows it.
  SetShown(_nextLevelButton.Get(), false);
}

void BonusScreen::OnOpened() {
  Popup<BonusScreen>::OnOpened();
  // The button appears after 1 second, when the 0.75 second count-up below has run out. The handle
  // is kept so that OnCloseBegan can cancel the reveal.
  _nextMatchRoutine = RoutineManager::DoAfterGivenTime(
      1.0f, WhileLive<BonusScreen>(this, [](BonusScreen& s) { SetShown(s._nextLevelButton.Get(), true); }));
  if (auto* text = _collectedCoinText.Get())
    TweenHandleExtensionMethods::TweenNumberIncrease(
        text, 0, _bonusLevelController ? _bonusLevelController->TotalGainedCoinAmountInBonusLevel : 0, 0.75f);
}

void BonusScreen::OnCloseBegan() {
  Popup<BonusScreen>::OnCloseBegan();
  RoutineManager::StopChildRoutine(_nextMatchRoutine);
  ShowInterstitialWhenDue(_adsController);
}

void BonusScreen::OnWinMoreButtonClicked() {
  auto* button = _winMoreButton.Get();
  // A button that is not interactable marks a video already asked for, so further taps are dropped
  // until the callback enables it again.
  if (_leaving || IsClosing() || (button && !button->interactable())) return;
  if (button) button->SetInteractable(false);
  // The tally is final once the bonus level is over; a video that pays after the screen began
  // closing (or is gone) still pays it.
  int gained = _bonusLevelController ? _bonusLevelController->TotalGainedCoinAmountInBonusLevel : 0;
  // Copied out of the screen because the callback may run after the screen is destroyed; the
  // services token then tells whether the controller may still be used.
  Controller::Game::CurrencyController* coins = _currencyController;
  auto callback = [self = Engine::Handle<BonusScreen>(this), gained, coins,
                   services = ServicesLifetime(this)](bool paid) {
    BonusScreen* s = self.Get();
    bool live = s && !s->IsClosing() && !s->_leaving;
    // Done before the paid check, so a video that did not pay can be tried again.
    if (live)
      if (auto* b = s->_winMoreButton.Get()) b->SetInteractable(true);
    if (!paid || !coins || services.expired()) return;
    // Adds the two extra shares: a tally of 40 pays 80 here, which with the 40 itself makes the
    // 120 that CLAIM x3 promises.
    coins->IncreaseCoin(gained * 2);
    if (!live) return;
    // Once paid, the offer disappears so that the same tally is not claimed a second time.
    SetShown(s->_winMoreButton.Get(), false);
    if (auto* text = s->_collectedCoinText.Get())
      TweenHandleExtensionMethods::TweenNumberIncrease(
          text, gained, s->_bonusLevelController ? s->_bonusLevelController->TotalGainedCoinAmountInBonusLevel : 0,
          0.75f);
  };
  // Without an ads service the callback runs at once as unpaid, which merely enables the button
  // again.
  if (_adsController)
    _adsController->ShowRewardedAd(WinMorePlacement, callback);
  else
    callback(false);
}

void BonusScreen::OnNextLevelButtonClicked() {
  // Local copies let both steps handed to Leave work on the controllers alone, without reading the
  // screen.
  Controller::Game::MatchUpController* matchUp = _matchUpController;
  Controller::Game::LevelController* level = _levelController;
  Controller::Game::BonusLevelController* bonus = _bonusLevelController;
  Leave(
      this, _leaving,
      [matchUp, level] {
        if (matchUp && level) StartNextQuickMatch(*matchUp, *level);
      },
      [bonus, level] {
        if (bonus) bonus->EndBonusLevel();
        if (level) level->QuitLevel();
      });
}

Engine::GameObject* BuildBonusEntryScreen(Engine::Transform* parent) {
  BonusEntryScreen* screen = MakeScreenRoot<BonusEntryScreen>(parent, "BonusEntryScreen");
  Engine::GameObject* root = screen->gameObject();
  ScreenText(root, "Title", {0, 300}, "BONUS LEVEL");
  std::vector<Engine::ParticleSystem*> confetti;
  for (float x : {-400.0f, 400.0f})
    confetti.push_back(Engine::UI::Build::Child(x < 0 ? "ConfettiLeft" : "ConfettiRight", root, {x, 800}, {10, 10})
                           ->AddComponent<Engine::ParticleSystem>());
  screen->SetReferences(confetti);
  return root;
}

Engine::GameObject* BuildBonusScreen(Engine::Transform* parent) {
  BonusScreen* screen = MakeScreenRoot<BonusScreen>(parent, "BonusScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  auto* coins = ScreenText(root, "CollectedCoinText", {0, 300});
  auto* winMore =
      ScreenButton(screen, root, "WinMoreButton", "CLAIM x3", {0, -200}, &BonusScreen::OnWinMoreButtonClicked);
  auto* next = ScreenButton(screen, root, "NextLevelButton", "NEXT", {0, -500}, &BonusScreen::OnNextLevelButtonClicked);
  // Next comes before win more here, unlike the order of creation. Both are buttons, so swapping
  // them would still compile and would hide the wrong one.
  screen->SetReferences(coins, next, winMore);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// The single instantiation matching the extern declaration in the header; it belongs here because
// the controller headers are included above.
template class Engine::Injectable<Core::UI::Screen::BonusScreen>;
