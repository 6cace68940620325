/*
 * Decides what to press on the open screen and clicks it, while signal handlers keep a record of
 * the matches and coins. Step asks Wanted for the candidates of the top popup in order of
 * preference, and Press clicks the first one that is shown and uncovered. Draws, picks and used
 * keys live in _visit, which is renewed for each popup shown, so repeated steps reach the same
 * answers. Openings, level ends and coin changes meanwhile fill _current, and Flush moves it to
 * _matches once the level has ended. An errand chosen on a result screen is carried in _errand
 * until its button is pressed.
 */
#include "autoplay/screen_driver.h"

#include <algorithm>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/di/di_container.h"
#include "engine/di/scene_context.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/extensions/enum_info.h"
#include "framework/popups/popup.h"
#include "game/data/binding_ids.h"
#include "game/data/game_mode.h"
#include "game/data/game_settings.h"
#include "game/data/rank_container.h"
#include "game/data/scene_names.h"
#include "game/data/store_container.h"
#include "game/flow/bonus_level_controller.h"
#include "game/flow/level_controller.h"
#include "game/flow/tournament_controller.h"
#include "meta/progression/currency_controller.h"
#include "meta/screens/screens.h"
#include "meta/store/formation_controller.h"
#include "meta/store/store_controller.h"
#include "meta/user/user_data_controller.h"

namespace Core::Autoplay {

using Controller::Game::CurrencyController;
using Controller::Game::FormationController;
using Controller::Game::StoreController;
using UI::Screen::StoreTabType;
using Vennik::PopupSystem::Scripts::PopupBase;
using Vennik::PopupSystem::Scripts::PopupManager;
namespace View = UI::View;

namespace {

// Real seconds a rewarded video takes from the press to its outcome: the local network fills in a
// second and shows for three (data/AdMediation), with a margin.
constexpr double VideoSeconds = 5.5;
// The screen the screens are laid out on, in reference pixels.
constexpr float ScreenWidth = 1080, ScreenHeight = 1920;

// Screens that begin a match: once the last level has ended, the first of them starts the next
// match's list.
bool BeginsMatch(const std::string& screen) {
  // The name counts only while _levelEnded is set. When MatchUpScreen has already flushed the old
  // list, a following InGameScreen joins the same new list instead of starting another.
  return screen == "StartScreen" || screen == "TournamentScreen" || screen == "MatchUpScreen" ||
         screen == "BonusEntryScreen" || screen == "InGameScreen";
}

// Buttons that leave a match's results for what comes next: the match's screens end with them.
bool LeavesResults(const std::string& screen, const std::string& button) {
  // TournamentScreen offers a HomeButton too, so the screen has to be ruled out before the button
  // names are compared.
  if (screen == "StartScreen" || screen == "TournamentScreen") return false;
  // The tournament's claim pays its prize as it is pressed: that match ends when the start screen
  // opens, with the prize in it.
  return button == "NextMatchButton" || button == "HomeButton" || button == "RematchButton" ||
         button == "ResetButton" || button == "NextLevelButton" || button == "GiveUpButton";
}

// Searches depth first with the root included, so the first match in child order wins. Inactive
// objects are found as well, which is why the callers test activeInHierarchy on the result.
Engine::GameObject* FindNamed(Engine::GameObject* root, const std::string& name) {
  if (!root) return nullptr;
  if (root->name() == name) return root;
  for (const auto& child : root->children())
    if (Engine::GameObject* found = FindNamed(child.get(), name)) return found;
  return nullptr;
}

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

std::string ScreenName(std::type_index type) {
  std::string full = Vennik::Extensions::FullTypeName(type);
  // For "Core::UI::Screen::WinScreen" the last "::" is at 16, so the name starts at 18. A name
  // without a namespace is returned whole.
  size_t colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

// The signal bus has to be bound in the container, as it is held by reference, while the popup
// manager may be absent. The same seed gives the same sequence of draws.
ScreenDriver::ScreenDriver(Engine::DiContainer& game, Options options)
    : _game(game), _options(options), _bus(game.Resolve<Engine::SignalBus>()), _rng(options.seed) {
  if (auto* popups = game.TryResolveId<PopupManager>(Data::BindingIds::GamePopupManager)) {
    _popups = Engine::Handle<PopupManager>(popups);
    // The handler captures this, so the token is kept for the destructor to remove it.
    _openingToken = popups->OnOpening.Add([this](std::type_index type) { OnOpening(type); });
    // The screen already up (the start screen at game start) is the first one passed.
    if (PopupBase* current = popups->CurrentPopup()) {
      _current.screens.push_back(ScreenName(current->PopupType()));
      _seen.insert(_current.screens.back());
    }
  } else {
    Engine::Debug::LogError("ScreenDriver: the game scene has no popup manager; nothing will be pressed.");
  }
  // These are subscribed with or without a popup manager: Step then does nothing, but results and
  // coin changes are still recorded.
  _subscriptions.push_back(_bus.Subscribe<Signals::Level::LevelEndedSignal>(this, &ScreenDriver::OnLevelEnded));
  _subscriptions.push_back(
      _bus.Subscribe<Signals::Level::BonusLevelEndedSignal>(this, &ScreenDriver::OnBonusLevelEnded));
  _subscriptions.push_back(
      _bus.Subscribe<Signals::Common::CoinAmountChangedSignal>(this, &ScreenDriver::OnCoinsChanged));
  _subscriptions.push_back(_bus.Subscribe<Signals::Logic::PlayerRevivedSignal>(this, &ScreenDriver::OnRevived));
}

ScreenDriver::~ScreenDriver() {
  // The manager may be gone before the driver, so it is reached through the handle, and the
  // handler is removed only if it still exists.
  if (PopupManager* popups = _popups.Get()) popups->OnOpening.Remove(_openingToken);
  // The bus is the game scene's: it may be gone with the runtime already.
  if (!Engine::Runtime::TryCurrent() || Engine::DiContexts::Current().ContainerOf(SceneNames::Game) != &_game) return;
  // Reached only while the Game scene's container is still the one this driver was built with.
  // After a reload the scene has another container, and _bus would refer to a bus that went with
  // the old one.
  for (const auto& s : _subscriptions) _bus.Unsubscribe(s);
}

// The generator gives 0 to 4294967295, so the result is at least 0 and below 1: 2147483648 gives
// 0.5. Multiplied by a list's size and truncated, it gives a valid index.
double ScreenDriver::Uniform() { return static_cast<double>(_rng()) / 4294967296.0; }

// The answer is kept for the whole visit because Wanted runs again on each step. Drawn afresh
// every time, a chance of 0.35 would be taken within ten steps about 99 times in 100, as 0.65 to
// the tenth is about 0.013.
bool ScreenDriver::Draw(const std::string& key, double chance) {
  auto it = _visit.draws.find(key);
  if (it != _visit.draws.end()) return it->second;
  // A certain or impossible outcome takes no draw, so such habits leave the sequence alone.
  bool yes = chance >= 1.0 ? true : chance <= 0.0 ? false : Uniform() < chance;
  // _tried outlives the visit, so a key is forced to yes only the first time in the driver's life.
  // The chance is tested first, so an offer with chance 0 is neither taken nor marked as tried.
  // The key is what counts, not the screen: "claim" on a gift and on a store gift is one and the
  // same first time.
  if (_options.habits.newcomer && chance > 0.0 && _tried.insert(key).second) yes = true;
  _visit.draws[key] = yes;
  return yes;
}

void ScreenDriver::OnOpening(std::type_index type) {
  std::string name = ScreenName(type);
  _seen.insert(name);
  // A lost round replayed for a video goes straight to its match-up.
  if (_levelEnded && name == "MatchUpScreen" && !_current.screens.empty() &&
      _current.screens.back() == "RoundLoseScreen")
    _current.prizes.push_back("replay");
  // The order matters here. With RoundLoseScreen last in the list, an opening MatchUpScreen first
  // adds "replay" to the match that ended, then flushes it, and only then becomes the first screen
  // of the new list. If GiveUpButton was pressed, Press has flushed already and no replay is
  // noted.
  if (_levelEnded && BeginsMatch(name)) Flush();
  _current.screens.push_back(name);
}

// The bonus controller is asked first, since a level played during a bonus counts as "bonus"
// whatever the signal's game mode says. _lastWasTournament goes by the signal's mode alone.
void ScreenDriver::OnLevelEnded(const Signals::Level::LevelEndedSignal& signal) {
  auto* bonus = _game.TryResolve<Controller::Game::BonusLevelController>();
  if (bonus && bonus->IsDuringBonusLevel)
    _current.mode = "bonus";
  else
    _current.mode = signal.GameMode == Data::GameMode::Tournament ? "tournament" : "quick";
  _current.won = signal.IsSuccessful;
  _lastWasTournament = signal.GameMode == Data::GameMode::Tournament;
  // The count starts at 1000, so the first tournament is not held back. After a tournament it is
  // 0, and with the default of 3 TournamentDue refuses at 1 and 2 and goes on to its other checks
  // at 3. A bonus level outside tournament mode leaves the count as it is.
  if (_lastWasTournament)
    _quickSinceTournament = 0;
  else if (_current.mode == "quick")
    ++_quickSinceTournament;
  // This only marks the level as over. Screens opened and prizes paid from here until Flush still
  // belong to this match.
  _levelEnded = true;
  _winMorePressed = false;
}

// A bonus level that ends this way is recorded as won. It lifts the bar on two tournaments in a
// row but does not add to the quick matches counted.
void ScreenDriver::OnBonusLevelEnded() {
  _current.mode = "bonus";
  _current.won = true;
  _lastWasTournament = false;
  _levelEnded = true;
  _winMorePressed = false;
}

// _revives counts over the driver's whole life, while the prize entry goes with the match under
// way.
void ScreenDriver::OnRevived() {
  ++_revives;
  _current.prizes.push_back("revive");
}

// The reason is worked out from the screen that is up when the signal arrives and from the sign of
// the amount. On StoreScreen, for instance, +50 is a "video" and -50 is "bought". A change that
// fits no case is kept as "unnamed", so the ledger still has it.
void ScreenDriver::OnCoinsChanged(const Signals::Common::CoinAmountChangedSignal& signal) {
  CoinEntry entry;
  entry.amount = signal.ChangeAmount;
  entry.balance = signal.CoinAmount;
  PopupManager* popups = _popups.Get();
  PopupBase* popup = popups ? popups->CurrentPopup() : nullptr;
  entry.screen = popup ? ScreenName(popup->PopupType()) : "";
  const std::string& s = entry.screen;
  auto* bonus = _game.TryResolve<Controller::Game::BonusLevelController>();
  // Only the plus has to be added, as to_string writes the minus itself: 75 gives "+75" and -50
  // gives "-50".
  auto signedText = [](int amount) { return (amount >= 0 ? "+" : "") + std::to_string(amount); };
  if (s == "WinScreen") {
    // The flag is cleared when a level ends and set in Press just before the click, so coins paid
    // on this screen before that press are "win" and those after it "win more".
    entry.reason = _winMorePressed ? "win more" : "win";
  } else if (s == "GiftScreen") {
    entry.reason = "gift";
  } else if (s == "BonusScreen") {
    entry.reason = "bonus win more";
  } else if (s == "InGameScreen" && bonus && bonus->IsDuringBonusLevel) {
    entry.reason = "bonus cup";
  } else if (s == "TournamentScreen" && entry.amount < 0) {
    entry.reason = "fee";
  } else if (s == "TournamentWinScreen" && entry.amount > 0) {
    entry.reason = "tournament prize";
  } else if ((s == "StoreScreen" || s == "FormationScreen") && entry.amount > 0) {
    entry.reason = "video";
  } else if (s == "StoreScreen" && entry.amount < 0) {
    entry.reason = "bought";
    auto* store = _game.TryResolve<StoreController>();
    // popups cannot be null here: the screen's name could only be StoreScreen because the manager
    // gave a current popup.
    auto* screen = popups->Get<UI::Screen::StoreScreen>();
    if (store && screen)
      if (auto* viewed = store->CurrentViewedStoreButton.Get())
        entry.item = (screen->CurrentTabType() == StoreTabType::Cup ? "cup " : "skin ") + std::to_string(viewed->Id());
  } else if (s == "FormationScreen" && entry.amount < 0) {
    // The item is taken to be the formation being viewed at the moment of payment. With none
    // viewed it stays empty, and an empty entry goes into the match's purchases.
    entry.reason = "bought";
    if (auto* formations = _game.TryResolve<FormationController>())
      if (formations->CurrentViewedFormation)
        entry.item = "formation " + std::to_string(formations->CurrentViewedFormation->LevelId);
  } else {
    entry.reason = "unnamed";
  }
  // Each change goes into the ledger, but the match lists only purchases and extras. The ordinary
  // win, the bonus cups and the entry fee are left out of its prizes.
  if (entry.reason == "bought") {
    _current.bought.push_back(entry.item);
  } else if (entry.reason != "win" && entry.reason != "bonus cup" && entry.reason != "fee") {
    _current.prizes.push_back(entry.reason + " " + signedText(entry.amount));
  }
  AppendKeepingLatest(_ledger, entry, kKeptEntries);
}

// Each value is looked up on its own, so a missing controller leaves just its field at 0 or empty.
// The values are those at the time of Flush. When a press leaves the results, Press flushes before
// it clicks, so whatever that click pays is not in them.
void ScreenDriver::Record(MatchScreens& match) const {
  if (auto* coins = _game.TryResolve<CurrencyController>()) match.coins = coins->CurrentCoinAmount();
  if (auto* user = _game.TryResolve<Data::User::UserDataController>())
    match.trophies = user->Record().UserEarning.TrophyAmount;
  if (auto* tournament = _game.TryResolve<Controller::Game::TournamentController>())
    if (auto rank = tournament->CurrentRank()) match.rank = rank->Name;
}

// The flag is cleared first, so a second call, even from inside OnMatchScreens, returns at once
// unless another level has ended. _current is replaced after the move because a moved-from record
// has no dependable contents. The listener receives a reference into _matches, which a later
// append can invalidate, so it must copy what it wants to keep.
void ScreenDriver::Flush() {
  if (!_levelEnded) return;
  _levelEnded = false;
  Record(_current);
  AppendKeepingLatest(_matches, std::move(_current), kKeptRecords);
  _current = MatchScreens{};
  if (OnMatchScreens) OnMatchScreens(_matches.back());
}

// _lastWasTournament bars two tournaments in a row even when quickBetweenTournaments is 0, as in
// Habits::None. A missing controller or rank means no tournament. The reserve is added to the fee
// before asking: a fee of 100 with the default reserve of 50 asks CanAfford for 150.
bool ScreenDriver::TournamentDue() const {
  if (!_options.playTournaments || _lastWasTournament) return false;
  if (_quickSinceTournament < _options.habits.quickBetweenTournaments) return false;
  auto* level = _game.TryResolve<Controller::Game::LevelController>();
  auto* settings = _game.TryResolve<Data::GameSettings>();
  auto* tournament = _game.TryResolve<Controller::Game::TournamentController>();
  auto* coins = _game.TryResolve<CurrencyController>();
  if (!level || !settings || !tournament || !coins) return false;
  // Unlocked once the player has reached that house.
  if (level->CurrentHouseIndex() < settings->TournamentModeUnlockLevelIndex) return false;
  auto rank = tournament->CurrentRank();
  return rank && coins->CanAfford(rank->TournamentEnterFee + _options.habits.reserve);
}

// Both results are cleared first, so the callers may read them whatever is returned. A price equal
// to the balance counts as affordable, and the tournament reserve is not held back. A missing
// catalogue or formation controller only leaves its own half false. Which item to buy is settled
// later, on the shop screen itself.
bool ScreenDriver::SomethingAffordable(bool* inStore, bool* inFormations) const {
  *inStore = *inFormations = false;
  auto* coins = _game.TryResolve<CurrencyController>();
  auto* user = _game.TryResolve<Data::User::UserDataController>();
  auto* catalogue = _game.TryResolve<Data::StoreContainer>();
  auto* formations = _game.TryResolve<FormationController>();
  if (!coins || !user) return false;
  const auto& earning = user->Record().UserEarning;
  int have = coins->CurrentCoinAmount();
  if (catalogue) {
    for (const auto& cup : catalogue->Cups)
      if (cup && !Contains(earning.OwnedCups, cup->Id) && cup->Price <= have) *inStore = true;
    for (const auto& skin : catalogue->Skins)
      if (skin && !Contains(earning.OwnedSkins, skin->Id) && skin->Price <= have) *inStore = true;
  }
  auto* settings = _game.TryResolve<Data::GameSettings>();
  if (formations && settings && settings->FormationEnabled)
    for (const auto& f : formations->Formations())
      if (f && !formations->IsOwned(f->LevelId) && f->Price <= have) *inFormations = true;
  return *inStore || *inFormations;
}

// Settles at most one errand for each popup shown. WantsHome calls this on every step of a result
// screen, so the popup is remembered even when nothing was chosen.
void ScreenDriver::ChooseErrand() {
  PopupManager* popups = _popups.Get();
  PopupBase* on = popups ? popups->CurrentPopup() : nullptr;
  if (_errandDecidedOn == on) return;
  _errandDecidedOn.Reset(on);
  // An errand that is still waiting is kept. As the popup was marked above, clearing the errand on
  // this same popup does not lead to a second one.
  if (!_errand.empty()) return;
  const Habits& h = _options.habits;
  if (h.newcomer) {
    static const std::pair<const char*, const char*> kMenus[] = {{"StoreButton", "StoreScreen"},
                                                                 {"FormationButton", "FormationScreen"},
                                                                 {"SettingsButton", "SettingsScreen"},
                                                                 {"FlagButton", "FlagScreen"}};
    // The first menu not seen yet wins: with StoreScreen seen and FormationScreen not, the errand
    // is FormationButton. No random number is used, and once all four have been opened the usual
    // draws below apply.
    for (const auto& [button, screen] : kMenus)
      if (!_seen.count(screen)) {
        _errand = button;
        return;
      }
  }
  bool store = false, formations = false;
  // The draw comes second on purpose. With nothing affordable no "shop" draw is made, so the
  // sequence does not move and a newcomer's first yes is not spent.
  if (SomethingAffordable(&store, &formations) && Draw("shop", h.shop)) {
    if (store && formations)
      _errand = Uniform() < 0.5 ? "StoreButton" : "FormationButton";
    else
      _errand = store ? "StoreButton" : "FormationButton";
    return;
  }
  if (Draw("wander", h.wander)) {
    // The flag is chosen once: a second opening of the flag screen shows no flag to press (its
    // pooled buttons come back inactive) and that screen has no other way out.
    std::vector<const char*> menus = {"StoreButton", "FormationButton", "SettingsButton"};
    if (!_seen.count("FlagScreen")) menus.push_back("FlagButton");
    // A uniform 0.9 gives index 3, the flag, when there are four menus, and index 2, the settings,
    // when there are three.
    _errand = menus[std::min(menus.size() - 1, static_cast<size_t>(Uniform() * menus.size()))];
  }
}

// The errand is chosen before the tournament is considered, so both may be waiting. The start
// screen then presses the errand first and the tournament once it is back.
bool ScreenDriver::WantsHome() {
  ChooseErrand();
  return TournamentDue() || !_errand.empty();
}

// Offers the free-coins video, then one purchase per tab, then the cup tab, then trying something
// on, and closing last. A purchase takes several steps: the picked item is pressed until the store
// reports it as viewed, and from then on BuyButton is offered in its place.
std::vector<ScreenDriver::Target> ScreenDriver::StoreTargets() {
  std::vector<Target> out;
  PopupManager* popups = _popups.Get();
  auto* screen = popups ? popups->Get<UI::Screen::StoreScreen>() : nullptr;
  auto* store = _game.TryResolve<StoreController>();
  auto* catalogue = _game.TryResolve<Data::StoreContainer>();
  auto* coins = _game.TryResolve<CurrencyController>();
  const Habits& h = _options.habits;
  if (Draw("store video", h.storeVideo)) out.push_back({"RewardedVideoButton", nullptr, true, "RewardedVideoButton"});
  if (screen && store && catalogue && coins) {
    const bool cups = screen->CurrentTabType() == StoreTabType::Cup;
    const std::string tab = cups ? "cup " : "skin ";
    // An id missing from the catalogue is priced -1, and the test for 0 or more below drops it,
    // while a free item at 0 stays in.
    auto price = [&](int id) {
      if (cups) {
        auto cup = catalogue->FindCup(id);
        return cup ? cup->Price : -1;
      }
      auto skin = catalogue->FindSkin(id);
      return skin ? skin->Price : -1;
    };
    auto owned = [&](int id) { return cups ? store->IsOwnCup(id) : store->IsOwnSkin(id); };
    auto chosen = [&](int id) { return cups ? store->IsChosenCup(id) : store->IsChosenSkin(id); };
    // The key ends in the tab's trailing space, "buy cup " or "buy skin ". It has to match the key
    // given to BuyButton below, or the tab would go on buying.
    const bool boughtHere = _visit.pressed.count("buy " + tab) > 0;
    // The item it set its heart on: one it can afford, drawn once per tab.
    if (!boughtHere) {
      View::StoreButtonView* viewed = store->CurrentViewedStoreButton.Get();
      std::vector<View::StoreButtonView*> affordable;
      for (const auto& b : screen->ActiveStoreButtons())
        if (auto* view = b.Get();
            view && !owned(view->Id()) && price(view->Id()) >= 0 && price(view->Id()) <= coins->CurrentCoinAmount())
          affordable.push_back(view);
      if (!affordable.empty()) {
        // The pick is stored by id, so it still holds when the list of buttons is built anew. If
        // that item is no longer affordable or listed, the loop below offers nothing and the later
        // targets get their turn.
        std::string key = "pick " + tab;
        auto pick = _visit.picks.find(key);
        if (pick == _visit.picks.end())
          pick = _visit.picks
                     .emplace(
                         key,
                         affordable[std::min(affordable.size() - 1, static_cast<size_t>(Uniform() * affordable.size()))]
                             ->Id())
                     .first;
        for (auto* view : affordable) {
          if (view->Id() != pick->second) continue;
          if (viewed == view)
            out.push_back({"BuyButton", nullptr, false, "buy " + tab});
          else
            out.push_back({"Item " + tab + std::to_string(view->Id()), view->gameObject(), false, ""});
        }
      }
    }
    // The visit moves from the skins to the cups once and never back. The keys carry the tab's
    // name, so the cups get a pick and draws of their own.
    if (!cups) out.push_back({"CupTabButton", nullptr, false, "CupTabButton"});
    // Trying on something owned now and then.
    if (Draw("equip " + tab, h.equip * 0.5)) {
      // With the default equip of 0.7 the draw above has a chance of 0.35. Only the first owned
      // item not in use is offered.
      for (const auto& b : screen->ActiveStoreButtons())
        if (auto* view = b.Get(); view && owned(view->Id()) && !chosen(view->Id())) {
          // The shared key allows one change per tab. Without it, putting this item on would make
          // another owned one the next candidate, and the two would be swapped over and over.
          out.push_back({"Item " + tab + std::to_string(view->Id()), view->gameObject(), false, "equip " + tab});
          break;
        }
    }
  }
  out.push_back({"CloseButton"});
  return out;
}

// Works as the store does, but there is a single list, so the keys need no tab name, and each
// formation carries its own price. Pressing a formation makes it the viewed one, and a later step
// then finds it there and offers BuyButton.
std::vector<ScreenDriver::Target> ScreenDriver::FormationTargets() {
  std::vector<Target> out;
  PopupManager* popups = _popups.Get();
  auto* screen = popups ? popups->Get<UI::Screen::FormationScreen>() : nullptr;
  auto* formations = _game.TryResolve<FormationController>();
  auto* coins = _game.TryResolve<CurrencyController>();
  const Habits& h = _options.habits;
  if (Draw("formation video", h.storeVideo))
    out.push_back({"RewardedVideoButton", nullptr, true, "RewardedVideoButton"});
  if (screen && formations && coins && !_visit.pressed.count("buy")) {
    std::vector<View::FormationButtonView*> affordable;
    for (const auto& b : screen->FormationButtons())
      if (auto* view = b.Get(); view && view->Formation() && !formations->IsOwned(view->Formation()->LevelId) &&
                                view->Formation()->Price <= coins->CurrentCoinAmount())
        affordable.push_back(view);
    if (!affordable.empty()) {
      auto pick = _visit.picks.find("pick");
      if (pick == _visit.picks.end())
        pick =
            _visit.picks
                .emplace("pick",
                         affordable[std::min(affordable.size() - 1, static_cast<size_t>(Uniform() * affordable.size()))]
                             ->Formation()
                             ->LevelId)
                .first;
      for (auto* view : affordable) {
        if (view->Formation()->LevelId != pick->second) continue;
        if (formations->CurrentViewedFormationButton.Get() == view)
          out.push_back({"BuyButton", nullptr, false, "buy"});
        else
          out.push_back({"Formation " + std::to_string(pick->second), view->gameObject(), false, ""});
      }
    }
  }
  // Needs no coins, so it stands apart from the purchase. The draw is made only when the screen
  // and the controller are there.
  if (screen && formations && Draw("equip", h.equip * 0.5))
    for (const auto& b : screen->FormationButtons())
      if (auto* view = b.Get(); view && view->Formation() && formations->IsOwned(view->Formation()->LevelId) &&
                                !formations->IsChosen(view->Formation()->LevelId)) {
        out.push_back({"Formation " + std::to_string(view->Formation()->LevelId), view->gameObject(), false, "equip"});
        break;
      }
  out.push_back({"BackButton"});
  return out;
}

std::vector<ScreenDriver::Target> ScreenDriver::FlagTargets() {
  PopupManager* popups = _popups.Get();
  auto* screen = popups ? popups->Get<UI::Screen::FlagScreen>() : nullptr;
  // An empty list makes Step press nothing and ask again on its next call, so flags that appear
  // later are still found.
  if (!screen) return {};
  std::vector<View::FlagButtonItemView*> flags;
  for (const auto& b : screen->ActiveFlagButtons())
    if (auto* view = b.Get(); view && view->gameObject()->activeInHierarchy()) flags.push_back(view);
  if (flags.empty()) return {};
  auto pick = _visit.picks.find("flag");
  if (pick == _visit.picks.end())
    pick = _visit.picks
               .emplace("flag",
                        static_cast<int>(std::min(flags.size() - 1, static_cast<size_t>(Uniform() * flags.size()))))
               .first;
  // Flags the list cannot show are passed over for the next one.
  std::vector<Target> out;
  for (size_t i = 0; i < flags.size(); ++i) {
    // The pick is a position, not an id. With five flags and a pick of 3 the order is 3, 4, 0, 1,
    // 2, and the remainder keeps it in range should the list become shorter.
    size_t at = (static_cast<size_t>(pick->second) + i) % flags.size();
    out.push_back({"Flag " + std::to_string(at), flags[at]->gameObject(), false, ""});
  }
  return out;
}

// A list may hold buttons for different states of one screen, such as claiming and then using a
// gift, because Press passes over those not shown. Asking is not free of effects: it can make
// draws and choose an errand. An empty list means the screen is waited out.
std::vector<ScreenDriver::Target> ScreenDriver::Wanted(const std::string& screen) {
  const Habits& h = _options.habits;
  // The button's name doubles as its key, so a video is started at most once while a screen is
  // shown.
  auto video = [](const char* name) { return Target{name, nullptr, true, name}; };
  if (screen == "StartScreen") {
    std::vector<Target> out;
    // Press clears the errand when this button is pressed, so the next time round the start screen
    // goes on to the tournament or to play.
    if (!_errand.empty()) out.push_back({_errand, nullptr, false, "errand"});
    out.push_back({TournamentDue() ? "TournamentButton" : "PlayButton"});
    return out;
  }
  if (screen == "TournamentScreen") {
    // A bracket under way offers Start; a fresh one is entered only when the fee is there.
    bool affordable = false;
    auto* tournament = _game.TryResolve<Controller::Game::TournamentController>();
    auto* coins = _game.TryResolve<CurrencyController>();
    if (tournament && coins && tournament->CurrentRound == 0)
      if (auto rank = tournament->CurrentRank()) affordable = coins->CanAfford(rank->TournamentEnterFee + h.reserve);
    if (tournament && tournament->CurrentRound != 0) return {{"StartButton"}};
    if (affordable) return {{"StartButton"}, {"EnterButton"}};
    return {{"StartButton"}, {"HomeButton"}};
  }
  if (screen == "WinScreen") {
    std::vector<Target> out;
    if (Draw("win more", h.watch)) out.push_back(video("WinMoreButton"));
    // Pressed at most once, so if the button stays on the screen the leaving button below it still
    // gets its turn.
    out.push_back({"NoThanksButton", nullptr, false, "NoThanksButton"});
    out.push_back({WantsHome() ? "HomeButton" : "NextMatchButton"});
    return out;
  }
  if (screen == "FailScreen") {
    // This has to run before _errand is read, because it is what chooses the errand.
    bool home = WantsHome();
    std::vector<Target> out;
    // The fail screen's own way to the formations.
    if (_errand == "FormationButton") out.push_back({"FormationButton", nullptr, false, "errand"});
    // A formation errand is served from this screen and is no reason to go home. Once its press
    // has cleared it, home depends on the tournament alone.
    out.push_back({home && _errand != "FormationButton" ? "HomeButton" : "RematchButton"});
    return out;
  }
  if (screen == "LeagueFailScreen") return {{WantsHome() ? "HomeButton" : "NextMatchButton"}};
  if (screen == "LeagueResetScreen") return {{"ResetButton"}};
  if (screen == "BonusScreen") {
    std::vector<Target> out;
    auto* bonus = _game.TryResolve<Controller::Game::BonusLevelController>();
    // The gain is tested before the draw, so a bonus level that paid nothing uses no random
    // number.
    if (bonus && bonus->TotalGainedCoinAmountInBonusLevel > 0 && Draw("win more", h.watch))
      out.push_back(video("WinMoreButton"));
    out.push_back({"NextLevelButton"});
    return out;
  }
  if (screen == "GiftScreen") {
    std::vector<Target> out;
    if (Draw("claim", h.watch)) out.push_back(video("ClaimButton"));
    out.push_back({"LoseItButton"});
    return out;
  }
  if (screen == "StoreGiftScreen") {
    std::vector<Target> out;
    if (Draw("claim", h.watch)) out.push_back(video("ClaimButton"));
    // Revealed: used now, or kept for later.
    if (Draw("use", h.equip)) out.push_back({"UseButton"});
    out.push_back({"NoThanksButton"});
    out.push_back({"LoseItButton"});
    return out;
  }
  if (screen == "FormationPrizeScreen") {
    // The first formation is free: it is used; a later one costs a video.
    std::vector<Target> out{{"UseButton"}};
    if (Draw("claim", h.watch)) out.push_back(video("ClaimButton"));
    out.push_back({"NoThanksButton"});
    return out;
  }
  if (screen == "ReviveScreen") {
    if (Draw("revive", h.revive)) return {video("ReviveButton")};
    // Waited out.
    return {};
  }
  if (screen == "RoundWinScreen") return {{"NextMatchButton"}};
  if (screen == "RoundLoseScreen") {
    std::vector<Target> out;
    if (Draw("replay", h.revive)) out.push_back(video("ReviveButton"));
    out.push_back({"GiveUpButton"});
    return out;
  }
  if (screen == "TournamentWinScreen") return {{"ClaimButton"}};
  if (screen == "StoreScreen") return StoreTargets();
  if (screen == "FormationScreen") return FormationTargets();
  if (screen == "SettingsScreen") return {{"BackButton"}};
  if (screen == "FlagScreen") return FlagTargets();
  // Asked for a rating, the player closes the question unanswered.
  if (screen == "RateUsScreen") return {{"CloseButton"}};
  // The match-up, the in-game screen and the bonus entry need no press.
  return {};
}

// Returns false whenever the target cannot be pressed now, which sends Step on to its next choice.
// An item hidden further down a list is thus passed over in favour of, say, the close button.
bool ScreenDriver::Press(Engine::GameObject* root, const std::string& screen, const Target& target) {
  if (!target.once.empty() && _visit.pressed.count(target.once)) return false;
  // For objects from a list the name is only a label for the record, such as "Item cup 3", so the
  // object is passed along and not searched for.
  Engine::GameObject* object = target.object ? target.object : FindNamed(root, target.name);
  if (!object || !object->activeInHierarchy()) return false;
  auto* button = object->GetComponent<Engine::UI::Button>();
  if (button && !button->CanReceivePointer()) return false;
  auto* rect = Engine::UI::RectTransform::Of(object);
  if (!rect) return false;
  // A click where the button is drawn: it lands only when nothing covers the button.
  auto corners = rect->GetWorldCorners();
  // The midpoint of two opposite corners: (100, 200) and (300, 260) give (200, 230).
  Engine::Vector2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  // What lies off the screen (further down a list) is not seen.
  if (centre.x < 0 || centre.y < 0 || centre.x > ScreenWidth || centre.y > ScreenHeight) return false;
  auto& events = Engine::UI::EventSystem::Current();
  Engine::GameObject* hit = events.Raycast(centre);
  bool onButton = false;
  // The ray may meet a child of the button, such as its label, so the parents are followed
  // upwards. With nothing hit the loop does not run and the press is refused.
  for (Engine::GameObject* o = hit; o; o = o->parent())
    if (o == object) onButton = true;
  if (!onButton) return false;
  // The match's list is complete before the press opens anything.
  if (LeavesResults(screen, target.name)) Flush();
  // Recorded before the click, so the press comes ahead of whatever the click sets off. A click
  // that does not land takes the entry out again.
  AppendKeepingLatest(_presses, screen + "/" + target.name, kKeptEntries);
  if (screen == "WinScreen" && target.name == "WinMoreButton") _winMorePressed = true;
  if (!events.ClickAt(centre)) {
    _presses.pop_back();
    Engine::Debug::LogWarning("ScreenDriver: the click on " + screen + "/" + target.name + " did not land");
    return false;
  }
  // The key is used up only by a click that landed, so a failed one can be tried again on a later
  // step.
  if (!target.once.empty()) _visit.pressed.insert(target.once);
  if (target.once == "errand") _errand.clear();
  return true;
}

// Tests each wanted button the way Press does but clicks nothing. It goes through Wanted, so a
// call can make draws not yet made and move the random sequence on.
std::string ScreenDriver::Describe() {
  PopupManager* popups = _popups.Get();
  PopupBase* popup = popups ? popups->CurrentPopup() : nullptr;
  if (!popup) return "no screen is up";
  std::string screen = ScreenName(popup->PopupType());
  std::string out = screen + (popup->IsOpening() ? " (opening)" : "") + (popup->IsClosing() ? " (closing)" : "");
  for (const Target& target : Wanted(screen)) {
    Engine::GameObject* object = target.object ? target.object : FindNamed(popup->gameObject(), target.name);
    out += "; " + target.name + ": ";
    if (!object || !object->activeInHierarchy()) {
      out += "not shown";
      continue;
    }
    auto* rect = Engine::UI::RectTransform::Of(object);
    if (!rect) continue;
    auto corners = rect->GetWorldCorners();
    Engine::Vector2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
    Engine::GameObject* hit = Engine::UI::EventSystem::Current().Raycast(centre);
    out += "a click meets " + (hit ? hit->name() : std::string("nothing"));
    // The parent is named too, as the object hit may be just a part of the button or of what
    // covers it.
    if (hit && hit->parent()) out += " in " + hit->parent()->name();
  }
  return out;
}

// Returns true while a prompt is up, also while it only waits, so Step leaves the game's screens
// beneath it alone.
bool ScreenDriver::AnswerPrompt(double now) {
  // Prompts of the services drawn over the game's screens, on canvases of their own, and the
  // answer a player who wants to go on gives.
  static const std::pair<const char*, const char*> kPrompts[] = {{"RateUsCanvas", "NoButton"}};
  for (Engine::UI::Canvas* canvas : Engine::UI::EventSystem::Current().Canvases()) {
    Engine::GameObject* root = canvas->gameObject();
    for (const auto& [name, answer] : kPrompts) {
      if (root->name() != name) continue;
      Engine::GameObject* button = FindNamed(root, answer);
      if (!button || !button->activeInHierarchy()) continue;
      // The reaction time runs from the first sight of this button: seen at 10.0 with the default
      // 0.3, it is pressed from 10.3 on.
      if (_seenPrompt != button) {
        _seenPrompt.Reset(button);
        _promptSeenAt = now;
      }
      if (now - _promptSeenAt < _options.reactionSeconds) return true;
      Press(root, name, Target{answer});
      _lastPressAt = now;
      return true;
    }
  }
  // Forgotten once no prompt is up, so the same button shown again later is given its full
  // reaction time.
  _seenPrompt.Reset();
  return false;
}

// Prompts come first because they lie over the screens. A popup still opening or closing is left
// alone, so its visit and its reaction time begin only when it has settled.
void ScreenDriver::Step() {
  PopupManager* popups = _popups.Get();
  if (!popups) return;
  double now = Engine::Time::realtimeSinceStartup();
  if (AnswerPrompt(now)) return;
  PopupBase* popup = popups->CurrentPopup();
  if (!popup || popup->IsOpening() || popup->IsClosing()) return;
  // A fresh Visit drops the old screen's draws, picks and used keys together with any wait for a
  // video, so a new screen coming up ends that wait early.
  if (_visit.popup != popup) {
    _visit = Visit{};
    _visit.popup.Reset(popup);
    _seenAt = now;
  }
  // A person looks before pressing, does not press twice in one glance, and waits out a video.
  if (now - _seenAt < _options.reactionSeconds || now - _lastPressAt < _options.reactionSeconds) return;
  // After a video button pressed at 20.0 nothing more is pressed on this screen before 25.5.
  if (now < _visit.holdUntil) return;
  std::string screen = ScreenName(popup->PopupType());
  for (const Target& target : Wanted(screen)) {
    // The first press that lands ends the step. Refused candidates do not touch _lastPressAt, so
    // when all of them are refused the next step tries again without a pause.
    if (Press(popup->gameObject(), screen, target)) {
      _lastPressAt = now;
      if (target.video) _visit.holdUntil = now + VideoSeconds;
      return;
    }
  }
}

}  // namespace Core::Autoplay
