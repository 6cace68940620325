#pragma once
// The scripted player on the screens: the screen driver presses Play and every button between
// matches, the scripted player throws in the matches. Each match's record carries the screens
// it passed; it is reported once those are known (when the driver leaves its results).

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "autoplay/screen_driver.h"
#include "autoplay/scripted_player.h"

namespace Engine {
class Runtime;
}

namespace Core::Autoplay {

class ScreenAutoplay {
 public:
  ScreenAutoplay(Engine::Runtime& runtime, ScriptedPlayer::Options play, ScreenDriver::Options screens = {});
  ~ScreenAutoplay();
  ScreenAutoplay(const ScreenAutoplay&) = delete;
  ScreenAutoplay& operator=(const ScreenAutoplay&) = delete;

  // Called between frames.
  void Step();
  // Every match played and its screens reported.
  bool Finished() const;
  std::function<void(const MatchRecord&)> OnMatchFinished;
  // The latest matches' records (at least kKeptRecords of them).
  const std::vector<MatchRecord>& Records() const { return _records; }
  const Summary& Totals() const { return _totals; }
  int MatchesPlayed() const { return _totals.matches; }
  int Won() const;
  int Lost() const;
  double GameSeconds() const;
  // Null until the game scene is there.
  const ScreenDriver* Driver() const { return _driver.get(); }
  ScreenDriver* Driver() { return _driver.get(); }
  const ScriptedPlayer& Player() const { return *_player; }

 private:
  void Report();

  Engine::Runtime& _runtime;
  int _matches;
  ScreenDriver::Options _screenOptions;
  std::unique_ptr<ScriptedPlayer> _player;
  std::unique_ptr<ScreenDriver> _driver;
  std::deque<MatchRecord> _played;
  std::deque<MatchScreens> _passed;
  std::vector<MatchRecord> _records;
  Summary _totals;
};

}  // namespace Core::Autoplay
