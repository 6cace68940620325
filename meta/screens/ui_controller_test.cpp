/*
 * Runs the real router and popup manager in a test world and checks which screens open, and when
 * on the world's clock. The Router fixture registers bare screens with instant animations and
 * records openings, closings and give-ups with their times. A test calls Make for fresh
 * controllers, fires signals or plays matches, steps frames with Run, then compares the records.
 * Make clears neither the records nor the open popups, so tests with several cases clear them or
 * filter by time.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/ui/ui.h"
#include "framework/popups/animation_strategies.h"
#include "framework/popups/background_item.h"
#include "framework/popups/popup_manager.h"
#include "game/flow/tournament_controller.h"
#include "meta/progression/meta_test_world.h"
#include "meta/screens/screens.h"
#include "meta/screens/ui_controller.h"

using namespace Core::UI::Screen;
using Core::Controller::UI::UiController;
using Core::Data::GameMode;
using Vennik::PopupSystem::Scripts::PopupManager;

namespace {

// Used for closings as well as openings. The defaulted equality compares times exactly, so timed
// checks go through SameOpenings, which allows for the frame step.
struct Opened {
  std::string screen;
  double at;
  bool operator==(const Opened&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Opened& o) { return os << o.screen << "@" << o.at; }

// The same screens, each opened no earlier than its time and within the frame after it.
::testing::AssertionResult SameOpenings(const std::vector<Opened>& actual, const std::vector<Opened>& expected) {
  // The sizes are compared first, so the loop can index both lists. An expected time of 1.5
  // accepts 1.5 to 1.55, one frame of Run, and the 1e-6 absorbs rounding in the summed clock.
  bool same = actual.size() == expected.size();
  for (size_t i = 0; same && i < actual.size(); ++i)
    same = actual[i].screen == expected[i].screen && actual[i].at >= expected[i].at - 1e-6 &&
           actual[i].at <= expected[i].at + 0.05 + 1e-6;
  if (same) return ::testing::AssertionSuccess();
  // Prints both lists in full, so a missing or extra screen shows up as clearly as a late one.
  std::ostringstream text;
  text << "opened";
  for (auto& o : actual) text << " " << o;
  text << "; expected";
  for (auto& o : expected) text << " " << o;
  return ::testing::AssertionFailure() << text.str();
}

class Router : public ::testing::Test {
 protected:
  Router() {
    world.rt.Scenes().CreateScene("Game");
    // The popup manager and its container sit side by side under one canvas, and the container is
    // set before any test can open a popup.
    auto* canvas = Engine::UI::CreateUIObject("Canvas");
    canvas->AddComponent<Engine::UI::Canvas>();
    popups = Engine::UI::CreateUIObject("PopupManager", canvas->transform())->AddComponent<PopupManager>();
    auto* container = Engine::UI::CreateUIObject("Container", canvas->transform());
    popups->SetContainer(container->transform());
    world.rt.Templates().Register("Popups/Background", [](Engine::Transform* parent) {
      auto* go = Engine::UI::CreateUIObject("Background", parent);
      go->AddComponent<Engine::UI::Image>();
      go->AddComponent<Vennik::PopupSystem::Scripts::DefaultBackground>();
      return go;
    });
    // Covers every screen the router opens. When the router learns a new one, define it here too,
    // or it has neither a template nor a name in the records.
    Define<StartScreen>("Start");
    Define<InGameScreen>("InGame");
    Define<MatchUpScreen>("MatchUp");
    Define<ReviveScreen>("Revive");
    Define<WinScreen>("Win");
    Define<FailScreen>("Fail");
    Define<LeagueFailScreen>("LeagueFail");
    Define<LeagueResetScreen>("LeagueReset");
    Define<BonusEntryScreen>("BonusEntry");
    Define<BonusScreen>("Bonus");
    Define<RoundWinScreen>("RoundWin");
    Define<RoundLoseScreen>("RoundLose");
    Define<TournamentWinScreen>("TournamentWin");
    // Opening is when the router asked (the animations come after).
    popups->OnOpening.Add([this](std::type_index type) { opened.push_back({names[type], Now()}); });
    popups->OnClosed.Add([this](std::type_index type) { closed.push_back({names[type], Now()}); });
    // Done once here and not in Make, because the bus is kept when the world is rebuilt. The
    // give-up listener below relies on that: it still hears signals after a second Make.
    world.bus.DeclareSignal<Signals::Tournament::TournamentLoadedSignal>();
    world.bus.DeclareSignal<Signals::Tournament::TournamentStartedSignal>();
    world.bus.DeclareSignal<Signals::Tournament::TournamentEndedSignal>();
    world.bus.DeclareSignal<Signals::Tournament::TournamentMatchLoadedSignal>();
    world.bus.DeclareSignal<Signals::Tournament::TournamentMatchStartedSignal>();
    world.bus.DeclareSignal<Signals::Tournament::TournamentMatchEndedSignal>();
    world.bus.Subscribe<Signals::Logic::PlayerGaveUpSignal>([this] { gaveUp.push_back(Now()); });
  }
  ~Router() override {
    // The router goes first, since it unsubscribes from the world's bus and refers to the
    // tournament controller. That controller refers to the world in turn, so the world is cleared
    // last.
    router.reset();
    tournament.reset();
    world.Clear();
  }

  // Registers a builder under a path, links the type to that path, and stores the short name by
  // which the records identify the type. The built object carries the screen component but no
  // widget references.
  template <class T>
  void Define(const std::string& name) {
    std::string path = "Screens/" + name;
    names[std::type_index(typeid(T))] = name;
    world.rt.Templates().Register(path, [name](Engine::Transform* parent) {
      auto* go = Engine::UI::CreateUIObject(name, parent);
      go->AddComponent<Engine::UI::CanvasGroup>();
      // With instant animations the recorded times reflect the router's delays and not the length
      // of a screen's own transition.
      go->AddComponent<T>()->SetAnimationStrategy(
          std::make_shared<Vennik::PopupSystem::Scripts::InstantPopupAnimation>());
      return go;
    });
    popups->RegisterTemplate<T>(path);
  }

  // Starts a case with new controllers. The old router and tournament controller are dropped
  // before Build, because they refer to objects that it replaces, and the router is made last
  // because it takes the new tournament controller.
  void Make(int house = 1, int level = 0) {
    router.reset();
    tournament.reset();
    world.Build(house, level);
    tournament = std::make_unique<Core::Controller::Game::TournamentController>(
        world.bus, world.ranks, *world.progress, *world.level, *world.levels, world.nicknames);
    router =
        std::make_unique<UiController>(world.bus, world.settings, *popups, *tournament, *world.level, *world.bonus);
    start = Now();
  }
  double Now() const { return world.clock->Now(); }
  // Gone, or on its way out.
  template <class T>
  bool Closing() const {
    // Also true for a screen that never opened, so a test that means to prove a close has to make
    // sure the screen was up beforehand.
    auto* screen = popups->Get<T>();
    return !screen || screen->IsClosing();
  }
  // Times from the moment of the signal, to the frame.
  std::vector<Opened> OpenedSince(double t0) const {
    // Drops what opened before the given moment and makes the rest relative to it: with t0 at 2.0,
    // an opening at 3.5 becomes 1.5. The 1e-9 keeps an opening that happened at t0 itself.
    std::vector<Opened> out;
    for (const auto& o : opened)
      if (o.at >= t0 - 1e-9) out.push_back({o.screen, o.at - t0});
    return out;
  }
  // The 0.05 step is also the slack that SameOpenings allows, so change the two together. Run(1)
  // is about 20 frames.
  void Run(double seconds) { world.Frames(seconds, 0.05); }

  // Declared first and so destroyed last, after the members that refer to it.
  MetaTest::World world;
  PopupManager* popups = nullptr;
  std::map<std::type_index, std::string> names;
  std::vector<Opened> opened, closed;
  std::vector<double> gaveUp;
  std::unique_ptr<Core::Controller::Game::TournamentController> tournament;
  std::unique_ptr<UiController> router;
  double start = 0;
};

TEST_F(Router, LevelResultsOpenTheirScreensAtTheirTimes) {
  struct Case {
    const char* name;
    GameMode mode;
    bool won;
    // Matters only to the tournament cases; quick matches leave it at 0.
    int round;
    Opened expected;
  };
  for (const Case& c : {
           Case{"quick win", GameMode::QuickMatch, true, 0, {"Win", 1.5}},
           Case{"quick loss", GameMode::QuickMatch, false, 0, {"Fail", 0.5}},
           Case{"first round won", GameMode::Tournament, true, 1, {"RoundWin", 1.5}},
           Case{"second round won", GameMode::Tournament, true, 2, {"RoundWin", 1.5}},
           Case{"final won", GameMode::Tournament, true, 3, {"TournamentWin", 1.5}},
           Case{"final lost", GameMode::Tournament, false, 3, {"RoundLose", 1.5}},
           Case{"first round lost", GameMode::Tournament, false, 1, {"RoundLose", 1.5}},
       }) {
    SCOPED_TRACE(c.name);
    Make();
    world.level->LoadQuickMatchLevel();
    world.level->StartLevel();
    // One second is past the 0.5 s in-game delay, so the screen is really up before the level
    // ends.
    Run(1);
    ASSERT_NE(popups->Get<InGameScreen>(), nullptr);
    tournament->CurrentRound = c.round;
    double t0 = Now();
    // Fired by hand with the case's own mode, although a quick match is loaded. The tournament
    // cases therefore also show that the router trusts the signal and not the level controller's
    // mode.
    world.bus.Fire(Signals::Level::LevelEndedSignal(c.won, 300, c.mode));
    EXPECT_TRUE(Closing<InGameScreen>()) << "the in-game screen closes at once";
    // Twice the longest delay in the table, so a second, unwanted screen would be recorded as
    // well.
    Run(3);
    EXPECT_TRUE(SameOpenings(OpenedSince(t0), std::vector<Opened>{c.expected}));
    // Clear the stack for the next case.
    while (auto* top = popups->CurrentPopup()) {
      // The frames after each close let the popup leave the stack before the loop looks at the top
      // again.
      top->Close(true);
      Run(0.1);
    }
  }
}

// The fourth match is never played, so each case ends with the house undecided. Win, loss, loss
// leaves 4 - 3 = 1 match for 3 - 1 = 2 wins, a reset; win, loss leaves 2 for 2, a plain fail.
TEST_F(Router, AQuickMatchLossInALeagueDependsOnWhatIsLeftToWin) {
  world.settings.LeagueModeEnabled = true;
  struct Case {
    const char* name;
    std::vector<bool> results;  // a house of three levels: four matches, three wins needed
    const char* expected;
  };
  for (const Case& c : {
           Case{"three matches and three wins left", {false}, "LeagueFail"},
           Case{"two matches and three wins left", {false, false}, "LeagueReset"},
           Case{"one match and two wins left", {true, false, false}, "LeagueReset"},
           Case{"two matches and two wins left", {true, false}, "LeagueFail"},
       }) {
    SCOPED_TRACE(c.name);
    Make(1, 0);
    for (bool won : c.results) {
      world.PlayQuickMatch(won);
      // Longer than both the win delay of 1.5 s and the loss delay of 0.5 s, so each match's
      // screen has opened before the next match starts.
      Run(2);
    }
    ASSERT_FALSE(opened.empty());
    // Earlier matches open screens of their own, such as Win before LeagueFail, so only the last
    // opening is judged.
    EXPECT_EQ(opened.back().screen, c.expected);
    while (auto* top = popups->CurrentPopup()) {
      top->Close(true);
      Run(0.1);
    }
    opened.clear();
  }
}

// Three signals are fired with no frame between them. The end of the search opens nothing, so
// exactly two screens are expected, in the order of their signals and within one frame.
TEST_F(Router, StartsAndTheMatchUpOpenAtOnce) {
  Make();
  world.bus.Fire(Signals::GameStartedSignal());
  world.bus.Fire(Signals::Logic::MatchUpSearchStartedSignal());
  world.bus.Fire(Signals::Logic::MatchUpSearchEndedSignal());
  Run(0.05);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].screen, "Start");
  EXPECT_EQ(opened[1].screen, "MatchUp");
  EXPECT_LE(opened[1].at - start, 0.05 + 1e-9);
}

TEST_F(Router, DefeatOpensReviveOrGivesUp) {
  struct Case {
    bool revive;
    std::vector<std::string> screens;
    size_t gaveUp;
  };
  for (const Case& c : {Case{true, {"Revive"}, 0}, Case{false, {}, 1}}) {
    SCOPED_TRACE(c.revive);
    // Set before Make, so the rebuilt controllers start with the case's value.
    world.settings.ReviveEnabled = c.revive;
    Make();
    // Removes what the previous case recorded, since the counts below are exact.
    opened.clear();
    gaveUp.clear();
    world.bus.Fire(Signals::Logic::PlayerDefeatedSignal());
    // The gave-up signal fires inside the defeat handler.
    EXPECT_EQ(gaveUp.size(), c.gaveUp);
    Run(0.1);
    std::vector<std::string> screens;
    for (auto& o : opened) screens.push_back(o.screen);
    EXPECT_EQ(screens, c.screens);
    if (c.revive) {
      // Firing the revived signal does not close the revive screen, so the test closes it first
      // and then expects the in-game screen without the level-start delay.
      popups->CurrentPopup()->Close(true);
      Run(0.1);
      world.bus.Fire(Signals::Logic::PlayerRevivedSignal());
      Run(0.05);
      EXPECT_NE(popups->Get<InGameScreen>(), nullptr);
    }
  }
}

TEST_F(Router, ABonusLevelShowsItsEntryThenTheGame) {
  Make();
  // A bonus level is pending: the level start makes it the bonus level.
  Engine::PlayerPrefs::SetInt(Core::Controller::Game::BonusLevelController::ShouldPlayBonusKey, 1);
  double t0 = Now();
  // The preference has to be written before this signal, because the router decides between bonus
  // and normal level while handling it.
  world.bus.Fire(Signals::Level::LevelStartedSignal(300));
  Run(4);
  auto openings = OpenedSince(t0);
  ASSERT_EQ(openings.size(), 2u);
  // Only the entry has a fixed time. The in-game screen depends on when the entry finishes
  // closing, so it is checked against that recorded close below.
  EXPECT_TRUE(SameOpenings({openings[0]}, {{"BonusEntry", 0.5}}));
  // The entry screen's close starts at 2.5 s; the in-game screen waits until it has finished.
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(closed.front().screen, "BonusEntry");
  EXPECT_GE(closed.front().at - t0, 2.5 - 1e-6);
  EXPECT_EQ(openings[1].screen, "InGame");
  EXPECT_GE(openings[1].at, closed.front().at - t0 - 1e-6);

  // The bonus level's end: the in-game screen at once, the bonus screen 2 s later.
  t0 = Now();
  world.bus.Fire(Signals::Level::BonusLevelEndedSignal());
  EXPECT_TRUE(Closing<InGameScreen>());
  Run(3);
  EXPECT_TRUE(SameOpenings(OpenedSince(t0), (std::vector<Opened>{{"Bonus", 2.0}})));
}

TEST_F(Router, TheInGameScreenOpensEvenWhenTheEntryScreenIsGone) {
  Make();
  // A bonus level is pending: the level start makes it the bonus level.
  Engine::PlayerPrefs::SetInt(Core::Controller::Game::BonusLevelController::ShouldPlayBonusKey, 1);
  double t0 = Now();
  world.bus.Fire(Signals::Level::LevelStartedSignal(300));
  // Stops between the entry's opening at 0.5 s and its planned close at 2.5 s. With the entry
  // closed early, the later step finds no popup to wait for and opens the in-game screen directly,
  // still at 2.5 s.
  Run(1);
  ASSERT_NE(popups->Get<BonusEntryScreen>(), nullptr);
  popups->Get<BonusEntryScreen>()->Close(true);
  Run(3);
  EXPECT_TRUE(SameOpenings(OpenedSince(t0), (std::vector<Opened>{{"BonusEntry", 0.5}, {"InGame", 2.5}})));
}

TEST_F(Router, AQuitWithinTheDelayStillGetsItsInGameScreen) {
  Make();
  world.level->LoadQuickMatchLevel();
  double t0 = Now();
  world.level->StartLevel();
  // Arrives before any frame has run, so there is no in-game screen to close yet, and the step
  // queued by the level start still opens it at 0.5 s.
  world.bus.Fire(Signals::Level::LevelQuitSignal(300));
  Run(1);
  EXPECT_TRUE(SameOpenings(OpenedSince(t0), (std::vector<Opened>{{"InGame", 0.5}})));
  // A quit closes it at once.
  world.bus.Fire(Signals::Level::LevelQuitSignal(300));
  EXPECT_TRUE(Closing<InGameScreen>());
}

TEST_F(Router, StepsDueAfterTheRouterIsGoneAreDropped) {
  Make();
  world.bus.Fire(Signals::Level::LevelEndedSignal(true, 300, GameMode::QuickMatch));
  // The win step is due at 1.5 s and the router is destroyed before that. Running for 2 s passes
  // the due time, when the step must find its token expired and do nothing.
  router.reset();
  Run(2);
  EXPECT_TRUE(opened.empty());
  // And it no longer listens.
  world.bus.Fire(Signals::GameStartedSignal());
  Run(0.1);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
