#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "autoplay/scripted_player.h"
#include "boot/game_boot.h"
#include "boot/headless_game.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/di/di_container.h"
#include "engine/input/touch_input.h"
#include "engine/prefs/preferences_store.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/data/binding_ids.h"
#include "game/data/game_assets.h"
#include "game/flow/level_controller.h"
#include "game/players/default_enemy_ai_strategy.h"
#include "game/players/player.h"
#include "game/signals/signals.h"

using namespace Core::Autoplay;
using Core::Boot::HeadlessGame;
using namespace Signals::Level;
using namespace Signals::Logic;
using Core::Ai::DefaultEnemyAiStrategy;
using Core::Controller::Game::LevelController;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// ---- the lines ---------------------------------------------------------------------------------

TEST(AutoplayLines, MatchAndSummaryLinesAsTheyArePrinted) {
  struct Case {
    MatchRecord record;
    const char* line;
  };
  const Case cases[] = {
      {{1, "quick", 1, 101, true, 9, 8, 74.2},
       R"({"match":1,"mode":"quick","house":1,"level":101,"result":"won","throws":9,"opponent_throws":8,"game_seconds":74.2})"},
      {{12, "bonus", 3, 1201, false, 5, 0, 20.04, {}, 2},
       R"({"match":12,"mode":"bonus","house":3,"level":1201,"result":"bonus","cups":2,"throws":5,"opponent_throws":0,"game_seconds":20.0})"},
      {{2, "tournament", 0, 603, true, 0, 0, 0.06},
       R"({"match":2,"mode":"tournament","house":0,"level":603,"result":"won","throws":0,"opponent_throws":0,"game_seconds":0.1})"},
  };
  for (const auto& tc : cases) EXPECT_EQ(MatchLine(tc.record), tc.line);
  // Played on the screens: where the player stands after the match, the prizes and purchases.
  MatchRecord economy{4, "quick", 2, 301, true, 7, 6, 61.0, {"WinScreen", "GiftScreen"}};
  economy.economy = true;
  economy.coins = 420;
  economy.trophies = 35;
  economy.rank = "Bronze";
  economy.prizes = {"win more +140", "gift +150"};
  economy.bought = {"cup 2"};
  EXPECT_EQ(
      MatchLine(economy),
      R"({"match":4,"mode":"quick","house":2,"level":301,"result":"won","throws":7,"opponent_throws":6,"game_seconds":61.0,"coins":420,"trophies":35,"rank":"Bronze","prizes":["win more +140","gift +150"],"bought":["cup 2"],"screens":["WinScreen","GiftScreen"]})");
  economy.prizes.clear();
  economy.bought.clear();
  EXPECT_NE(MatchLine(economy).find(R"("rank":"Bronze","prizes":[],"screens")"), std::string::npos)
      << MatchLine(economy);

  // Won and lost count the matches with a result; bonus levels are apart.
  std::vector<MatchRecord> records = {cases[0].record, cases[1].record, cases[2].record, economy};
  records[2].won = false;
  Summary summary = Summarize(records, 0.44);
  EXPECT_EQ(summary.won, 2);
  EXPECT_EQ(summary.lost, 1);
  EXPECT_EQ(summary.bonus, 1);
  EXPECT_EQ(SummaryLine(summary),
            R"({"matches":4,"won":2,"lost":1,"bonus":1,"coins":420,"game_seconds":155.3,"wall_seconds":0.4})");
  records.pop_back();
  EXPECT_EQ(SummaryLine(Summarize(records, 0.44)),
            R"({"matches":3,"won":1,"lost":1,"bonus":1,"game_seconds":94.3,"wall_seconds":0.4})");
}

// A run of thousands of matches keeps its latest records and counts every match in its totals.
TEST(AutoplayLines, LongRunsKeepTheLatestEntriesAndCountEveryMatch) {
  std::vector<int> list;
  Summary totals;
  for (int i = 1; i <= 11; ++i) {
    AppendKeepingLatest(list, i, 3);
    ASSERT_GE(list.size(), std::min<size_t>(static_cast<size_t>(i), 3));
    ASSERT_LE(list.size(), 6u);
    EXPECT_EQ(list.back(), i);
    for (size_t k = 1; k < list.size(); ++k) EXPECT_EQ(list[k], list[k - 1] + 1) << "in order, none lost between";
    MatchRecord r{i, i % 4 == 0 ? "bonus" : "quick", 1, 101, i % 2 == 1, 1, 1, 10.0};
    Count(totals, r);
  }
  EXPECT_EQ(list, (std::vector<int>{7, 8, 9, 10, 11}));
  EXPECT_EQ(totals.matches, 11);
  EXPECT_EQ(totals.bonus, 2);
  EXPECT_EQ(totals.won, 6);
  EXPECT_EQ(totals.lost, 3);
  EXPECT_DOUBLE_EQ(totals.gameSeconds, 110.0);
}

TEST(AutoplayAim, ADescendingCrossingIsTheLaterRoot) {
  struct Case {
    Vector3 from, velocity;
    float y;
    bool reached;
    Vector3 at;
  };
  const float g = 10.0f;
  const Case cases[] = {
      // Up 10 m/s from 0: back at 0 after 2 s.
      {{0, 0, 0}, {1, 10, 3}, 0.0f, true, {2, 0, 6}},
      // Through 3.75 on the way down at 1.5 s (up at 0.5 s too).
      {{0, 0, 0}, {0, 10, 2}, 3.75f, true, {0, 3.75f, 3}},
      // Never as high as 6.
      {{0, 0, 0}, {0, 10, 2}, 6.0f, false, {}},
      // Starting above: falls to it.
      {{0, 5, 0}, {0, 0, 1}, 0.0f, true, {0, 0, 1}},
      {{0, 0, 0}, {0, std::nanf(""), 1}, 0.0f, false, {}},
  };
  for (const auto& tc : cases) {
    auto at = DescendingCrossing(tc.from, tc.velocity, tc.y, {0, -g, 0});
    ASSERT_EQ(at.has_value(), tc.reached);
    if (!at) continue;
    EXPECT_NEAR(at->x, tc.at.x, 1e-4f);
    EXPECT_NEAR(at->y, tc.at.y, 1e-4f);
    EXPECT_NEAR(at->z, tc.at.z, 1e-4f);
  }
}

// ---- whole matches -----------------------------------------------------------------------------

struct Turn {
  bool isPlayer;
  int throws = 0;
  int bounceShots = 0;
};

// Everything a match shows on the bus, frame by frame.
class MatchWatch {
 public:
  MatchWatch(Engine::SignalBus& bus, Player& player) : _bus(bus), _player(player) {
    bus.Subscribe<ThrowTurnChangedSignal>(this, &MatchWatch::OnTurn);
    bus.Subscribe<BallThrewSignal>(this, &MatchWatch::OnThrew);
    bus.Subscribe<BounceShotOccuredSignal>(this, &MatchWatch::OnBounce);
  }
  ~MatchWatch() { _bus.UnsubscribeAll(this); }
  void CheckFrame() {
    for (auto& b : balls)
      if (Ball* ball = b.Get();
          ball && ball->gameObject()->activeInHierarchy() && !ball->transform()->position().IsFinite())
        ++nonFinite;
  }
  std::vector<Turn> turns;
  std::vector<Engine::Handle<Ball>> balls;
  int nonFinite = 0;

 private:
  void OnTurn(const ThrowTurnChangedSignal& s) { turns.push_back({s.IsPlayerTurn}); }
  void OnThrew(const BallThrewSignal& s) {
    balls.push_back(s.Ball);
    if (!turns.empty()) ++turns.back().throws;
  }
  void OnBounce(const BounceShotOccuredSignal& s) {
    if (turns.empty() || !turns.back().isPlayer) return;
    for (const auto& cup : _player.TargetCups())
      if (cup == s.EnteredCup.Get()) ++turns.back().bounceShots;
  }
  Engine::SignalBus& _bus;
  Player& _player;
};

struct MatchCase {
  const char* name;
  unsigned seed;
  float aimError;
  int aiPoints;
  bool won;
};

TEST(WholeMatch, WonAndLostQuickMatchesAgainstTheOpponent) {
  const MatchCase cases[] = {
      {"a true aim wins", 7, 0.0f, 0, true},
      {"a wild aim against a sharp opponent loses", 11, 4.0f, 100, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeadlessGame game({.seed = tc.seed});
    ASSERT_TRUE(game.Boot());
    auto* c = game.Game();
    auto& level = c->Resolve<LevelController>();
    auto& ai = dynamic_cast<DefaultEnemyAiStrategy&>(c->Resolve<IEnemyAiStrategy>());
    level.SetCurrentHouseIndex(1);
    level.SetCurrentHouseLevelIndex(0);
    level.LoadHouse(game.Runtime().Service<Core::Boot::BootState>().assets->Levels->Houses[1]->Id);
    Engine::PlayerPrefs::SetInt(DefaultEnemyAiStrategy::TotalAiPointKey, tc.aiPoints);
    auto* player = Engine::FindFirstObjectOfType<Player>();
    ASSERT_NE(player, nullptr);
    MatchWatch watch(c->Resolve<Engine::SignalBus>(), *player);
    Engine::LogCapture log;
    ScriptedPlayer scripted(game.Runtime(), {.matches = 1, .aimError = tc.aimError, .matchTimeLimit = 1e9});
    constexpr long MaxFrames = 60L * 300;  // five minutes of play
    long frames = 0;
    for (; frames < MaxFrames && !scripted.Finished(); ++frames) {
      scripted.Step();
      game.Frame();
      watch.CheckFrame();
    }
    ASSERT_TRUE(scripted.Finished()) << "the match ends within five minutes";
    ASSERT_EQ(scripted.Records().size(), 1u);
    const MatchRecord& r = scripted.Records()[0];
    EXPECT_EQ(r.won, tc.won) << MatchLine(r);
    EXPECT_EQ(r.mode, "quick");
    EXPECT_EQ(r.house, 1);
    EXPECT_GT(r.gameSeconds, 1.0);
    int threw = 0;
    for (const Turn& t : watch.turns) threw += t.throws;
    EXPECT_EQ(r.throws + r.opponentThrows, threw);
    EXPECT_GT(r.opponentThrows, 0);

    // Turns alternate; every finished turn used its balls, one more per own bounce shot.
    ASSERT_GE(watch.turns.size(), 2u) << MatchLine(r) << " first turn throws " << watch.turns[0].throws
                                      << " bounce shots " << watch.turns[0].bounceShots;
    int perTurn = level.CurrentHouse->TotalThrowCount;
    for (size_t i = 0; i < watch.turns.size(); ++i) {
      SCOPED_TRACE("turn " + std::to_string(i));
      if (i > 0) {
        EXPECT_NE(watch.turns[i].isPlayer, watch.turns[i - 1].isPlayer);
      }
      if (i + 1 < watch.turns.size()) {
        EXPECT_EQ(watch.turns[i].throws, perTurn + watch.turns[i].bounceShots);
      } else {
        EXPECT_LE(watch.turns[i].throws, perTurn + watch.turns[i].bounceShots);
      }
    }
    EXPECT_EQ(scripted.Turns().size(), watch.turns.size());

    // The AI points moved by the settings' amount for the result.
    auto& settings = c->Resolve<Core::Data::AiSettings>();
    int expected = tc.won ? std::min(tc.aiPoints + settings.PointIncreaseAmountAtWin, settings.MaxPoint)
                          : std::max(tc.aiPoints - settings.PointDecreaseAmountAtLose, 0);
    EXPECT_EQ(ai.GetTotalAiPoint(), expected);

    // A few seconds later every ball is back in its pool.
    for (int i = 0; i < 60 * 5; ++i) game.Frame();
    EXPECT_EQ(c->Resolve<Ball::Pool>().NumActive(), 0);
    EXPECT_FALSE(watch.balls.empty());
    for (auto& b : watch.balls)
      if (Ball* ball = b.Get()) {
        EXPECT_FALSE(ball->gameObject()->activeSelf());
      }
    EXPECT_EQ(watch.nonFinite, 0);
    // The screens are not there yet: the screen controller's requests for them are the only
    // error lines allowed.
    for (const auto& line : log.Lines(Engine::LogLevel::Error))
      if (line.rfind("PopupManager: no popup template for Core::UI::Screen::", 0) != 0) ADD_FAILURE() << line;
  }
}

TEST(WholeMatch, TheSameSeedAndProgressGiveTheSameMatches) {
  std::vector<std::string> runs[2];
  for (auto& lines : runs) {
    HeadlessGame game({.seed = 5});
    ASSERT_TRUE(game.Boot());
    ScriptedPlayer scripted(game.Runtime(), {.matches = 3});
    scripted.OnMatchFinished = [&](const MatchRecord& r) { lines.push_back(MatchLine(r)); };
    for (long i = 0; i < 60L * 600 && !scripted.Finished(); ++i) {
      scripted.Step();
      game.Frame();
    }
    ASSERT_TRUE(scripted.Finished());
  }
  EXPECT_EQ(runs[0].size(), 3u);
  EXPECT_EQ(runs[0], runs[1]);
}

// ---- calibration -------------------------------------------------------------------------------

// Every cup of every authored rack takes the scripted player's true aim: the swipe it makes for
// the cup, injected as touches, puts the ball in that cup.
TEST(Calibration, TheTrueAimEntersEveryCupOfEveryRack) {
  HeadlessGame game({.seed = 2});
  ASSERT_TRUE(game.Boot());
  auto* c = game.Game();
  auto& level = c->Resolve<LevelController>();
  auto& bus = c->Resolve<Engine::SignalBus>();
  auto& strategy = c->Resolve<IForceCalculatorStrategy>();
  auto& launcher = c->ResolveId<Engine::Transform>(Core::Data::BindingIds::BallLauncherTransform);
  auto& touch = game.Runtime().Service<Engine::TouchInput>();
  auto* player = Engine::FindFirstObjectOfType<Player>();
  ASSERT_NE(player, nullptr);
  IThrower& thrower = *player->Thrower();
  Cup* entered = nullptr;
  bus.Subscribe<BallEnteredToCupSignal>([&](const BallEnteredToCupSignal& s) {
    // Only the player throws in training; the last cup ends the level, which clears the balls
    // before this hears of it.
    if (!entered) entered = s.Cup.Get();
  });
  // Training: the player's balls never run out and the opponent never throws.
  level.SetCurrentHouseIndex(0);
  const auto& levels = game.Runtime().Service<Core::Boot::BootState>().assets->Levels->Levels;
  ASSERT_FALSE(levels.empty());
  int aimed = 0;
  for (const auto& data : levels) {
    SCOPED_TRACE("level " + std::to_string(data->Id));
    level.SetCurrentHouseIndex(0);  // a won level moves the progress on
    level.LoadLevel(data->Id, Core::Data::GameMode::QuickMatch);
    level.StartLevel();
    std::vector<Engine::Handle<Cup>> cups = player->TargetCups();
    ASSERT_FALSE(cups.empty());
    std::vector<bool> aimedAt(cups.size(), false);
    // The flight of the last throw: cups are chosen by whether they take a ball that long from now.
    float landsAfter = 0.7f;
    int chosenAgain = 0;
    for (size_t n = 0; n < cups.size() && level.IsDuringLevel; ++n) {
      // A linked cup opens when the cup it is linked to is hit, a blocker when it is folded away,
      // a cup on the move when it holds still long enough: the first cup that takes the ball.
      size_t i = cups.size();
      auto ready = [&] {
        Ball* ball = thrower.CurrentBall();
        if (!thrower.CanThrow() || !ball || ball->IsThrown() || !ball->gameObject()->activeInHierarchy() ||
            !HoldsUntilRelease(cups))
          return false;
        for (i = 0; i < cups.size(); ++i)
          if (!aimedAt[i] && cups[i] && CupOpening(*cups[i]).y >= 0.0f && TakesBall(*cups[i], landsAfter)) return true;
        return false;
      };
      // The rack rises at the level's start; the next ball waits half a second after a throw.
      ASSERT_TRUE(game.FramesUntil(ready, 60 * 12))
          << "can throw " << thrower.CanThrow() << ", balls " << thrower.RemainingBallAmount() << ", ball "
          << thrower.CurrentBall() << ", training " << level.IsInTrainingLevel();
      if (n == 0) {
        game.FramesUntil([] { return false; }, 30);  // the risen rack settles
        ASSERT_TRUE(game.FramesUntil(ready, 60 * 12));
      }
      SCOPED_TRACE("cup " + std::to_string(i));
      Cup* cup = cups[i].Get();
      ASSERT_NE(cup, nullptr);
      float miss = 1e9f;
      Swipe swipe = AimSwipe(strategy, launcher, CupOpening(*cup), &miss);
      EXPECT_LT(miss, 0.1f) << "the lob comes down well inside the opening (radius 0.3): off by " << miss;
      auto flight = SwipeLandsAfter(strategy, launcher, swipe, CupOpening(*cup).y);
      ASSERT_TRUE(flight.has_value());
      if (!TakesBall(*cup, *flight)) {
        // The flight is longer than the one the cup was chosen by: choose again on this one.
        ASSERT_LT(++chosenAgain, 100) << "a cup is found that takes the ball on its own flight";
        landsAfter = *flight;
        --n;
        continue;
      }
      landsAfter = *flight;
      aimedAt[i] = true;
      entered = nullptr;
      touch.InjectFingerDown(0, swipe.start);
      game.Frame();
      touch.InjectFingerMove(0, swipe.end);
      game.Frame();
      touch.InjectFingerUp(0, swipe.end);
      game.FramesUntil([&] { return entered != nullptr; }, 60 * 4);
      EXPECT_EQ(entered, cup) << "swipe (" << swipe.Vector().x << ", " << swipe.Vector().y << ")";
      ++aimed;
    }
    game.FramesUntil([] { return false; }, 60);
    if (level.IsDuringLevel) level.QuitLevel();
    game.FramesUntil([] { return false; }, 30);
  }
  int authored = 0;
  for (const auto& data : levels) authored += data->CupCount();
  EXPECT_EQ(aimed, authored) << "every authored cup was aimed at";
}

}  // namespace
