/*
 * Runs the tournament's screens: the bracket, a won round, a lost round and the final prize. They
 * share no state directly; what carries over lives in the tournament controller, above all
 * CurrentRound, where 0 means the fee has not been paid yet. The bracket takes the fee, draws the
 * pairings and starts a match search that ends in the round being played. A won round moves the
 * controller on and reopens the bracket, while a lost one is replayed for a video or given up.
 * Buttons that leave a screen go through Leave with the screen's _leaving flag, and their closures
 * hold controllers rather than the screen.
 */
#include "meta/screens/tournament_screens.h"

#include <algorithm>
#include <cctype>

#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "framework/popups/animation_strategies.h"
#include "framework/routines/routine_manager.h"
#include "game/data/game_mode.h"
#include "game/data/rank_container.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "game/flow/tournament_controller.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/screen_ads.h"
#include "meta/screens/screen_kit.h"
#include "meta/screens/start_screen.h"
#include "meta/views/match_up_view.h"

namespace Core::UI::Screen {

using Vennik::RoutineManager;
using Vennik::PopupSystem::Scripts::PopupManager;
using Vennik::PopupSystem::Scripts::SubtleAnimationStrategy;

namespace {

// Each call makes a new strategy, so the four screens share the two numbers but no animation
// object.
std::shared_ptr<SubtleAnimationStrategy> Subtle() { return std::make_shared<SubtleAnimationStrategy>(0.3f, 0.15f); }

// The round's level is drawn when the search ends; the search always runs for tournaments.
void PlayCurrentRound(Controller::Game::MatchUpController& matchUp,
                      Controller::Game::TournamentController& tournament) {
  // The listener runs after this function has returned, so it keeps a pointer to the controller,
  // which must outlive the search.
  Controller::Game::TournamentController* t = &tournament;
  // Registered before the search starts, so that even a search ending at once finds its listener.
  matchUp.MatchUpSearchEndListener([t] {
    t->LoadRound();
    t->StartRound();
  });
  matchUp.StartMatchUp(Data::GameMode::Tournament);
}

std::string Upper(std::string s) {
  // The unsigned char parameter matters: toupper is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes. The work is done byte by byte, so it suits single-byte
  // letters only.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

// Shared by the bracket and the prize screen so both word it alike: 500 gives "PRIZE 500".
std::string PrizeText(int prize) { return "PRIZE " + std::to_string(prize); }

// ---- bracket -----------------------------------------------------------------------------------

void TournamentScreen::Construct(PopupManager& popupManager, Vennik::Notices::NoticeManager& notices,
                                 Controller::Game::CurrencyController& currencyController,
                                 Controller::Game::TournamentController& tournamentController,
                                 Controller::Game::MatchUpController& matchUpController) {
  _popupManager = &popupManager;
  _notices = &notices;
  _currencyController = &currencyController;
  _tournamentController = &tournamentController;
  _matchUpController = &matchUpController;
}

void TournamentScreen::SetReferences(const References& r) {
  _rankNameText = Engine::Handle<Engine::UI::Text>(r.rankNameText);
  _enterFeeText = Engine::Handle<Engine::UI::Text>(r.enterFeeText);
  _prizeText = Engine::Handle<Engine::UI::Text>(r.prizeText);
  _enterButton = Engine::Handle<Engine::UI::Button>(r.enterButton);
  _startButton = Engine::Handle<Engine::UI::Button>(r.startButton);
  // Cleared first, so a second call replaces the cards instead of adding to them. The order within
  // a round is kept, because SetupMatchUps matches cards to pairings by index.
  _roundMatchUps.clear();
  for (const auto& [round, cards] : r.roundMatchUps)
    for (View::MatchUpView* card : cards) _roundMatchUps[round].emplace_back(card);
}

// Rounds count from 1 and indexes from 0. With the built bracket Card(1, 3) is the last card of
// the first round, while Card(3, 1) is null because the final has one card. A card that no longer
// exists also gives null, so callers must check.
View::MatchUpView* TournamentScreen::Card(int round, int index) const {
  auto it = _roundMatchUps.find(round);
  if (it == _roundMatchUps.end() || index < 0 || index >= static_cast<int>(it->second.size())) return nullptr;
  return it->second[index].Get();
}

void TournamentScreen::Awake() { SetAnimationStrategy(Subtle()); }

void TournamentScreen::Start() {
  // Both buttons start hidden and one is shown below, depending on the round; without a controller
  // neither appears.
  SetShown(_enterButton.Get(), false);
  SetShown(_startButton.Get(), false);
  if (!_tournamentController) return;
  auto rank = _tournamentController->CurrentRank();
  if (rank) {
    if (auto* t = _prizeText.Get()) t->SetText(PrizeText(rank->TournamentPrize));
    if (auto* t = _rankNameText.Get()) t->SetText(Upper(rank->Name));
  }
  // A tournament is already under way, as after a won round, so the player gets Start and is not
  // asked for the fee again.
  if (_tournamentController->CurrentRound != 0) {
    SetShown(_startButton.Get(), true);
    SetupMatchUps();
    return;
  }
  // Nothing has been drawn at round 0, so no card has a pairing to show.
  for (auto& [round, cards] : _roundMatchUps)
    for (auto& card : cards)
      if (auto* c = card.Get()) c->Enable(false);
  SetShown(_enterButton.Get(), true);
  // Without a rank the label is blank, and OnEnterButtonClicked then counts the fee as 0.
  if (auto* t = _enterFeeText.Get()) t->SetText(rank ? std::to_string(rank->TournamentEnterFee) : "");
}

// Draws the bracket as of CurrentRound: earlier rounds show their winners, the current one pops up
// card by card, later ones stay hidden. At round 2 that means four finished cards, two appearing
// and the final hidden.
void TournamentScreen::SetupMatchUps() {
  if (!_tournamentController) return;
  int current = _tournamentController->CurrentRound;
  for (auto& [round, cards] : _roundMatchUps) {
    if (round > current) {
      for (auto& card : cards)
        if (auto* c = card.Get()) c->Enable(false);
      continue;
    }
    const auto& pairings = _tournamentController->GetRoundMatchUps(round);
    for (size_t i = 0; i < cards.size(); ++i) {
      View::MatchUpView* card = cards[i].Get();
      // Cards and pairings are matched by index; a card without a pairing is left as it was.
      if (!card || i >= pairings.size()) continue;
      card->Setup(pairings[i]);
      if (round == current) {
        // Filled in already but kept hidden until its timer below shows it.
        card->Enable(false);
        Engine::Handle<View::MatchUpView> h(card);
        // The first pairing of a round is treated as the player's own.
        bool isPlayers = i == 0;
        // Each card draws its own delay between 0.5 and 0.75 seconds, so they do not all pop at
        // once. The routine is kept so that OnCloseBegan can stop it.
        _matchUpAnimationRoutines.push_back(RoutineManager::DoAfterGivenTime(
            Engine::Random::Range(0.5f, 0.75f), WhileLive<TournamentScreen>(this, [h, isPlayers](TournamentScreen&) {
              // The card has its own handle because the screen being alive does not prove that the
              // card still is.
              View::MatchUpView* c = h.Get();
              if (!c) return;
              c->Enable(true);
              // The pulse is relative to the card's own scale and, with two yoyo loops, ends where
              // it began: a card at 0.8 grows to 0.9 and returns to 0.8. Only x is read, so the
              // scale is taken to be uniform.
              float x = c->transform()->localScale().x;
              Engine::Tweens::Scale(c->transform(), 1.125f * x, 0.25f).SetLoops(2, Engine::LoopType::Yoyo);
              if (isPlayers) c->ChangeCompetitorColor(0, Engine::Color{0.31f, 0.9f, 0.15f, 1});
            })));
      } else {
        card->Enable(true);
        // Only the round just finished passes 0.75. At round 3, round 2 passes 0.75 and round 1
        // passes 0.
        card->SetWinner(pairings[i].IsFirstWon, round == current - 1 ? 0.75f : 0.0f);
      }
    }
  }
}

void TournamentScreen::OnCloseBegan() {
  Popup<TournamentScreen>::OnCloseBegan();
  // Cards still waiting for their timer must not pop up while the screen closes.
  for (auto& h : _matchUpAnimationRoutines) RoutineManager::StopChildRoutine(h);
  _matchUpAnimationRoutines.clear();
}

void TournamentScreen::OnEnterButtonClicked() {
  auto* enter = _enterButton.Get();
  if (_leaving || IsClosing() || !_tournamentController || !_currencyController) return;
  // A button that is off means the fee was taken and the shrink is still running, so a second tap
  // must not pay again.
  if (enter && !enter->interactable()) return;
  auto rank = _tournamentController->CurrentRank();
  int fee = rank ? rank->TournamentEnterFee : 0;
  // Checked before anything changes, so a player short of coins keeps an active button and can try
  // again.
  if (!_currencyController->CanAfford(fee)) {
    if (_notices) _notices->Show(NotEnoughCoinText, Vennik::Notices::NoticeType::Error);
    return;
  }
  // Pays once: the button stays off until the bracket is drawn.
  if (enter) enter->SetInteractable(false);
  _currencyController->DecreaseCoin(fee);
  // Runs after the shrink, or at once when there is no button. The controller's Setup has to come
  // before the screen's SetupMatchUps, which reads the round and pairings from it. Enter is hidden
  // before Start is shown because both sit in the same place.
  auto done = WhileLive<TournamentScreen>(this, [](TournamentScreen& s) {
    if (auto* e = s._enterButton.Get()) {
      e->gameObject()->SetActive(false);
      e->SetInteractable(true);
    }
    s._tournamentController->Setup();
    s.SetupMatchUps();
    SetShown(s._startButton.Get(), true);
  });
  if (!enter) {
    done();
    return;
  }
  // Remembered before the tween takes it to zero, and put back at the end so the button is not
  // left with no size if it is shown again.
  Engine::Vector3 scale = enter->transform()->localScale();
  Engine::Handle<Engine::UI::Button> h(enter);
  Engine::Tweens::Scale(enter->transform(), 0.0f, 0.25f).OnComplete([h, scale, done] {
    if (auto* e = h.Get()) e->transform()->SetLocalScale(scale);
    done();
  });
}

void TournamentScreen::OnStartButtonClicked() {
  // Copied to locals so that the closure does not reach through the screen, which may be gone when
  // it runs.
  Controller::Game::MatchUpController* matchUp = _matchUpController;
  Controller::Game::TournamentController* tournament = _tournamentController;
  Leave(this, _leaving, [matchUp, tournament] {
    if (matchUp && tournament) PlayCurrentRound(*matchUp, *tournament);
  });
}

void TournamentScreen::OnHomeButtonPressed() {
  PopupManager* popups = _popupManager;
  Controller::Game::TournamentController* tournament = _tournamentController;
  Leave(this, _leaving, [popups, tournament] {
    // Cleared before the start screen opens, so that screen comes up with the tournament already
    // dropped.
    if (tournament) tournament->Clear();
    if (popups) popups->Open<StartScreen>();
  });
}

// Builds the widgets first, then hands them over with SetReferences, and injects last, so the
// screen has its references by the time its dependencies arrive.
Engine::GameObject* BuildTournamentScreen(Engine::Transform* parent) {
  TournamentScreen* screen = MakeScreenRoot<TournamentScreen>(parent, "TournamentScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root, {0.1f, 0.1f, 0.3f, 1});
  TournamentScreen::References r;
  r.rankNameText = ScreenText(root, "RankNameText", {0, 800});
  r.prizeText = ScreenText(root, "PrizeText", {0, 680});
  // Pairings per round; eight competitors are halved each time.
  const int counts[] = {4, 2, 1};
  // Each round is a column, at x -350, 0 and 350, and each card sits midway between the two that
  // feed it. Round 1 has y 400, 200, 0 and -200, round 2 has 300 and -100, and the final has 100.
  for (int round = 1; round <= 3; ++round)
    for (int i = 0; i < counts[round - 1]; ++i)
      r.roundMatchUps[round].push_back(
          View::BuildMatchUpView(root, "MatchUp" + std::to_string(round) + "_" + std::to_string(i),
                                 {-350.0f + 350.0f * (round - 1),
                                  400.0f - 200.0f * i * (1 << (round - 1)) - 100.0f * ((1 << (round - 1)) - 1)}));
  // Shares its position with Start, which works because the two are not shown together.
  r.enterButton =
      ScreenButton(screen, root, "EnterButton", "ENTER", {0, -550}, &TournamentScreen::OnEnterButtonClicked);
  // A child of the Enter button, so the fee disappears along with it.
  r.enterFeeText = ScreenText(r.enterButton->gameObject(), "EnterFeeText", {0, -100});
  r.startButton =
      ScreenButton(screen, root, "StartButton", "START", {0, -550}, &TournamentScreen::OnStartButtonClicked);
  ScreenButton(screen, root, "HomeButton", "HOME", {0, -780}, &TournamentScreen::OnHomeButtonPressed);
  screen->SetReferences(r);
  InjectScreen(root, parent);
  return root;
}

// ---- round won ---------------------------------------------------------------------------------

void RoundWinScreen::Construct(PopupManager& popupManager, Controller::Game::TournamentController& tournamentController,
                               IScreenAds* adsController) {
  _popupManager = &popupManager;
  _tournamentController = &tournamentController;
  _adsController = adsController;
}

void RoundWinScreen::Awake() { SetAnimationStrategy(Subtle()); }

void RoundWinScreen::OnCloseBegan() {
  Popup<RoundWinScreen>::OnCloseBegan();
  // Asked for as closing begins rather than in the button handler, so it does not depend on what
  // closed the screen.
  ShowInterstitialWhenDue(_adsController);
}

void RoundWinScreen::OnNextMatchButtonClicked() {
  PopupManager* popups = _popupManager;
  Controller::Game::TournamentController* tournament = _tournamentController;
  Leave(this, _leaving, [popups, tournament] {
    // The round has to move on before the bracket opens, because TournamentScreen reads
    // CurrentRound in Start to choose which cards are finished and which are current.
    if (tournament) tournament->MoveToNextRound();
    if (popups) popups->Open<TournamentScreen>();
  });
}

Engine::GameObject* BuildRoundWinScreen(Engine::Transform* parent) {
  RoundWinScreen* screen = MakeScreenRoot<RoundWinScreen>(parent, "RoundWinScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  ScreenText(root, "Title", {0, 400}, "YOU WON THE ROUND");
  ScreenButton(screen, root, "NextMatchButton", "NEXT", {0, -400}, &RoundWinScreen::OnNextMatchButtonClicked);
  InjectScreen(root, parent);
  return root;
}

// ---- round lost --------------------------------------------------------------------------------

void RoundLoseScreen::Construct(PopupManager& popupManager,
                                Controller::Game::TournamentController& tournamentController,
                                Controller::Game::LevelController& levelController,
                                Controller::Game::MatchUpController& matchUpController, IScreenAds* adsController) {
  _popupManager = &popupManager;
  _tournamentController = &tournamentController;
  _levelController = &levelController;
  _matchUpController = &matchUpController;
  _adsController = adsController;
}

// The two buttons have the same type, so swapping them would compile unnoticed; give up comes
// before revive here, although the builder creates them the other way round.
void RoundLoseScreen::SetReferences(Engine::UI::Text* roundText, Engine::UI::Button* giveUpButton,
                                    Engine::UI::Button* reviveButton) {
  _roundText = Engine::Handle<Engine::UI::Text>(roundText);
  _giveUpButton = Engine::Handle<Engine::UI::Button>(giveUpButton);
  _reviveButton = Engine::Handle<Engine::UI::Button>(reviveButton);
}

// Any round outside 1 to 3 gives an empty string, never null, so the caller can test the first
// character.
const char* RoundLoseScreen::RoundText(int round) {
  switch (round) {
    case 1: return "AT QUARTER FINAL";
    case 2: return "AT SEMI FINAL";
    case 3: return "AT FINAL";
    default: return "";
  }
}

void RoundLoseScreen::Awake() { SetAnimationStrategy(Subtle()); }

void RoundLoseScreen::OnOpenBegan() {
  Popup<RoundLoseScreen>::OnOpenBegan();
  // Give up stays hidden for the first three seconds, which leaves replay as the only choice until
  // then.
  SetShown(_giveUpButton.Get(), false);
  _giveUpButtonEnableRoutine = RoutineManager::DoAfterGivenTime(
      3.0f, WhileLive<RoundLoseScreen>(this, [](RoundLoseScreen& s) { SetShown(s._giveUpButton.Get(), true); }));
  const char* words = _tournamentController ? RoundText(_tournamentController->CurrentRound) : "";
  // With no words for the round, the "YOU LOST" set by the builder stays.
  if (*words)
    if (auto* t = _roundText.Get()) t->SetText(words);
}

void RoundLoseScreen::OnCloseBegan() {
  Popup<RoundLoseScreen>::OnCloseBegan();
  // Stops the timer so that it cannot bring up the give-up button on a closing screen.
  RoutineManager::StopChildRoutine(_giveUpButtonEnableRoutine);
  ShowInterstitialWhenDue(_adsController);
}

void RoundLoseScreen::OnReviveButtonClicked() {
  if (_isDuringRewardedAd || _leaving || IsClosing()) return;
  // Set before the ad is requested, since the callback may come at once, as it does below when
  // there are no ads. While set, it blocks a second request and also giving up.
  _isDuringRewardedAd = true;
  if (auto* b = _reviveButton.Get()) b->SetInteractable(false);
  // The video can outlast the screen, so the callback holds a handle and does nothing once the
  // screen is gone.
  auto callback = [self = Engine::Handle<RoundLoseScreen>(this)](bool paid) {
    RoundLoseScreen* s = self.Get();
    if (!s) return;
    s->_isDuringRewardedAd = false;
    if (s->IsClosing() || s->_leaving) return;
    // Switched on again before the result is looked at, so an unpaid video leaves the player free
    // to try once more.
    if (auto* b = s->_reviveButton.Get()) b->SetInteractable(true);
    if (!paid) return;
    Controller::Game::LevelController* level = s->_levelController;
    Controller::Game::MatchUpController* matchUp = s->_matchUpController;
    Controller::Game::TournamentController* tournament = s->_tournamentController;
    Leave(s, s->_leaving, [level, matchUp, tournament] {
      // The lost level is quit before the new search starts. CurrentRound is not touched here, so
      // the same round is played again.
      if (level) level->QuitLevel();
      if (matchUp && tournament) PlayCurrentRound(*matchUp, *tournament);
    });
  };
  // Without ads the request counts as unpaid: the flag and the button are restored and no replay
  // is given.
  if (_adsController)
    _adsController->ShowRewardedAd(RevivePlacement, callback);
  else
    callback(false);
}

void RoundLoseScreen::OnGiveUpButtonClicked() {
  // A replay paid by the video still showing must find the round open.
  if (_isDuringRewardedAd) return;
  PopupManager* popups = _popupManager;
  Controller::Game::TournamentController* tournament = _tournamentController;
  Leave(this, _leaving, [popups, tournament] {
    // The loss is recorded only here; until the player gives up, the round can still be replayed.
    if (tournament) tournament->EndRound(false);
    if (popups) popups->Open<StartScreen>();
  });
}

Engine::GameObject* BuildRoundLoseScreen(Engine::Transform* parent) {
  RoundLoseScreen* screen = MakeScreenRoot<RoundLoseScreen>(parent, "RoundLoseScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  auto* round = ScreenText(root, "RoundText", {0, 400}, "YOU LOST");
  auto* revive =
      ScreenButton(screen, root, "ReviveButton", "REPLAY", {0, -200}, &RoundLoseScreen::OnReviveButtonClicked);
  auto* giveUp =
      ScreenButton(screen, root, "GiveUpButton", "GIVE UP", {0, -450}, &RoundLoseScreen::OnGiveUpButtonClicked);
  screen->SetReferences(round, giveUp, revive);
  InjectScreen(root, parent);
  return root;
}

// ---- tournament won ----------------------------------------------------------------------------

void TournamentWinScreen::Construct(Controller::Game::CurrencyController& currencyController,
                                    Controller::Game::TournamentController& tournamentController,
                                    PopupManager& popupManager, IScreenAds* adsController) {
  _currencyController = &currencyController;
  _tournamentController = &tournamentController;
  _popupManager = &popupManager;
  _adsController = adsController;
}

void TournamentWinScreen::SetReferences(Engine::UI::Text* prizeAmountText) {
  _prizeAmountText = Engine::Handle<Engine::UI::Text>(prizeAmountText);
}

void TournamentWinScreen::Awake() { SetAnimationStrategy(Subtle()); }

void TournamentWinScreen::Start() {
  // Uses FinishedRank, the same source the claim pays from, so the amount shown is the amount
  // paid. Without it the label stays empty.
  if (_tournamentController && _tournamentController->FinishedRank)
    if (auto* t = _prizeAmountText.Get()) t->SetText(PrizeText(_tournamentController->FinishedRank->TournamentPrize));
}

void TournamentWinScreen::OnCloseBegan() {
  Popup<TournamentWinScreen>::OnCloseBegan();
  ShowInterstitialWhenDue(_adsController);
}

void TournamentWinScreen::OnClaimButtonClicked() {
  PopupManager* popups = _popupManager;
  Controller::Game::TournamentController* tournament = _tournamentController;
  Controller::Game::CurrencyController* coins = _currencyController;
  // The prize is paid once, by the Claim that closes the screen.
  Leave(
      this, _leaving,
      [popups, tournament] {
        if (tournament) tournament->Clear();
        if (popups) popups->Open<StartScreen>();
      },
      [coins, tournament] {
        // Payment has its own closure, apart from the one that calls Clear, and reads FinishedRank
        // only when it runs. With no finished rank nothing is paid.
        if (coins && tournament && tournament->FinishedRank)
          coins->IncreaseCoin(tournament->FinishedRank->TournamentPrize);
      });
}

Engine::GameObject* BuildTournamentWinScreen(Engine::Transform* parent) {
  TournamentWinScreen* screen = MakeScreenRoot<TournamentWinScreen>(parent, "TournamentWinScreen");
  Engine::GameObject* root = screen->gameObject();
  Engine::UI::Build::Backdrop(root);
  // Built without wording; Start fills in the prize.
  auto* prize = ScreenText(root, "PrizeAmountText", {0, 300});
  ScreenButton(screen, root, "ClaimButton", "CLAIM", {0, -400}, &TournamentWinScreen::OnClaimButtonClicked);
  screen->SetReferences(prize);
  InjectScreen(root, parent);
  return root;
}

}  // namespace Core::UI::Screen

// These instantiate every member of Injectable for the four screens in this file. They stand
// outside the screens' namespace because an explicit instantiation must appear in a namespace that
// encloses the template.
template class Engine::Injectable<Core::UI::Screen::TournamentScreen>;
template class Engine::Injectable<Core::UI::Screen::RoundWinScreen>;
template class Engine::Injectable<Core::UI::Screen::RoundLoseScreen>;
template class Engine::Injectable<Core::UI::Screen::TournamentWinScreen>;
