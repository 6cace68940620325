#pragma once
// The scripted player: turns a chosen cup into a swipe on the 1080 x 1920 screen and plays
// matches against the opponent through the touch service, the way a person would. It also stands
// in for the screens that are not there yet: it starts each match through the level flow, gives
// up when defeated and closes a bonus level once it is over.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "autoplay/kept_lists.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/signal_bus.h"
#include "game/signals/signals.h"

class Cup;
class Player;
class IForceCalculatorStrategy;

namespace Engine {
class DiContainer;
class Runtime;
class Transform;
}  // namespace Engine

namespace Core::Autoplay {

// A swipe in reference units (the screen's pixels on a 1080 x 1920 screen).
struct Swipe {
  Engine::Vector2 start;
  Engine::Vector2 end;
  Engine::Vector2 Vector() const { return end - start; }
};

// Where a launch with this velocity from `from` comes down through the height y (descending);
// nothing when it never gets there.
std::optional<Engine::Vector3> DescendingCrossing(Engine::Vector3 from, Engine::Vector3 velocity, float y,
                                                  Engine::Vector3 gravity = {0, -9.81f, 0});

// The swipe whose launch, as the strategy computes it, comes down closest to `target` (through
// its height). `miss` is that closest horizontal distance. searchFan: when the straight search
// misses, search the whole fan of headings too (costly; the aim assist may have pulled the
// straight swipes onto a neighbouring cup).
Swipe AimSwipe(IForceCalculatorStrategy& strategy, Engine::Transform& launcher, Engine::Vector3 target,
               float* miss = nullptr, bool searchFan = true);

// Where a ball must pass to drop into the cup: the centre of its rim.
Engine::Vector3 CupOpening(const Cup& cup);

// Real seconds from a swipe's first touch until its ball, launched as the strategy computes it,
// comes down through the height y; nothing when it never does.
std::optional<float> SwipeLandsAfter(IForceCalculatorStrategy& strategy, Engine::Transform& launcher,
                                     const Swipe& swipe, float y);
// A cup the ball can enter if it comes down there `landsAfter` real seconds from now: open,
// and not carried away by its rack's elements meanwhile (the aim assist throws at where a cup
// stands, so a moving cup is thrown at while it holds still).
bool TakesBall(const Cup& cup, float landsAfter);
// Whether every one of the cups holds still until a swipe begun now lets its ball go: the aim
// assist turns the ball to the cup nearest the swipe's landing then, so none may move meanwhile.
bool HoldsUntilRelease(const std::vector<Engine::Handle<Cup>>& cups);

struct MatchRecord {
  int match = 0;
  std::string mode;  // "quick", "bonus" or "tournament"
  int house = 0;
  int level = 0;
  bool won = false;
  int throws = 0;
  int opponentThrows = 0;
  // The game's scaled seconds from the level's start to its end.
  double gameSeconds = 0;
  // The screens the match passed, when the screens are played (empty: not reported).
  std::vector<std::string> screens;
  // A bonus level: the cups it hit (its result is "bonus", neither won nor lost).
  int cups = 0;
  // A tournament match: its round (3 is the final).
  int round = 0;
  // Where the player stood once the match's results were left, when the screens are played.
  bool economy = false;
  int coins = 0;
  int trophies = 0;
  std::string rank;
  std::vector<std::string> prizes;
  std::vector<std::string> bought;
};

std::string MatchLine(const MatchRecord& record);

// The run's totals: won and lost count the matches with a result, bonus levels apart.
struct Summary {
  int matches = 0;
  int won = 0;
  int lost = 0;
  int bonus = 0;
  double gameSeconds = 0;
  double wallSeconds = 0;
  // The coins at the end, when the screens are played.
  std::optional<int> coins;
};
// Adds one match to the totals.
void Count(Summary& summary, const MatchRecord& record);
Summary Summarize(const std::vector<MatchRecord>& records, double wallSeconds);
std::string SummaryLine(const Summary& summary);

class ScriptedPlayer {
 public:
  struct Options {
    int matches = 1;
    // Radius (world units, on the table's plane) of the random aim error; 0 aims true.
    float aimError = 0.9f;
    // A match that runs longer than this (game seconds) is given up.
    double matchTimeLimit = 600.0;
    // The screens start the matches, take the defeats (revive) and close the bonus levels.
    bool onScreens = false;
  };

  ScriptedPlayer(Engine::Runtime& runtime, Options options);
  ~ScriptedPlayer();
  ScriptedPlayer(const ScriptedPlayer&) = delete;
  ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;

  // Called between frames: starts matches, aims and injects the touches of the next frame.
  void Step();
  bool Finished() const { return _finished; }
  // The latest matches' records (at least kKeptRecords of them).
  const std::vector<MatchRecord>& Records() const { return _records; }
  const Summary& Totals() const { return _totals; }
  int MatchesPlayed() const { return _totals.matches; }
  // Each finished match, as it finishes.
  std::function<void(const MatchRecord&)> OnMatchFinished;

  // The turn events seen during matches (true: the player's turn).
  const std::vector<bool>& Turns() const { return _turns; }
  int Won() const;
  int Lost() const;
  double GameSeconds() const;

 private:
  enum class Phase { WaitingForGame, Idle, Playing, BetweenMatches, Done };
  enum class Touch { None, Down, Move, Up };

  bool Attach();
  void StartMatch();
  void Finish(bool won);
  void Aim();
  void OnLevelStarted();
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnBallThrew(const Signals::Logic::BallThrewSignal& signal);
  void OnBallEntered(const Signals::Logic::BallEnteredToCupSignal& signal);
  void OnThrowTurnChanged(const Signals::Logic::ThrowTurnChangedSignal& signal);
  void OnBonusLevelEnded();
  void OnPlayerDefeated();
  double Now() const;
  // The game's scaled clock, which the match's seconds are told in.
  static double GameNow();

  Engine::Runtime& _runtime;
  Options _options;
  Engine::DiContainer* _container = nullptr;
  Engine::SignalBus* _bus = nullptr;
  Engine::Handle<Player> _player;
  Phase _phase = Phase::WaitingForGame;
  Touch _touch = Touch::None;
  Swipe _swipe;
  Engine::Handle<Ball> _aimedBall;
  // The last swipe's flight, to choose the cups worth an aim before aiming.
  float _landsAfter = 0.0f;
  double _nextActionAt = 0;
  double _matchStartedAt = 0;
  double _matchStartedAtGame = 0;
  MatchRecord _current;
  int _bonusHits = 0;
  bool _giveUpPending = false;
  bool _finished = false;
  std::vector<MatchRecord> _records;
  Summary _totals;
  std::vector<bool> _turns;
};

}  // namespace Core::Autoplay
