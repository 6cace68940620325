#pragma once
// Plays the screens as a person would: each frame it looks at the open screen and clicks, through
// the UI event system at the button's place on the screen, what a player presses to go on. It
// never watches a video: gifts are let go, revive is waited out. It records the screens each match
// passes, by class name.

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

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

// The screens one match passed, in the order they opened.
struct MatchScreens {
  std::string mode;  // "quick", "bonus" or "tournament"
  bool won = false;
  std::vector<std::string> screens;
};

// "Core::UI::Screen::WinScreen" -> "WinScreen".
std::string ScreenName(std::type_index type);

class ScreenDriver {
 public:
  struct Options {
    // Real seconds a screen is shown before the driver presses anything on it.
    double reactionSeconds = 0.3;
    // Enters a tournament from the start screen when it is unlocked and affordable, but not two
    // in a row, so quick matches go on between them.
    bool playTournaments = true;
  };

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
  const std::vector<MatchScreens>& Matches() const { return _matches; }
  // The screens of the match under way (or the last one, not yet flushed).
  const std::vector<std::string>& CurrentScreens() const { return _current.screens; }
  // Ends the match under way if its level has ended.
  void Flush();

  // Every press made, as "Screen/Button".
  const std::vector<std::string>& Presses() const { return _presses; }
  // Whether the tournament is unlocked and its fee affordable now.
  bool TournamentDue() const;

 private:
  void OnOpening(std::type_index type);
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnBonusLevelEnded();
  // The buttons to press on this screen, in order of preference.
  std::vector<std::string> Wanted(const std::string& screen) const;
  bool Press(Engine::GameObject* root, const std::string& screen, const std::string& button);
  // Answers a service's prompt drawn over the screens (the rating question); true while one is up.
  bool AnswerPrompt(double now);

  Engine::DiContainer& _game;
  Options _options;
  Engine::SignalBus& _bus;
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupManager> _popups;
  int _openingToken = 0;
  std::vector<Engine::SignalSubscription> _subscriptions;

  MatchScreens _current;
  bool _levelEnded = false;
  bool _lastWasTournament = false;
  std::vector<MatchScreens> _matches;
  std::vector<std::string> _presses;

  const void* _seenPopup = nullptr;
  const void* _seenPrompt = nullptr;
  double _promptSeenAt = 0;
  double _seenAt = 0;
  double _lastPressAt = -1e9;
};

}  // namespace Core::Autoplay
