/*
 * Offers the player a timed chance to continue by watching a rewarded video. Once the popup is
 * open a routine counts down; if it runs out, the screen closes and fires PlayerGaveUpSignal.
 * Pressing the button stops the countdown and asks for a video, whose success closes the screen
 * with PlayerRevivedSignal and whose failure starts the count again. The flags _isDuringRewarded
 * and _outcomeChosen are shared by both paths and keep them from each picking an outcome.
 */
#include "meta/screens/revive_screen.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/tween/tween.h"
#include "framework/popups/animation_strategies.h"
#include "framework/routines/routine_manager.h"
#include "game/signals/signals.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_kit.h"

namespace Core::UI::Screen {

void ReviveScreen::Construct(Engine::SignalBus& signalBus, IScreenAds* adsController) {
  _signalBus = &signalBus;
  _adsController = adsController;
}

void ReviveScreen::SetReferences(Engine::UI::Text* timerText, Engine::UI::Image* timerImage,
                                 Engine::UI::Button* reviveButton) {
  _timerText = Engine::Handle<Engine::UI::Text>(timerText);
  _timerImage = Engine::Handle<Engine::UI::Image>(timerImage);
  _reviveButton = Engine::Handle<Engine::UI::Button>(reviveButton);
}

void ReviveScreen::Awake() {
  SetAnimationStrategy(std::make_shared<Vennik::PopupSystem::Scripts::SubtleAnimationStrategy>(0.3f, 0.15f));
}

void ReviveScreen::OnOpenBegan() {
  Popup<ReviveScreen>::OnOpenBegan();
  // Shows the full number during the opening animation, while the countdown itself waits for
  // OnOpened, so the animation costs the player no time.
  ShowNumber(static_cast<int>(ReviveAllowanceDuration));
}

void ReviveScreen::OnOpened() {
  Popup<ReviveScreen>::OnOpened();
  StartTimer();
}

void ReviveScreen::OnCloseBegan() {
  Popup<ReviveScreen>::OnCloseBegan();
  // Stops the count as soon as closing begins, so it cannot go on changing the widgets of a screen
  // on its way out.
  Vennik::RoutineManager::StopChildRoutine(_timerRoutine);
}

void ReviveScreen::StartTimer() {
  // Stopping the previous routine first keeps two countdowns from running together after a
  // restart. The new one gets a handle instead of this, so it can notice that the screen has gone.
  Vennik::RoutineManager::StopChildRoutine(_timerRoutine);
  _timerRoutine = Vennik::RoutineManager::StartChildRoutine(TimerImplementation(Engine::Handle<ReviveScreen>(this)));
}

void ReviveScreen::ShowNumber(int value) {
  if (auto* text = _timerText.Get()) text->SetText(std::to_string(value));
}

void ReviveScreen::FillFromFull() {
  auto* image = _timerImage.Get();
  if (!image) return;
  // Each second starts again from a full pie, whatever the last tween left behind.
  image->SetFillAmount(1);
  Engine::Handle<Engine::UI::Image> handle(image);
  Engine::Tweens::To<float>(
      image, [handle] { return handle ? handle->fillAmount() : 0.0f; },
      [handle](float v) {
        if (auto* i = handle.Get()) i->SetFillAmount(v);
      },
      0.0f, Engine::Time::timeScale() * 0.8f);
}

// The handle is taken by value so the suspended routine owns its copy. The screen may close or be
// destroyed during any wait, so it is checked again after each one before its widgets are touched.
Engine::Routine ReviveScreen::TimerImplementation(Engine::Handle<ReviveScreen> screen) {
  if (!screen) co_return;
  screen->ShowNumber(static_cast<int>(ReviveAllowanceDuration));
  co_yield Engine::WaitForSecondsRealtime{0.25f};
  float passed = 0;
  // With a duration of 5 the passes show 5, 4, 3, 2 and 1, and the 0 follows after the loop. A
  // step lasts 0.8 real seconds, so the whole count takes 0.25 + 5 x 0.8 + 0.25 = 4.5 seconds, not
  // 5. Real-time waits keep it running while the game is paused.
  while (passed < ReviveAllowanceDuration) {
    if (!IsLive(Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase>(screen.Get()))) co_return;
    screen->ShowNumber(static_cast<int>(std::floor(ReviveAllowanceDuration - passed)));
    screen->FillFromFull();
    passed += 1;
    co_yield Engine::WaitForSecondsRealtime{0.8f};
  }
  if (!IsLive(Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase>(screen.Get()))) co_return;
  if (auto* text = screen->_timerText.Get()) text->SetText("0");
  co_yield Engine::WaitForSecondsRealtime{0.25f};
  ReviveScreen* s = screen.Get();
  // The last wait leaves room for a click, so a video in progress or an outcome already chosen
  // wins over giving up.
  if (!s || s->IsClosing() || s->_isDuringRewarded || s->_outcomeChosen) co_return;
  s->_outcomeChosen = true;
  s->Close(false);
  // Copied to a local so the listener captures only the bus and does not reach through the screen
  // once it has closed.
  Engine::SignalBus* bus = s->_signalBus;
  s->CloseListener([bus] {
    if (bus) bus->TryFire(Signals::Logic::PlayerGaveUpSignal{});
  });
}

void ReviveScreen::OnReviveButtonClicked() {
  // Ignores repeated clicks, and clicks that arrive after the count has already decided or while
  // the popup is closing.
  if (_isDuringRewarded || _outcomeChosen || IsClosing()) return;
  _isDuringRewarded = true;
  // The count must not run out behind the video and end the level while the player is earning the
  // revive.
  Vennik::RoutineManager::StopChildRoutine(_timerRoutine);
  if (auto* button = _reviveButton.Get()) button->SetInteractable(false);
  Engine::Handle<ReviveScreen> self(this);
  auto callback = [self](bool isSuccessful) {
    // The result can arrive long after the click; if the screen is no longer live by then, it is
    // dropped and no signal is fired.
    if (!IsLive(Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase>(self.Get()))) return;
    self->OnRewardedResult(isSuccessful);
  };
  // Without an ads service the request counts as a failed video, so the button comes back and the
  // countdown restarts.
  if (_adsController)
    _adsController->ShowRewardedAd(RevivePlacement, callback);
  else
    callback(false);
}

void ReviveScreen::OnRewardedResult(bool isSuccessful) {
  // Cleared before anything else, because a restarted countdown checks this flag at its end and
  // would never give up if it stayed set.
  _isDuringRewarded = false;
  if (auto* button = _reviveButton.Get()) button->SetInteractable(true);
  if (!isSuccessful) {
    // Without a video the countdown starts over, so the level still ends when nobody acts.
    ShowNumber(static_cast<int>(ReviveAllowanceDuration));
    StartTimer();
    return;
  }
  // Set before Close so that a click or a finished countdown during closing finds the outcome
  // already taken.
  _outcomeChosen = true;
  Close(false);
  Engine::SignalBus* bus = _signalBus;
  CloseListener([bus] {
    if (bus) bus->TryFire(Signals::Logic::PlayerRevivedSignal{});
  });
}

Engine::GameObject* BuildReviveScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  ReviveScreen* screen = MakeScreenRoot<ReviveScreen>(parent, "ReviveScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  // The countdown: a pie that empties clockwise under the seconds left (made first, so drawn first).
  Engine::GameObject* imageObject = B::Child("TimerImage", root, {0, 200}, {300, 300});
  auto* image = imageObject->AddComponent<Engine::UI::Image>();
  image->SetType(Engine::UI::Image::Type::Filled);
  image->SetFillMethod(Engine::UI::Image::FillMethod::Radial360);
  image->SetColor({0.8f, 0.25f, 0.2f, 1.0f});
  Engine::UI::Text* timer = ScreenText(root, "TimerText", {0, 200});
  Engine::UI::Button* revive =
      ScreenButton(screen, root, "ReviveButton", "REVIVE", {0, -300}, &ReviveScreen::OnReviveButtonClicked);
  screen->SetReferences(timer, image, revive);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// Emits Injectable's members for this screen here, where the signal and ads headers are included.
template class Engine::Injectable<Core::UI::Screen::ReviveScreen>;
