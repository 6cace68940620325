/*
 * Runs the popups shown after a match: win, fail, league fail and league reset. They share one
 * pattern: the exit buttons are hidden when opening begins, a delayed routine brings them back,
 * and closing stops the pending routine and asks for an interstitial when one is due. Leaving goes
 * through Leave with an action, either the next quick match or the start screen. The win screen
 * adds coin payment, prizes and a leaderboard animation that decides when its exits appear; two
 * screens offer a rewarded video whose answer arrives through a callback.
 */
#include "meta/screens/result_screens.h"

#include "engine/core/random.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "framework/popups/animation_strategies.h"
#include "framework/routines/routine_manager.h"
#include "framework/tweens/tween_handle_extension_methods.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "meta/progression/currency_controller.h"
#include "meta/progression/leaderboard_controller.h"
#include "meta/screens/gift_screens.h"
#include "meta/screens/house_progress_bar_view.h"
#include "meta/screens/hud_views.h"
#include "meta/screens/league_pips.h"
#include "meta/screens/menu_screens.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_kit.h"
#include "meta/screens/start_screen.h"
#include "meta/screens/store_screens.h"
#include "meta/store/reward_controller.h"
#include "meta/store/store_controller.h"

namespace Core::UI::Screen {

using Vennik::RoutineManager;
using Vennik::PopupSystem::Scripts::PopupManager;
using Vennik::PopupSystem::Scripts::SubtleAnimationStrategy;
using Vennik::PopupSystem::Scripts::TweenPopupAnimation;

namespace {

void Show(const Engine::Handle<Engine::UI::Button>& button, bool shown) { SetShown(button.Get(), shown); }

// The button at `target`'s anchored position; `target` hidden.
void TakePlace(Engine::UI::Button* button, Engine::UI::Button* target) {
  // Only the position is copied here. The visibility of `target` is up to the callers:
  // FailScreen::Start, for example, hides it right afterwards.
  if (!button || !target) return;
  Engine::UI::RectTransform::Of(button->gameObject())
      ->SetAnchoredPosition(Engine::UI::RectTransform::Of(target->gameObject())->anchoredPosition());
}

std::function<void()> NextQuickMatch(Controller::Game::MatchUpController* matchUp,
                                     Controller::Game::LevelController* level) {
  // The action captures the controllers and not the screen, so it does not depend on the screen
  // still existing when it runs. Null is tested at that moment, not when the action is made.
  return [matchUp, level] {
    if (matchUp && level) StartNextQuickMatch(*matchUp, *level);
  };
}

std::function<void()> OpenStart(PopupManager* popups) {
  // Like NextQuickMatch, this holds no pointer to the screen being left.
  return [popups] {
    if (popups) popups->Open<StartScreen>();
  };
}

}  // namespace

// ---- win screen --------------------------------------------------------------------------------

void WinScreen::Construct(Data::GameSettings& gameSettings, Data::RewardSettings& rewardSettings,
                          PopupManager& popupManager, Controller::Game::LevelController& levelController,
                          Controller::Game::StoreController& storeController,
                          Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController,
                          Controller::Game::CurrencyController& currencyController,
                          Controller::Game::RewardController& rewardController,
                          Controller::Game::LeaderboardController& leaderboardController) {
  _gameSettings = &gameSettings;
  _rewardSettings = &rewardSettings;
  _storeController = &storeController;
  _rewardController = &rewardController;
  _popupManager = &popupManager;
  _levelController = &levelController;
  _matchUpController = &matchUpController;
  // The ads service is the only dependency taken as a pointer, and it may be null; the code that
  // shows rewarded videos tests it.
  _adsController = adsController;
  _currencyController = &currencyController;
  _leaderboardController = &leaderboardController;
}

void WinScreen::SetReferences(const References& r) {
  _winMoreButton = Engine::Handle<Engine::UI::Button>(r.winMoreButton);
  _nextMatchButton = Engine::Handle<Engine::UI::Button>(r.nextMatchButton);
  _noThanksButton = Engine::Handle<Engine::UI::Button>(r.noThanksButton);
  _homeButton = Engine::Handle<Engine::UI::Button>(r.homeButton);
  _winMoreText = Engine::Handle<Engine::UI::Text>(r.winMoreText);
  _coinAmountText = Engine::Handle<Engine::UI::Text>(r.coinAmountText);
  _trophyAmountText = Engine::Handle<Engine::UI::Text>(r.trophyAmountText);
  _confettiEffect = Engine::Handle<Engine::ParticleSystem>(r.confettiEffect);
  _leaderboardView = Engine::Handle<View::LeaderboardView>(r.leaderboardView);
}

void WinScreen::Awake() { SetAnimationStrategy(std::make_shared<TweenPopupAnimation>()); }

void WinScreen::OnOpenBegan() {
  Popup<WinScreen>::OnOpenBegan();
  // Chooses between two flows. In the stepped one the player first claims or declines the extra
  // coins, and only then does the leaderboard move. In the other the leaderboard is started right
  // here, without waiting for a choice.
  bool stepped = _gameSettings && _gameSettings->SteppedWinFlowEnabled;
  // After 1.31 s NO THANKS is shown in the stepped flow and hidden in the other, as `stepped` is
  // passed on as the visibility.
  _noThanksEnableRoutine = RoutineManager::DoAfterGivenTime(
      1.31f, WhileLive<WinScreen>(this, [stepped](WinScreen& s) { Show(s._noThanksButton, stepped); }));
  Show(_homeButton, false);
  Show(_nextMatchButton, false);
  // Clears old particles so that confetti appears only when OnPlayerPromoted starts it.
  if (auto* confetti = _confettiEffect.Get())
    confetti->Stop(true, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  // The board is filled before AnimateLeaderboard is called, so the move starts from prepared
  // rows.
  if (auto* board = _leaderboardView.Get()) board->Setup();
  if (!stepped) AnimateLeaderboard();
  int reward = _currencyController ? _currencyController->GetCurrentLevelCoinReward() : 0;
  // The base reward is paid in full as the screen begins to open. The counting text below is
  // display only, so closing early does not cost the player any coins.
  if (_currencyController) _currencyController->IncreaseCoin(reward);
  // Counts from 0 to the reward in 0.5 s after a pause of 0.5 s, so the final amount stands after
  // one second. The trophies use the same timing.
  if (auto* coins = _coinAmountText.Get())
    Vennik::Extensions::TweenHandleExtensionMethods::TweenNumberIncrease(coins, 0, reward, 0.5f).SetDelay(0.5f);
  if (auto* trophies = _trophyAmountText.Get()) {
    // Uses the index of the house just finished, not the current one. The amount is only
    // displayed; no trophies are added in this method.
    int gain = _leaderboardController && _levelController
                   ? _leaderboardController->GetHouseTrophyIncreaseAmount(_levelController->FinishedHouseIndex)
                   : 0;
    Vennik::Extensions::TweenHandleExtensionMethods::TweenNumberIncrease(trophies, 0, gain, 0.5f).SetDelay(0.5f);
  }
  // The multiplier shown is for the whole reward, including the part already paid above.
  // OnWinMoreButtonClicked therefore pays one share less.
  if (auto* text = _winMoreText.Get())
    text->SetText("CLAIM x" + std::to_string(_gameSettings ? _gameSettings->WinMoreCoinMultiplier : 0));
}

void WinScreen::OnOpened() {
  Popup<WinScreen>::OnOpened();
  if (!_gameSettings || !_rewardController) return;
  // Both prizes can be due after the same level. The gift then wins, and the formation prize is
  // not opened from here.
  bool giftDue = _gameSettings->GiftEnabled && _rewardController->CanEarnCoinPrizeInFinishedLevel();
  bool formationDue = _gameSettings->FormationEnabled && _rewardController->CanEarnFormationPrizeInFinishedLevel();
  if (!giftDue && !formationDue) return;
  auto* group = CanvasGroup();
  // Input is blocked for the second before the prize opens, so the player cannot leave in between.
  // With no prize due the method has already returned and the screen stays usable.
  if (group) group->SetInteractable(false);
  RoutineManager::DoAfterGivenTime(1.0f, WhileLive<WinScreen>(this, [giftDue](WinScreen& s) {
                                     // Input comes back before the prize popup opens, so this
                                     // screen is usable again once the prize is closed.
                                     if (auto* g = s.CanvasGroup()) g->SetInteractable(true);
                                     if (giftDue)
                                       s.OpenPrize();
                                     else if (s._popupManager)
                                       s._popupManager->Open<FormationPrizeScreen>();
                                   }));
}

void WinScreen::OpenPrize() {
  if (!_popupManager) return;
  // Called only from OnOpened, which has checked other fields set by the same Construct, so the
  // reward settings are present here.
  const Data::RewardSettings& r = *_rewardSettings;
  float coin = r.GiftCoinPercentage;
  float cup = r.GiftCupPercentage;
  // One draw over the sum of the three weights, which need not add up to 100. With coin 50, cup 30
  // and skin 20 the draw lies between 0 and 100: below 50 gives coins, from 50 to below 80 a cup,
  // the rest a skin.
  float draw = Engine::Random::Range(0.0f, coin + cup + r.GiftSkinPercentage);
  // In early houses the draw is overruled and the gift is the plain one. With a start index of 3,
  // houses 0 to 2 are early.
  bool early = _levelController && _levelController->CurrentHouseIndex() < r.OtherGiftsStartHouseIndex;
  if (draw < coin || early || !_storeController) {
    _popupManager->Open<GiftScreen>();
    return;
  }
  bool isCup = draw < coin + cup;
  // If everything of the drawn kind is owned there is nothing left to pick, so the plain gift
  // opens. The other kind is not tried.
  if (isCup ? _storeController->IsAllCupOwned() : _storeController->IsAllSkinOwned()) {
    _popupManager->Open<GiftScreen>();
    return;
  }
  _popupManager->Open<StoreGiftScreen>();
  Controller::Game::StoreController* store = _storeController;
  PopupManager* popups = _popupManager;
  // The gift is filled in 0.25 s after its popup was requested, so it is looked up again by type
  // and may be missing or closing by then. The routine holds no pointer to the win screen and
  // works even if that has closed. `alive` is tested before the raw manager pointer is used.
  RoutineManager::DoAfterGivenTime(0.25f, [popups, store, isCup, alive = Engine::Handle<PopupManager>(popups)] {
    if (!alive) return;
    StoreGiftScreen* gift = popups->Get<StoreGiftScreen>();
    if (!gift || gift->IsClosing()) return;
    // The item is chosen only now, so an opening that was cancelled picks nothing.
    int id = isCup ? store->GetRandomPurchasableCupId() : store->GetRandomPurchasableSkinId();
    if (isCup)
      gift->SetupCupGift(id);
    else
      gift->SetupSkinGift(id);
  });
}

void WinScreen::AnimateLeaderboard() {
  bool stepped = _gameSettings && _gameSettings->SteppedWinFlowEnabled;
  // The delay is 0.25 s in the stepped flow, after the player's choice, and 1 s in the other,
  // where it counts from the start of opening.
  RoutineManager::DoAfterGivenTime(
      stepped ? 0.25f : 1.0f, WhileLive<WinScreen>(this, [](WinScreen& s) {
        // The test sits inside the delayed routine, so two calls may queue two routines but only
        // the first moves the board. This lets NO THANKS call the method even when the opening
        // already did.
        if (s._leaderboardMoveStarted) return;
        s._leaderboardMoveStarted = true;
        ++s._leaderboardAnimations;
        auto* board = s._leaderboardView.Get();
        // Without a board the next step is taken directly. HOME and NEXT are shown only from
        // OnLeaderboardAnimated, so skipping it would leave the player with no exit.
        if (!board) {
          s.OnLeaderboardAnimated();
          return;
        }
        board->Animate(WhileLive<WinScreen>(&s, [](WinScreen& live) { live.OnLeaderboardAnimated(); }));
      }));
}

void WinScreen::OnLeaderboardAnimated() {
  // The wait counts from the end of the leaderboard move, not from the opening. Without settings
  // it is 0.
  float wait = _gameSettings ? _gameSettings->NextMatchButtonEnableDuration : 0;
  RoutineManager::DoAfterGivenTime(wait, WhileLive<WinScreen>(this, [](WinScreen& s) {
                                     Show(s._homeButton, true);
                                     Show(s._nextMatchButton, true);
                                     // In the stepped flow the claim button is already hidden when
                                     // this runs, since both ways to start the move hide it first.
                                     // NEXT can therefore take its place.
                                     if (s._gameSettings && s._gameSettings->SteppedWinFlowEnabled)
                                       TakePlace(s._nextMatchButton.Get(), s._winMoreButton.Get());
                                   }));
}

void WinScreen::OnCloseBegan() {
  Popup<WinScreen>::OnCloseBegan();
  // Stops the pending routine first, so NO THANKS does not change while the screen is closing.
  RoutineManager::StopChildRoutine(_noThanksEnableRoutine);
  ShowInterstitialWhenDue(_adsController);
}

// NEXT and HOME hand Leave the same `_leaving` flag, so the two exits share one state. The action
// is made from the controllers alone.
void WinScreen::OnNextButtonClicked() { Leave(this, _leaving, NextQuickMatch(_matchUpController, _levelController)); }

void WinScreen::OnGoHomeButtonClicked() { Leave(this, _leaving, OpenStart(_popupManager)); }

void WinScreen::OnWinMoreButtonClicked() {
  auto* button = _winMoreButton.Get();
  // A disabled button means that a video is already running, so a second tap is dropped.
  if (IsClosing() || (button && !button->interactable())) return;
  // One video at a time: the button waits for the outcome.
  if (button) button->SetInteractable(false);
  // The extra coins of this level, paid even when the video answers after the screen began
  // closing or is gone (the next level would change the reward).
  Controller::Game::CurrencyController* coins = _currencyController;
  // One share was paid at opening, so only the rest is due. A reward of 20 with multiplier 3 gives
  // 20 * (3 - 1) = 40, and 60 in total, as "CLAIM x3" promises.
  int extra =
      coins && _gameSettings ? coins->GetCurrentLevelCoinReward() * (_gameSettings->WinMoreCoinMultiplier - 1) : 0;
  // Everything the payment needs is captured by value. `services` tells whether the services still
  // exist, and it is tested before the raw `coins` pointer is used; the screen itself is reached
  // only through its handle.
  auto callback = [self = Engine::Handle<WinScreen>(this), coins, extra, services = ServicesLifetime(this)](bool paid) {
    WinScreen* s = self.Get();
    bool live = s && !s->IsClosing();
    // The button is enabled again before `paid` is looked at, so a video that was cancelled or
    // failed can be tried again.
    if (live)
      if (auto* b = s->_winMoreButton.Get()) b->SetInteractable(true);
    if (!paid) return;
    if (coins && !services.expired()) coins->IncreaseCoin(extra);
    if (!live) return;
    // A paid claim ends the choice, so both buttons go. Only the stepped flow starts the
    // leaderboard here; in the other it was started at opening.
    Show(s->_noThanksButton, false);
    Show(s->_winMoreButton, false);
    if (s->_gameSettings && s->_gameSettings->SteppedWinFlowEnabled) s->AnimateLeaderboard();
  };
  // With no ads service the callback gets false: nothing is paid and the button becomes usable
  // again.
  if (_adsController)
    _adsController->ShowRewardedAd(WinMorePlacement, callback);
  else
    callback(false);
}

void WinScreen::OnNoThanksButtonClicked() {
  if (IsClosing()) return;
  // Declining hides both choices before the board moves, just as a paid claim does.
  Show(_winMoreButton, false);
  Show(_noThanksButton, false);
  AnimateLeaderboard();
}

void WinScreen::OnPlayerPromoted() {
  auto* confetti = _confettiEffect.Get();
  if (!confetti || IsClosing()) return;
  // Stopping and clearing first restarts the effect from the beginning if an earlier burst is
  // still running.
  confetti->Stop(true, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  confetti->Play();
}

Engine::GameObject* BuildWinScreen(Engine::Transform* parent) {
  namespace B = Engine::UI::Build;
  WinScreen* screen = MakeScreenRoot<WinScreen>(parent, "WinScreen");
  Engine::GameObject* root = screen->gameObject();
  B::Backdrop(root);
  WinScreen::References r;
  View::BuildHouseProgressBarView(root, {0, -120});
  // The amounts between the house bar and the rank over the leaderboard, each line clear of the next.
  r.coinAmountText = ScreenText(root, "CoinAmountText", {0, 580});
  r.trophyAmountText = ScreenText(root, "TrophyAmountText", {0, 470});
  View::BuildCoinAmountView(root, {330, 850});
  r.confettiEffect =
      Engine::UI::Build::Child("ConfettiEffect", root, {0, 800}, {10, 10})->AddComponent<Engine::ParticleSystem>();
  // Its height sets how the rows scroll and move (and so when the buttons come): only its place
  // is the layout's.
  r.leaderboardView = View::BuildLeaderboardView(root, {0, 30}, {900, 420});
  Engine::Handle<WinScreen> self(screen);
  r.leaderboardView->_onPromoted.Add([self] {
    if (WinScreen* s = self.Get()) s->OnPlayerPromoted();
  });
  // The label is left empty because OnOpenBegan writes the multiplier into it at each opening.
  r.winMoreButton = ScreenButton(screen, root, "WinMoreButton", "", {0, -300}, &WinScreen::OnWinMoreButtonClicked);
  r.winMoreText = r.winMoreButton->gameObject()->GetComponentInChildren<Engine::UI::Text>(true);
  r.noThanksButton =
      ScreenButton(screen, root, "NoThanksButton", "NO THANKS", {0, -500}, &WinScreen::OnNoThanksButtonClicked);
  r.nextMatchButton =
      ScreenButton(screen, root, "NextMatchButton", "NEXT", {250, -700}, &WinScreen::OnNextButtonClicked);
  r.homeButton = ScreenButton(screen, root, "HomeButton", "HOME", {-250, -700}, &WinScreen::OnGoHomeButtonClicked);
  screen->SetReferences(r);
  // Injection follows SetReferences, so the widgets are in place when the services arrive.
  InjectScreen(root, parent);
  return root;
}

// ---- fail screen -------------------------------------------------------------------------------

void FailScreen::Construct(Data::GameSettings& gameSettings, PopupManager& popupManager,
                           Controller::Game::LevelController& levelController,
                           Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController) {
  _gameSettings = &gameSettings;
  _popupManager = &popupManager;
  _levelController = &levelController;
  _matchUpController = &matchUpController;
  _adsController = adsController;
}

void FailScreen::SetReferences(Engine::UI::Button* homeButton, Engine::UI::Button* formationButton,
                               Engine::UI::Button* rematchButton) {
  _homeButton = Engine::Handle<Engine::UI::Button>(homeButton);
  _formationButton = Engine::Handle<Engine::UI::Button>(formationButton);
  _rematchButton = Engine::Handle<Engine::UI::Button>(rematchButton);
}

void FailScreen::Awake() { SetAnimationStrategy(std::make_shared<TweenPopupAnimation>()); }

void FailScreen::Start() {
  // With formations switched off, TRY AGAIN moves from -200 down to the FORMATION place at -400,
  // and FORMATION is hidden. The position has to be copied from the button before the layout loses
  // it, so the move comes first.
  if (_gameSettings && !_gameSettings->FormationEnabled) {
    TakePlace(_rematchButton.Get(), _formationButton.Get());
    Show(_formationButton, false);
  }
}

void FailScreen::OnOpenBegan() {
  Popup<FailScreen>::OnOpenBegan();
  // HOME and TRY AGAIN stay away until two seconds after the opening has finished. FORMATION is
  // not hidden here and can be used in the meantime.
  Show(_homeButton, false);
  Show(_rematchButton, false);
}

void FailScreen::OnOpened() {
  Popup<FailScreen>::OnOpened();
  _rematchButtonEnableRoutine = RoutineManager::DoAfterGivenTime(2.0f, WhileLive<FailScreen>(this, [](FailScreen& s) {
                                                                   Show(s._homeButton, true);
                                                                   Show(s._rematchButton, true);
                                                                 }));
}

void FailScreen::OnCloseBegan() {
  Popup<FailScreen>::OnCloseBegan();
  ShowInterstitialWhenDue(_adsController);
  // Keeps the two buttons from appearing while the screen closes, if that happens within the two
  // seconds.
  RoutineManager::StopChildRoutine(_rematchButtonEnableRoutine);
}

void FailScreen::OnTryAgainButtonClicked() {
  Leave(this, _leaving, NextQuickMatch(_matchUpController, _levelController));
}

void FailScreen::OnFormationButtonClicked() {
  // Opens the formation screen without closing this one or touching `_leaving`, so the exits still
  // work afterwards.
  if (_popupManager && !IsClosing()) _popupManager->Open<FormationScreen>();
}

void FailScreen::OnGoHomeButtonClicked() { Leave(this, _leaving, OpenStart(_popupManager)); }

Engine::GameObject* BuildFailScreen(Engine::Transform* parent) {
  FailScreen* screen = MakeScreenRoot<FailScreen>(parent, "FailScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  ScreenText(root, "Title", {0, 500}, "YOU LOST");
  auto* rematch =
      ScreenButton(screen, root, "RematchButton", "TRY AGAIN", {0, -200}, &FailScreen::OnTryAgainButtonClicked);
  auto* formation =
      ScreenButton(screen, root, "FormationButton", "FORMATION", {0, -400}, &FailScreen::OnFormationButtonClicked);
  auto* home = ScreenButton(screen, root, "HomeButton", "HOME", {0, -650}, &FailScreen::OnGoHomeButtonClicked);
  // All three arguments have the same type, so a swapped order compiles. It is home, formation,
  // rematch, not the order in which the buttons are built.
  screen->SetReferences(home, formation, rematch);
  InjectScreen(root, parent);
  return root;
}

// ---- league fail screen ------------------------------------------------------------------------

void LeagueFailScreen::Construct(Data::GameSettings& gameSettings, PopupManager& popupManager,
                                 Controller::Game::LevelController& levelController,
                                 Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController) {
  _gameSettings = &gameSettings;
  _popupManager = &popupManager;
  _levelController = &levelController;
  _matchUpController = &matchUpController;
  _adsController = adsController;
}

void LeagueFailScreen::SetReferences(Engine::UI::Text* remainingMatchText, Engine::UI::Button* homeButton,
                                     Engine::UI::Button* formationButton, Engine::UI::Button* nextMatchButton) {
  _remainingMatchText = Engine::Handle<Engine::UI::Text>(remainingMatchText);
  _homeButton = Engine::Handle<Engine::UI::Button>(homeButton);
  _formationButton = Engine::Handle<Engine::UI::Button>(formationButton);
  _nextMatchButton = Engine::Handle<Engine::UI::Button>(nextMatchButton);
}

std::string LeagueFailScreen::RemainingText(int remaining) {
  // Only 1 takes the singular word: 1 gives "1 Remaining " plus MatchWord, while 0 and 3 are
  // followed by MatchesWord.
  return std::to_string(remaining) + " Remaining " + (remaining == 1 ? MatchWord : MatchesWord);
}

void LeagueFailScreen::Awake() { SetAnimationStrategy(std::make_shared<SubtleAnimationStrategy>(0.3f, 0.15f)); }

void LeagueFailScreen::Start() {
  // Same swap as on the fail screen: NEXT MATCH moves into the FORMATION place when formations are
  // off.
  if (_gameSettings && !_gameSettings->FormationEnabled) {
    TakePlace(_nextMatchButton.Get(), _formationButton.Get());
    Show(_formationButton, false);
  }
}

void LeagueFailScreen::OnOpenBegan() {
  Popup<LeagueFailScreen>::OnOpenBegan();
  Show(_homeButton, false);
  Show(_nextMatchButton, false);
  // The number is worked out at each opening. A house of 5 matches with 2 played gives 3
  // remaining.
  if (_levelController)
    if (auto* text = _remainingMatchText.Get())
      text->SetText(RemainingText(_levelController->TotalMatchCountInCurrentHouse() -
                                  _levelController->GetPlayedMatchCountInCurrentHouse()));
}

void LeagueFailScreen::OnOpened() {
  Popup<LeagueFailScreen>::OnOpened();
  // The two-second wait starts once the opening is complete. The handle is kept so that
  // OnCloseBegan can cancel it.
  _rematchButtonEnableRoutine =
      RoutineManager::DoAfterGivenTime(2.0f, WhileLive<LeagueFailScreen>(this, [](LeagueFailScreen& s) {
                                         Show(s._homeButton, true);
                                         Show(s._nextMatchButton, true);
                                       }));
}

void LeagueFailScreen::OnCloseBegan() {
  Popup<LeagueFailScreen>::OnCloseBegan();
  ShowInterstitialWhenDue(_adsController);
  RoutineManager::StopChildRoutine(_rematchButtonEnableRoutine);
}

void LeagueFailScreen::OnNextMatchButtonClicked() {
  Leave(this, _leaving, NextQuickMatch(_matchUpController, _levelController));
}

void LeagueFailScreen::OnFormationButtonClicked() {
  if (_popupManager && !IsClosing()) _popupManager->Open<FormationScreen>();
}

void LeagueFailScreen::OnGoHomeButtonClicked() { Leave(this, _leaving, OpenStart(_popupManager)); }

Engine::GameObject* BuildLeagueFailScreen(Engine::Transform* parent) {
  LeagueFailScreen* screen = MakeScreenRoot<LeagueFailScreen>(parent, "LeagueFailScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  auto* remaining = ScreenText(root, "RemainingMatchText", {0, 400});
  View::BuildLeagueStatsView(root, {0, 600});
  auto* next = ScreenButton(screen, root, "NextMatchButton", "NEXT MATCH", {0, -200},
                            &LeagueFailScreen::OnNextMatchButtonClicked);
  auto* formation = ScreenButton(screen, root, "FormationButton", "FORMATION", {0, -400},
                                 &LeagueFailScreen::OnFormationButtonClicked);
  auto* home = ScreenButton(screen, root, "HomeButton", "HOME", {0, -650}, &LeagueFailScreen::OnGoHomeButtonClicked);
  // Takes the text first, then home, formation and next match; the three buttons share a type, so
  // the compiler will not notice a mix-up.
  screen->SetReferences(remaining, home, formation, next);
  InjectScreen(root, parent);
  return root;
}

// ---- league reset screen -----------------------------------------------------------------------

void LeagueResetScreen::Construct(PopupManager& popupManager, IScreenAds* adsController,
                                  Controller::Game::LevelController& levelController,
                                  Controller::Game::MatchUpController& matchUpController) {
  _popupManager = &popupManager;
  _adsController = adsController;
  _levelController = &levelController;
  _matchUpController = &matchUpController;
}

void LeagueResetScreen::SetReferences(Engine::UI::Button* goHomeButton, Engine::UI::Button* restartLeagueButton,
                                      Engine::UI::Button* plusMatchButton) {
  _goHomeButton = Engine::Handle<Engine::UI::Button>(goHomeButton);
  _restartLeagueButton = Engine::Handle<Engine::UI::Button>(restartLeagueButton);
  _plusMatchButton = Engine::Handle<Engine::UI::Button>(plusMatchButton);
}

void LeagueResetScreen::Awake() { SetAnimationStrategy(std::make_shared<SubtleAnimationStrategy>(0.3f, 0.15f)); }

void LeagueResetScreen::OnOpenBegan() {
  Popup<LeagueResetScreen>::OnOpenBegan();
  // Only the two choices that restart the house are held back. +1 MATCH stays visible, so for the
  // first two seconds it is the only one offered.
  Show(_goHomeButton, false);
  Show(_restartLeagueButton, false);
}

void LeagueResetScreen::OnOpened() {
  Popup<LeagueResetScreen>::OnOpened();
  _buttonEnableRoutine =
      RoutineManager::DoAfterGivenTime(2.0f, WhileLive<LeagueResetScreen>(this, [](LeagueResetScreen& s) {
                                         Show(s._goHomeButton, true);
                                         Show(s._restartLeagueButton, true);
                                       }));
}

void LeagueResetScreen::OnCloseBegan() {
  Popup<LeagueResetScreen>::OnCloseBegan();
  ShowInterstitialWhenDue(_adsController);
  RoutineManager::StopChildRoutine(_buttonEnableRoutine);
}

void LeagueResetScreen::OnPlusMatchButtonClicked() {
  auto* button = _plusMatchButton.Get();
  // Refuses the tap if an exit was already chosen, the screen is closing, or a video is running.
  if (_leaving || IsClosing() || _isDuringRewardedAd || (button && !button->interactable())) return;
  if (button) button->SetInteractable(false);
  // Set before the video is requested: the callback clears it, and it may be called at once, as it
  // is below when there is no ads service. Set afterwards, the flag would stay on and block
  // RESTART and HOME.
  _isDuringRewardedAd = true;
  auto callback = [self = Engine::Handle<LeagueResetScreen>(this)](bool paid) {
    LeagueResetScreen* s = self.Get();
    if (!s) return;
    // Cleared before the other tests, so that whatever the answer was, the other two buttons work
    // again.
    s->_isDuringRewardedAd = false;
    if (s->IsClosing() || s->_leaving) return;
    if (auto* b = s->_plusMatchButton.Get()) b->SetInteractable(true);
    if (!paid) return;
    // The match is added before leaving, so the next quick match starts with the raised total. The
    // house is not restarted on this path, unlike the two below, so its progress is kept.
    if (s->_levelController) s->_levelController->IncrementTotalMatchCount();
    Leave(s, s->_leaving, NextQuickMatch(s->_matchUpController, s->_levelController));
  };
  if (_adsController)
    _adsController->ShowRewardedAd(PlusMatchPlacement, callback);
  else
    callback(false);
}

void LeagueResetScreen::OnResetButtonClicked() {
  // While a video for one more match plays, the choice waits for its answer.
  if (_isDuringRewardedAd) return;
  // Copied to a local so that the lambda holds the controller and not the screen. The restart is
  // handed to Leave as an extra step and is not run directly by the tap.
  Controller::Game::LevelController* level = _levelController;
  Leave(this, _leaving, NextQuickMatch(_matchUpController, _levelController), [level] {
    if (level) level->RestartHouse();
  });
}

void LeagueResetScreen::OnGoHomeButtonClicked() {
  // The same wait as for RESTART. Going home also restarts the house, so a video answered
  // afterwards would add its match to a fresh one.
  if (_isDuringRewardedAd) return;
  Controller::Game::LevelController* level = _levelController;
  Leave(this, _leaving, OpenStart(_popupManager), [level] {
    if (level) level->RestartHouse();
  });
}

Engine::GameObject* BuildLeagueResetScreen(Engine::Transform* parent) {
  LeagueResetScreen* screen = MakeScreenRoot<LeagueResetScreen>(parent, "LeagueResetScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  View::BuildLeagueStatsView(root, {0, 600});
  auto* plus = ScreenButton(screen, root, "PlusMatchButton", "+1 MATCH", {0, -150},
                            &LeagueResetScreen::OnPlusMatchButtonClicked);
  auto* reset =
      ScreenButton(screen, root, "ResetButton", "RESTART", {0, -400}, &LeagueResetScreen::OnResetButtonClicked);
  auto* home = ScreenButton(screen, root, "HomeButton", "HOME", {0, -650}, &LeagueResetScreen::OnGoHomeButtonClicked);
  // The order is home, restart, plus match, the reverse of the order in which they are built.
  screen->SetReferences(home, reset, plus);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// These instantiations have to stay where the settings, controllers and ads interface are complete
// types. A new injectable screen here needs its own line.
template class Engine::Injectable<Core::UI::Screen::WinScreen>;
template class Engine::Injectable<Core::UI::Screen::FailScreen>;
template class Engine::Injectable<Core::UI::Screen::LeagueFailScreen>;
template class Engine::Injectable<Core::UI::Screen::LeagueResetScreen>;
