#pragma once
// Plays the screens as a person would: each frame it looks at the open screen and clicks, through
// the UI event system at the button's place on the screen, what a player presses to go on. Its
// habits (seeded draws) decide when it watches a rewarded video for a gift, Win More or a revive,
// what it buys and equips, and when it opens the store, formations, settings or flags between
// matches. It records the screens each match passes, by class name, and every change of the coins
// with the payment or prize it was.

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "autoplay/kept_lists.h"
#include "engine/core/object.h"
#include "engine/di/signal_bus.h"
#include "framework/popups/popup_manager.h"
#include "game/signals/signals.h"

namespace Engine {
class DiContainer;
class GameObject;
}  // namespace Engine

namespace Vennik::PopupSystem::Scripts {
class PopupBase;
class PopupManager;
}  // namespace Vennik::PopupSystem::Scripts

namespace Core::Autoplay {

// One change of the coin balance and what it was: "win", "win more", "gift", "bonus cup",
// "bonus win more", "fee", "tournament prize", "video", "bought".
struct CoinEntry {
  std::string reason;
  int amount = 0;
  int balance = 0;   // after the change
  std::string item;  // what was bought ("cup 3", "skin 2", "formation 603"); empty otherwise
  std::string screen;
};

// The screens one match passed, in the order they opened, and where the player stood after it.
struct MatchScreens {
  std::string mode;  // "quick", "bonus" or "tournament"
  bool won = false;
  std::vector<std::string> screens;
  int coins = 0;
  int trophies = 0;
  std::string rank;                 // the tournament rank the player is at
  std::vector<std::string> prizes;  // "gift +75", "win more +120", "cup 3", "formation 603", "revive", ...
  std::vector<std::string> bought;  // "cup 2", "formation 602", ...
};

// "Core::UI::Screen::WinScreen" -> "WinScreen".
std::string ScreenName(std::type_index type);

class ScreenDriver {
 public:
  // Chances a draw decides with (0: never, 1: always).
  struct Habits {
    // Watches the video of a gift, a store gift, a formation prize or Win More.
    double watch = 0.8;
    // Revives by a video on the revive screen, or replays a lost round.
    double revive = 0.35;
    // Uses a store gift it claimed (else keeps it unused); equips an owned item in the store.
    double equip = 0.7;
    // After a result, goes shopping when an item or formation is affordable.
    double shop = 0.6;
    // After a result, opens the store, formations, settings or flags just to look.
    double wander = 0.12;
    // Watches the store's free-coins video on a visit.
    double storeVideo = 0.3;
    // Coins kept after a tournament's fee: it enters only with fee + reserve.
    int reserve = 50;
    // Quick matches played between one tournament and the next.
    int quickBetweenTournaments = 3;
    // A newcomer: takes every offer the first time it is made (a video, a revive, a visit, a try
    // on) whatever its chance, and after each result first opens the menus it has not seen yet.
    bool newcomer = false;
    // A player who never watches, never shops and enters with the fee alone.
    static Habits None() { return {0, 0, 0, 0, 0, 0, 0, 0, false}; }
  };
  struct Options {
    // Real seconds a screen is shown before the driver presses anything on it.
    double reactionSeconds = 0.3;
    // Enters a tournament from the start screen when it is unlocked and affordable, but not two
    // in a row, so quick matches go on between them.
    bool playTournaments = true;
    Habits habits;
    // Seeds the habits' draws (the game's own draws are not touched).
    unsigned seed = 1;
  };
  // The driver of old: no video, no shopping, no menu visits.
  static Options Plain() {
    Options o;
    o.habits = Habits::None();
    return o;
  }

  // `game` is the game scene's container (the popup manager, the level flow and the coins).
  ScreenDriver(Engine::DiContainer& game, Options options);
  ~ScreenDriver();
  ScreenDriver(const ScreenDriver&) = delete;
  ScreenDriver& operator=(const ScreenDriver&) = delete;

  // Called between frames: presses at most one button.
  void Step();

  // Each finished match's screens: a match is finished once its level has ended and the driver
  // presses what leaves its results, or the next match's first screen opens, or Flush is called.
  std::function<void(const MatchScreens&)> OnMatchScreens;
  // The latest matches' screens (at least kKeptRecords of them).
  const std::vector<MatchScreens>& Matches() const { return _matches; }
  // The screens of the match under way (or the last one, not yet flushed).
  const std::vector<std::string>& CurrentScreens() const { return _current.screens; }
  // Ends the match under way if its level has ended.
  void Flush();

  // A long run keeps the latest presses and coin changes (at least this many of each).
  static constexpr size_t kKeptEntries = 1000;
  // The presses made, as "Screen/Button", oldest first.
  const std::vector<std::string>& Presses() const { return _presses; }
  // The changes of the coins, in order.
  const std::vector<CoinEntry>& Ledger() const { return _ledger; }
  // Every screen opened so far, by name.
  const std::set<std::string>& ScreensSeen() const { return _seen; }
  int Revives() const { return _revives; }
  // What stands in the way now: the top screen, its state, and for each button it would press what
  // a click there meets.
  std::string Describe();
  // Whether the tournament is unlocked and its fee (and the reserve) affordable now.
  bool TournamentDue() const;

 private:
  // What the driver has drawn and done on the screen now up.
  // Screens and prompts are held by handle: a new one may be made where an old one stood, and
  // taking it for the old one would skip its draws depending on the allocator.
  struct Visit {
    Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase> popup;
    std::set<std::string> pressed;
    std::map<std::string, bool> draws;
    std::map<std::string, int> picks;  // the item or flag chosen, by list
    double holdUntil = 0;              // a video under way
  };
  // A press candidate: a button by name, or an object of a list (an item, a flag).
  struct Target {
    std::string name;
    Engine::GameObject* object = nullptr;
    bool video = false;
    // Pressed at most once on a screen shown, under this key; empty: as often as wanted.
    std::string once;
  };

  void OnOpening(std::type_index type);
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnBonusLevelEnded();
  void OnCoinsChanged(const Signals::Common::CoinAmountChangedSignal& signal);
  void OnRevived();
  // The buttons to press on this screen, in order of preference.
  std::vector<Target> Wanted(const std::string& screen);
  std::vector<Target> StoreTargets();
  std::vector<Target> FormationTargets();
  std::vector<Target> FlagTargets();
  bool Press(Engine::GameObject* root, const std::string& screen, const Target& target);
  // Answers a service's prompt drawn over the screens (the rating question); true while one is up.
  bool AnswerPrompt(double now);
  // A seeded draw, once per key on each screen shown.
  bool Draw(const std::string& key, double chance);
  double Uniform();
  // The leaving press of a result screen: home when the tournament or an errand waits.
  bool WantsHome();
  void ChooseErrand();
  bool SomethingAffordable(bool* store, bool* formation) const;
  void Record(MatchScreens& match) const;

  Engine::DiContainer& _game;
  Options _options;
  Engine::SignalBus& _bus;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> _popups;
  int _openingToken = 0;
  std::vector<Engine::SignalSubscription> _subscriptions;
  std::mt19937 _rng;
  // The draws a newcomer has already taken once.
  std::set<std::string> _tried;

  MatchScreens _current;
  bool _levelEnded = false;
  bool _lastWasTournament = false;
  int _quickSinceTournament = 1000;
  bool _winMorePressed = false;
  std::vector<MatchScreens> _matches;
  std::vector<std::string> _presses;
  std::vector<CoinEntry> _ledger;
  std::set<std::string> _seen;
  int _revives = 0;
  // A menu the player means to open from the start screen ("StoreButton", ...), and whether it
  // was decided on the result now up.
  std::string _errand;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase> _errandDecidedOn;

  Visit _visit;
  Engine::Handle<Engine::GameObject> _seenPrompt;
  double _promptSeenAt = 0;
  double _seenAt = 0;
  double _lastPressAt = -1e9;
};

}  // namespace Core::Autoplay
